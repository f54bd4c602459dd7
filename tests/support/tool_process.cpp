/*
 * Runs the tool in a forked child and collects its exit code and output. The output goes to
 * temporary files, so the parent can wait for the child first and read afterwards without a full
 * pipe blocking either. Setup failures show in the exit code: -1 when the pipe cannot be made, 126
 * for the control group, 127 when the tool cannot be started.
 */
#include "support/tool_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "support/streams.h"

namespace korvane::test {

std::string tool_path() {
#ifdef KORVANE_TOOL
    return KORVANE_TOOL;
#else
    return {};
#endif
}

namespace {

// A fresh temporary file, open for the child to write; its path in path.
int temp_file(std::string &path) {
    // A writable array, because mkstemp puts the final name into it. The caller removes the file.
    char name[] = "/tmp/korvane-tool-XXXXXX";
    const int fd = ::mkstemp(name);
    path = name;
    return fd;
}

}  // namespace

ToolResult run_tool(const std::vector<std::string> &args, const ToolRunOptions &options) {
    ToolResult result;
    std::string out_path, err_path;
    const int out_fd = temp_file(out_path);
    const int err_fd = temp_file(err_path);
    int pipe_fds[2] = {-1, -1};
    // The read end is closed before the fork, so the child holds no copy of it and its writes meet
    // a broken pipe.
    if (options.closed_stdout) {
        if (::pipe(pipe_fds) != 0) return result;
        ::close(pipe_fds[0]);  // nobody will ever read
    }
    const std::string tool = tool_path();
    std::vector<std::string> argv_strings = {tool};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    // The pointers reach into argv_strings, which must not change from here until the exec.
    std::vector<char *> argv;
    for (auto &a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string procs = options.cgroup.empty() ? std::string() : options.cgroup + "/cgroup.procs";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in_fd = ::open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY);
        ::dup2(in_fd, STDIN_FILENO);
        // The unread pipe comes before stdout_path, and that before the capture file. The file is
        // not created here, so it must exist; if it cannot be opened, output is captured as usual.
        const int given_out = options.stdout_path.empty() ? -1 : ::open(options.stdout_path.c_str(), O_WRONLY);
        ::dup2(options.closed_stdout ? pipe_fds[1] : given_out >= 0 ? given_out : out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        // Set in the child, so the test process keeps its own limit. The capture files count as
        // well, being regular files.
        if (options.file_size_limit > 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!procs.empty()) {
            // "0": the writing process (cgroup v1 and v2).
            const int fd = ::open(procs.c_str(), O_WRONLY);
            // _exit leaves without flushing the stdio buffers copied from the parent, which would
            // print their text twice.
            if (fd < 0 || ::write(fd, "0\n", 2) != 2) ::_exit(126);
            ::close(fd);
        }
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    if (options.closed_stdout) ::close(pipe_fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A tool killed by SIGKILL (9) gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(out_fd);
    ::close(err_fd);
    result.out = read_text(out_path);
    result.err = read_text(err_path);
    ::unlink(out_path.c_str());
    ::unlink(err_path.c_str());
    return result;
}

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A line end at the very end adds no empty line, but blank lines inside count: "a\n\nb\n"
    // gives "a", "" and "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace korvane::test
