#include "tools/input/audio_units.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane::tool {

namespace {

// What decides the format: the first-frame window and room for a DAB+
// candidate at its end to be confirmed.
constexpr size_t kProbeBytes = DabPlusReader::kFirstSuperframeWindow + 2 * superframe_bytes(kMaxSubchannelUnits);

// Where a format's first unit starts in a head of the input, and whether
// the unit after it was there too (so that the first is not merely a
// candidate at the end of what was read).
struct Probe {
    std::optional<uint64_t> at;
    bool confirmed = false;
};

Probe probe_mp2(ByteSpan head) {
    Probe p;
    Mp2Framer framer(head);
    if (framer.next() != FramerStatus::Frame) return p;
    p.at = framer.skipped_bytes();
    p.confirmed = framer.next() == FramerStatus::Frame;
    return p;
}

Probe probe_dabplus(ByteSpan head) {
    Probe p;
    DabPlusReader reader(head);
    const auto ignore = [](const DabPlusAu &) {};
    if (reader.next(ignore) != DabPlusStatus::Superframe) return p;
    p.at = reader.skipped_bytes();
    p.confirmed = reader.next(ignore) == DabPlusStatus::Superframe;
    return p;
}

// With the whole head (or all of a short input): the earlier first unit.
InputFormat decide_final(ByteSpan head) {
    const Probe mp2 = probe_mp2(head);
    // Nothing starts before byte 0, and a tie goes to Layer II.
    if (mp2.confirmed && *mp2.at == 0) return InputFormat::Mp2;
    const Probe dabplus = probe_dabplus(head);
    if (dabplus.at && (!mp2.at || *dabplus.at < *mp2.at)) return InputFormat::DabPlus;
    return InputFormat::Mp2;
}

// Before the whole head is in: a format whose first unit is confirmed while
// the other has nothing that starts earlier (or as early, for DAB+).
std::optional<InputFormat> decide_early(ByteSpan head) {
    const Probe mp2 = probe_mp2(head);
    if (mp2.confirmed && *mp2.at == 0) return InputFormat::Mp2;
    const Probe dabplus = probe_dabplus(head);
    if (mp2.confirmed && (!dabplus.at || *dabplus.at >= *mp2.at)) return InputFormat::Mp2;
    if (dabplus.confirmed && (!mp2.at || *mp2.at > *dabplus.at)) return InputFormat::DabPlus;
    return std::nullopt;
}

}  // namespace

InputFormat AudioUnitReader::decide(ByteSpan head) { return decide_final(head); }

AudioUnitReader::AudioUnitReader(InputFormat format, ByteSpan whole) {
    if (format == InputFormat::Auto) format = decide(whole.sub(0, kProbeBytes));
    if (format == InputFormat::DabPlus)
        dabplus_ = std::make_unique<DabPlusReader>(whole);
    else
        mp2_ = std::make_unique<Mp2Framer>(whole);
}

AudioUnitReader::AudioUnitReader(InputFormat format, ReadFn read) {
    if (format == InputFormat::Auto) {
        // The head is read until the format is certain (a live pipe shows
        // its first units as soon as they arrive), at most kProbeBytes or
        // to the end of the input; the reader chosen then reads it again
        // before the rest.
        head_.resize(kProbeBytes);
        size_t got = 0;
        int error = 0;
        std::optional<InputFormat> early;
        while (got < head_.size()) {
            const long n = read(head_.data() + got, head_.size() - got);
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
            // Looked at again after every read: a pipe hands over what has
            // arrived, and nothing more may come for a while.
            if ((early = decide_early(ByteSpan(head_.data(), got)))) break;
        }
        head_.resize(got);
        format = early ? *early : decide(ByteSpan(head_));
        const bool failed = error != 0;
        read = [this, read = std::move(read), failed, error](uint8_t *buf, size_t n) -> long {
            if (head_used_ < head_.size()) {
                const size_t take = n < head_.size() - head_used_ ? n : head_.size() - head_used_;
                std::memcpy(buf, head_.data() + head_used_, take);
                head_used_ += take;
                return static_cast<long>(take);
            }
            if (failed) {
                errno = error;
                return -1;
            }
            return read(buf, n);
        };
    }
    if (format == InputFormat::DabPlus)
        dabplus_ = std::make_unique<DabPlusReader>(std::move(read));
    else
        mp2_ = std::make_unique<Mp2Framer>(std::move(read));
}

UnitStatus AudioUnitReader::mp2_status(FramerStatus status) {
    switch (status) {
    case FramerStatus::End: return UnitStatus::End;
    case FramerStatus::NotMp2: return UnitStatus::NotRecognised;
    case FramerStatus::ReadError: return UnitStatus::ReadError;
    default: return UnitStatus::Unit;
    }
}

UnitStatus AudioUnitReader::next_au(AudioUnit &unit) {
    while (au_next_ == aus_.count) {
        au_next_ = 0;
        const DabPlusStatus status = dabplus_->next(aus_);
        if (status == DabPlusStatus::End) return UnitStatus::End;
        if (status == DabPlusStatus::NotDabPlus) return UnitStatus::NotRecognised;
        if (status == DabPlusStatus::ReadError) return UnitStatus::ReadError;
    }
    hand_out(unit);
    return UnitStatus::Unit;
}

}  // namespace korvane::tool
