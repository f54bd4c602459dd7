// Finds whole MPEG Audio Layer II frames in a byte stream as a DAB receiver
// delivers it: a recording from a tuner, or a pipe that may start anywhere
// and carry damage.
//
// A frame starts with the sync word; its header gives the length L (the
// padding bit is never set in DAB, EN 300 401, 7.3.1). While in step, the
// next frame must begin right after the last one. After garbage or a damaged
// header the framer scans forward and trusts a candidate only when the
// frame after it begins with a matching header, or when the input ends right
// after it. A frame cut short by the end of the input is not delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "tools/common/byte_span.h"

namespace korvane::tool {

// A header of a frame the library decodes: 48 kHz (ISO/IEC 11172-3) or
// 24 kHz (ISO/IEC 13818-3), Layer II, bit rate index 1 to 14.
struct Mp2Header {
    int khz = 0;
    int kbps = 0;
    size_t length = 0;  // 144 x kbit/s / kHz bytes
};

// Parses header bytes 0 to 2; false unless they start a frame as above.
bool mp2_parse_header(ByteSpan bytes, Mp2Header &out);

enum class FramerStatus {
    Frame,     // frame() holds a whole frame
    End,       // the input has ended
    NotMp2,    // no frame begins in the first kFirstFrameWindow bytes
    ReadError  // reading failed; read_errno() tells why
};

class Mp2Framer {
public:
    // Reads at most n bytes into buf: the count, 0 at the end of the input,
    // or -1 on an error (errno set).
    using ReadFn = std::function<long(uint8_t *buf, size_t n)>;

    static constexpr size_t kFirstFrameWindow = 64 * 1024;

    explicit Mp2Framer(ReadFn read, size_t block_size = size_t{1} << 20);
    // The whole input at once (a mapped file): nothing is copied.
    explicit Mp2Framer(ByteSpan whole);

    FramerStatus next() {
        // In step, the next frame begins right after the last one and nearly
        // always repeats its header: that case costs no call and no parse.
        if (locked_ && available() >= header_.length) {
            const ByteSpan f = window(header_.length);
            prefetch_ahead(header_.length);
            if (repeats_header(f)) {
                frame_ = f;
                pos_ += f.size();
                consumed_ += f.size();
                ++frames_;
                return FramerStatus::Frame;
            }
        }
        return next_checked();
    }

    // The frame delivered last; valid until the next call of next().
    ByteSpan frame() const { return frame_; }
    const Mp2Header &header() const { return header_; }

    uint64_t frames() const { return frames_; }
    uint64_t skipped_bytes() const { return skipped_; }
    uint64_t bytes_consumed() const { return consumed_; }
    int read_errno() const { return errno_; }

private:
    // The header bits that decide whether and how long a frame is: all but
    // the protection bit (byte 1) and the padding and private bits (byte 2).
    static constexpr uint8_t kHeaderMask1 = 0xFE;
    static constexpr uint8_t kHeaderMask2 = 0xFC;

    // next() for every case but a repeated header in step: a changed header,
    // the end of what was read, a lost sync.
    FramerStatus next_checked();
    // Makes at least need bytes from pos_ available; false when the input
    // (or a read error) ends first.
    bool fill(size_t need);
    // A candidate frame at pos_ with header h is trusted when the next frame
    // begins with a header of the same rate, or when the input ends within
    // the next header.
    bool confirmed(const Mp2Header &h);
    // Whether header bytes repeat those of the last frame delivered.
    bool repeats_header(ByteSpan header) const {
        return header.at(0) == 0xFF && (header.at(1) & kHeaderMask1) == same1_ &&
               (header.at(2) & kHeaderMask2) == same2_;
    }
    size_t available() const { return end_ - pos_; }
    // A frame is read at its header and at its PAD, in its last bytes. The
    // loads of both come from memory, not cache, on a long input: asking
    // for them kPrefetchFrames frames early lets them overlap the decoding
    // of the frames in between.
    void prefetch_ahead(size_t length) const {
        constexpr size_t kPrefetchFrames = 8;
        constexpr size_t kLine = 64;
        const size_t ahead = kPrefetchFrames * length;
        if (available() < ahead + length) return;
        const uint8_t *const next = base_ + pos_ + ahead;
        __builtin_prefetch(next);
        // The PAD ends the frame: the line of its last byte, and the one
        // before for the X-PAD in front of it.
        __builtin_prefetch(next + length - 1);
        if (length > kLine) __builtin_prefetch(next + length - 1 - kLine);
    }
    ByteSpan window(size_t length) const { return ByteSpan(base_, end_).sub(pos_, length); }
    void skip(size_t n);
    FramerStatus deliver(const Mp2Header &h);
    FramerStatus finish();

    ReadFn read_;
    // What was read; unused for a whole input. Not cleared first: only bytes
    // read into it are ever looked at.
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffer_size_ = 0;
    const uint8_t *base_ = nullptr;  // buffer_ or the whole input
    size_t pos_ = 0;
    size_t end_ = 0;
    bool input_ended_ = false;
    int errno_ = 0;
    bool locked_ = false;
    int locked_khz_ = 0;
    ByteSpan frame_;
    Mp2Header header_;
    uint8_t same1_ = 0;  // header bytes 1 and 2 of the last frame, masked
    uint8_t same2_ = 0;
    uint64_t frames_ = 0;
    uint64_t skipped_ = 0;
    uint64_t consumed_ = 0;
};

}  // namespace korvane::tool
