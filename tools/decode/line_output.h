// Standard output of a decode, line by line.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

namespace korvane::tool {

// Standard output, line by line. Live output (a stream read as it arrives,
// or a terminal) is flushed after every line, so that each label shows as
// it comes; a recorded file decodes in milliseconds and is written in
// blocks. A reader that went away (EPIPE) ends the run quietly; any other
// failure is an error.
class LineOutput {
public:
    explicit LineOutput(bool live) : live_(live) {
        std::setvbuf(stdout, nullptr, live ? _IOLBF : _IOFBF, live ? BUFSIZ : size_t{1} << 16);
    }

    bool write(const std::string &line) {
        if (closed_ || failed_ != 0) return false;
        errno = 0;
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF) {
            note_failure();
            return false;
        }
        return !live_ || flush();
    }
    // Writes out what is buffered; false when that fails.
    bool flush() {
        if (closed_ || failed_ != 0) return false;
        errno = 0;
        if (std::fflush(stdout) != 0) {
            note_failure();
            return false;
        }
        return true;
    }
    bool closed() const { return closed_; }
    int failed() const { return failed_; }

private:
    void note_failure() {
        if (errno == EPIPE)
            closed_ = true;
        else
            failed_ = errno != 0 ? errno : EIO;
    }

    bool live_;
    bool closed_ = false;
    int failed_ = 0;
};

}  // namespace korvane::tool
