// What one DAB+ access unit costs through korvane_feed_aac_access_unit
// against a Layer II frame carrying the same PAD through audio_gethering_pad
// (and the same PAD handed in bare): three frames / AUs whose variable X-PAD
// each holds one dynamic label segment.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/alloc_counter.h"
#include "korvane.h"
#include "support/frames.h"

namespace {

using korvane::test::FrameShape;
using Bytes = std::vector<uint8_t>;

int on_event(int, int, int, int, uint8_t *) { return 0; }

constexpr size_t kXpadBytes = 26;  // CI, end marker, a 24-byte subfield

Bytes label_segment(bool first, bool last, int segnum, const char *text, size_t n) {
    Bytes seg;
    seg.push_back(static_cast<uint8_t>((first ? 0x40 : 0) | (last ? 0x20 : 0) | (n - 1)));
    seg.push_back(static_cast<uint8_t>(first ? 0x00 : segnum << 4));
    seg.insert(seg.end(), text, text + n);
    const unsigned crc = crc_16_calc(seg.data(), static_cast<uint16_t>(seg.size() * 8));
    seg.push_back(static_cast<uint8_t>(crc >> 8));
    seg.push_back(static_cast<uint8_t>(crc));
    return seg;
}

std::vector<Bytes> label_frames(const FrameShape &shape) {
    const char text[] = "Morning show with the news at eight";
    std::vector<Bytes> frames;
    for (int i = 0; i < 3; ++i) {
        Bytes xpad{0xA2, 0x00};
        Bytes sub(24, 0);
        const Bytes seg = label_segment(i == 0, i == 2, i, text + 16 * i, i == 2 ? 3 : 16);
        std::copy(seg.begin(), seg.end(), sub.begin());
        xpad.insert(xpad.end(), sub.begin(), sub.end());
        frames.push_back(korvane::test::variable_xpad_frame(shape, xpad, true));
    }
    return frames;
}

// The frame's PAD as carried: its X-PAD bytes in use (reversed), the F-PAD.
Bytes frame_pad(const Bytes &frame, size_t scf_crc) {
    const size_t end = frame.size() - 2 - scf_crc;
    Bytes pad(frame.begin() + static_cast<long>(end - kXpadBytes), frame.begin() + static_cast<long>(end));
    pad.push_back(frame[frame.size() - 2]);
    pad.push_back(frame[frame.size() - 1]);
    return pad;
}

// An AU of a 96 kbit/s DAB+ service (218 bytes): the PAD element, then
// audio bytes the PAD reader never looks at.
Bytes access_unit(const Bytes &pad) {
    Bytes au{0x81, static_cast<uint8_t>(pad.size())};
    au.insert(au.end(), pad.begin(), pad.end());
    au.resize(216, 0x21);
    return au;
}

template <typename Feed>
void run(benchmark::State &state, const std::vector<Bytes> &units, Feed feed) {
    audio_pad_init(on_event);
    for (const auto &u : units) feed(u);  // the label is now delivered
    korvane::bench::AllocCounter allocs;
    size_t i = 0;
    for (auto _ : state) {
        feed(units[i]);
        benchmark::DoNotOptimize(dls_buf[0]);
        i = i + 1 == units.size() ? 0 : i + 1;
    }
    allocs.report(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    audio_pad_exit();
}

void BM_PadInLayerTwoFrame(benchmark::State &state) {
    run(state, label_frames(FrameShape{48, 128}), [](const Bytes &f) { audio_gethering_pad(f.data()); });
}
BENCHMARK(BM_PadInLayerTwoFrame);

void BM_PadInAacAccessUnit(benchmark::State &state) {
    std::vector<Bytes> aus;
    for (const Bytes &f : label_frames(FrameShape{48, 128})) aus.push_back(access_unit(frame_pad(f, 4)));
    run(state, aus,
        [](const Bytes &au) { benchmark::DoNotOptimize(korvane_feed_aac_access_unit(au.data(), au.size())); });
}
BENCHMARK(BM_PadInAacAccessUnit);

void BM_PadHandedInBare(benchmark::State &state) {
    std::vector<Bytes> pads;
    for (const Bytes &f : label_frames(FrameShape{48, 128})) pads.push_back(frame_pad(f, 4));
    run(state, pads, [](const Bytes &pad) { korvane_feed_pad(pad.data(), pad.size()); });
}
BENCHMARK(BM_PadHandedInBare);

}  // namespace
