// korvane: decode the PAD of recorded or piped DAB audio streams, and build
// test streams.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "korvane.h"
#include "tools/cli/commands.h"
#include "tools/cli/standard_streams.h"

namespace {

constexpr int kExitUsage = 2;

int usage_error(const std::string &message) {
    std::fprintf(stderr, "korvane: %s (see --help)\n", message.c_str());
    return kExitUsage;
}

// The tool's commands, as the first argument names them.
constexpr const char *kCommands[] = {"decode", "build-stream", "build-ensemble", "report"};
constexpr const char *kCommandList = "decode, build-stream, build-ensemble or report";

// The first argument names the command. Checked before the option parser,
// which would only say that a command is required.
int check_command(int argc, char **argv) {
    if (argc < 2) return usage_error(std::string("a command is required: ") + kCommandList);
    const std::string first = argv[1];
    for (const char *command : kCommands)
        if (first == command) return 0;
    if (first == "-h" || first == "--help" || first == "--version") return 0;
    if (first[0] == '-') return usage_error("unknown option " + first);
    return usage_error("unknown command '" + first + "': the commands are " + kCommandList);
}

}  // namespace

int main(int argc, char **argv) {
    korvane::tool::hold_standard_descriptors();
    if (const int rc = check_command(argc, argv)) return rc;
    CLI::App app{"korvane " KORVANE_VERSION_STRING ": DAB programme-associated data decoder"};
    app.require_subcommand(1);
    // One line per bad option, like every other error of the tool.
    app.failure_message([](const CLI::App *a, const CLI::Error &e) {
        // An argument nobody took: name the option, as a person typed it.
        if (dynamic_cast<const CLI::ExtrasError *>(&e) != nullptr) {
            const auto extras = a->remaining(true);
            if (!extras.empty()) {
                const std::string &arg = extras.front();
                if (arg.rfind("--", 0) == 0) return "korvane: unknown option " + arg + " (see --help)\n";
                if (arg.size() == 2 && arg[0] == '-') return "korvane: unknown option " + arg + " (see --help)\n";
                if (arg.size() > 2 && arg[0] == '-')
                    return "korvane: unknown option " + arg.substr(0, 2) + " (a file named " + arg + ": give ./" + arg +
                           " or put -- before it)\n";
                return "korvane: unexpected argument '" + arg + "' (see --help)\n";
            }
        }
        return std::string("korvane: ") + e.what() + " (see --help)\n";
    });
    app.set_version_flag("--version", "korvane " KORVANE_VERSION_STRING);
    // A run of one command registers that command alone: the options of the
    // others cost every start (a decode of an hour takes milliseconds) and
    // are only needed to list them under the tool's own --help.
    const std::string named = argv[1];
    const auto wanted = [&named](const char *command) { return named[0] == '-' || named == command; };
    korvane::tool::CommandRunner decode, build, build_ensemble, report;
    if (wanted("decode")) decode = korvane::tool::add_decode_command(app);
    if (wanted("build-stream")) build = korvane::tool::add_build_stream_command(app);
    if (wanted("build-ensemble")) build_ensemble = korvane::tool::add_build_ensemble_command(app);
    if (wanted("report")) report = korvane::tool::add_report_command(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help and --version end with 0; every bad option with 2.
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    // Whatever a command did not foresee is still one line, not an abort.
    try {
        if (decode && app.got_subcommand("decode")) return decode();
        if (build && app.got_subcommand("build-stream")) return build();
        if (report && app.got_subcommand("report")) return report();
        if (build_ensemble && app.got_subcommand("build-ensemble")) return build_ensemble();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korvane: %s\n", e.what());
        return 1;
    }
    return kExitUsage;
}
