// korvane decode: hands every frame of an MP2 stream, or every access unit
// of a DAB+ stream, to the library and reports the labels and slides it
// delivers.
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
#include "tools/cli/decode_ensemble.h"
#include "tools/cli/progress.h"
#include "tools/decode/decode_loop.h"
#include "tools/decode/event_records.h"
#include "tools/decode/events.h"
#include "tools/decode/jpeg_size.h"
#include "tools/decode/line_output.h"
#include "tools/decode/png_size.h"
#include "tools/decode/sha256.h"
#include "tools/decode/slide_facts.h"
#include "tools/decode/slide_folder.h"
#include "tools/decode/stream_time.h"
#include "tools/input/audio_units.h"
#include "tools/input/input_choice.h"
#include "tools/text/charset.h"
#include "tools/text/slide_names.h"

namespace korvane::tool {

namespace {

// Exit codes of `korvane decode`; 2 (a bad option) comes from the parser.
enum : int {
    kExitOk = 0,
    kExitInput = 1,   // input missing, unreadable, or a read error
    kExitNotMp2 = 3,  // no MP2 frame (or DAB+ superframe) in the first 64 KiB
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
    std::vector<std::string> events = {"label", "dlplus", "label_clear", "slide"};
    bool loose = false;
    std::string format = "auto";
    std::vector<std::string> services;  // ETI: the services to decode
    bool list_services = false;         // ETI: list the ensemble and end
    unsigned threads = 0;               // ETI: decode threads; 0: from the cores

    bool shows(const char *kind) const { return std::find(events.begin(), events.end(), kind) != events.end(); }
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

    // The decoder's events (korvane_events), the session as user.
    static korvane_events events() { return session_events<DecodeSession>(); }
    friend korvane_events tool::session_events<DecodeSession>();

    // Standard output went away or failed.
    bool stopped() const { return out_.closed() || out_.failed() != 0; }
    uint64_t labels() const { return labels_; }
    uint64_t slides() const { return slides_; }
    uint64_t slides_not_saved() const { return not_saved_; }

private:
    void on_label(const korvane_label &record) {
        if (stopped()) return;
        ++labels_;
        display_.on_label();
        const LabelEvent label = label_event(record, frame_, time_ms_);
        emit("label", options_.json ? label_json(label) : label_line(label));
    }

    void on_dlplus(const korvane_label &label, const korvane_dlplus &tags) {
        if (stopped()) return;
        const DlPlusEvent e = dlplus_event(label, tags, frame_, time_ms_);
        emit("dlplus", options_.json ? dlplus_json(e) : dlplus_line(e));
    }

    void on_clear() {
        if (stopped() || !display_.clears()) return;
        const ClearEvent e{frame_, time_ms_};
        emit("label_clear", options_.json ? clear_json(e) : clear_line(e));
    }

