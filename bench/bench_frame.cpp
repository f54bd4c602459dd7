// What one frame costs: the PAD extractor on a frame without X-PAD, and on
// frames whose variable X-PAD carries one dynamic label segment each.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/alloc_counter.h"
#include "korvane.h"
#include "support/frames.h"
#include "tools/encode/label_segments.h"
#include "tools/encode/xpad_field.h"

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

// One label segment of up to 16 characters (charset 0): prefix, characters, CRC-16.
std::vector<uint8_t> label_segment(bool first, bool last, int segnum, const char *text, size_t n) {
    return korvane::encode::label_segment(false, first, last, static_cast<uint8_t>(first ? 0 : segnum),
                                          reinterpret_cast<const uint8_t *>(text), n);
}

// Variable X-PAD with one CI of type 2 whose 24-byte subfield holds the segment.
std::vector<uint8_t> label_frame(const FrameShape &shape, const std::vector<uint8_t> &seg) {
    using namespace korvane::encode;
    return korvane::test::variable_xpad_frame(shape, xpad_variable_field({{kAppDlsStart, 5, seg}}), true);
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
