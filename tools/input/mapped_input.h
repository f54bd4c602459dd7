// A regular input file mapped into memory, so that frames are read in place
// without a copy; unmapped when the object goes.
#pragma once

#include <cstddef>

#include "tools/common/byte_span.h"

namespace korvane::tool {

class MappedInput {
public:
    // Maps size bytes of fd; bytes() is empty when that fails (the caller
    // then reads the descriptor instead).
    MappedInput(int fd, size_t size);
    MappedInput(const MappedInput &) = delete;
    MappedInput &operator=(const MappedInput &) = delete;
    ~MappedInput();

    ByteSpan bytes() const { return ByteSpan(static_cast<const uint8_t *>(base_), size_); }

private:
    void *base_ = nullptr;
    size_t size_ = 0;
};

}  // namespace korvane::tool
