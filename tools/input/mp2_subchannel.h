// Layer II frames out of a DAB sub-channel, pushed in as the ETI frames
// bring it: 3 x kbit/s bytes every 24 ms, so that at 48 kHz each slice is
// one frame and at 24 kHz a frame takes two slices. Frames are checked with
// the same header parser as the file framer; after damage the framer
// searches for a header that the next one confirms. At most two frames of
// bytes are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/common/byte_span.h"
#include "tools/input/mp2_framer.h"

namespace korvane::tool {

class Mp2Subchannel {
public:
    Mp2Subchannel() { held_.reserve(kHold); }

    // Appends the sub-channel bytes of one ETI frame (viewed, not copied,
    // until the next push() or next() needs them held).
    void push(ByteSpan slice);
    // The next whole frame, or an empty span when more bytes are needed;
    // valid until the next push() or next().
    ByteSpan next();
    // Drops what is held (a reconfiguration of the sub-channel).
    void reset();

    uint64_t frames() const { return frames_; }
    uint64_t skipped_bytes() const { return skipped_; }

private:
    static constexpr size_t kHold = 4 * 1152;

    void drop(size_t n);
    void hold(ByteSpan slice);
    // Whether bytes begin with the header of the frame delivered last (the
    // bits that decide whether and how long a frame is): then they start a
    // frame of that header's length, without parsing it again.
    bool repeats_last(ByteSpan bytes) const {
        return last_.length != 0 && bytes.size() >= 3 && bytes.at(0) == 0xFF && (bytes.at(1) & 0xFE) == last1_ &&
               (bytes.at(2) & 0xFC) == last2_;
    }
    ByteSpan deliver(ByteSpan bytes, const Mp2Header &h);

    // A slice not copied yet: at 48 kHz in step, a slice is exactly one
    // frame and is delivered where it lies.
    ByteSpan direct_;
    std::vector<uint8_t> held_;
    size_t pos_ = 0;  // start of the bytes not yet delivered
    bool locked_ = false;
    uint64_t frames_ = 0;
    uint64_t skipped_ = 0;
    Mp2Header last_;  // of the frame delivered last; length 0 before the first
    uint8_t last1_ = 0, last2_ = 0;
};

}  // namespace korvane::tool
