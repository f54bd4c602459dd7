// Reports the library's allocations per benchmark iteration through the
// allocator seam.
#pragma once

#include <benchmark/benchmark.h>

#include "common/alloc.h"

namespace korvane::bench {

class AllocCounter {
public:
    AllocCounter() : start_(seam::alloc_stats.calls) {}
    uint64_t count() const { return seam::alloc_stats.calls - start_; }
    void report(benchmark::State &state, const char *name = "allocs/iter") const {
        state.counters[name] = benchmark::Counter(static_cast<double>(count()), benchmark::Counter::kAvgIterations);
    }

private:
    uint64_t start_;
};

}  // namespace korvane::bench
