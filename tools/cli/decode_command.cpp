// korvane decode: hands every frame of an MP2 stream to the library and
// reports the labels and slides it delivers.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korvane.h"
#include "tools/cli/commands.h"
#include "tools/cli/progress.h"
#include "tools/decode/events.h"
#include "tools/decode/slide_facts.h"
#include "tools/decode/slide_folder.h"
#include "tools/decode/stream_time.h"
#include "tools/input/input_file.h"
#include "tools/input/mp2_framer.h"
#include "tools/text/charset.h"
#include "tools/text/slide_names.h"

namespace korvane::tool {

namespace {

// Exit codes of `korvane decode`; 2 (a bad option) comes from the parser.
enum : int {
    kExitOk = 0,
    kExitInput = 1,   // input missing, unreadable, or a read error
    kExitNotMp2 = 3,  // no MP2 frame in the first 64 KiB
    kExitOutput = 4   // output folder, a slide file or standard output not writable
};

struct DecodeOptions {
    std::string input;
    std::string output;
    bool names = false;
    bool force = false;
    bool json = false;
    bool quiet = false;
    bool follow = false;
    std::vector<std::string> events = {"label", "slide"};

    bool shows(const char *kind) const { return std::find(events.begin(), events.end(), kind) != events.end(); }
};

// Standard output, line by line. Live output (a stream read as it arrives,
// or a terminal) is flushed after every line, so that each label shows as
// it comes; a recorded file decodes in milliseconds and is written in
// blocks. A reader that went away (EPIPE) ends the run quietly; any other
// failure is an error.
class LineOutput {
public:
    explicit LineOutput(bool live) : live_(live) {
        std::setvbuf(stdout, nullptr, live ? _IOLBF : _IOFBF, live ? BUFSIZ : size_t{1} << 16);
    }

    bool write(const std::string &line) {
        if (closed_ || failed_ != 0) return false;
        errno = 0;
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF) {
            note_failure();
            return false;
        }
        return !live_ || flush();
    }
    // Writes out what is buffered; false when that fails.
    bool flush() {
        if (closed_ || failed_ != 0) return false;
        errno = 0;
        if (std::fflush(stdout) != 0) {
            note_failure();
            return false;
        }
        return true;
    }
    bool closed() const { return closed_; }
    int failed() const { return failed_; }

private:
    void note_failure() {
        if (errno == EPIPE)
            closed_ = true;
        else
            failed_ = errno != 0 ? errno : EIO;
    }

    bool live_;
    bool closed_ = false;
    int failed_ = 0;
};

// Errors: one line on standard error and, under --json, an error object on
// standard output.
class Messages {
public:
    Messages(const DecodeOptions &options, LineOutput &out, Progress &progress)
        : options_(options), out_(out), progress_(progress) {}

    void error(const std::string &message) {
        progress_.erase();
        if (options_.json) out_.write(error_json(message));
        std::fflush(stdout);
        std::fprintf(stderr, "korvane: %s\n", message.c_str());
    }
    // A line of the run, with the progress line out of its way.
    void line(const std::string &text) {
        progress_.erase();
        out_.write(text);
    }

private:
    const DecodeOptions &options_;
    LineOutput &out_;
    Progress &progress_;
};

// One run of the decoder; receives the library's events.
class DecodeSession {
public:
    DecodeSession(const DecodeOptions &options, SlideFolder &folder, LineOutput &out, Messages &messages)
        : options_(options), folder_(folder), out_(out), messages_(messages) {}

    void at_frame(uint64_t index, uint64_t end_ms) {
        frame_ = index;
        time_ms_ = end_ms;
    }

