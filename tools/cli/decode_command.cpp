// korvane decode: hands every frame of an MP2 stream, or every access unit
// of a DAB+ stream, to the library and reports the labels and slides it
// delivers.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "korvane.h"
#include "tools/text/charset.h"
#include "tools/cli/commands.h"
#include "tools/cli/decode_ensemble.h"
#include "tools/decode/events.h"
#include "tools/decode/jpeg_size.h"
#include "tools/decode/sha256.h"
#include "tools/decode/slide_folder.h"
#include "tools/decode/stream_time.h"
#include "tools/input/audio_units.h"
#include "tools/input/input_probe.h"
#include "tools/input/mapped_input.h"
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
    std::string format = "auto";        // auto, mp2, dabplus, eti
    std::vector<std::string> services;  // ETI: the services to decode
    bool list_services = false;         // ETI: list the ensemble and end
};

void print_error(const std::string &message) { std::fprintf(stderr, "korvane: %s\n", message.c_str()); }

// Standard output, line by line. Live output (a stream read as it arrives,
// or a terminal) is flushed after every line, so that each label shows as
// it comes; a recorded file decodes in milliseconds and is written in
// blocks. A reader that went away (EPIPE) ends the run quietly; any other
// failure is an error.
class LineOutput {
public:
    explicit LineOutput(bool live) : live_(live) {}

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

// The progress line on a terminal: percent of the file, frames per second,
// labels and slides so far.
class Progress {
public:
    Progress(bool enabled, uint64_t total) : enabled_(enabled && total > 0), total_(total) {}

