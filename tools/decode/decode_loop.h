// One decode of a Layer II or DAB+ stream through the library's
// korvane_decoder, from the first audio unit to the last, with what the
// decoder delivers (labels, DL Plus tags, clear display, slides with their
// parameters) handed to a sink. `korvane report` runs it; `korvane decode`
// shares its UnitDecoder.
#pragma once

#include <cstdint>
#include <string>

#include "korvane.h"
#include "tools/common/byte_span.h"
#include "tools/decode/events.h"
#include "tools/input/audio_units.h"

namespace korvane::tool {

// The library's decoder of one service, reporting to events and user; made
// afresh (start()) for a new service, as a receiver starts afresh after a
// retune, so that nothing of the service before carries over.
class UnitDecoder {
public:
    UnitDecoder(const korvane_events &events, void *user, bool loose) : events_(events), user_(user), loose_(loose) {}
    UnitDecoder(const UnitDecoder &) = delete;
    UnitDecoder &operator=(const UnitDecoder &) = delete;
    ~UnitDecoder() { korvane_decoder_free(decoder_); }

    // False when memory ran out.
    bool start();
    // Hands one frame or AU to the decoder; true when the library did not
    // read its PAD (a Layer II frame it refused, an AU whose PAD element
    // runs past it; an AU without PAD is not refused).
    // Inline, as the loop calls both for every unit.
    bool feed(const AudioUnit &unit) {
        if (unit.dabplus)
            return korvane_decoder_feed_aac_access_unit(decoder_, unit.bytes.data(), unit.bytes.size()) < 0;
        return feed_frame(unit);
    }
    // Whether a unit (by its sampling rate) begins a new service; the first does.
    bool new_service(const AudioUnit &unit, const AudioUnitReader &reader) {
        const int khz = unit.dabplus || reader.mp2() == nullptr ? 0 : reader.mp2()->header().khz;
        if (khz == khz_) return false;
        khz_ = khz;
        return true;
    }

private:
    bool feed_frame(const AudioUnit &unit);

    const korvane_events events_;
    void *user_;
    bool loose_;
    korvane_decoder *decoder_ = nullptr;
    int khz_ = -1;
};

// One frame or AU handed to the library.
struct FrameEvent {
    uint64_t index = 0;
    uint64_t time_ms = 0;         // stream time at its start
    uint64_t duration_ms = 0;     // 24 or 48; DAB+ 120 ms over the superframe's AUs
    bool refused = false;         // the library did not read its PAD
    uint64_t skipped_before = 0;  // input bytes skipped since the unit before
    // DAB+: AUs that failed their CRC and bytes the Reed-Solomon code
    // corrected since the unit before.
    uint64_t crc_failures_before = 0;
    uint64_t rs_corrected_before = 0;
};

class DecodeSink {
public:
    virtual ~DecodeSink() = default;
    // Events delivered while the unit at .frame is decoded, stamped with
    // the end of that unit.
    virtual void on_label(const LabelEvent &label) = 0;
    virtual void on_dlplus(const DlPlusEvent &tags) = 0;
    // Only when it clears a label on display.
    virtual void on_clear(const ClearEvent &clear) = 0;
    // The slide's body is valid only during the call; slide.file is unset.
    virtual void on_slide(const SlideEvent &slide, ByteSpan body) = 0;
    // After the unit's events.
    virtual void on_frame(const FrameEvent &frame) = 0;
    // True ends the decode after the current unit.
    virtual bool stopped() const { return false; }
};

struct DecodeLoopResult {
    UnitStatus status = UnitStatus::End;
    bool out_of_memory = false;
    DecodeSummary summary;   // seconds: wall time of the loop
    uint64_t length_ms = 0;  // stream time at the end of the last unit
};

// Reads every unit of reader, decodes its PAD and reports to sink.
DecodeLoopResult decode_units(AudioUnitReader &reader, DecodeSink &sink, bool loose = false);

}  // namespace korvane::tool