    void on_event(int event, int arg2, int length, const uint8_t *data) {
        if (stopped()) return;
        if (length < 0) length = 0;
        if (event == RESPONSE_DLS) {
            // The label lies in dls_buf, of which at most all is read.
            const size_t bound = data == dls_buf ? sizeof dls_buf : static_cast<size_t>(length);
            const size_t n = static_cast<size_t>(length) < bound ? static_cast<size_t>(length) : bound;
            on_label(arg2, ByteSpan(data, n));
        } else if (event == RESPONSE_MOT_OBJECT) {
            on_slide(ByteSpan(data, static_cast<size_t>(length)));
        }
    }

    // Standard output went away or failed.
    bool stopped() const { return out_.closed() || out_.failed() != 0; }
    uint64_t labels() const { return labels_; }
    uint64_t slides() const { return slides_; }
    uint64_t slides_not_saved() const { return not_saved_; }

private:
    void on_label(int charset, ByteSpan bytes) {
        LabelEvent label;
        label.frame = frame_;
        label.time_ms = time_ms_;
        label.charset = charset;
        label.bytes.assign(bytes.data(), bytes.data() + bytes.size());
        ++labels_;
        if (options_.shows("label")) messages_.line(options_.json ? label_json(label) : label_line(label));
    }

    void on_slide(ByteSpan body) {
        SlideEvent slide;
        slide.frame = frame_;
        slide.time_ms = time_ms_;
        slide.size = body.size();
        // The slot that delivered the body holds its transport id and
        // ContentName.
        for (const mot_object_t &slot : mot_object_mngr_list) {
            if (slot.body == nullptr || slot.body != body.data()) continue;
            slide.transport_id = slot.transport_id;
            const ByteSpan name(slot.content_name, sizeof slot.content_name);
            if (name.at(1) != 0) slide.content_name = mot_content_name_text(name);
            break;
        }
        ++slides_;
        if (folder_.is_open()) {
            std::string file = options_.names && slide.content_name ? safe_slide_name(*slide.content_name) : "";
            if (file.empty()) file = default_slide_name(slides_, slide.transport_id);
            std::string path, error;
            if (folder_.write(file, body, path, error)) {
                slide.file = path;
            } else {
                // Reported once; decoding goes on and later slides are tried.
                slide.save_failed = true;
                ++not_saved_;
                messages_.error(error);
            }
        }
        const SlideFacts &facts = slide_facts_.facts(body);
        slide.sha256 = facts.sha256;
        if (facts.pixels) {
            slide.width = facts.pixels->width;
            slide.height = facts.pixels->height;
        }
        if (options_.shows("slide")) messages_.line(options_.json ? slide_json(slide) : slide_line(slide));
    }

    const DecodeOptions &options_;
    SlideFolder &folder_;
    LineOutput &out_;
    Messages &messages_;
    SlideFactsCache slide_facts_;
    uint64_t frame_ = 0;
    uint64_t time_ms_ = 0;
    uint64_t labels_ = 0;
    uint64_t slides_ = 0;
    uint64_t not_saved_ = 0;
};

// The library's callbacks carry no context: the session of the run.
DecodeSession *g_session = nullptr;

int on_library_event(int event, int, int arg2, int length, uint8_t *data) {
    if (g_session != nullptr) g_session->on_event(event, arg2, length, data);
    return 0;
}

// The library's decoders for one service, routed to a session; started
// afresh for a new service, as a receiver does after a retune.
class LibraryRun {
public:
    explicit LibraryRun(DecodeSession &session) { g_session = &session; }
    LibraryRun(const LibraryRun &) = delete;
    LibraryRun &operator=(const LibraryRun &) = delete;
    ~LibraryRun() {
        stop();
        g_session = nullptr;
    }

    void start() {
        stop();
        // The library compares a label with the one in dls_buf, which
        // outlives audio_pad_exit(): cleared, the new service's first label
        // is delivered even when the old one ended with the same words.
        std::memset(dls_buf, 0, sizeof dls_buf);
        audio_pad_init(on_library_event);
        mot_decoder_init(on_library_event);
        started_ = true;
    }

private:
    void stop() {
        if (!started_) return;
        audio_pad_exit();
        mot_decoder_exit();
        started_ = false;
    }