    void update(uint64_t consumed, uint64_t frames, uint64_t labels, uint64_t slides) {
        if (!enabled_) return;
        const auto now = Clock::now();
        if (visible_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double fps = elapsed > 0 ? static_cast<double>(frames) / elapsed : 0;
        std::fprintf(stderr, "\r\033[K%3u%%  %.0f frames/s  %llu labels  %llu slides",
                     static_cast<unsigned>(consumed < total_ ? consumed * 100 / total_ : 100), fps, static_cast<unsigned long long>(labels),
                     static_cast<unsigned long long>(slides));
        std::fflush(stderr);
        visible_ = true;
    }
    void erase() {
        if (!visible_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        visible_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    uint64_t total_;
    bool visible_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_;
};

// One run of the decoder; receives the library's events.
class DecodeSession {
public:
    DecodeSession(const DecodeOptions &options, SlideFolder &folder, LineOutput &out, Progress &progress)
        : options_(options), folder_(folder), out_(out), progress_(progress) {}

    void at_frame(uint64_t index, uint64_t time_ms) {
        frame_ = index;
        time_ms_ = time_ms;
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

    // Standard output went away or failed, or a slide could not be written.
    bool stopped() const { return out_.closed() || out_.failed() != 0 || !error_.empty(); }
    const std::string &error() const { return error_; }
    uint64_t labels() const { return labels_; }
    uint64_t slides() const { return slides_; }

private:
    void on_label(int charset, ByteSpan bytes) {
        LabelEvent label;
        label.frame = frame_;
        label.time_ms = time_ms_;
        label.charset = charset;
        label.bytes.assign(bytes.data(), bytes.data() + bytes.size());
        ++labels_;
        emit(options_.json ? label_json(label) : label_line(label));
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
        if (folder_.is_open()) {
            std::string file = options_.names && slide.content_name ? safe_slide_name(*slide.content_name) : "";
            if (file.empty()) file = default_slide_name(slides_ + 1, slide.transport_id);
            std::string path;
            if (!folder_.write(file, body, path, error_)) return;
            slide.file = path;
        }
        slide.sha256 = sha256_hex(body);
        if (const auto pixels = jpeg_.size(body)) {
            slide.width = pixels->width;
            slide.height = pixels->height;
        }
        ++slides_;
        emit(options_.json ? slide_json(slide) : slide_line(slide));
    }

    void emit(const std::string &line) {
        progress_.erase();
        out_.write(line);
    }

    const DecodeOptions &options_;
    SlideFolder &folder_;
    LineOutput &out_;
    Progress &progress_;
    JpegProbe jpeg_;
    uint64_t frame_ = 0;
    uint64_t time_ms_ = 0;
    uint64_t labels_ = 0;
    uint64_t slides_ = 0;
    std::string error_;
};

// The library's callbacks carry no context: the session of the run.
DecodeSession *g_session = nullptr;

int on_library_event(int event, int, int arg2, int length, uint8_t *data) {
    if (g_session != nullptr) g_session->on_event(event, arg2, length, data);
    return 0;
}

int run_decode(const DecodeOptions &options) {
    // A closed standard output shows as EPIPE on write, and a file grown past
    // the size limit as EFBIG, not as signals that end the run and lose the
    // summary.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    const bool from_stdin = options.input == "-";
    const std::string input_name = from_stdin ? std::string("standard input") : "'" + options.input + "'";
    int fd = STDIN_FILENO;
    if (!from_stdin) {
        fd = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            print_error("cannot open " + input_name + ": " + std::strerror(errno));
            return kExitInput;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        print_error("cannot read " + input_name + ": " + std::strerror(EISDIR));
        if (!from_stdin) ::close(fd);
        return kExitInput;
    }
    const bool regular = S_ISREG(st.st_mode);

    // A regular file is mapped and its frames are read in place; a pipe is
    // read in large blocks. An ETI input goes to the ensemble decode.
    MappedInput mapped(fd, regular && !from_stdin ? static_cast<size_t>(st.st_size) : 0);
    const bool audio_only = options.format == "mp2" || options.format == "dabplus";
    InputProbe probe = audio_only ? InputProbe{} : probe_input(mapped.bytes(), fd);
    if (!audio_only &&
        (options.format == "eti" || probe.eti || !options.services.empty() || options.list_services)) {
        const EnsembleCliOptions ensemble{input_name,
                                          options.list_services,
                                          {options.services, options.json, options.names, options.force,
                                           options.output, options.list_services}};
        const int rc = run_ensemble_decode(ensemble, fd, mapped.bytes(), probe);
        if (!from_stdin) ::close(fd);
        return rc;
    }

    SlideFolder folder;
    std::string error;
    if (!options.output.empty() && !folder.open(options.output, options.force, error)) {
        print_error(error);
        if (!from_stdin) ::close(fd);
        return kExitOutput;
    }

    const auto started = std::chrono::steady_clock::now();
    const bool live = !regular || ::isatty(STDOUT_FILENO) == 1;
    std::setvbuf(stdout, nullptr, live ? _IOLBF : _IOFBF, live ? BUFSIZ : size_t{1} << 16);
    LineOutput out(live);
    Progress progress(regular && ::isatty(STDERR_FILENO) == 1, regular ? static_cast<uint64_t>(st.st_size) : 0);
    DecodeSession session(options, folder, out, progress);
    const InputFormat format = options.format == "mp2"       ? InputFormat::Mp2
                               : options.format == "dabplus" ? InputFormat::DabPlus
                                                             : InputFormat::Auto;
    std::unique_ptr<AudioUnitReader> framer = !mapped.bytes().empty()
                                                  ? std::make_unique<AudioUnitReader>(format, mapped.bytes())
                                                  : std::make_unique<AudioUnitReader>(format, probe.reader(fd));

    g_session = &session;
    bool library_started = false;
    uint64_t refused = 0;
    AudioUnit unit;
    UnitStatus status;
    while ((status = framer->next(unit)) == UnitStatus::Unit) {
        if (!library_started) {
            audio_pad_init(on_library_event);
            mot_decoder_init(on_library_event);
            library_started = true;
        }
        session.at_frame(unit.index, unit.time_ms);
        if (unit.dabplus) {
            // An AU whose PAD element runs past it is refused; one without
            // PAD is not.
            if (korvane_feed_aac_access_unit(unit.bytes.data(), unit.bytes.size()) < 0) ++refused;
        } else {
            audio_gethering_pad(unit.bytes.data());
            if (audio_property.frame_length == 0 || audio_property.fpad_type != 0) ++refused;
        }
        if (session.stopped()) break;
        if ((framer->units() & 63) == 0)
            progress.update(framer->bytes_consumed(), framer->units(), session.labels(), session.slides());
    }
    progress.erase();
    if (library_started) {
        audio_pad_exit();
        mot_decoder_exit();
    }
    g_session = nullptr;
    const int read_errno = framer->read_errno();
    if (!from_stdin) ::close(fd);

    if (out.closed()) return kExitOk;
    if (status == UnitStatus::NotRecognised && framer->units() == 0) {
        print_error(input_name + (format == InputFormat::Mp2       ? ": not an MPEG Audio Layer II stream"
                                  : format == InputFormat::DabPlus ? ": not a DAB+ stream"
                                                                   : ": not an MPEG Audio Layer II or DAB+ stream, "
                                                                     "nor ETI(NI) in the raw, streamed or framed form"));
        return kExitNotMp2;
    }

    DecodeSummary summary;
    summary.frames = framer->units();
    summary.refused = refused;
    summary.skipped_bytes = framer->skipped_bytes();
    if (const DabPlusReader *dabplus = framer->dabplus_reader()) {
        summary.codec = "dab+";
        summary.superframes = dabplus->superframes();
        summary.au_crc_errors = dabplus->au_crc_errors();
        summary.rs_corrected_bytes = dabplus->rs_corrected_bytes();
        summary.rs_uncorrectable = dabplus->rs_uncorrectable();
    }
    summary.labels = session.labels();
    summary.slides = session.slides();
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (options.json) {
        out.write(summary_json(summary));
        out.flush();
    } else {
        // The labels first, then the summary after them.
        out.flush();
        if (!out.closed()) std::fprintf(stderr, "korvane: %s\n", summary_line(summary).c_str());
    }
    if (out.closed()) return kExitOk;

    if (!session.error().empty()) {
        print_error(session.error());
        return kExitOutput;
    }
    if (out.failed() != 0) {
        print_error(std::string("cannot write to standard output: ") + std::strerror(out.failed()));
        return kExitOutput;
    }
    if (status == UnitStatus::ReadError) {
        print_error("cannot read " + input_name + ": " + std::strerror(read_errno));
        return kExitInput;
    }
    return kExitOk;
}

}  // namespace

CommandRunner add_decode_command(CLI::App &app) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App *cmd = app.add_subcommand(
        "decode", "Decode labels and slides from an MP2 or DAB+ stream, or every service of an ETI ensemble");
    cmd->add_option("FILE", options->input, "MPEG Audio Layer II or DAB+ stream or ETI, or - for standard input")
        ->required();
    cmd->add_option("--format", options->format,
                    "Input format: mp2 (Layer II frames), dabplus (DAB+ superframes), eti (ETI(NI) in any file "
                    "form) or auto (whichever the stream begins with)")
        ->check(CLI::IsMember({"auto", "mp2", "dabplus", "eti"}))
        ->default_val("auto");
    CLI::Option *output =
        cmd->add_option("-o,--output", options->output, "Write the slides to this folder (created if missing)");
    cmd->add_flag("--names", options->names, "Name slide files after their ContentName, made safe")->needs(output);
    cmd->add_flag("--force", options->force, "Replace existing slide files instead of adding a counter")
        ->needs(output);
    cmd->add_flag("--json", options->json, "Print JSON Lines: one object per label and slide, then a summary");
    cmd->add_option("--service", options->services, "ETI: decode only this service, by SId or label (repeatable)");
    cmd->add_flag("--list-services", options->list_services, "ETI: list the ensemble and its services, then end");
    cmd->footer("Exit codes: 0 done, 1 input missing or unreadable, 2 bad option, 3 not an MPEG Audio Layer II "
                "or DAB+ stream nor ETI, 4 output folder, slide file or standard output not writable.");
    return [options] { return run_decode(*options); };
}

}  // namespace korvane::tool
