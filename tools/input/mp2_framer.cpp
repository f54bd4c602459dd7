#include "tools/input/mp2_framer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/encode/mp2_writer.h"

namespace korvane::tool {

namespace {

// Layer II bit rates in kbit/s by bit rate index, from the encoder's facts;
// 0 marks free format and the forbidden index.
using encode::kLayer2Kbps24;
using encode::kLayer2Kbps48;

// The longest frame (384 kbit/s at 48 kHz) and the header bytes read.
constexpr size_t kMaxFrame = 1152;
constexpr size_t kHeaderBytes = 3;

}  // namespace

bool mp2_parse_header(ByteSpan bytes, Mp2Header &out) {
    if (bytes.size() < kHeaderBytes) return false;
    const uint8_t b1 = bytes.at(1);
    const uint8_t b2 = bytes.at(2);
    if (bytes.at(0) != 0xFF || (b1 & 0xF0) != 0xF0) return false;  // 12-bit sync word
    if ((b1 & 0x06) != 0x04) return false;                          // layer bits 10: Layer II
    if (((b2 >> 2) & 0x03) != 1) return false;                      // 48 kHz, or 24 kHz with ID 0
    const bool mpeg1 = (b1 & 0x08) != 0;
    const int kbps = (mpeg1 ? kLayer2Kbps48 : kLayer2Kbps24)[b2 >> 4];
    if (kbps == 0) return false;
    out.khz = mpeg1 ? 48 : 24;
    out.kbps = kbps;
    out.length = static_cast<size_t>(144 * kbps / out.khz);
    return true;
}

Mp2Framer::Mp2Framer(ReadFn read, size_t block_size)
    : read_(std::move(read)), buffer_size_(block_size < 4 * kMaxFrame ? 4 * kMaxFrame : block_size) {
    buffer_.reset(new uint8_t[buffer_size_]);
    base_ = buffer_.get();
}

Mp2Framer::Mp2Framer(ByteSpan whole) : base_(whole.data()), end_(whole.size()), input_ended_(true) {}

bool Mp2Framer::fill(size_t need) {
    if (available() >= need) return true;
    if (input_ended_) return false;
    if (pos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, available());
        end_ -= pos_;
        pos_ = 0;
    }
    while (available() < need && !input_ended_) {
        const long n = read_(buffer_.get() + end_, buffer_size_ - end_);
        if (n < 0) {
            errno_ = errno != 0 ? errno : EIO;
            input_ended_ = true;
        } else if (n == 0) {
            input_ended_ = true;
        } else {
            end_ += static_cast<size_t>(n);
        }
    }
    return available() >= need;
}

void Mp2Framer::skip(size_t n) {
    pos_ += n;
    skipped_ += n;
    consumed_ += n;
}

FramerStatus Mp2Framer::deliver(const Mp2Header &h) {
    frame_ = window(h.length);
    same1_ = frame_.at(1) & kHeaderMask1;
    same2_ = frame_.at(2) & kHeaderMask2;
    header_ = h;
    pos_ += h.length;
    consumed_ += h.length;
    ++frames_;
    locked_ = true;
    locked_khz_ = h.khz;
    return FramerStatus::Frame;
}

FramerStatus Mp2Framer::finish() {
    skip(available());
    if (errno_ != 0) return FramerStatus::ReadError;
    return frames_ == 0 ? FramerStatus::NotMp2 : FramerStatus::End;
}

bool Mp2Framer::confirmed(const Mp2Header &h) {
    if (fill(h.length + kHeaderBytes)) {
        Mp2Header following;
        return mp2_parse_header(window(h.length + kHeaderBytes).sub(h.length), following) && following.khz == h.khz;
    }
    return available() >= h.length;
}

FramerStatus Mp2Framer::next_checked() {
    frame_ = ByteSpan();
    for (;;) {
        Mp2Header h;
        if (locked_) {
            if (!fill(kHeaderBytes)) return finish();
            if (mp2_parse_header(window(kHeaderBytes), h) && h.khz == locked_khz_) {
                if (!fill(h.length)) return finish();  // cut short by the end of the input
                // The last frame's header again: taken. A changed one may be
                // garbage that happens to begin at the frame boundary with a
                // valid header; it is trusted as a fresh candidate is.
                if (repeats_header(window(kHeaderBytes)) || confirmed(h)) return deliver(h);
            }
            locked_ = false;
        }

        if (frames_ == 0 && consumed_ >= kFirstFrameWindow) return FramerStatus::NotMp2;
        if (!fill(kHeaderBytes)) return finish();
        size_t scan = available();
        if (frames_ == 0 && kFirstFrameWindow - consumed_ < scan) scan = static_cast<size_t>(kFirstFrameWindow - consumed_);
        const ByteSpan hunt = window(scan);
        const void *sync = std::memchr(hunt.data(), 0xFF, hunt.size());
        if (sync == nullptr) {
            skip(scan);
            continue;
        }
        skip(static_cast<size_t>(static_cast<const uint8_t *>(sync) - hunt.data()));
        if (!fill(kHeaderBytes)) return finish();
        if (!mp2_parse_header(window(kHeaderBytes), h)) {
            skip(1);
            continue;
        }
        if (confirmed(h)) return deliver(h);
        skip(1);
    }
}

}  // namespace korvane::tool