    bool started_ = false;
};

// What the frame loop leaves for the summary and the exit code.
struct LoopResult {
    FramerStatus status = FramerStatus::End;
    uint64_t refused = 0;
    uint64_t services = 0;
};

// The file or pipe opened, or the reason why not.
bool open_input(const DecodeOptions &options, InputFile &input, std::string &error) {
    if (!input.open(options.input, error)) return false;
    // Following applies to a file still being written; a pipe ends when its
    // writer does.
    if (options.follow && input.regular()) {
        input.set_follow(true);
        InputFile::follow_until_interrupted();
    }
    return true;
}

// Every input is read in blocks into the framer's buffer: nothing is mapped,
// so a file that shrinks under the reader ends the run with a read error,
// not a signal. 256 KiB blocks stay in the core's cache between the copy
// and the decoding; larger ones were no faster.
Mp2Framer choose_reader(InputFile &input) {
    constexpr size_t kBlock = size_t{256} << 10;
    return Mp2Framer([&input](uint8_t *buf, size_t n) { return input.read(buf, n); }, kBlock);
}

// Hands every frame to the library. A change of the sampling rate is a new
// service (two recordings joined, a retune): the decoders start afresh
// there, so that an object of the new service is never taken for one of
// the old.
LoopResult run_loop(Mp2Framer &framer, DecodeSession &session, Progress &progress) {
    LoopResult result;
    LibraryRun library(session);
    int khz = 0;
    uint64_t end_ms = 0;
    while ((result.status = framer.next()) == FramerStatus::Frame) {
        if (framer.header().khz != khz) {
            khz = framer.header().khz;
            library.start();
            ++result.services;
        }
        // An event is stamped with the end of the frame that completed it.
        end_ms += frame_duration_ms(khz);
        session.at_frame(framer.frames() - 1, end_ms);
        audio_gethering_pad(framer.frame().data());
        if (audio_property.frame_length == 0 || audio_property.fpad_type != 0) ++result.refused;
        if (session.stopped()) break;
        if ((framer.frames() & 63) == 0)
            progress.update(framer.bytes_consumed(), framer.frames(), session.labels(), session.slides());
    }
    progress.erase();
    return result;
}

// The summary, the last messages and the exit code of a run that got as far
// as reading its input.
int finish(const DecodeOptions &options, const InputFile &input, const Mp2Framer &framer, const LoopResult &loop,
           const DecodeSession &session, double seconds, LineOutput &out, Messages &messages) {
    if (out.closed()) return kExitOk;
    DecodeSummary summary;
    summary.frames = framer.frames();
    summary.refused = loop.refused;
    summary.skipped_bytes = framer.skipped_bytes();
    summary.labels = session.labels();
    summary.slides = session.slides();
    summary.slides_not_saved = session.slides_not_saved();
    summary.services = loop.services;
    summary.seconds = seconds;

    int code = kExitOk;
    std::vector<std::string> errors;
    if (loop.status == FramerStatus::NotMp2 && framer.frames() == 0) {
        if (const int hz = framer.foreign_rate_hz()) {
            const std::string khz = hz % 1000 == 0 ? std::to_string(hz / 1000) : [hz] {
                std::string text = std::to_string(hz / 1000) + "." + std::to_string(hz % 1000 + 1000).substr(1);
                while (text.back() == '0') text.pop_back();
                return text;
            }();
            errors.push_back(input.name() + ": MPEG Audio Layer II at " + khz + " kHz: DAB uses 48 and 24 kHz only");
        } else {
            errors.push_back(input.name() + ": not an MPEG Audio Layer II stream");
        }
        code = kExitNotMp2;
    }
    if (session.slides_not_saved() > 0) code = kExitOutput;
    if (loop.status == FramerStatus::ReadError) {
        errors.push_back(input.read_error(framer.read_errno()));
        if (code == kExitOk) code = kExitInput;
    }

    if (options.json) {
        for (const std::string &e : errors) messages.error(e);
        if (!options.quiet) out.write(summary_json(summary));
        out.flush();
    } else {
        // The labels first, then the summary after them.
        out.flush();
        if (!out.closed() && !options.quiet && code != kExitNotMp2)
            std::fprintf(stderr, "korvane: %s\n", summary_line(summary).c_str());
        for (const std::string &e : errors) messages.error(e);
    }
    if (out.closed()) return kExitOk;
    if (out.failed() != 0) {
        std::fprintf(stderr, "korvane: cannot write to standard output: %s\n", std::strerror(out.failed()));
        return kExitOutput;
    }
    return code;
}

// A run that ends before any frame was read: the reason, and under --json
// the summary of nothing.
int finish_early(const DecodeOptions &options, int code, const std::string &error, LineOutput &out,
                 Messages &messages) {
    messages.error(error);
    if (options.json && !options.quiet) out.write(summary_json(DecodeSummary{}));
    out.flush();
    return code;
}

int run_decode(const DecodeOptions &options) {
    // A closed standard output shows as EPIPE on write, and a file grown past
    // the size limit as EFBIG, not as signals that end the run and lose the
    // summary.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    InputFile input;
    std::string error;
    const bool opened = open_input(options, input, error);
    const bool live = !input.regular() || options.follow || ::isatty(STDOUT_FILENO) == 1;
    LineOutput out(live);
    Progress progress(input.regular() && !options.follow && !options.quiet && ::isatty(STDERR_FILENO) == 1,
                      input.size_at_open());
    Messages messages(options, out, progress);
    if (!opened) return finish_early(options, kExitInput, error, out, messages);

    SlideFolder folder;
    if (!options.output.empty() && !folder.open(options.output, options.force, error))
        return finish_early(options, kExitOutput, error, out, messages);

    const auto started = std::chrono::steady_clock::now();
    DecodeSession session(options, folder, out, messages);
    Mp2Framer framer = choose_reader(input);
    const LoopResult loop = run_loop(framer, session, progress);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return finish(options, input, framer, loop, session, seconds, out, messages);
}

}  // namespace

