// korvane_decoder_feed_frame beside audio_gethering_pad on the same frames
// (without X-PAD, label segments, a slideshow stream), and N decoders on N
// threads over the reference streams: frames per second in total.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "korvane.h"
#include "support/frames.h"
#include "support/pad_stream.h"
#include "support/streams.h"

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

// BM_DecodersOnThreads picks from this list by position.
const char *const kReferenceStreams[] = {"stereo80-sls", "mono160-dlplus", "mono48-short", "lsf48-sls"};

// A single frame, fed again in each iteration.
Frames without_xpad() { return {korvane::test::no_xpad_frame(korvane::test::FrameShape{48, 128})}; }

// The segments of one label, each in a frame of its own.
Frames label_segments() {
    korvane::test::PadItem item;
    const std::string text = "Morning show with the news at eight";
    item.label.bytes.assign(text.begin(), text.end());
    Frames frames = korvane::test::split_frames(korvane::test::pad_stream({item}));
    // Two frames without X-PAD at either end.
    return Frames(frames.begin() + 2, frames.end() - 2);
}

// A stream that cannot be found gives an empty list, which the benchmarks turn into a skipped
// case.
Frames reference(const char *name) {
    const auto path = korvane::test::shared_file(std::string("streams/") + name + ".mp2");
    return path ? korvane::test::split_frames(korvane::test::read_file(*path)) : Frames{};
}

// The values index both inputs[] and names[] and bound the DenseRange calls, so a new input needs
// its entry at the same position in both arrays and the ranges extended.
enum Input { kWithoutXpad, kLabelSegments, kSlideshow };

// All three inputs are built together on the first call, ahead of the timed loop, so even the case
// without X-PAD looks for the reference stream. Later calls only index the array.
const Frames &input(int which) {
    static const Frames inputs[] = {without_xpad(), label_segments(), reference("stereo80-sls")};
    return inputs[which];
}

const char *input_name(int which) {
    static const char *const names[] = {"without X-PAD", "label segments", "stereo80-sls"};
    return names[which];
}

int ignore(int, int, int, int, uint8_t *) { return 0; }

void BM_DefaultDecoder(benchmark::State &state) {
    const Frames &frames = input(static_cast<int>(state.range(0)));
    if (frames.empty()) return state.SkipWithError("reference stream absent");
    // Both halves of the process-wide decoder are started before the loop and ended after it, so
    // start and end costs stay out of the time per frame.
    audio_pad_init(ignore);
    mot_decoder_init(ignore);
    size_t i = 0;
    for (auto _ : state) {
        audio_gethering_pad(frames[i].data());
        benchmark::DoNotOptimize(audio_property.frame_length);
        // Wraps at the end of the list: with one frame, i + 1 equals the size at once and i stays
        // 0. An empty list has been turned away above.
        i = i + 1 == frames.size() ? 0 : i + 1;
    }
    audio_pad_exit();
    mot_decoder_exit();
    state.SetLabel(input_name(static_cast<int>(state.range(0))));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
// DenseRange includes both ends, so this runs 0, 1 and 2, one case per Input value.
BENCHMARK(BM_DefaultDecoder)->DenseRange(kWithoutXpad, kSlideshow);

void BM_KorvaneDecoder(benchmark::State &state) {
    const Frames &frames = input(static_cast<int>(state.range(0)));
    if (frames.empty()) return state.SkipWithError("reference stream absent");
    // No event table is given here, while the default decoder above gets the ignore callback.
    korvane_decoder *d = korvane_decoder_new(nullptr, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        korvane_decoder_feed_frame(d, frames[i].data(), frames[i].size());
        benchmark::DoNotOptimize(korvane_decoder_property(d)->frame_length);
        i = i + 1 == frames.size() ? 0 : i + 1;
    }
    korvane_decoder_free(d);
    state.SetLabel(input_name(static_cast<int>(state.range(0))));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_KorvaneDecoder)->DenseRange(kWithoutXpad, kSlideshow);

// One decoder per thread, thread t over reference stream t mod 4; the total
// of frames per second is items_per_second.
void BM_DecodersOnThreads(benchmark::State &state) {
    // Every thread runs this function, but the static is initialised once while the others wait;
    // after that the threads only read the frames.
    static const Frames streams[] = {reference(kReferenceStreams[0]), reference(kReferenceStreams[1]),
                                     reference(kReferenceStreams[2]), reference(kReferenceStreams[3])};
    // With eight threads each stream is used twice: thread 5 takes index 1, mono160-dlplus, as
    // thread 1 does.
    const Frames &frames = streams[static_cast<size_t>(state.thread_index()) % 4];
    if (frames.empty()) return state.SkipWithError("reference stream absent");
    korvane_decoder *d = korvane_decoder_new(nullptr, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        korvane_decoder_feed_frame(d, frames[i].data(), frames[i].size());
        benchmark::DoNotOptimize(korvane_decoder_property(d)->frame_length);
        i = i + 1 == frames.size() ? 0 : i + 1;
    }
    korvane_decoder_free(d);
    // Each thread reports its own iterations and the library adds them up: 8 threads of 1,000
    // iterations count as 8,000 frames.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
// CPU time adds up over the threads, so the rate is taken over wall time to show the combined
// throughput.
BENCHMARK(BM_DecodersOnThreads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
