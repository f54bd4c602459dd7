// The library's allocator: malloc and free behind one seam, so that tests can
// fail the n-th allocation and benchmarks can count allocations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

void *mem_alloc(size_t size);   // malloc; null on failure (or an injected one)
void *mem_calloc(size_t size);  // zero-filled
void mem_free(void *p);         // free; null is ignored

namespace seam {
struct AllocStats {
    uint64_t calls = 0;  // allocation requests so far
    uint64_t frees = 0;  // non-null frees so far
    int64_t live = 0;    // blocks held now
    uint64_t fail_at = 0;  // when non-zero: the request with this number fails
};
// Per thread: decoders on other threads neither count against nor fail the
// allocations of the thread that looks.
extern thread_local AllocStats alloc_stats;
}  // namespace seam

}  // namespace korvane
