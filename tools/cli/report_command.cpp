// korvane report: decodes an input as `korvane decode` does (Layer II, DAB+
// or an ETI ensemble, from a file or a pipe) and writes one HTML page of its
// labels, slides and reception, per service.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tools/cli/commands.h"
#include "tools/decode/decode_loop.h"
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
    explicit CollectorSink(ReportCollector &collector) : collector_(collector) {}

    void on_label(const LabelEvent &label) override { collector_.add_label("", label); }
    void on_dlplus(const DlPlusEvent &tags) override { collector_.add_dlplus("", tags); }
    void on_clear(const ClearEvent &clear) override { collector_.add_clear("", clear); }
    void on_slide(const SlideEvent &slide, ByteSpan body) override { collector_.add_slide("", slide, body); }
    void on_frame(const FrameEvent &frame) override {
        collector_.add_skipped("", frame.time_ms, frame.skipped_before);
        collector_.add_faults("", frame.time_ms, frame.crc_failures_before, frame.rs_corrected_before);
        collector_.add_frame("", frame.time_ms, frame.duration_ms, frame.refused, false);
    }

private:
    ReportCollector &collector_;
};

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

int report_audio(const ReportOptions &options, InputFile &input, InputProbe &probe, ReportCollector &collector) {
    const std::unique_ptr<AudioUnitReader> reader = audio_unit_reader(options.format, input, probe);
    CollectorSink sink(collector);
    const DecodeLoopResult result = decode_units(*reader, sink, options.loose);
    if (result.status == UnitStatus::NotRecognised && result.summary.frames == 0) {
        print_error(input.name() + (options.format == "mp2"       ? ": not an MPEG Audio Layer II stream"
                                    : options.format == "dabplus" ? ": not a DAB+ stream"
                                                                  : ": not an MPEG Audio Layer II or DAB+ stream, "
                                                                    "nor ETI(NI) in the raw, streamed or framed form"));
        return kExitNotMp2;
    }
    const bool dabplus = reader->dabplus();
    if (!collector.report().services.empty()) {
        ServiceReport &s = collector.service("");
        s.codec = dabplus ? "DAB+" : "DAB";
        s.counts_crc = s.counts_rs = dabplus;
    }
    // Bytes skipped after the last unit belong to its minute.
    const Report &report = collector.report();
    if (result.summary.skipped_bytes > report.skipped_bytes)
        collector.add_skipped("", result.length_ms > 0 ? result.length_ms - 1 : 0,
                              result.summary.skipped_bytes - report.skipped_bytes);

    // What was decoded before a read error is still written.
    if (!write_page(collector, options, result.summary)) return kExitOutput;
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
    std::signal(SIGXFSZ, SIG_IGN);
    InputFile input;
    std::string error;
    if (!input.open(options.input, error)) {
        print_error(error);
        return kExitInput;
    }
    ReportCollector collector(options.input == "-" ? std::string("standard input") : options.input);
    InputProbe probe = probe_input_file(options.format, input);
    return report_audio(options, input, probe, collector);
}

}  // namespace

CommandRunner add_report_command(CLI::App &app) {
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
