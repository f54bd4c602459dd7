// The library's allocator: malloc and free. In the internal library the
// tests link, the allocator seam (seams/test_seams.h) counts the requests
// and can fail the n-th.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seams/test_seams.h"

namespace korvane {

void *mem_alloc(size_t size);   // malloc; null on failure (or an injected one)
void *mem_calloc(size_t size);  // zero-filled
void mem_free(void *p);         // free; null is ignored

}  // namespace korvane
