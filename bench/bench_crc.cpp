// CRC-16 throughput over 8 KB blocks, and over the shorter runs that data
// groups (about 1 KB) and label segments bring.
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

}  // namespace

BENCHMARK_MAIN();
