// The audio units of a recording or pipe, whichever the stream carries:
// MPEG Audio Layer II frames (Mp2Framer) or the access units of a DAB+
// sub-channel (DabPlusReader). With InputFormat::Auto the first 64 KiB (and
// the two superframes a DAB+ candidate needs) decide: the format whose
// first unit starts earlier; a tie goes to Layer II.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tools/common/byte_span.h"
#include "tools/input/dabplus_reader.h"
#include "tools/input/mp2_framer.h"

namespace korvane::tool {

enum class InputFormat { Auto, Mp2, DabPlus };

struct AudioUnit {
    bool dabplus = false;      // an AU's raw_data_block, else a whole Layer II frame
    ByteSpan bytes;            // valid until the next call of next()
    uint64_t index = 0;        // frame or AU of the stream, from 0
    uint64_t time_ms = 0;      // its stream time
    uint64_t duration_ms = 0;  // 24 or 48 for a frame, 120 ms over the superframe's AUs for an AU
};

enum class UnitStatus { Unit, End, NotRecognised, ReadError };

class AudioUnitReader {
public:
    using ReadFn = Mp2Framer::ReadFn;

    AudioUnitReader(InputFormat format, ByteSpan whole);
    AudioUnitReader(InputFormat format, ReadFn read);
    // A pipe's reader refers to the object: it stays where it was made.
    AudioUnitReader(const AudioUnitReader &) = delete;
    AudioUnitReader &operator=(const AudioUnitReader &) = delete;

    // Inline: the Layer II path is the framer's own fast path plus a few
    // stores.
    [[gnu::always_inline]] UnitStatus next(AudioUnit &unit) {
        if (mp2_) {
            const FramerStatus status = mp2_->next();
            if (status != FramerStatus::Frame) return mp2_status(status);
            unit.dabplus = false;
            unit.bytes = mp2_->frame();
            unit.index = mp2_->frames() - 1;
            unit.time_ms = mp2_time_ms_;
            unit.duration_ms = mp2_->header().khz == 24 ? 48 : 24;
            mp2_time_ms_ += unit.duration_ms;
            return UnitStatus::Unit;
        }
        if (au_next_ < aus_.count) {
            hand_out(unit);
            return UnitStatus::Unit;
        }
        return next_au(unit);
    }

    bool dabplus() const { return dabplus_ != nullptr; }
    // The reader in use; the other one is null.
    const Mp2Framer *mp2() const { return mp2_.get(); }
    const DabPlusReader *dabplus_reader() const { return dabplus_.get(); }

    uint64_t units() const { return mp2_ ? mp2_->frames() : dabplus_->aus(); }
    uint64_t skipped_bytes() const { return mp2_ ? mp2_->skipped_bytes() : dabplus_->skipped_bytes(); }
    uint64_t bytes_consumed() const { return mp2_ ? mp2_->bytes_consumed() : dabplus_->bytes_consumed(); }
    int read_errno() const { return mp2_ ? mp2_->read_errno() : dabplus_->read_errno(); }

private:
    static UnitStatus mp2_status(FramerStatus status);
    // The next AU of the superframe taken last.
    void hand_out(AudioUnit &unit) {
        const DabPlusAu &au = aus_.au[au_next_++];
        unit.dabplus = true;
        unit.bytes = au.data;
        unit.index = au.index;
        unit.time_ms = au.time_ms;
        unit.duration_ms = au.count != 0 ? DabPlusReader::kSuperframeMs / au.count : DabPlusReader::kSuperframeMs;
    }
    // Takes superframes until one has a good AU, and hands that out.
    UnitStatus next_au(AudioUnit &unit);
    static InputFormat decide(ByteSpan head);

    std::unique_ptr<Mp2Framer> mp2_;
    std::unique_ptr<DabPlusReader> dabplus_;
    uint64_t mp2_time_ms_ = 0;
    // The AUs of the superframe taken last, handed out one by one.
    DabPlusAus aus_;
    size_t au_next_ = 0;
    // A pipe's head, read to decide, then handed to the reader first.
    std::vector<uint8_t> head_;
    size_t head_used_ = 0;
};

}  // namespace korvane::tool
