// Which kind of input `korvane decode` was given: ETI(NI) (any of its file
// forms) or not (an MPEG Audio Layer II or DAB+ stream, told apart later). A file is looked at in place; a
// pipe is read until its first bytes tell (at most 64 KiB), and those bytes
// are handed on first by reader(), so nothing is lost.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/common/byte_span.h"

namespace korvane::tool {

struct InputProbe {
    bool eti = false;
    std::vector<uint8_t> prefix;  // bytes read from a pipe to decide
    int read_errno = 0;

    // Reads the prefix first, then the descriptor (ending the input when
    // a read is interrupted and stop() says so).
    std::function<long(uint8_t *, size_t)> reader(int fd, bool (*stop)() = nullptr);
    // The same over another reader of the input.
    std::function<long(uint8_t *, size_t)> reader(std::function<long(uint8_t *, size_t)> read);
};

// For a mapped file give its bytes; for a pipe an empty span, and fd is read.
InputProbe probe_input(ByteSpan mapped, int fd);
// The same through another reader of the input (a pipe's or a file's).
InputProbe probe_input(const std::function<long(uint8_t *, size_t)> &read);

// Reads from fd, again after EINTR unless stop() says to end (then 0).
long read_retrying(int fd, uint8_t *buf, size_t n, bool (*stop)() = nullptr);

}  // namespace korvane::tool
