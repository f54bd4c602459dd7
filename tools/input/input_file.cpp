#include "tools/input/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "tools/cli/standard_streams.h"

namespace korvane::tool {

// Large-file support: sizes and offsets stay exact on 32-bit targets too.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void on_interrupt(int) { g_interrupted = 1; }

// How long --follow waits before it looks for more of a file.
constexpr long kFollowPollNs = 100 * 1000 * 1000;

}  // namespace

InputFile::~InputFile() {
    if (own_fd_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::open(const std::string &path, std::string &error) {
    const bool from_stdin = path == "-";
    name_ = from_stdin ? std::string("standard input") : "'" + path + "'";
    if (from_stdin) {
        // A descriptor 0 that was closed when the tool started is held by
        // /dev/null: reading it would look like an empty stream.
        if (standard_input_was_closed()) {
            error = "cannot read standard input: it is closed";
            return false;
        }
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = "cannot open " + name_ + ": " + std::strerror(errno);
            return false;
        }
        own_fd_ = true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error = "cannot read " + name_ + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "cannot read " + name_ + ": " + std::strerror(EISDIR);
        return false;
    }
    regular_ = S_ISREG(st.st_mode);
    size_at_open_ = regular_ ? static_cast<uint64_t>(st.st_size) : 0;
    if (regular_) {
        (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        start_offset_ = static_cast<int64_t>(::lseek(fd_, 0, SEEK_CUR));
    }
    return true;
}

void InputFile::follow_until_interrupted() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // Writes to standard output go on after the signal (SA_RESTART); the
    // pause at the end of the file ends early all the same.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool InputFile::interrupted() { return g_interrupted != 0; }

bool InputFile::shrank() {
    if (!regular_) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) >= offset_) return false;
    shrunk_ = true;
    shrunk_to_ = static_cast<uint64_t>(st.st_size);
    return true;
}

long InputFile::read(uint8_t *buf, size_t n) {
    for (;;) {
        if (follow_ && interrupted()) return 0;
        const ssize_t got = ::read(fd_, buf, n);
        if (got > 0) {
            offset_ += static_cast<uint64_t>(got);
            return static_cast<long>(got);
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (shrank()) {
            errno = EIO;
            return -1;
        }
        // A pipe at its end has lost its writer: nothing more will come.
        if (!follow_ || !regular_) return 0;
        const timespec pause{0, kFollowPollNs};
        ::nanosleep(&pause, nullptr);  // a signal ends the pause early, SA_RESTART or not
    }
}

std::string InputFile::read_error(int err) const {
    if (shrunk_)
        return "cannot read " + name_ + ": it shrank to " + std::to_string(shrunk_to_) + " bytes while " +
               std::to_string(offset_) + " were read";
    return "cannot read " + name_ + ": " + std::strerror(err);
}

}  // namespace korvane::tool
