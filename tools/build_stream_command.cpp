/*
 * Registers a build-stream subcommand whose runner takes no options and returns 1.
 */
#include "tools/commands.h"

namespace korvane::tool {

CommandRunner add_build_stream_command(CLI::App &app) {
    app.add_subcommand("build-stream", "Write an MP2 stream carrying labels and slides");
    return [] { return 1; };
}

}  // namespace korvane::tool
