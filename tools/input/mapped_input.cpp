/*
 * Maps a descriptor read-only for one object's lifetime; base_ and size_ are set only once mmap
 * succeeds, so a failed mapping is never unmapped.
 */
#include "tools/input/mapped_input.h"

#include <sys/mman.h>

namespace korvane::tool {

MappedInput::MappedInput(int fd, size_t size) {
    if (size == 0) return;
    void *base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) return;
    base_ = base;
    size_ = size;
    // Frames are read once, front to back.
    (void)::madvise(base_, size_, MADV_SEQUENTIAL);
}

MappedInput::~MappedInput() {
    if (base_ != nullptr) ::munmap(base_, size_);
}

}  // namespace korvane::tool
