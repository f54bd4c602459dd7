// The tool's subcommands. Each registers itself on the application and runs
// when chosen; run() returns the process exit code.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace korvane::tool {

using CommandRunner = std::function<int()>;

// Adds "decode" to app; the runner is called when it was chosen.
CommandRunner add_decode_command(CLI::App &app);
// Adds "build-stream" to app.
CommandRunner add_build_stream_command(CLI::App &app);
// Adds "report" to app.
CommandRunner add_report_command(CLI::App &app);
// Adds "build-ensemble" to app.
CommandRunner add_build_ensemble_command(CLI::App &app);

}  // namespace korvane::tool
