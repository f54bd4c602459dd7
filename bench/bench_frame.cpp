// What one frame costs: the PAD extractor on a frame without X-PAD, and on
// frames whose variable X-PAD carries one dynamic label segment each.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/alloc_counter.h"
#include "korvane.h"
#include "support/frames.h"

namespace {

using korvane::test::FrameShape;

int on_event(int, int, int, int, uint8_t *) { return 0; }

void BM_FrameWithoutXpad(benchmark::State &state) {
    const FrameShape shape{48, 128};
    const auto frame = korvane::test::no_xpad_frame(shape);
    audio_pad_init(on_event);
    korvane::bench::AllocCounter allocs;
    for (auto _ : state) {
        audio_gethering_pad(frame.data());
        benchmark::DoNotOptimize(audio_property.frame_length);
    }
    allocs.report(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    audio_pad_exit();
}
BENCHMARK(BM_FrameWithoutXpad);

// One label segment of up to 16 characters: prefix, characters, CRC-16.
std::vector<uint8_t> label_segment(bool first, bool last, int segnum, const char *text, size_t n) {
    std::vector<uint8_t> seg;
    seg.push_back(static_cast<uint8_t>((first ? 0x40 : 0) | (last ? 0x20 : 0) | (n - 1)));
    seg.push_back(static_cast<uint8_t>(first ? 0x00 : segnum << 4));
    seg.insert(seg.end(), text, text + n);
    const unsigned crc = crc_16_calc(seg.data(), static_cast<uint16_t>(seg.size() * 8));
    seg.push_back(static_cast<uint8_t>(crc >> 8));
    seg.push_back(static_cast<uint8_t>(crc));
    return seg;
}

// Variable X-PAD with one CI of type 2 whose 24-byte subfield holds the segment.
std::vector<uint8_t> label_frame(const FrameShape &shape, const std::vector<uint8_t> &seg) {
    std::vector<uint8_t> xpad{0xA2, 0x00};  // length indicator 5 (24 bytes), type 2; end marker
    std::vector<uint8_t> sub(24, 0);
    std::copy(seg.begin(), seg.end(), sub.begin());
    xpad.insert(xpad.end(), sub.begin(), sub.end());
    return korvane::test::variable_xpad_frame(shape, xpad, true);
}

void BM_FrameWithLabelSegment(benchmark::State &state) {
    const FrameShape shape{48, 128};
    const char text[] = "Morning show with the news at eight";
    const std::vector<std::vector<uint8_t>> frames{
        label_frame(shape, label_segment(true, false, 0, text, 16)),
        label_frame(shape, label_segment(false, false, 1, text + 16, 16)),
        label_frame(shape, label_segment(false, true, 2, text + 32, 3)),
    };
    audio_pad_init(on_event);
    for (const auto &f : frames) audio_gethering_pad(f.data());  // the label is now delivered
    korvane::bench::AllocCounter allocs;
    size_t i = 0;
    for (auto _ : state) {
        audio_gethering_pad(frames[i].data());
        benchmark::DoNotOptimize(dls_buf[0]);
        i = i + 1 == frames.size() ? 0 : i + 1;
    }
    allocs.report(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    audio_pad_exit();
}
BENCHMARK(BM_FrameWithLabelSegment);

}  // namespace
