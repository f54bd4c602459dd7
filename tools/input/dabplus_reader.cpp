/*
 * Moves a window over a pipe or a mapped input and turns it into superframes and their AUs. next()
 * alternates between two states: searching, where find_units() tests the position and a failure
 * moves on one byte, and in step (locked_), where take() checks a whole superframe of s_ units and
 * calls repair() only if a check fails. fill() has to succeed for a length before window() is
 * asked for it. Stream indices advance over lost AUs and superframes too, so times stay right
 * after damage.
 */
#include "tools/input/dabplus_reader.h"
#include "tools/input/read_window.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "korvane.h"

namespace korvane::tool {

namespace {

constexpr size_t kCrcBytes = 2;
constexpr size_t kLargestSuperframe = superframe_bytes(kMaxSubchannelUnits);

// The AU CRC: the CRC-16 of EN 300 401 over the AU, sent most significant
// byte first in its last two bytes.
bool au_crc_ok(ByteSpan au) {
    // An AU must have at least its two CRC bytes, as n is unsigned and would wrap.
    const size_t n = au.size() - kCrcBytes;
    const unsigned crc = crc_16_step(0, au.data(), static_cast<uint16_t>(n));
    return crc == (static_cast<unsigned>(au.at(n)) << 8 | au.at(n + 1));
}

// Checks every AU of a superframe whose header h was read; ok[k] for AU k.
bool all_aus_ok(ByteSpan sf, const SuperframeHeader &h, bool *ok) {
    bool all = true;
    for (size_t k = 0; k < h.au_count; ++k) {
        ok[k] = au_crc_ok(sf.sub(h.au_start[k], h.au_start[k + 1] - h.au_start[k]));
        // No early exit on a failure: take() delivers the good AUs beside a bad one, so each ok[k]
        // has to be set.
        all = all && ok[k];
    }
    return all;
}

}  // namespace

DabPlusReader::DabPlusReader(ReadFn read, size_t block_size)
    : read_(std::move(read)), buffer_size_(block_size < 4 * kLargestSuperframe ? 4 * kLargestSuperframe : block_size) {
    buffer_.reset(new uint8_t[buffer_size_]);
    base_ = buffer_.get();
}

DabPlusReader::DabPlusReader(ByteSpan whole) : base_(whole.data()), end_(whole.size()), input_ended_(true) {}

DabPlusReader::DabPlusReader(ByteSpan whole, size_t units) : DabPlusReader(whole) {
    // A size out of range leaves the reader unlocked, so it searches as for an unknown s.
    if (units >= 1 && units <= kMaxSubchannelUnits) {
        s_ = units;
        locked_ = true;
    }
}

bool DabPlusReader::fill(size_t need) {
    return refill_window(buffer_.get(), buffer_size_, pos_, end_, input_ended_, errno_, read_, need);
}

void DabPlusReader::skip(size_t n) {
    pos_ += n;
    skipped_ += n;
    consumed_ += n;
}

DabPlusStatus DabPlusReader::finish() {
    skip(available());
    // A read error wins over End even when superframes were taken, so that a failed read is not
    // mistaken for a complete input.
    if (errno_ != 0) return DabPlusStatus::ReadError;
    return superframes_ == 0 ? DabPlusStatus::NotDabPlus : DabPlusStatus::End;
}

bool DabPlusReader::plausible(ByteSpan bytes, size_t s) {
    if (!fire_code_ok(bytes)) return false;
    SuperframeHeader h;
    return superframe_parse_header(bytes, audio_super_frame_bytes(s), h);
}

size_t DabPlusReader::find_units() {
    if (!fire_code_ok(window(kFireSpan))) return 0;
    // The start table holds for every s or for none but those too small
    // for its last AU: read once, it gives the smallest s to try.
    SuperframeHeader first;
    if (!superframe_parse_header(window(kFireSpan), audio_super_frame_bytes(kMaxSubchannelUnits), first)) return 0;
    const size_t last_start = first.au_start[first.au_count - 1];
    // Rounds up to the first s whose 110 x s audio bytes hold the last AU's start, one data byte
    // and the CRC: a last start of 437 needs 440 bytes and gives 4, while 438 gives 5.
    for (size_t s = (last_start + kCrcBytes + 1 + 109) / 110; s <= kMaxSubchannelUnits; ++s) {
        const size_t length = superframe_bytes(s);
        if (!fill(length)) return 0;  // also no larger s fits
        // With enough bytes after it, the next header alone decides. This one's AU CRCs are not
        // looked at, so a damaged superframe can still give s and be repaired by take().
        if (fill(length + kFireSpan)) {
            if (plausible(window(length + kFireSpan).sub(length), s)) return s;
            continue;
        }
        // The input ends within the next superframe: trusted when every AU
        // passes its CRC.
        SuperframeHeader h;
        bool ok[kMaxAusPerSuperframe];
        const ByteSpan sf = window(length);
        if (superframe_parse_header(sf, audio_super_frame_bytes(s), h) && all_aus_ok(sf, h, ok)) return s;
    }
    return 0;
}

bool DabPlusReader::repair(ByteSpan &sf, SuperframeHeader &h, bool *ok) {
    if (!repair_) {
        repair_.reset(new uint8_t[kLargestSuperframe]);
        rs_.reset(new SuperframeRs());
    }
    const size_t length = sf.size();
    // The correction writes in place, and the window may be the caller's read-only input, hence
    // the copy.
    std::memcpy(repair_.get(), sf.data(), length);
    const SuperframeRs::Correction c = rs_->correct(repair_.get(), s_);
    rs_corrected_bytes_ += c.corrected_bytes;
    rs_uncorrectable_ += c.uncorrectable;
    // From here sf refers to the copy, so the AUs handed out point into repair_, which the next
    // repair overwrites.
    sf = ByteSpan(repair_.get(), length);
    if (!fire_code_ok(sf) || !superframe_parse_header(sf, audio_super_frame_bytes(s_), h)) return false;
    all_aus_ok(sf, h, ok);
    return true;
}

bool DabPlusReader::take(DabPlusAus &out) {
    out.count = 0;
    ByteSpan sf = window(superframe_bytes(s_));
    SuperframeHeader h;
    bool ok[kMaxAusPerSuperframe] = {};
    // The order matters: the AU checks use the start table that the header parse fills in.
    const bool clean =
        fire_code_ok(sf) && superframe_parse_header(sf, audio_super_frame_bytes(s_), h) && all_aus_ok(sf, h, ok);
    if (!clean && !repair(sf, h, ok)) return false;
    header_ = h;
    const uint64_t start_ms = superframe_index_ * kSuperframeMs;
    for (size_t k = 0; k < h.au_count; ++k) {
        if (!ok[k]) {
            ++au_crc_errors_;
            continue;
        }
        DabPlusAu &au = out.au[out.count++];
        // k counts failed AUs as well, so a gap in index shows a lost AU.
        au.index = au_index_ + k;
        au.superframe = superframe_index_;
        au.position = k;
        au.count = h.au_count;
        // Multiplied before dividing to keep whole milliseconds: AU 2 of 3 in superframe 2 starts
        // at 240 + 240 / 3 = 320.
        au.time_ms = start_ms + k * kSuperframeMs / h.au_count;
        au.data = sf.sub(h.au_start[k], h.au_start[k + 1] - h.au_start[k] - kCrcBytes);
    }
    aus_ += out.count;
    au_index_ += h.au_count;
    ++superframe_index_;
    ++superframes_;
    return true;
}

DabPlusStatus DabPlusReader::next(const AuSink &sink) {
    DabPlusAus aus;
    const DabPlusStatus status = next(aus);
    for (size_t k = 0; k < aus.count; ++k) sink(aus.au[k]);
    return status;
}

DabPlusStatus DabPlusReader::next(DabPlusAus &out) {
    out.count = 0;
    for (;;) {
        if (locked_) {
            const size_t length = superframe_bytes(s_);
            if (!fill(length)) return finish();  // cut short by the end of the input
            if (take(out)) {
                // Not skip(), which would count delivered bytes as skipped. The bytes stay where
                // they are until the next fill(), so the spans in out remain valid.
                pos_ += length;
                consumed_ += length;
                return DabPlusStatus::Superframe;
            }
            // Beyond repair. Still in step when the next superframe follows
            // (or the input ends before one could): its AUs are lost.
            if (!fill(length + kFireSpan) || plausible(window(length + kFireSpan).sub(length), s_)) {
                ++superframes_lost_;
                // header_ is still that of the last superframe taken; its AU count stands in for
                // the unreadable one.
                au_crc_errors_ += header_.au_count;
                au_index_ += header_.au_count;
                ++superframe_index_;
                skip(length);
                continue;
            }
            locked_ = false;
            // Moves off the failed position, or the search could lock on to it again.
            skip(1);
        }
        if (superframes_ == 0 && consumed_ >= kFirstSuperframeWindow) return DabPlusStatus::NotDabPlus;
        if (!fill(kFireSpan)) return finish();
        // Nothing is consumed here: the next round takes the superframe from the same position.
        if (const size_t s = find_units()) {
            s_ = s;
            locked_ = true;
            continue;
        }
        skip(1);
    }
}

}  // namespace korvane::tool
