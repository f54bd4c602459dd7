#include "build_stream_tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane::test::build_stream {

namespace {
// Folders made by this process, removed when it ends.
struct ScratchFolders {
    std::vector<std::filesystem::path> paths;
    ~ScratchFolders() {
        std::error_code ec;
        for (const auto &p : paths) std::filesystem::remove_all(p, ec);
    }
};
ScratchFolders g_scratch;
}  // namespace

std::string scratch_dir(const std::string &name) {
    // Tests run in parallel processes: the process id keeps their folders apart.
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     ("korvane-build-stream-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    g_scratch.paths.push_back(dir);
    return dir.string();
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string &path, const std::string &text) { write_file(path, {text.begin(), text.end()}); }

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {
[[maybe_unused]] std::string quote(const std::string &s) {  // unused without the tool
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

ToolRun run_build_stream(const std::vector<std::string> &args, long file_size_limit) {
    ToolRun run;
#ifdef KORVANE_TOOL
    static int counter = 0;
    const std::string err_path = scratch_dir("stderr") + "/err" + std::to_string(++counter) + ".txt";
    // A tool that never ends must not outlive the test (nor fill the disk).
    std::string cmd = "timeout 120 " + quote(KORVANE_TOOL) + " build-stream";
    // ulimit -f counts blocks of 512 bytes in dash, of 1024 in bash: the
    // limit is file_size_limit or half of it.
    if (file_size_limit > 0) cmd = "ulimit -f " + std::to_string(file_size_limit / 1024) + " && " + cmd;
    for (const auto &a : args) cmd += " " + quote(a);
    const std::string out_path = err_path + ".out";
    cmd += " 2>" + quote(err_path) + " >" + quote(out_path);
    const int status = std::system(cmd.c_str());
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto err = read_file(err_path);
    run.err.assign(err.begin(), err.end());
    run.out = read_file(out_path);
#else
    (void)args;
    (void)file_size_limit;
    ADD_FAILURE() << "built without the korvane tool";
#endif
    return run;
}

std::vector<uint8_t> fake_jpeg(size_t size, uint32_t seed) {
    std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    uint32_t x = seed * 2654435761u + 1;
    while (j.size() + 2 < size) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        j.push_back(static_cast<uint8_t>(x));
    }
    j.push_back(0xFF);
    j.push_back(0xD9);
    return j;
}

}  // namespace korvane::test::build_stream
