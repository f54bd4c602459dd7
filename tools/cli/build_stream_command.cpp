// korvane build-stream: writes a test or demo stream from a label file and
// JPEG slides.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/encode/stream_builder.h"
#include "tools/cli/commands.h"
#include "tools/encode/label_writer.h"
#include "tools/encode/mot_writer.h"

namespace korvane::tool {

namespace {

// Exit codes: 0 written, 1 an input or output file failed, 2 bad options.
constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

struct Options {
    std::string codec = "mp2";
    int khz = 48;
    int kbps = 0;  // 0: 128 at 48 kHz, 64 at 24 kHz; DAB+ 96
    std::string mode = "stereo";
    std::string xpad = "variable";
    size_t xpad_size = 32;
    std::string labels_file;
    double label_hold = 8.0;
    std::string charset = "utf-8";
    std::vector<std::string> slides;
    double slide_interval = 10.0;
    double duration = 0.0;
    std::string output;
};

int fail(int code, const std::string &message) {
    std::cerr << "korvane build-stream: " << message << "\n";
    return code;
}

bool read_file(const std::string &path, std::vector<uint8_t> &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string base_name(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One label per line; blank lines are skipped, a trailing CR and a leading
// byte order mark are dropped.
int read_labels(const std::string &path, uint8_t charset, std::vector<std::vector<uint8_t>> &labels) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(kExitFile, "cannot read label file " + path);
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!pad_label_encode(line, charset, bytes, error))
            return fail(kExitFile, path + ":" + std::to_string(number) + ": " + error);
        labels.push_back(std::move(bytes));
    }
    if (in.bad()) return fail(kExitFile, "cannot read label file " + path);
    if (labels.empty()) return fail(kExitFile, "no label in " + path);
    return 0;
}

int read_slides(const std::vector<std::string> &paths, std::vector<BuildStreamSlide> &slides) {
    for (const std::string &path : paths) {
        BuildStreamSlide slide;
        if (!read_file(path, slide.body)) return fail(kExitFile, "cannot read slide " + path);
        if (slide.body.size() < 3 || slide.body[0] != 0xFF || slide.body[1] != 0xD8 || slide.body[2] != 0xFF)
            return fail(kExitFile, path + " is not a JPEG file");
        if (slide.body.size() > kMotMaxBodyBytes)
            return fail(kExitFile, path + " is larger than the 460,800 bytes a slideshow receiver must hold");
        slide.content_name = base_name(path);
        slides.push_back(std::move(slide));
    }
    return 0;
}

int run(const Options &o, bool duration_given) {
    BuildStreamPlan plan;
    if (o.codec == "dabplus") {
        if (o.mode != "stereo" && o.mode != "mono") return fail(kExitUsage, "DAB+ streams are stereo or mono");
        if (o.khz != 48) return fail(kExitUsage, "DAB+ streams are written at 48 kHz");
        plan.codec = BuildStreamCodec::DabPlus;
        plan.dabplus.kbps = o.kbps ? o.kbps : 96;
        plan.dabplus.stereo = o.mode == "stereo";
    }
    plan.format.khz = o.khz;
    plan.format.kbps = o.kbps ? o.kbps : (o.khz == 48 ? 128 : 64);
    static const std::map<std::string, Mp2ChannelMode> kModes = {{"stereo", Mp2ChannelMode::Stereo},
                                                                 {"joint-stereo", Mp2ChannelMode::JointStereo},
                                                                 {"dual-channel", Mp2ChannelMode::DualChannel},
                                                                 {"mono", Mp2ChannelMode::Mono}};
    plan.format.mode = kModes.at(o.mode);
    plan.xpad_kind = o.xpad == "short" ? XpadKind::Short : XpadKind::Variable;
    plan.xpad_size = o.xpad_size;
    plan.charset = o.charset == "ebu-latin" || o.charset == "0" ? kCharsetEbuLatin : kCharsetUtf8;
    plan.label_hold_s = o.label_hold;
    plan.slide_interval_s = o.slide_interval;
    if (duration_given) plan.duration_s = o.duration;

    if (!o.labels_file.empty()) {
        if (int rc = read_labels(o.labels_file, plan.charset, plan.labels)) return rc;
    }
    if (int rc = read_slides(o.slides, plan.slides)) return rc;
    if (plan.labels.empty() && plan.slides.empty() && !duration_given)
        return fail(kExitUsage, "nothing to send: give --labels, --slides or --duration");
    const std::string problem = build_stream_problem(plan);
    if (!problem.empty()) return fail(kExitUsage, problem);

    const bool to_stdout = o.output == "-";
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(to_stdout ? stdout : std::fopen(o.output.c_str(), "wb"),
                                                          to_stdout ? [](std::FILE *) { return 0; } : &std::fclose);
    if (!file) return fail(kExitFile, "cannot write " + o.output);
    // A file is written in 1 MiB pieces: an hour is 58 writes instead of
    // 14,000, and the kernel keeps what was written in large page-cache
    // folios, which every later reader maps and unmaps at a fraction of the
    // cost of 4 KiB pages.
    std::vector<char> write_buffer(to_stdout ? 0 : size_t{1} << 20);
    if (!to_stdout) std::setvbuf(file.get(), write_buffer.data(), _IOFBF, write_buffer.size());
    BuildStreamStats stats;
    const bool ok = build_stream(
        plan,
        [&file](const std::vector<uint8_t> &bytes) {
            return std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
        },
        stats);
    std::FILE *raw = file.release();
    const bool closed = to_stdout ? std::fflush(raw) == 0 : std::fclose(raw) == 0;
    if (!ok || !closed) return fail(kExitFile, "cannot write " + o.output);
    if (!stats.finished) return fail(kExitFile, "the labels and slides did not all go out within ten hours");

    const double seconds = static_cast<double>(stats.frames) * build_stream_unit_ms(plan) / 1000.0;
    if (plan.codec == BuildStreamCodec::DabPlus) {
        std::fprintf(stderr,
                     "korvane build-stream: %zu DAB+ superframes of %zu AUs (%.3f s, %d bytes each), %zu labels "
                     "in %zu transmissions, %zu slides in %zu data groups\n",
                     stats.frames / kDabPlusAusPerSuperframe, kDabPlusAusPerSuperframe, seconds,
                     plan.dabplus.kbps / 8 * 120, stats.label_changes, stats.label_transmissions,
                     stats.slides_started, stats.data_groups);
        return 0;
    }
    std::fprintf(stderr,
                 "korvane build-stream: %zu frames (%.3f s, %zu bytes each), %zu labels in %zu transmissions, "
                 "%zu slides in %zu data groups\n",
                 stats.frames, seconds, mp2_frame_bytes(plan.format), stats.label_changes, stats.label_transmissions,
                 stats.slides_started, stats.data_groups);
    return 0;
}

}  // namespace