CommandRunner add_decode_command(CLI::App &app) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App *cmd = app.add_subcommand("decode", "Decode labels and slides from an MP2 stream");
    // Not marked required: the parser would say so before it says that an
    // argument like -weird.mp2 is an unknown option.
    cmd->add_option("FILE", options->input, "MPEG Audio Layer II stream, or - for standard input");
    CLI::Option *output =
        cmd->add_option("-o,--output", options->output, "Write the slides to this folder (created if missing)")
            ->check([](const std::string &value) { return value.empty() ? std::string("must not be empty") : ""; },
                    "FOLDER");
    cmd->add_flag("--names", options->names, "Name slide files after their ContentName, made safe")->needs(output);
    cmd->add_flag("--force", options->force, "Replace existing slide files instead of adding a counter")->needs(output);
    cmd->add_flag("--json", options->json, "Print JSON Lines: one object per label and slide, then a summary");
    cmd->add_flag("-q,--quiet", options->quiet, "No progress line and no summary; errors are still printed");
    cmd->add_option("--events", options->events, "Print only these events: label, slide (comma-separated)")
        ->delimiter(',')
        ->check(CLI::IsMember({"label", "slide"}));
    cmd->add_flag("--follow", options->follow,
                  "At the end of the file wait for more, as it is still being recorded, until interrupted");
    cmd->footer(
        "Exit codes: 0 done, 1 input missing, unreadable or shrinking, 2 bad option, 3 not an MPEG Audio "
        "Layer II stream at 48 or 24 kHz, 4 output folder, slide file or standard output not writable.");
    return [options] {
        if (options->input.empty()) {
            std::fprintf(stderr, "korvane: FILE is required (see --help)\n");
            return 2;
        }
        return run_decode(*options);
    };
}

}  // namespace korvane::tool
