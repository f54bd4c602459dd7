/*
 * Registers the decode subcommand on the app and returns its runner.
 */
#include "tools/commands.h"

namespace korvane::tool {

CommandRunner add_decode_command(CLI::App &app) {
    app.add_subcommand("decode", "Decode labels and slides from an MP2 stream");
    return [] { return 1; };
}

}  // namespace korvane::tool
