#include "tools/input/mp2_framer.h"
#include "tools/input/read_window.h"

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
    if ((b1 & 0x06) != 0x04) return false;                         // layer bits 10: Layer II
    if (((b2 >> 2) & 0x03) != 1) return false;                     // 48 kHz, or 24 kHz with ID 0
    const bool mpeg1 = (b1 & 0x08) != 0;
    const int kbps = (mpeg1 ? kLayer2Kbps48 : kLayer2Kbps24)[b2 >> 4];
    if (kbps == 0) return false;
    out.khz = mpeg1 ? 48 : 24;
    out.kbps = kbps;
    out.length = static_cast<size_t>(144 * kbps / out.khz);
    return true;
}

bool mp2_parse_any_layer2(ByteSpan bytes, int &rate_hz, size_t &length) {
    // Sampling rates by version (bits 4-3 of byte 1: 3 MPEG-1, 2 MPEG-2,
    // 0 MPEG 2.5, 1 reserved) and sampling index.
    static constexpr int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    if (bytes.size() < kHeaderBytes) return false;
    const uint8_t b1 = bytes.at(1);
    const uint8_t b2 = bytes.at(2);
    if (bytes.at(0) != 0xFF || (b1 & 0xE0) != 0xE0 || (b1 & 0x06) != 0x04) return false;
    const int version = (b1 >> 3) & 0x03;
    const int index = (b2 >> 2) & 0x03;
    if (version == 1 || index == 3) return false;
    const int kbps = (version == 3 ? kLayer2Kbps48 : kLayer2Kbps24)[b2 >> 4];
    if (kbps == 0) return false;
    rate_hz = kRates[version][index];
    // 1152 samples of kbps kbit/s, plus the padding byte.
    length = static_cast<size_t>(144 * 1000 * kbps / rate_hz) + ((b2 >> 1) & 0x01);
    return true;
}

size_t audio_tag_length(ByteSpan bytes) {
    const auto is = [&bytes](const char *text) {
        for (size_t i = 0; text[i] != 0; ++i)
            if (bytes.at(i) != static_cast<uint8_t>(text[i])) return false;
        return bytes.size() >= std::strlen(text);
    };
    if (is("ID3") && bytes.size() >= 10) {
        // ID3v2: "ID3", version (two bytes, never 0xFF), flags, and the size
        // of what follows the header in four bytes of seven bits; a footer
        // (flag bit 4) adds ten bytes.
        if (bytes.at(3) == 0xFF || bytes.at(4) == 0xFF) return 0;
        size_t size = 0;
        for (size_t i = 6; i < 10; ++i) {
            if (bytes.at(i) >= 0x80) return 0;
            size = size << 7 | bytes.at(i);
        }
        return 10 + size + ((bytes.at(5) & 0x10) != 0 ? 10 : 0);
    }
    if (is("APETAGEX") && bytes.size() >= 32) {
        // APE tag header or footer of 32 bytes: the tag size (items and
        // footer) little-endian at 12, flags at 20, bit 29 set in a header.
        const auto le32 = [&bytes](size_t at) {
            return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
                   static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
        };
        const bool header = (le32(20) & (uint32_t{1} << 29)) != 0;
        return header ? 32 + static_cast<size_t>(le32(12)) : 32;
    }
    return 0;
}

Mp2Framer::Mp2Framer(ReadFn read, size_t block_size)
    : read_(std::move(read)), buffer_size_(block_size < 4 * kMaxFrame ? 4 * kMaxFrame : block_size) {
    buffer_.reset(new uint8_t[buffer_size_]);
    base_ = buffer_.get();
}

Mp2Framer::Mp2Framer(ByteSpan whole) : base_(whole.data()), end_(whole.size()), input_ended_(true) {}

bool Mp2Framer::fill(size_t need) {
    return refill_window(buffer_.get(), buffer_size_, pos_, end_, input_ended_, errno_, read_, need);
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

bool Mp2Framer::skip_tag() {
    constexpr size_t kId3v1 = 128;
    (void)fill(1);
    const uint8_t first = window(1).at(0);
    if (first != 'I' && first != 'A' && first != 'T') return false;
    size_t length = 0;
    if (first == 'T') {
        // ID3v1: "TAG" and 125 bytes that end the input, or another tag or
        // a frame follows (a file joined to the next).
        (void)fill(kId3v1 + 32);
        const ByteSpan tag = window(kId3v1 + 32);
        if (tag.at(1) != 'A' || tag.at(2) != 'G' || available() < kId3v1) return false;
        Mp2Header h;
        const ByteSpan after = tag.sub(kId3v1);
        const bool at_end = available() == kId3v1 && input_ended_;
        if (!at_end && audio_tag_length(after) == 0 && !mp2_parse_header(after, h)) return false;
        length = kId3v1;
    } else {
        (void)fill(32);
        length = audio_tag_length(window(32));
        if (length == 0) return false;
    }
    tag_bytes_ += length;
    while (length > 0 && fill(1)) {
        const size_t n = length < available() ? length : available();
        skip(n);
        length -= n;
    }
    return true;
}

void Mp2Framer::note_foreign_rate() {
    int rate = 0, next_rate = 0;
    size_t length = 0, next_length = 0;
    if (!mp2_parse_any_layer2(window(kHeaderBytes), rate, length)) return;
    if (!fill(length + kHeaderBytes)) return;
    if (mp2_parse_any_layer2(window(length + kHeaderBytes).sub(length), next_rate, next_length) && next_rate == rate)
        foreign_rate_hz_ = rate;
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
            // A tag right after the last frame: the end of a file, or the
            // start of another one joined to it.
            if (skip_tag()) {
                while (skip_tag()) {
                }
                continue;
            }
        }

        // Tags count neither as frames nor against the first-frame window.
        const uint64_t searched = consumed_ - tag_bytes_;
        if (frames_ == 0 && searched == 0 && skip_tag()) continue;
        if (frames_ == 0 && searched >= kFirstFrameWindow) return FramerStatus::NotMp2;
        if (!fill(kHeaderBytes)) return finish();
        size_t scan = available();
        if (frames_ == 0 && kFirstFrameWindow - searched < scan)
            scan = static_cast<size_t>(kFirstFrameWindow - searched);
        const ByteSpan hunt = window(scan);
        const void *sync = std::memchr(hunt.data(), 0xFF, hunt.size());
        if (sync == nullptr) {
            skip(scan);
            continue;
        }
        skip(static_cast<size_t>(static_cast<const uint8_t *>(sync) - hunt.data()));
        if (!fill(kHeaderBytes)) return finish();
        if (!mp2_parse_header(window(kHeaderBytes), h)) {
            if (frames_ == 0 && foreign_rate_hz_ == 0) note_foreign_rate();
            skip(1);
            continue;
        }
        if (confirmed(h)) return deliver(h);
        skip(1);
    }
}

}  // namespace korvane::tool
