// CRC-16 throughput over 8 KB blocks, and over the runs the tool checks: FIB
// and ETI header CRCs (30 bytes), DAB+ access units (100 to 1,000 bytes),
// data groups (about 1 KB) and the ETI frame's main stream (1 to 6 KB). The
// public functions take whichever path this processor has; BM_Crc16Path
// runs every path by name, so that they can be compared on one machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "korvane.h"

namespace {

std::vector<uint8_t> block() {
    std::vector<uint8_t> b(8192);
    uint32_t x = 2463534242u;
    for (auto &v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<uint8_t>(x);
    }
    return b;
}

// The run lengths that matter, shortest first.
void run_lengths(benchmark::internal::Benchmark *b) {
    for (const int n : {30, 64, 128, 256, 400, 1024, 1300, 3000, 6144, 8192}) b->Arg(n);
}

void BM_Crc16Calc(benchmark::State &state) {
    const auto b = block();
    // 8,191 whole bytes: the longest run one call's 16-bit bit count covers.
    const uint16_t bits = 8191 * 8;
    for (auto _ : state) benchmark::DoNotOptimize(crc_16_calc(b.data(), bits));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 8191);
}
BENCHMARK(BM_Crc16Calc);

void BM_Crc16Step(benchmark::State &state) {
    const auto b = block();
    for (auto _ : state) benchmark::DoNotOptimize(crc_16_step(0, b.data(), static_cast<uint16_t>(b.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}
BENCHMARK(BM_Crc16Step);

// One call per data group: the set-up and the final reduction count here.
void BM_Crc16CalcShort(benchmark::State &state) {
    const auto b = block();
    const auto n = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(crc_16_calc(b.data(), static_cast<uint16_t>(n * 8)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_Crc16CalcShort)->Arg(1024)->Arg(256)->Arg(64)->Arg(48);

// One call per access unit, frame or block, as the tool makes them.
void BM_Crc16StepRun(benchmark::State &state) {
    const auto b = block();
    const auto n = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(crc_16_step(0, b.data(), n));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_Crc16StepRun)->Apply(run_lengths);

}  // namespace

#include "crc/crc16_fold.h"

namespace {

using korvane::crc::Crc16Path;

// Each path by name over the same lengths (skipped where the processor
// lacks it).
template <Crc16Path Path>
void BM_Crc16Path(benchmark::State &state) {
    if (!korvane::crc::crc16_path_available(Path)) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    const auto b = block();
    const auto n = static_cast<size_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(korvane::crc::crc16_path_run(Path, 0xFFFF, b.data(), n));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK_TEMPLATE(BM_Crc16Path, Crc16Path::slicing)->Apply(run_lengths);
BENCHMARK_TEMPLATE(BM_Crc16Path, Crc16Path::clmul128)->Apply(run_lengths);
BENCHMARK_TEMPLATE(BM_Crc16Path, Crc16Path::clmul256)->Apply(run_lengths);
BENCHMARK_TEMPLATE(BM_Crc16Path, Crc16Path::clmul512)->Apply(run_lengths);

}  // namespace

BENCHMARK_MAIN();
