#include "common/alloc.h"

#include <cstdlib>

namespace korvane {

thread_local seam::AllocStats seam::alloc_stats;

void *mem_alloc(size_t size) {
    seam::AllocStats &s = seam::alloc_stats;
    if (++s.calls == s.fail_at) return nullptr;
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) ++s.live;
    return p;
}

void *mem_calloc(size_t size) {
    seam::AllocStats &s = seam::alloc_stats;
    if (++s.calls == s.fail_at) return nullptr;
    void *p = std::calloc(1, size == 0 ? 1 : size);
    if (p != nullptr) ++s.live;
    return p;
}

void mem_free(void *p) {
    if (p == nullptr) return;
    ++seam::alloc_stats.frees;
    --seam::alloc_stats.live;
    std::free(p);
}

}  // namespace korvane
