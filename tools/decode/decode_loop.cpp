/*
 * Reads audio units one by one, feeds each to a library decoder and passes what the decoder calls
 * back with on to a sink. Those callbacks arrive during the feed and carry no position, so the
 * loop first gives the session the unit's index and end time, and reports the frame itself last. A
 * new service replaces the decoder, while the session with its counts and label state lasts for
 * the whole decode.
 */
#include "tools/decode/decode_loop.h"

#include <chrono>

#include "tools/decode/event_records.h"
#include "tools/decode/slide_facts.h"

namespace korvane::tool {

// The old decoder is freed before the new one is made, so the two never exist together. On failure
// decoder_ stays null and nothing may be fed.
bool UnitDecoder::start() {
    korvane_decoder_free(decoder_);
    decoder_ = korvane_decoder_new(&events_, user_);
    if (decoder_ != nullptr && loose_) korvane_decoder_set_options(decoder_, KORVANE_LOOSE_CONTINUATION);
    return decoder_ != nullptr;
}

// Refusal is read from the decoder's property after the feed: none there, a zero frame length or a
// nonzero F-PAD type.
bool UnitDecoder::feed_frame(const AudioUnit &unit) {
    korvane_decoder_feed_frame(decoder_, unit.bytes.data(), unit.bytes.size());
    const audio_property_t *property = korvane_decoder_property(decoder_);
    return property == nullptr || property->frame_length == 0 || property->fpad_type != 0;
}

namespace {

// Turns the decoder's events into sink calls for the unit under way.
class LoopSession {
public:
    explicit LoopSession(DecodeSink &sink) : sink_(sink) {}

    // Must run before the unit is fed: a unit at 240 ms lasting 24 ms stamps its events 264.
    void at_unit(uint64_t index, uint64_t end_ms) {
        frame_ = index;
        time_ms_ = end_ms;
    }

    static korvane_events events() { return session_events<LoopSession>(); }
    // Lets session_events() reach the private handlers below.
    friend korvane_events tool::session_events<LoopSession>();

    uint64_t labels() const { return labels_; }
    uint64_t slides() const { return slides_; }

private:
    void on_label(const korvane_label &record) {
        ++labels_;
        display_.on_label();
        sink_.on_label(label_event(record, frame_, time_ms_));
    }
    void on_dlplus(const korvane_label &label, const korvane_dlplus &tags) {
        sink_.on_dlplus(dlplus_event(label, tags, frame_, time_ms_));
    }
    void on_clear() {
        if (display_.clears()) sink_.on_clear(ClearEvent{frame_, time_ms_});
    }
    // The body is passed on as a view of the record, not copied.
    void on_slide(const korvane_slide &record) {
        ++slides_;
        sink_.on_slide(slide_event(record, frame_, time_ms_, facts_), ByteSpan(record.body, record.body_length));
    }

    DecodeSink &sink_;
    SlideFactsCache facts_;
    LabelDisplay display_;
    uint64_t frame_ = 0;
    uint64_t time_ms_ = 0;
    uint64_t labels_ = 0;
    uint64_t slides_ = 0;
};

}  // namespace

DecodeLoopResult decode_units(AudioUnitReader &reader, DecodeSink &sink, bool loose) {
    const auto started = std::chrono::steady_clock::now();
    // Declared before the decoder, which holds its address, and so destroyed after it.
    LoopSession session(sink);
    const korvane_events events = LoopSession::events();
    UnitDecoder decoder(events, &session, loose);
    DecodeLoopResult result;
    uint64_t skipped_seen = 0, crc_seen = 0, rs_seen = 0;
    AudioUnit unit;
    // The status stays Unit when the loop is left by a break, which tells an early stop from the
    // end of the input.
    while ((result.status = reader.next(unit)) == UnitStatus::Unit) {
        if (decoder.new_service(unit, reader)) {
            if (!decoder.start()) {
                result.out_of_memory = true;
                break;
            }
            ++result.summary.services;
        }
        FrameEvent frame;
        frame.index = unit.index;
        frame.time_ms = unit.time_ms;
        frame.duration_ms = unit.duration_ms;
        session.at_unit(unit.index, unit.time_ms + unit.duration_ms);
        frame.refused = decoder.feed(unit);
        // The reader's counts are running totals; if they go from 100 to 130, this frame reports
        // 30.
        frame.skipped_before = reader.skipped_bytes() - skipped_seen;
        skipped_seen = reader.skipped_bytes();
        if (const DabPlusReader *d = reader.dabplus_reader()) {
            frame.crc_failures_before = d->au_crc_errors() - crc_seen;
            frame.rs_corrected_before = d->rs_corrected_bytes() - rs_seen;
            crc_seen = d->au_crc_errors();
            rs_seen = d->rs_corrected_bytes();
        }
        if (frame.refused) ++result.summary.refused;
        if (unit.time_ms + unit.duration_ms > result.length_ms) result.length_ms = unit.time_ms + unit.duration_ms;
        sink.on_frame(frame);
        if (sink.stopped()) break;
    }
    // Read after the loop, so bytes skipped behind the last unit count here though no frame
    // reported them.
    result.summary.frames = reader.units();
    result.summary.skipped_bytes = reader.skipped_bytes();
    if (const DabPlusReader *d = reader.dabplus_reader()) {
        result.summary.codec = "dab+";
        result.summary.superframes = d->superframes();
        result.summary.au_crc_errors = d->au_crc_errors();
        result.summary.rs_corrected_bytes = d->rs_corrected_bytes();
        result.summary.rs_uncorrectable = d->rs_uncorrectable();
    }
    result.summary.labels = session.labels();
    result.summary.slides = session.slides();
    result.summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

}  // namespace korvane::tool
