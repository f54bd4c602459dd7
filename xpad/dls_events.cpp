/*
 * Turns label segments and finished labels into calls of the user's callbacks. A command segment
 * either clears the display or passes through the joiner and the tracker, which decides whether
 * tags are due. A finished label is reported first and then given to the tracker, so the label
 * event comes before the tags that waited for it. The state between calls is in d.ext.dls.
 */
#include "xpad/dls_events.h"

#include "decoder/decoder.h"
#include "xpad/dlplus_command.h"

namespace {

constexpr uint8_t kCommandClearDisplay = 0x1;

// The record points at the caller's bytes without copying them, so they must outlive its use.
korvane_label label_record(const uint8_t *bytes, size_t length, int charset, bool toggle) {
    korvane_label event{};
    event.size = sizeof event;
    event.charset = static_cast<uint32_t>(charset);
    event.bytes = bytes;
    event.length = length;
    event.toggle = toggle ? 1u : 0u;
    return event;
}

void emit_tags(korvane_decoder &d, const korvane::DlPlusTags &tags) {
    if (d.events.dlplus == nullptr) return;
    const korvane::DlPlusTracker &tracker = d.ext.dls.tracker;
    const korvane::ByteView label = tracker.label();
    // Taken from the tracker, which holds the label these tags were placed on, so byte offsets and
    // label bytes match.
    const korvane_label owner = label_record(label.data(), label.size(), tracker.charset(), tracker.toggle());
    korvane_dlplus record{};
    record.size = sizeof record;
    record.item_toggle = tags.item_toggle ? 1u : 0u;
    record.item_running = tags.item_running ? 1u : 0u;
    record.count = tags.count;
    record.dropped = tags.dropped;
    for (size_t k = 0; k < tags.count && k < 4; ++k) {
        const korvane::DlPlusTag &t = tags.tags[k];
        record.tags[k] = korvane_dlplus_tag{t.content_type, t.start, t.length, t.byte_start, t.byte_length, {0, 0, 0}};
    }
    // Raised just while the callback runs; the increment and decrement must stay paired.
    ++d.event_depth;
    d.events.dlplus(d.user, &owner, &record);
    --d.event_depth;
}

}  // namespace

void dls_events_command(korvane_decoder &d, korvane::ByteView segment) {
    dls_events_state_t &s = d.ext.dls;
    if ((segment.at(0) & 0x0F) == kCommandClearDisplay) {
        s.tracker.on_clear();
        // Makes the next finished label count as news even if its text is unchanged, because the
        // clear ended the display of the old one.
        s.force_label = true;
        if (d.events.label_clear != nullptr) {
            ++d.event_depth;
            d.events.label_clear(d.user);
            --d.event_depth;
        }
        return;
    }
    const auto seg = korvane::dlplus_read_segment(segment);
    if (!seg) return;
    const auto command = s.joiner.add(*seg);
    if (!command) return;
    // link() must be read before the joiner gets another segment, since a new first segment
    // overwrites it.
    if (const auto tags = s.tracker.on_command(*command, s.joiner.link())) emit_tags(d, *tags);
}

void dls_events_label(korvane_decoder &d, const dls_label_t &label, bool changed) {
    dls_events_state_t &s = d.ext.dls;
    const auto length = static_cast<size_t>(label.label_length);
    const bool toggle = d.dls.segment.toggle != 0;
    if ((changed || s.force_label) && d.events.label != nullptr) {
        // dls_buf holds the label now: new, or equal to what it held.
        korvane_emit(d, d.events.label, label_record(d.records.dls_buf, length, label.charset, toggle));
    }
    // Cleared even when no label callback is set.
    if (changed || s.force_label) s.force_label = false;
    // Called for repeated labels too, since a command may have started waiting after the label was
    // first seen.
    if (const auto tags = s.tracker.on_label(korvane::ByteView(label.label, length), label.charset, toggle))
        emit_tags(d, *tags);
}

void dls_events_reset(korvane_decoder &d) { d.ext.dls = dls_events_state_t{}; }
