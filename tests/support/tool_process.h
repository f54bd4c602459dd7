// Runs the korvane tool as a user would: arguments, standard input from a
// file, standard output and error captured, the exit code.
#pragma once

#include <string>
#include <vector>

namespace korvane::test {

struct ToolResult {
    int exit_code = -1;  // 128 + signal when killed by one
    std::string out;
    std::string err;
};

struct ToolRunOptions {
    std::string stdin_path;      // empty: /dev/null
    bool closed_stdout = false;  // standard output is a pipe nobody reads
    std::string stdout_path;     // standard output to this file instead (e.g. /dev/full)
    long file_size_limit = 0;    // RLIMIT_FSIZE of the tool in bytes; 0: none
    // A control group folder the tool runs in (its pid written to
    // cgroup.procs before it starts; exit code 126 when that fails); empty: none.
    std::string cgroup;
};

// Path of the tool binary, or empty when the build has none.
std::string tool_path();

ToolResult run_tool(const std::vector<std::string> &args, const ToolRunOptions &options = {});

// Lines of a text, without their line ends.
std::vector<std::string> split_lines(const std::string &text);

}  // namespace korvane::test

#define KORVANE_TOOL_OR_SKIP() \
    if (::korvane::test::tool_path().empty()) GTEST_SKIP() << "no korvane tool in this build"
