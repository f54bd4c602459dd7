// korvane decode on a one-hour 128 kbit/s stream (150,000 frames, about
// 58 MB) from the page cache, against merely reading the same file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "support/pad_stream.h"

// POSIX leaves this declaration to the program; it is passed to posix_spawn so that the child
// inherits this process's environment.
extern char **environ;

namespace {

using korvane::test::PadItem;

// Empty until hour_stream() first runs; RemoveHourStream reads it to tell whether there is a file
// to delete.
std::string g_hour_path;

// A minute of labels and two slides, repeated for an hour.
const std::string &hour_stream() {
    // The file is made on first use, so a run whose filter selects none of these cases writes
    // nothing, and later callers share the one path.
    if (g_hour_path.empty())
        g_hour_path = [] {
            const korvane::test::FrameShape shape{48, 128};
            std::vector<PadItem> items;
            for (const char *text : {"Morning show with the news at eight", "Weather: sunny, 21 degrees"}) {
                PadItem label;
                label.label.bytes.assign(text, text + std::char_traits<char>::length(text));
                items.push_back(label);
            }
            for (uint16_t tid : {1, 2}) {
                PadItem slide;
                slide.is_label = false;
                slide.slide.transport_id = tid;
                slide.slide.content_name = {0x00, 'a', '.', 'j', 'p', 'g'};
                // Each slide's body is its transport id repeated, 6,000 bytes of 1 and then of 2,
                // so the two differ in content as well as in id.
                slide.slide.body.assign(6000, static_cast<uint8_t>(tid));
                items.push_back(slide);
            }
            std::vector<uint8_t> minute = korvane::test::pad_stream(items, shape);
            const size_t frame = korvane::test::frame_bytes(shape);
            const auto silence = korvane::test::no_xpad_frame(shape);
            while (minute.size() < 2500 * frame) minute.insert(minute.end(), silence.begin(), silence.end());
            // The loop above pads a short stream with silence and this cuts a long one, so the
            // minute holds 2,500 frames either way; written 60 times, that gives the 150,000
            // frames reported below.
            minute.resize(2500 * frame);
            const std::string file = "/tmp/korvane-bench-hour-" + std::to_string(::getpid()) + ".mp2";
            FILE *out = std::fopen(file.c_str(), "wb");
            for (int i = 0; i < 60 && out; ++i) std::fwrite(minute.data(), 1, minute.size(), out);
            if (out) std::fclose(out);
            return file;
        }();
    return g_hour_path;
}

struct RemoveHourStream {
    ~RemoveHourStream() {
        if (!g_hour_path.empty()) ::unlink(g_hour_path.c_str());
    }
};

void BM_ReadHourStream(benchmark::State &state) {
    const std::string &path = hour_stream();
    std::vector<uint8_t> block(size_t{1} << 20);
    int64_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ssize_t n;
        while ((n = ::read(fd, block.data(), block.size())) > 0) bytes += n;
        ::close(fd);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadHourStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs a program on the hour stream, output to /dev/null, once per iteration.
void spawn_each_iteration(benchmark::State &state, std::vector<std::string> args) {
    // The pointers lead into the strings of args, which is taken by value and lives until the
    // function returns. The array must end in a null pointer.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        // No PATH search is made, so argv[0] has to be a path to the program. The result is an
        // error number, zero on success.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status, so WIFEXITED is tested first.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            // SkipWithError does not leave a range-based loop by itself; the break does, and still
            // reaches the destroy call below.
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Merely reading the file, as a program: cat to /dev/null.
void BM_CatHourStream(benchmark::State &state) { spawn_each_iteration(state, {"/bin/cat", hour_stream()}); }
// The work happens in a child process, whose CPU time this process's own clock does not include,
// so wall time is measured.
BENCHMARK(BM_CatHourStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole tool as a user runs it.
void BM_DecodeHourStream(benchmark::State &state) {
#ifdef KORVANE_TOOL
    spawn_each_iteration(state, {KORVANE_TOOL, "decode", "--json", hour_stream()});
    state.counters["frames"] = 150000;
#else
    state.SkipWithError("no korvane tool in this build");
#endif
}
BENCHMARK(BM_DecodeHourStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// Statics of one source file are destroyed in reverse order, so standing after g_hour_path keeps
// that string alive while this destructor reads it.
const RemoveHourStream remove_hour_stream;

}  // namespace