CommandRunner add_build_stream_command(CLI::App &app) {
    auto options = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand("build-stream", "Write an MP2 stream carrying labels and slides");
    cmd->add_option("-o,--output", options->output, "Stream file to write (- for standard output)")->required();
    cmd->add_option("--codec", options->codec,
                    "mp2: MPEG Audio Layer II frames; dabplus: DAB+ superframes of silent AAC-LC access units")
        ->check(CLI::IsMember({"mp2", "dabplus"}))
        ->default_val("mp2");
    cmd->add_option("--rate", options->khz, "Sampling rate in kHz")
        ->check(CLI::IsMember({48, 24}))
        ->default_val(48);
    cmd->add_option("--bitrate", options->kbps, "Bit rate in kbit/s (default 128 at 48 kHz, 64 at 24 kHz; DAB+ 96, a multiple of 8)");
    cmd->add_option("--mode", options->mode, "Channel mode")
        ->check(CLI::IsMember({"stereo", "joint-stereo", "dual-channel", "mono"}))
        ->default_val("stereo");
    cmd->add_option("--xpad", options->xpad, "X-PAD kind: variable (with contents indicators) or short (4 bytes)")
        ->check(CLI::IsMember({"variable", "short"}))
        ->default_val("variable");
    cmd->add_option("--xpad-size", options->xpad_size, "Variable X-PAD bytes per frame, CI list included")
        ->default_val(32);
    cmd->add_option("--labels", options->labels_file, "Text file, one dynamic label per line (UTF-8)");
    cmd->add_option("--label-hold", options->label_hold, "Seconds each label is held, from its first transmission")
        ->check(CLI::PositiveNumber)
        ->default_val(8.0);
    cmd->add_option("--charset", options->charset, "Label character set: utf-8 (15) or ebu-latin (0)")
        ->check(CLI::IsMember({"utf-8", "ebu-latin", "15", "0"}))
        ->default_val("utf-8");
    cmd->add_option("--slides", options->slides, "JPEG files sent as MOT slideshow objects, in this order");
    cmd->add_option("--slide-interval", options->slide_interval, "Seconds from one slide to the next")
        ->check(CLI::PositiveNumber)
        ->default_val(10.0);
    CLI::Option *duration =
        cmd->add_option("--duration", options->duration,
                        "Stream length in seconds; labels and slides start over until it has passed "
                        "(default: until each label was held and each slide sent once)")
            ->check(CLI::PositiveNumber);
    return [options, duration] { return run(*options, duration->count() > 0); };
}

}  // namespace korvane::tool
