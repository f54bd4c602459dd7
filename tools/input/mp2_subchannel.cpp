#include "tools/input/mp2_subchannel.h"

#include <cstring>

namespace korvane::tool {

void Mp2Subchannel::push(ByteSpan slice) {
    if (slice.empty()) return;
    if (!direct_.empty()) {
        hold(direct_);
        direct_ = ByteSpan();
    }
    if (held_.size() == pos_) {
        held_.clear();
        pos_ = 0;
        direct_ = slice;
        return;
    }
    hold(slice);
}

void Mp2Subchannel::hold(ByteSpan slice) {
    if (slice.empty()) return;
    // What was delivered goes; more than kHold bytes without a frame in
    // them are no Layer II and are dropped.
    if (pos_ > 0) {
        held_.erase(held_.begin(), held_.begin() + static_cast<long>(pos_));
        pos_ = 0;
    }
    if (held_.size() + slice.size() > kHold) {
        const size_t excess = held_.size() + slice.size() - kHold;
        const size_t n = excess < held_.size() ? excess : held_.size();
        if (n > 0) held_.erase(held_.begin(), held_.begin() + static_cast<long>(n));
        skipped_ += n;
        locked_ = false;
    }
    held_.insert(held_.end(), slice.data(), slice.data() + slice.size());
}

void Mp2Subchannel::drop(size_t n) {
    pos_ += n;
    skipped_ += n;
}

void Mp2Subchannel::reset() {
    direct_ = ByteSpan();
    held_.clear();
    pos_ = 0;
    locked_ = false;
    last_ = Mp2Header();
}

ByteSpan Mp2Subchannel::deliver(ByteSpan bytes, const Mp2Header &h) {
    last_ = h;
    last1_ = static_cast<uint8_t>(bytes.at(1) & 0xFE);
    last2_ = static_cast<uint8_t>(bytes.at(2) & 0xFC);
    ++frames_;
    return bytes.sub(0, h.length);
}

ByteSpan Mp2Subchannel::next() {
    if (!direct_.empty()) {
        Mp2Header h;
        const bool repeated = locked_ && repeats_last(direct_);
        if (repeated && direct_.size() == last_.length) {
            const ByteSpan frame = direct_;
            direct_ = ByteSpan();
            ++frames_;
            return frame;
        }
        // A repeated header of another length than the slice (24 kHz: a
        // frame in two slices) needs no parse to tell that it does not fit.
        if (locked_ && !repeated && mp2_parse_header(direct_, h) && h.length == direct_.size()) {
            const ByteSpan frame = direct_;
            direct_ = ByteSpan();
            return deliver(frame, h);
        }
        hold(direct_);
        direct_ = ByteSpan();
    }
    for (;;) {
        const ByteSpan rest = ByteSpan(held_).sub(pos_);
        if (rest.size() < 3) return ByteSpan();
        Mp2Header h;
        const bool repeated = locked_ && repeats_last(rest);
        if (repeated) h = last_;
        if (repeated || mp2_parse_header(rest, h)) {
            if (rest.size() < h.length) return ByteSpan();
            // In step, the frame after the last one is taken; out of step, a
            // candidate waits for the header after it.
            Mp2Header following;
            const bool confirmed =
                locked_ || (rest.size() >= h.length + 3 && mp2_parse_header(rest.sub(h.length), following) &&
                            following.khz == h.khz);
            if (confirmed) {
                locked_ = true;
                pos_ += h.length;
                return deliver(rest, h);
            }
            if (rest.size() < h.length + 3) return ByteSpan();
        }
        locked_ = false;
        const void *sync = std::memchr(rest.data() + 1, 0xFF, rest.size() - 1);
        drop(sync ? static_cast<size_t>(static_cast<const uint8_t *>(sync) - rest.data()) : rest.size());
    }
}

}  // namespace korvane::tool