    void on_slide(const korvane_slide &record) {
        if (stopped()) return;
        const ByteSpan body(record.body, record.body_length);
        SlideEvent slide = slide_event(record, frame_, time_ms_, slide_facts_);
        ++slides_;
        if (folder_.is_open()) {
            std::string file = options_.names && slide.content_name ? safe_slide_name(*slide.content_name) : "";
            if (file.empty()) file = default_slide_name(slides_, slide.transport_id);
            file = with_format_extension(file, record.format);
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
        emit("slide", options_.json ? slide_json(slide) : slide_line(slide));
    }

    void emit(const char *kind, const std::string &line) {
        if (options_.shows(kind)) messages_.line(line);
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
    LabelDisplay display_;
};

// What the frame loop leaves for the summary and the exit code.
struct LoopResult {
    UnitStatus status = UnitStatus::End;
    uint64_t refused = 0;
    uint64_t services = 0;
    bool out_of_memory = false;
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

// Hands every frame or access unit to the library. A change of the
// sampling rate is a new service (two recordings joined, a retune): the
// decoder starts afresh there, so that an object of the new service is never
// taken for one of the old.
LoopResult run_loop(const DecodeOptions &options, AudioUnitReader &reader, DecodeSession &session, Progress &progress) {
    LoopResult result;
    const korvane_events events = DecodeSession::events();
    UnitDecoder decoder(events, &session, options.loose);
    AudioUnit unit;
    while ((result.status = reader.next(unit)) == UnitStatus::Unit) {
        if (decoder.new_service(unit, reader)) {
            if (!decoder.start()) {
                result.out_of_memory = true;
                break;
            }
            ++result.services;
        }
        // An event is stamped with the end of the unit that completed it.
        session.at_frame(unit.index, unit.time_ms + unit.duration_ms);
        if (decoder.feed(unit)) ++result.refused;
        if (session.stopped()) break;
        if ((reader.units() & 63) == 0)
            progress.update(reader.bytes_consumed(), reader.units(), session.labels(), session.slides());
    }
    progress.erase();
    return result;
}

// The summary, the last messages and the exit code of a run that got as far
// as reading its input.
int finish(const DecodeOptions &options, const InputFile &input, const AudioUnitReader &reader, const LoopResult &loop,
           const DecodeSession &session, double seconds, LineOutput &out, Messages &messages) {
    if (out.closed()) return kExitOk;
    DecodeSummary summary;
    summary.frames = reader.units();
    summary.refused = loop.refused;
    summary.skipped_bytes = reader.skipped_bytes();
    if (const DabPlusReader *dabplus = reader.dabplus_reader()) {
        summary.codec = "dab+";
        summary.superframes = dabplus->superframes();
        summary.au_crc_errors = dabplus->au_crc_errors();
        summary.rs_corrected_bytes = dabplus->rs_corrected_bytes();
        summary.rs_uncorrectable = dabplus->rs_uncorrectable();
    }
    summary.labels = session.labels();
    summary.slides = session.slides();
    summary.slides_not_saved = session.slides_not_saved();
    summary.services = loop.services;
    summary.seconds = seconds;

    int code = kExitOk;
    std::vector<std::string> errors;
    if (loop.status == UnitStatus::NotRecognised && reader.units() == 0) {
        const int hz = reader.mp2() != nullptr ? reader.mp2()->foreign_rate_hz() : 0;
        if (hz != 0 && options.format != "dabplus") {
            const std::string khz = hz % 1000 == 0 ? std::to_string(hz / 1000) : [hz] {
                std::string text = std::to_string(hz / 1000) + "." + std::to_string(hz % 1000 + 1000).substr(1);
                while (text.back() == '0') text.pop_back();
                return text;
            }();
            errors.push_back(input.name() + ": MPEG Audio Layer II at " + khz + " kHz: DAB uses 48 and 24 kHz only");
        } else {
            errors.push_back(input.name() +
                             (options.format == "mp2" ? ": not an MPEG Audio Layer II stream"
                              : options.format == "dabplus"
                                  ? ": not a DAB+ stream"
                                  : ": not an MPEG Audio Layer II or DAB+ stream, nor ETI(NI) in the raw, "
                                    "streamed or framed form"));
        }
        code = kExitNotMp2;
    }
    if (session.slides_not_saved() > 0) code = kExitOutput;
    if (loop.out_of_memory) {
        errors.push_back("out of memory");
        if (code == kExitOk) code = kExitInput;
    }
    if (loop.status == UnitStatus::ReadError) {
        errors.push_back(input.read_error(reader.read_errno()));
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
    // The first bytes tell an ETI recording, which goes to the ensemble
    // decode; the bytes read to tell are handed to the reader first.
    InputProbe probe = opened ? probe_input_file(options.format, input) : InputProbe{};
    if (opened && !audio_only_format(options.format) &&
        (reads_as_ensemble(options.format, probe) || !options.services.empty() || options.list_services)) {
        const EnsembleCliOptions ensemble{
            input.name(),
            options.list_services,
            {options.services, options.json, options.names, options.force, options.output, options.list_services},
            options.threads};
        return run_ensemble_decode(ensemble, input, probe);
    }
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
    const std::unique_ptr<AudioUnitReader> reader = audio_unit_reader(options.format, input, probe);
    const LoopResult loop = run_loop(options, *reader, session, progress);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return finish(options, input, *reader, loop, session, seconds, out, messages);
}

}  // namespace

CommandRunner add_decode_command(CLI::App &app) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App *cmd = app.add_subcommand(
        "decode", "Decode labels and slides from an MP2 or DAB+ stream, or every service of an ETI ensemble");
    // Not marked required: the parser would say so before it says that an
    // argument like -weird.mp2 is an unknown option.
    cmd->add_option("FILE", options->input, "MPEG Audio Layer II or DAB+ stream or ETI, or - for standard input");
    cmd->add_option("--format", options->format,
                    "Input format: mp2 (Layer II frames), dabplus (DAB+ superframes), eti (ETI(NI) in any file "
                    "form) or auto (whichever the stream begins with)")
        ->check(CLI::IsMember({"auto", "mp2", "dabplus", "eti"}))
        ->default_val("auto");
    CLI::Option *output =
        cmd->add_option("-o,--output", options->output, "Write the slides to this folder (created if missing)")
            ->check([](const std::string &value) { return value.empty() ? std::string("must not be empty") : ""; },
                    "FOLDER");
    cmd->add_flag("--names", options->names, "Name slide files after their ContentName, made safe")->needs(output);
    cmd->add_flag("--force", options->force, "Replace existing slide files instead of adding a counter")->needs(output);
    cmd->add_flag("--json", options->json,
                  "Print JSON Lines: one object per label, DL Plus tags, clear display and slide, then a summary");
    cmd->add_flag("-q,--quiet", options->quiet, "No progress line and no summary; errors are still printed");
    cmd->add_option("--events", options->events,
                    "Print only these events: label, dlplus, label_clear, slide (comma-separated)")
        ->delimiter(',')
        ->check(CLI::IsMember({"label", "dlplus", "label_clear", "slide"}));
    cmd->add_flag("--loose", options->loose,
                  "Tolerate encoders that do not follow EN 300 401 to the letter (CI-less X-PAD across "
                  "frames without X-PAD, an interrupted length indicator, a ContentName without its "
                  "character set byte)");
    cmd->add_option("--service", options->services, "ETI: decode only this service, by SId or label (repeatable)")
        ->allow_extra_args(false);
    cmd->add_flag("--list-services", options->list_services, "ETI: list the ensemble and its services, then end");
    cmd->add_option("--threads", options->threads,
                    "ETI: decode the services on N threads, with one more reading ahead (1: all on one thread; "
                    "default: 6 on 12 cores or more, 4 on 8 or more, else the cores up to 2)")
        ->check(CLI::Range(1u, 64u));
    cmd->add_flag("--follow", options->follow,
                  "At the end of the file wait for more, as it is still being recorded, until interrupted");
    cmd->footer(
        "Exit codes: 0 done, 1 input missing, unreadable or shrinking, 2 bad option, 3 not an MPEG Audio "
        "Layer II stream at 48 or 24 kHz, DAB+ stream nor ETI, 4 output folder, slide file or standard output not "
        "writable.");
    return [options] {
        if (options->input.empty()) {
            std::fprintf(stderr, "korvane: FILE is required (see --help)\n");
            return 2;
        }
        return run_decode(*options);
    };
}

}  // namespace korvane::tool
