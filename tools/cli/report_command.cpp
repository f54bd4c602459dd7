// korvane report: decodes an input as `korvane decode` does (Layer II, DAB+
// or an ETI ensemble, from a file or a pipe) and writes one HTML page of its
// labels, slides and reception, per service.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tools/cli/commands.h"
#include "tools/decode/decode_loop.h"
#include "tools/decode/ensemble_lines.h"
#include "tools/decode/ensemble_session.h"
#include "tools/input/eti_reader.h"
#include "tools/input/input_choice.h"
#include "tools/report/html_report.h"
#include "tools/report/report_collector.h"

namespace korvane::tool {

namespace {

// The exit codes of `korvane decode`; 2 (a bad option) comes from the parser.
enum : int {
    kExitOk = 0,
    kExitInput = 1,   // input missing, unreadable, or a read error
    kExitNotMp2 = 3,  // no Layer II frame, DAB+ superframe nor ETI frame at the start
    kExitOutput = 4   // the page or an asset not writable
};

// Filled by the option parser in add_report_command() and only read from then on. An input of "-"
// means standard input, and an empty assets keeps the slides embedded in the page.
struct ReportOptions {
    std::string input;
    std::string output;
    std::string assets;
    std::string format = "auto";
    bool loose = false;
};

void print_error(const std::string &message) { std::fprintf(stderr, "korvane: %s\n", message.c_str()); }

// A Layer II or DAB+ stream is one service: its events go to the service
// without a key.
class CollectorSink : public DecodeSink {
public:
    // Keeps a reference only, so the collector must outlive the sink; run_report() owns it for the
    // whole run.
    explicit CollectorSink(ReportCollector &collector) : collector_(collector) {}

    void on_label(const LabelEvent &label) override { collector_.add_label("", label); }
    void on_dlplus(const DlPlusEvent &tags) override { collector_.add_dlplus("", tags); }
    void on_clear(const ClearEvent &clear) override { collector_.add_clear("", clear); }
    void on_slide(const SlideEvent &slide, ByteSpan body) override { collector_.add_slide("", slide, body); }
    // What was skipped, failed or corrected before this frame is booked at the frame's own start
    // time, then the frame itself. Bytes skipped after the last frame never come through here;
    // report_audio() adds them at the end.
    void on_frame(const FrameEvent &frame) override {
        collector_.add_skipped("", frame.time_ms, frame.skipped_before);
        collector_.add_faults("", frame.time_ms, frame.crc_failures_before, frame.rs_corrected_before);
        collector_.add_frame("", frame.time_ms, frame.duration_ms, frame.refused, false);
    }

private:
    ReportCollector &collector_;
};

// An ensemble's services, each under its SId with its label and codec.
class EnsembleCollector : public EnsembleObserver {
public:
    explicit EnsembleCollector(ReportCollector &collector) : collector_(collector) {}

    void on_label(const ServiceTag &tag, const LabelEvent &label) override { collector_.add_label(key(tag), label); }
    void on_dlplus(const ServiceTag &tag, const DlPlusEvent &tags) override { collector_.add_dlplus(key(tag), tags); }
    void on_clear(const ServiceTag &tag, const ClearEvent &clear) override { collector_.add_clear(key(tag), clear); }
    void on_slide(const ServiceTag &tag, const SlideEvent &slide, ByteSpan body) override {
        collector_.add_slide(key(tag), slide, body);
    }
    // A unit carries no duration of its own here, so each one counts for the fixed length of an
    // ETI frame.
    void on_unit(const ServiceTag &tag, uint64_t time_ms, bool refused) override {
        collector_.add_frame(key(tag), time_ms, kEtiFrameMs, refused, false);
    }

private:
    // The service's key, its label and codec as the FIC names them now.
    std::string key(const ServiceTag &tag) {
        // Every event passes through here before it is recorded, so label and codec are
        // overwritten each time. A service first heard before its label was known thus gets the
        // label with a later event, and report_ensemble() sets both once more after the last
        // frame.
        const std::string k = sid_hex(tag.sid);
        ServiceReport &s = collector_.service(k);
        s.label = tag.label;
        s.codec = tag.codec;
        return k;
    }

