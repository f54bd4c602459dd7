/*
 * Wraps the C heap; with the test seams on, both allocators may refuse before reaching it, and
 * live rises per block obtained and falls per block freed.
 */
#include "common/alloc.h"

#include <cstdlib>

namespace korvane {

#if KORVANE_TEST_SEAMS
namespace {
// Counts a request; false when the seam fails it.
bool counted_request() { return ++seam::alloc_stats.calls != seam::alloc_stats.fail_at; }
void count_block(const void *p) {
    if (p != nullptr) ++seam::alloc_stats.live;
}
}  // namespace
#endif

void *mem_alloc(size_t size) {
#if KORVANE_TEST_SEAMS
    if (!counted_request()) return nullptr;
#endif
    // A zero-size malloc may return null, so one byte is requested to keep null meaning failure.
    void *p = std::malloc(size == 0 ? 1 : size);
#if KORVANE_TEST_SEAMS
    count_block(p);
#endif
    return p;
}

void *mem_calloc(size_t size) {
#if KORVANE_TEST_SEAMS
    if (!counted_request()) return nullptr;
#endif
    void *p = std::calloc(1, size == 0 ? 1 : size);
#if KORVANE_TEST_SEAMS
    count_block(p);
#endif
    return p;
}

void mem_free(void *p) {
    // Leaves before the counters, since null was never counted as live.
    if (p == nullptr) return;
#if KORVANE_TEST_SEAMS
    ++seam::alloc_stats.frees;
    --seam::alloc_stats.live;
#endif
    std::free(p);
}

}  // namespace korvane
