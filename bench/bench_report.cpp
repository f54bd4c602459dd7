// The report page of a one-hour, four-service ensemble: labels every 10 s
// and a slide every 20 s per service, every slide a distinct 320 x 240 JPEG
// (720 of them: no carousel repeats, the worst case for the page's size),
// reception for every minute. Times the thumbnails, the page and its
// writing, embedded and with an assets folder.
//
// KORVANE_BENCH_REPORT_PAGE=path leaves the embedded page there (and the
// assets variant at path with "-assets.html", its folder beside it), for
// bench/report_speed.sh to open in a browser.
#include <benchmark/benchmark.h>

#ifdef KORVANE_BENCH_REPORT

#include <turbojpeg.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/report/html_report.h"
#include "tools/report/report_collector.h"

namespace {

namespace fs = std::filesystem;
using korvane::tool::ByteSpan;

constexpr int kServices = 4;
constexpr uint64_t kHourMs = 3600 * 1000;

// A distinct picture per seed: gradients, bands and some noise.
std::vector<uint8_t> make_jpeg(tjhandle tj, uint32_t seed) {
    constexpr int w = 320, h = 240;
    std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
    uint32_t x = 2463534242u ^ (seed * 2654435761u);
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < w; ++c) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            uint8_t *p = &rgb[static_cast<size_t>((y * w + c) * 3)];
            p[0] = static_cast<uint8_t>((c + seed * 7) & 0xFF);
            p[1] = static_cast<uint8_t>(((y / 16 + seed) % 2) * 120 + (x & 0x1F));
            p[2] = static_cast<uint8_t>((y * 255 / h + seed * 13) & 0xFF);
        }
    unsigned char *out = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> jpeg;
    if (tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0) == 0)
        jpeg.assign(out, out + size);
    tjFree(out);
    return jpeg;
}

const korvane::tool::Report &four_service_hour() {
    static const korvane::tool::Report report = [] {
        korvane::tool::ReportCollector collector("four-services.eti");
        collector.set_ensemble("Korvane Mux");
        tjhandle tj = tjInitCompress();
        uint32_t seed = 0;
        for (int s = 0; s < kServices; ++s) {
            const std::string key = "0xF20" + std::to_string(s + 1);
            collector.service(key).label = "Service " + std::to_string(s + 1);
            for (uint64_t t = 0; t < kHourMs; t += 24) collector.add_frame(key, t, 24, t % 600000 == 0, false);
            for (uint64_t t = 0; t < kHourMs; t += 10000) {
                korvane::tool::ReportLabel label;
                label.time_ms = t;
                label.charset = 15;
                const std::string text = "Now playing: track " + std::to_string(t / 10000) + " on service " +
                                         std::to_string(s + 1) + " \u00b7 Gr\u00fc\u00dfe & <more>";
                label.bytes.assign(text.begin(), text.end());
                label.artist = "Artist " + std::to_string(t / 180000);
                label.title = "Title " + std::to_string(t / 10000);
                collector.add_label(key, std::move(label));
            }
            for (uint64_t t = 5000; t < kHourMs; t += 20000) {
                const std::vector<uint8_t> jpeg = make_jpeg(tj, ++seed);
                korvane::tool::ReportSlide slide;
                slide.time_ms = t;
                slide.content_name = "slide-" + std::to_string(seed) + ".jpg";
                slide.size = jpeg.size();
                slide.width = 320;
                slide.height = 240;
                slide.category = 1 + static_cast<int>(seed % 3);
                slide.category_title = "News";
                slide.click_through_url = "https://example.org/slide/" + std::to_string(seed);
                collector.add_slide(key, slide, ByteSpan(jpeg), "distinct-" + std::to_string(seed));
            }
        }
        tjDestroy(tj);
        return collector.report();
    }();
    return report;
}

void write_page(benchmark::State &state, bool assets) {
    const korvane::tool::Report &report = four_service_hour();
    const char *keep = std::getenv("KORVANE_BENCH_REPORT_PAGE");
    const fs::path dir = fs::temp_directory_path() / ("korvane-bench-report-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string page = (dir / "page.html").string();
    if (keep != nullptr && *keep != '\0') page = assets ? std::string(keep) + "-assets.html" : std::string(keep);
    const std::string assets_dir = assets ? page + ".assets" : "";
    std::string error;
    for (auto _ : state) {
        // Every asset written anew, as on the first run.
        state.PauseTiming();
        std::error_code gone;
        if (assets) fs::remove_all(assets_dir, gone);
        state.ResumeTiming();
        if (!korvane::tool::write_html_report(report, page, assets_dir, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::error_code ec;
    state.counters["page_MB"] = static_cast<double>(fs::file_size(page, ec)) / 1e6;
    fs::remove_all(dir, ec);
}

void BM_ReportFourServiceHour(benchmark::State &state) { write_page(state, false); }
void BM_ReportFourServiceHourAssets(benchmark::State &state) { write_page(state, true); }

BENCHMARK(BM_ReportFourServiceHour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportFourServiceHourAssets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

#endif  // KORVANE_BENCH_REPORT