    ReportCollector &collector_;
};

// Writes the page, then one summary line to standard error with more appended. On failure it
// prints the reason itself and returns false, so the callers only have to return kExitOutput.
bool write_page(const ReportCollector &collector, const ReportOptions &options, const DecodeSummary &summary,
                const std::string &more = "") {
    std::string error;
    if (!write_html_report(collector.report(), options.output, options.assets, error)) {
        print_error(error);
        return false;
    }
    std::fprintf(stderr, "korvane: %s: %s%s\n", options.output.c_str(), summary_line(summary).c_str(), more.c_str());
    return true;
}

// Reads the input to its end first, with the observer filling the collector, then adds what is
// only final after the last frame: ensemble label and id, the list of services, the totals. The
// page is written once, after all of that.
int report_ensemble(const ReportOptions &options, InputFile &input, InputProbe &probe, ReportCollector &collector) {
    // Taken before the first read and compared before the page is written, so the seconds in the
    // summary cover reading and decoding but not the writing of the HTML.
    const auto started = std::chrono::steady_clock::now();
    EnsembleCollector observer(collector);
    // Default options and an empty Emit: the page takes its data from the observer during the loop
    // and from the session's totals after it.
    EnsembleSession session(EnsembleDecodeOptions{}, EnsembleSession::Emit(), &observer);
    // The probe has already taken bytes from the input, and a pipe cannot be rewound, so the
    // reader goes through the probe, which hands those out before reading on.
    EtiReader reader(probe.reader([&input](uint8_t *buf, size_t n) { return input.read(buf, n); }));
    uint64_t index = 0;
    EtiStatus status = EtiStatus::End;
    while ((status = reader.next()) == EtiStatus::Frame) session.on_frame(reader.frame(), index++);
    // An input is turned away only if not one frame was decoded. With index above 0 the same
    // status still leads to a page of what came before.
    if (status == EtiStatus::NotEti && index == 0) {
        print_error(input.name() + ": not ETI(NI) in the raw, streamed or framed form");
        return kExitNotMp2;
    }
    const Ensemble &e = session.ensemble();
    // Read after the loop, so it is the ensemble as last signalled. The label may never have
    // arrived, and then only the id is set.
    if (e.label.present) collector.set_ensemble(e.label.text());
    collector.set_ensemble_id(sid_hex(e.eid));
    // Every audio service of the ensemble has its section, one that sent
    // nothing as well.
    for (const ServiceTotals &t : session.totals()) {
        // Looks the service up under the same sid_hex() key that EnsembleCollector uses; another
        // spelling of the key would give one service two sections.
        ServiceReport &s = collector.service(sid_hex(t.tag.sid));
        s.label = t.tag.label;
        s.codec = t.tag.codec;
    }
    // Must follow the loop above, which can still add services; until here they stand in the order
    // they were first heard.
    collector.sort_services();
    collector.add_input_skipped(reader.counts().skipped_bytes);

    DecodeSummary summary;
    summary.frames = reader.counts().frames;
    summary.skipped_bytes = reader.counts().skipped_bytes;
    summary.labels = session.labels();
    summary.slides = session.slides();
    // The session gives labels and slides as totals, but refused units only per service, so they
    // are summed here.
    for (const ServiceTotals &t : session.totals()) summary.refused += t.refused;
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // What was decoded before a read error is still written.
    if (!write_page(collector, options, summary, "; " + std::to_string(session.totals().size()) + " services"))
        return kExitOutput;
    // Checked after the page is written, so if both the page and the input fail, the exit code is
    // 4 and not 1.
    if (status == EtiStatus::ReadError) {
        print_error(input.read_error(reader.read_errno()));
        return kExitInput;
    }
    return kExitOk;
}

// Layer II and DAB+ share this path: the reader picks the units, decode_units() drives them into
// the sink, and the service with the empty key collects them all.
int report_audio(const ReportOptions &options, InputFile &input, InputProbe &probe, ReportCollector &collector) {
    const std::unique_ptr<AudioUnitReader> reader = audio_unit_reader(options.format, input, probe);
    CollectorSink sink(collector);
    const DecodeLoopResult result = decode_units(*reader, sink, options.loose);
    // As with an ensemble, one decoded frame is enough for a page. The message names just the
    // format that was asked for, and every accepted one when the format was left open.
    if (result.status == UnitStatus::NotRecognised && result.summary.frames == 0) {
        print_error(input.name() + (options.format == "mp2"       ? ": not an MPEG Audio Layer II stream"
                                    : options.format == "dabplus" ? ": not a DAB+ stream"
                                                                  : ": not an MPEG Audio Layer II or DAB+ stream, "
                                                                    "nor ETI(NI) in the raw, streamed or framed form"));
        return kExitNotMp2;
    }
    const bool dabplus = reader->dabplus();
    // service("") would add a section for a stream that delivered nothing, so codec and counters
    // are set only if an event has already made one. The CRC and Reed-Solomon counts apply to DAB+
    // alone.
    if (!collector.report().services.empty()) {
        ServiceReport &s = collector.service("");
        s.codec = dabplus ? "DAB+" : "DAB";
        s.counts_crc = s.counts_rs = dabplus;
    }
    // Bytes skipped after the last unit belong to its minute.
    const Report &report = collector.report();
    // The loop's total includes bytes the sink has already booked frame by frame, so only the rest
    // is added: 500 in total with 380 booked leaves 120. Time length_ms - 1 is the last
    // millisecond of the stream: at 60000 ms that is 59999, still in the first minute. An empty
    // stream uses 0.
    if (result.summary.skipped_bytes > report.skipped_bytes)
        collector.add_skipped("", result.length_ms > 0 ? result.length_ms - 1 : 0,
                              result.summary.skipped_bytes - report.skipped_bytes);

    // What was decoded before a read error is still written.
    if (!write_page(collector, options, result.summary)) return kExitOutput;
    // Like a read error, this ends with code 1 after the page is written.
    if (result.out_of_memory) {
        print_error("out of memory");
        return kExitInput;
    }
    if (result.status == UnitStatus::ReadError) {
        print_error(input.read_error(reader->read_errno()));
        return kExitInput;
    }
    return kExitOk;
}

int run_report(const ReportOptions &options) {
    // Without this, a write past the file size limit would kill the process by signal; ignored,
    // the write fails with an error that can be reported as exit code 4.
    std::signal(SIGXFSZ, SIG_IGN);
    InputFile input;
    std::string error;
    if (!input.open(options.input, error)) {
        print_error(error);
        return kExitInput;
    }
    ReportCollector collector(options.input == "-" ? std::string("standard input") : options.input);
    // Probing comes before the choice of path, and both paths are given the probe along with the
    // input, since it holds the bytes already read.
    InputProbe probe = probe_input_file(options.format, input);
    if (reads_as_ensemble(options.format, probe)) return report_ensemble(options, input, probe, collector);
    return report_audio(options, input, probe, collector);
}

}  // namespace

CommandRunner add_report_command(CLI::App &app) {
    // The parser keeps references to these fields and fills them after this function has returned.
    // The returned runner shares ownership, so the caller must hold it until parsing is over, as
    // main() does.
    auto options = std::make_shared<ReportOptions>();
    CLI::App *cmd = app.add_subcommand(
        "report", "Write an HTML page of a stream's or an ensemble's labels, slides and reception, per service");
    cmd->add_option("FILE", options->input, "MPEG Audio Layer II or DAB+ stream or ETI, or - for standard input")
        ->required();
    cmd->add_option("-o,--output", options->output, "HTML file to write (replaced whole, never half-written)")
        ->required();
    cmd->add_option("--assets", options->assets,
                    "Write the slides and thumbnails to this folder (created if missing) instead of embedding "
                    "them in the page");
    cmd->add_option("--format", options->format,
                    "Input format: mp2 (Layer II frames), dabplus (DAB+ superframes), eti (ETI(NI) in any file "
                    "form) or auto (whichever the stream begins with)")
        ->check(CLI::IsMember({"auto", "mp2", "dabplus", "eti"}))
        ->default_val("auto");
    cmd->add_flag("--loose", options->loose,
                  "Tolerate encoders that do not follow EN 300 401 to the letter (as korvane decode --loose)");
    cmd->footer(
        "Exit codes: 0 done, 1 input missing or unreadable (the page is still written with what was "
        "decoded before a read error), 2 bad option, 3 not an MPEG Audio Layer II stream at 48 or 24 kHz, "
        "DAB+ stream nor ETI, 4 page or assets not writable.");
    return [options] { return run_report(*options); };
}

}  // namespace korvane::tool
