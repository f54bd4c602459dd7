// korvane report: decodes a stream as `korvane decode` does and writes one
// HTML page of its labels, slides and reception.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tools/cli/commands.h"
#include "tools/decode/decode_loop.h"
#include "tools/report/html_report.h"
#include "tools/report/report_collector.h"

namespace korvane::tool {

namespace {

// The exit codes of `korvane decode`; 2 (a bad option) comes from the parser.
enum : int {
    kExitOk = 0,
    kExitInput = 1,   // input missing, unreadable, or a read error
    kExitNotMp2 = 3,  // no MP2 frame in the first 64 KiB
    kExitOutput = 4   // the page or an asset not writable
};

struct ReportOptions {
    std::string input;
    std::string output;
    std::string assets;
};

void print_error(const std::string &message) { std::fprintf(stderr, "korvane: %s\n", message.c_str()); }

// A Layer II stream is one service: its events go to the service without a
// key.
class CollectorSink : public DecodeSink {
public:
    explicit CollectorSink(ReportCollector &collector) : collector_(collector) {}

    void on_label(const LabelEvent &label) override { collector_.add_label("", label); }
    void on_slide(const SlideEvent &slide, ByteSpan body) override { collector_.add_slide("", slide, body); }
    void on_frame(const FrameEvent &frame) override {
        collector_.add_skipped("", frame.time_ms, frame.skipped_before);
        collector_.add_frame("", frame.time_ms, frame.duration_ms, frame.refused, false);
    }

private:
    ReportCollector &collector_;
};

int run_report(const ReportOptions &options) {
    std::signal(SIGXFSZ, SIG_IGN);
    DecodeInput input;
    std::string error;
    if (!input.open(options.input, error)) {
        print_error(error);
        return kExitInput;
    }
    ReportCollector collector(options.input == "-" ? std::string("standard input") : options.input);
    CollectorSink sink(collector);
    const DecodeLoopResult result = decode_input(input, sink);
    if (result.status == FramerStatus::NotMp2 && result.summary.frames == 0) {
        print_error(input.name() + ": not an MPEG Audio Layer II stream");
        return kExitNotMp2;
    }
    // Bytes skipped after the last frame belong to its minute.
    const Report &report = collector.report();
    if (result.summary.skipped_bytes > report.skipped_bytes)
        collector.add_skipped("", result.length_ms > 0 ? result.length_ms - 1 : 0,
                              result.summary.skipped_bytes - report.skipped_bytes);

    // What was decoded before a read error is still written.
    if (!write_html_report(collector.report(), options.output, options.assets, error)) {
        print_error(error);
        return kExitOutput;
    }
    std::fprintf(stderr, "korvane: %s: %s\n", options.output.c_str(), summary_line(result.summary).c_str());
    if (result.status == FramerStatus::ReadError) {
        print_error("cannot read " + input.name() + ": " + std::strerror(result.read_errno));
        return kExitInput;
    }
    return kExitOk;
}

}  // namespace

CommandRunner add_report_command(CLI::App &app) {
    auto options = std::make_shared<ReportOptions>();
    CLI::App *cmd = app.add_subcommand("report", "Write an HTML page of a stream's labels, slides and reception");
    cmd->add_option("FILE", options->input, "MPEG Audio Layer II stream, or - for standard input")->required();
    cmd->add_option("-o,--output", options->output, "HTML file to write (replaced whole, never half-written)")
        ->required();
    cmd->add_option("--assets", options->assets,
                    "Write the slides and thumbnails to this folder (created if missing) instead of embedding "
                    "them in the page");
    cmd->footer(
        "Exit codes: 0 done, 1 input missing or unreadable (the page is still written with what was "
        "decoded before a read error), 2 bad option, 3 not an MPEG Audio Layer II stream, 4 page or "
        "assets not writable.");
    return [options] { return run_report(*options); };
}

}  // namespace korvane::tool
