// A whole slideshow stream through the PAD extractor and the MOT decoder: the
// average cost of a frame with the image's delivery included, and what each
// delivered image costs in allocations against the bound the decoders keep.
//
// The stream is made by `korvane build-stream` at start (128 kbit/s, 48 kHz,
// a few labels and a generated ~40 KB JPEG in 56-byte variable X-PAD, whose
// data groups go on in CI-less frames). Without the tool a real-encoder
// stream from the shared folder stands in; with neither the case is skipped.
#include <benchmark/benchmark.h>

#include <turbojpeg.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/alloc_counter.h"
#include "datagroup/dg_mot_seam.h"
#include "korvane.h"
#include "support/streams.h"

namespace {

constexpr int kBitrate = 128;
constexpr int kXpadSize = 56;
constexpr size_t kImageBytes = 40 * 1024;

struct SlideStream {
    std::vector<std::vector<uint8_t>> frames;
    std::string source;
};

// A baseline JPEG of about kImageBytes: a gradient under noise, at the
// highest quality that stays within the size.
std::vector<uint8_t> make_jpeg() {
    constexpr int w = 320, h = 240;
    std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < rgb.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        rgb[i] = static_cast<uint8_t>((i / 3 % w) * 255 / w / 2 + (x & 0x3F));
    }
    std::vector<uint8_t> best;
    tjhandle tj = tjInitCompress();
    if (tj == nullptr) return best;
    for (int quality = 95; quality >= 20; quality -= 5) {
        unsigned char *out = nullptr;
        unsigned long size = 0;
        if (tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0) == 0) {
            best.assign(out, out + size);
        }
        tjFree(out);
        if (!best.empty() && best.size() <= kImageBytes) break;
    }
    tjDestroy(tj);
    return best;
}

bool write_file(const std::string &path, const void *data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// The stream made by the project's stream builder, or nothing when the tool
// is absent or cannot make one yet.
SlideStream built_stream() {
    SlideStream s;
#ifdef KORVANE_TOOL
    char dir_template[] = "/tmp/korvane-bench-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) return s;
    const std::string dir = dir_template;
    const std::string labels = "Morning show with the news at eight\nTraffic: roads clear\nNow playing: test tone\n";
    const std::vector<uint8_t> jpeg = make_jpeg();
    if (!jpeg.empty() && write_file(dir + "/labels.txt", labels.data(), labels.size()) &&
        write_file(dir + "/slide.jpg", jpeg.data(), jpeg.size())) {
        const std::string out = dir + "/slideshow.mp2";
        const std::string cmd = std::string("'") + KORVANE_TOOL + "' build-stream -o '" + out +
                                "' --rate 48 --bitrate " + std::to_string(kBitrate) + " --xpad variable --xpad-size " +
                                std::to_string(kXpadSize) + " --labels '" + dir +
                                "/labels.txt' --label-hold 4 --slides '" + dir + "/slide.jpg' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            s.frames = korvane::test::split_frames(korvane::test::read_file(out));
            s.source = "build-stream, " + std::to_string(jpeg.size()) + "-byte JPEG";
        }
        std::remove(out.c_str());
    }
    std::remove((dir + "/labels.txt").c_str());
    std::remove((dir + "/slide.jpg").c_str());
    rmdir(dir.c_str());
#endif
    return s;
}

const SlideStream &slide_stream() {
    static const SlideStream stream = [] {
        SlideStream s = built_stream();
        if (!s.frames.empty()) return s;
        if (const auto path = korvane::test::shared_file("streams/stereo80-sls.mp2")) {
            s.frames = korvane::test::split_frames(korvane::test::read_file(*path));
            s.source = "stand-in stereo80-sls.mp2";
        }
        return s;
    }();
    return stream;
}

uint64_t images_delivered = 0;

int on_event(int event, int, int, int length, uint8_t *data) {
    if (event == RESPONSE_MOT_OBJECT) {
        ++images_delivered;
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(data);
    } else {
        benchmark::DoNotOptimize(data);
    }
    return 0;
}

// audio_pad_init prints the banner every time: thousands of lines over a run,
// so standard error is pointed at /dev/null while it runs.
void reset_decoders() {
    mot_decoder_exit();
    mot_decoder_init(on_event);
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    audio_pad_init(on_event);
    std::fflush(stderr);
    if (saved >= 0) ::dup2(saved, STDERR_FILENO);
    if (saved >= 0) ::close(saved);
    if (null >= 0) ::close(null);
}

// What one pass over the stream holds, seen at the data group parser's hand-off
// to the MOT decoder: data groups, and distinct MOT segments (header or body,
// by transport id and number); a repeated segment is not stored again.
struct PassCensus {
    uint64_t data_groups = 0;
    std::set<std::tuple<int, int, int>> segments;
};
PassCensus *census = nullptr;

void census_spy(const uint8_t *, int, const uint8_t *, int, const dg_info_t *info) {
    ++census->data_groups;
    if (info->header.type == 3 || info->header.type == 4)
        census->segments.emplace(info->header.type, info->session.transport_id, info->session.segment_number);
}

void BM_SlideshowStream(benchmark::State &state) {
    const SlideStream &stream = slide_stream();
    if (stream.frames.empty()) {
        state.SkipWithError("no slideshow stream: neither build-stream nor the shared stand-in");
        return;
    }
    // Untimed census pass: what the bound allows.
    PassCensus pass;
    census = &pass;
    korvane::seam::mot_spy = census_spy;
    reset_decoders();
    images_delivered = 0;
    for (const auto &f : stream.frames) audio_gethering_pad(f.data());
    korvane::seam::mot_spy = nullptr;
    census = nullptr;
    const uint64_t census_images = images_delivered;

    uint64_t allocs = 0;
    uint64_t carves = 0;
    images_delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_decoders();  // else the image was delivered already and is not again
        const korvane::bench::AllocCounter counter;
        state.ResumeTiming();
        for (const auto &f : stream.frames) audio_gethering_pad(f.data());
        benchmark::DoNotOptimize(audio_property.frame_length);
        allocs += counter.count();
        carves += counter.carves();
    }
    mot_decoder_exit();
    audio_pad_exit();

    const auto frames = static_cast<double>(stream.frames.size());
    const double images = static_cast<double>(images_delivered);
    state.SetLabel(stream.source);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * stream.frames.size()));
    state.counters["frames"] = frames;
    state.counters["ns/frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["images"] = benchmark::Counter(images, benchmark::Counter::kAvgIterations);
    if (images_delivered > 0 && census_images > 0) {
        state.counters["allocs/image"] = static_cast<double>(allocs) / images;
        // Records and bytes carved from the decoder's MOT arena, no heap allocation each.
        state.counters["carves/image"] = static_cast<double>(carves) / images;
        // At most one heap allocation per data group the image arrived in,
        // and one more: the body the slot keeps.
        state.counters["bound/image"] =
            static_cast<double>(pass.data_groups + census_images) / static_cast<double>(census_images);
    }
}
BENCHMARK(BM_SlideshowStream)->Unit(benchmark::kMicrosecond);

}  // namespace
