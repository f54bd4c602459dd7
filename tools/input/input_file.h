// The input of `korvane decode`: a file or standard input, read front to
// back in large blocks into the framer's buffer.
//
// A recording may shrink or be replaced while it is read (a recorder that
// rotates its files): nothing is mapped, so that only ever costs a read that
// returns less, never a signal. A file that ends before the bytes already
// read (truncated under the reader) is a read error, told by shrunk_error().
// File sizes and offsets are 64-bit on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::tool {

class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile();

    // Opens path, or standard input for "-". On failure error holds a
    // one-line reason ("cannot open 'x': ...").
    bool open(const std::string &path, std::string &error);

    // How messages name the input: "'path'" or "standard input".
    const std::string &name() const { return name_; }
    // Whether the input is a regular file (also standard input redirected
    // from one), and its size when opened.
    bool regular() const { return regular_; }
    uint64_t size_at_open() const { return size_at_open_; }
    // The descriptor, for a reader that probes the input first.
    int fd() const { return fd_; }
    // A regular file: the offset of its first byte to decode (standard input
    // may have been left anywhere in a file), -1 when it cannot be told.
    int64_t start_offset() const { return start_offset_; }

    // --follow: at the end of a regular file wait for more, until interrupted()
    // (SIGINT or SIGTERM once follow_until_interrupted() installed its
    // handlers).
    void set_follow(bool follow) { follow_ = follow; }
    static void follow_until_interrupted();
    static bool interrupted();

    // Reads at most n bytes: the count, 0 at the end, -1 on an error with
    // errno set (EIO when the file shrank below what was read).
    long read(uint8_t *buf, size_t n);

    // The reason of a read error for errno err, shrinking included.
    std::string read_error(int err) const;

private:
    // Whether the file is now shorter than what was read; notes its size.
    bool shrank();

    int fd_ = -1;
    bool own_fd_ = false;
    bool regular_ = false;
    bool follow_ = false;
    std::string name_;
    uint64_t size_at_open_ = 0;
    int64_t start_offset_ = -1;
    uint64_t offset_ = 0;  // bytes read so far
    bool shrunk_ = false;
    uint64_t shrunk_to_ = 0;
};

}  // namespace korvane::tool
