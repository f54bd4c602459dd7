// Reports the library's heap allocations per benchmark iteration through the
// allocator seam. Carves from a decoder's MOT arena are requests the seam
// counts too, but no heap allocation; carves() gives them apart.
#pragma once

#include <benchmark/benchmark.h>

#include "common/alloc.h"

namespace korvane::bench {

class AllocCounter {
public:
    AllocCounter() : start_(seam::alloc_stats.calls), start_carved_(seam::alloc_stats.carved) {}
    uint64_t count() const { return seam::alloc_stats.calls - start_ - carves(); }
    uint64_t carves() const { return seam::alloc_stats.carved - start_carved_; }
    void report(benchmark::State &state, const char *name = "allocs/iter") const {
        state.counters[name] = benchmark::Counter(static_cast<double>(count()), benchmark::Counter::kAvgIterations);
    }

private:
    uint64_t start_;
    uint64_t start_carved_;
};

}  // namespace korvane::bench
