// Every reference stream of the shared folder through a whole decoder, the
// loop a host runs: the stream preloaded as frames, handed over back to back,
// the decoder started and ended once per pass inside the timed loop, 200
// passes. Reports ns per frame and the library's heap allocations per frame
// (through the allocator seam), with the labels and slides one pass delivers,
// for the default decoder and for a korvane_decoder.
//
// Layer II streams (.mp2) go in frame by frame (audio_gethering_pad,
// korvane_decoder_feed_frame); DAB+ sub-channel streams (.dabp) are split
// into their access units beforehand by the test support's superframe reader
// and go in AU by AU (korvane_feed_aac_access_unit,
// korvane_decoder_feed_aac_access_unit), counted per AU (ns/AU, allocs/AU).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/alloc_counter.h"
#include "korvane.h"
#include "support/dabplus_aus.h"
#include "support/streams.h"

namespace {

constexpr int kPasses = 200;

using Frames = std::vector<std::vector<uint8_t>>;

// Layer II frames, or the AUs (without their CRC) of a DAB+ stream.
const Frames &frames_of(const std::string &path, bool dabplus) {
    static std::map<std::string, Frames> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        const std::vector<uint8_t> bytes = korvane::test::read_file(path);
        it = cache.emplace(path, dabplus ? korvane::test::split_dabplus_aus(bytes) : korvane::test::split_frames(bytes))
                 .first;
    }
    return it->second;
}

struct PassCount {
    uint64_t labels = 0;
    uint64_t slides = 0;
};
PassCount delivered;

int on_event(int event, int, int, int length, uint8_t *data) {
    if (event == RESPONSE_DLS) ++delivered.labels;
    if (event == RESPONSE_MOT_OBJECT) ++delivered.slides;
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(data);
    return 0;
}

// audio_pad_init writes its banner at every start: standard error points at
// /dev/null while a case runs, so that the writes stay in the loop but the
// terminal does not scroll.
class StderrToNull {
public:
    StderrToNull() : saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~StderrToNull() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    StderrToNull(const StderrToNull &) = delete;
    StderrToNull &operator=(const StderrToNull &) = delete;

private:
    int saved_;
};

// The default decoder: the process-wide one behind audio_gethering_pad.
void default_decoder_pass(const Frames &frames) {
    audio_pad_init(on_event);
    mot_decoder_init(on_event);
    for (const auto &frame : frames) audio_gethering_pad(frame.data());
    audio_pad_exit();
    mot_decoder_exit();
}

void default_decoder_au_pass(const Frames &aus) {
    audio_pad_init(on_event);
    mot_decoder_init(on_event);
    for (const auto &au : aus) korvane_feed_aac_access_unit(au.data(), au.size());
    audio_pad_exit();
    mot_decoder_exit();
}

void on_label(void *, const korvane_label *label) {
    ++delivered.labels;
    benchmark::DoNotOptimize(label->bytes);
}

void on_slide(void *, const korvane_slide *slide) {
    ++delivered.slides;
    benchmark::DoNotOptimize(slide->body);
}

// A korvane_decoder, made and freed once per pass.
void object_decoder_pass(const Frames &frames) {
    korvane_events events{};
    events.size = sizeof events;
    events.label = on_label;
    events.slide = on_slide;
    korvane_decoder *decoder = korvane_decoder_new(&events, nullptr);
    for (const auto &frame : frames) korvane_decoder_feed_frame(decoder, frame.data(), frame.size());
    korvane_decoder_free(decoder);
}

void object_decoder_au_pass(const Frames &aus) {
    korvane_events events{};
    events.size = sizeof events;
    events.label = on_label;
    events.slide = on_slide;
    korvane_decoder *decoder = korvane_decoder_new(&events, nullptr);
    for (const auto &au : aus) korvane_decoder_feed_aac_access_unit(decoder, au.data(), au.size());
    korvane_decoder_free(decoder);
}

using Pass = void (*)(const Frames &);

void BM_ReferenceStream(benchmark::State &state, std::string path, bool dabplus, Pass pass) {
    const Frames &frames = frames_of(path, dabplus);
    const std::string unit = dabplus ? "AU" : "frame";
    if (frames.empty()) {
        state.SkipWithError(("no " + unit + "s in " + path).c_str());
        return;
    }
    const StderrToNull quiet;
    delivered = {};
    const korvane::bench::AllocCounter allocs;
    for (auto _ : state) pass(frames);
    const auto passes = static_cast<double>(state.iterations());
    const auto count = static_cast<double>(frames.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames.size()));
    state.counters[unit + "s"] = count;
    state.counters["ns/" + unit] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs/" + unit] = static_cast<double>(allocs.count()) / (passes * count);
    state.counters["labels/pass"] = static_cast<double>(delivered.labels) / passes;
    state.counters["slides/pass"] = static_cast<double>(delivered.slides) / passes;
}

// One case per Layer II and DAB+ stream in the shared folder and decoder,
// registered before main.
const bool registered = [] {
    const std::string dir = std::string(KORVANE_SHARED_DIR) + "/streams";
    for (const std::string &name : korvane::test::folder_entries(dir)) {
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string stem = name.substr(0, dot);
        const std::string extension = name.substr(dot);
        const bool dabplus = extension == ".dabp";
        if (extension != ".mp2" && !dabplus) continue;
        const std::pair<const char *, Pass> decoders[] = {
            {"default", dabplus ? default_decoder_au_pass : default_decoder_pass},
            {"korvane_decoder", dabplus ? object_decoder_au_pass : object_decoder_pass}};
        for (const auto &[label, pass] : decoders)
            benchmark::RegisterBenchmark(("BM_ReferenceStream/" + stem + "/" + label).c_str(), BM_ReferenceStream,
                                         dir + "/" + name, dabplus, pass)
                ->Iterations(kPasses)
                ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
