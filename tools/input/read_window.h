// The window of input a reader works in: bytes [pos, end) of its buffer,
// refilled from a read function as the reader needs more. Shared by the
// Layer II framer, the DAB+ superframe reader and the ETI reader.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace korvane::tool {

using ReadFn = std::function<long(uint8_t *buf, size_t n)>;

// Makes at least need bytes available from pos (moving what is left to the
// front of buffer first), reading until the input ends or fails; a failure
// leaves its errno in error. False when fewer than need bytes remain.
inline bool refill_window(uint8_t *buffer, size_t capacity, size_t &pos, size_t &end, bool &ended, int &error,
                          const ReadFn &read, size_t need) {
    if (end - pos >= need) return true;
    if (ended || buffer == nullptr) return false;
    if (pos > 0) {
        std::memmove(buffer, buffer + pos, end - pos);
        end -= pos;
        pos = 0;
    }
    while (end - pos < need && !ended) {
        const long n = read(buffer + end, capacity - end);
        if (n < 0) {
            error = errno != 0 ? errno : EIO;
            ended = true;
        } else if (n == 0) {
            ended = true;
        } else {
            end += static_cast<size_t>(n);
        }
    }
    return end - pos >= need;
}

}  // namespace korvane::tool
