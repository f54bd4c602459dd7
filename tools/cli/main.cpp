// korvane: decode the PAD of recorded or piped DAB audio streams, and build
// test streams.
#include <cstdio>
#include <string>

#include "korvane.h"
#include "tools/cli/commands.h"

int main(int argc, char **argv) {
    CLI::App app{"korvane " KORVANE_VERSION_STRING ": DAB programme-associated data decoder"};
    app.require_subcommand(1);
    // One line per bad option, like every other error of the tool.
    app.failure_message([](const CLI::App *, const CLI::Error &e) {
        return std::string("korvane: ") + e.what() + " (see --help)\n";
    });
    app.set_version_flag("--version", "korvane " KORVANE_VERSION_STRING);
    auto decode = korvane::tool::add_decode_command(app);
    auto build = korvane::tool::add_build_stream_command(app);
    auto build_ensemble = korvane::tool::add_build_ensemble_command(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help and --version end with 0; every bad option with 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (app.got_subcommand("decode")) return decode();
    if (app.got_subcommand("build-stream")) return build();
    if (app.got_subcommand("build-ensemble")) return build_ensemble();
    return 2;
}
