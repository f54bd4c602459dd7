// Fuzz harness "extras": DL Plus commands and MOT slideshow parameters
// through their readers. Input: a selector byte, then
//   bit 0 = 0, DL Plus: one byte charset (bits 3-0) and label toggle (bit 7),
//     one byte label length (up to 128), the label, then records of one
//     length byte and a DL segment's bytes (prefix, command field, anything),
//     each handed to the segment reader, the joiner and the tracker; a
//     record length of 0 marks a clear display, 255 a repeat of the label
//     with the other toggle;
//   bit 0 = 1, MOT: the bytes of a header extension (bit 1: loose ContentName).
// Every piece sits in a heap buffer of exactly its length, so that a read past
// it shows in the sanitizers; the results are checked against their bounds.
#pragma once

#include <cstring>
#include <memory>

#include "common/byte_view.h"
#include "common/utf8_sequence.h"
#include "fuzz/harness_checks.h"
#include "mot/mot_slide_params.h"
#include "xpad/dlplus_command.h"
#include "xpad/dlplus_tracker.h"

namespace korvane::fuzz {

// What the last input reached, for the tests of the seeds.
struct ExtrasSeen {
    uint32_t tag_reports = 0;  // tags the tracker reported
    uint32_t texts = 0;        // CategoryTitle and URLs present
};

inline ExtrasSeen &extras_seen() {
    static ExtrasSeen seen;
    return seen;
}

// A copy of view in a buffer of exactly its size.
inline std::unique_ptr<uint8_t[]> exact_copy(ByteView view) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[view.size() == 0 ? 1 : view.size()]);
    if (!view.empty()) std::memcpy(copy.get(), view.data(), view.size());
    return copy;
}

inline void check_tags(const DlPlusTags &tags, ByteView label, int charset) {
    ++extras_seen().tag_reports;
    KORVANE_FUZZ_CHECK(tags.count <= kDlPlusTagsMax);
    const size_t chars = dlplus_label_characters(label, charset);
    for (size_t k = 0; k < tags.count; ++k) {
        const DlPlusTag &t = tags.tags[k];
        KORVANE_FUZZ_CHECK(t.content_type != 0);
        KORVANE_FUZZ_CHECK(static_cast<size_t>(t.start) + t.length <= chars);
        KORVANE_FUZZ_CHECK(static_cast<size_t>(t.byte_start) + t.byte_length <= label.size());
        touch(label.data() + t.byte_start, t.byte_length);
    }
}

template <size_t N>
void check_utf8_text(const MotText<N> &t) {
    KORVANE_FUZZ_CHECK(t.length <= N);
    const ByteView v = t.view();
    for (size_t i = 0; i < v.size();) {
        const size_t n = utf8_sequence_length(v, i);
        KORVANE_FUZZ_CHECK(n != 0);
        i += n == 0 ? 1 : n;
    }
}

inline void run_dlplus(ByteReader &in) {
    const uint8_t flags = in.u8();
    const int charset = flags & 0x0F;
    bool toggle = (flags & 0x80) != 0;
    const ByteView label_view = in.take(std::min<size_t>(in.u8(), kDlPlusLabelMax));
    const auto label = exact_copy(label_view);
    const ByteView label_bytes(label.get(), label_view.size());

    DlPlusJoiner joiner;
    DlPlusTracker tracker;
    if (const auto tags = tracker.on_label(label_bytes, charset, toggle)) check_tags(*tags, label_bytes, charset);
    while (in.remaining() > 0) {
        const uint8_t length = in.u8();
        if (length == 0) {
            tracker.on_clear();
            continue;
        }
        if (length == 255) {
            toggle = !toggle;
            if (const auto tags = tracker.on_label(label_bytes, charset, toggle))
                check_tags(*tags, tracker.label(), tracker.charset());
            continue;
        }
        const ByteView record = in.take(std::min<size_t>(length, in.remaining()));
        const auto seg_copy = exact_copy(record);
        const ByteView seg_bytes(seg_copy.get(), record.size());
        const auto seg = dlplus_read_segment(seg_bytes);
        if (!seg) continue;
        KORVANE_FUZZ_CHECK(seg->field.size() <= kDlPlusFieldMax);
        KORVANE_FUZZ_CHECK(seg->field.data() >= seg_bytes.data() &&
                           seg->field.data() + seg->field.size() <= seg_bytes.data() + seg_bytes.size());
        const auto joined = joiner.add(*seg);
        if (!joined) continue;
        KORVANE_FUZZ_CHECK(joined->size() <= kDlPlusCommandMax);
        if (const auto parsed = dlplus_parse_command(*joined)) {
            KORVANE_FUZZ_CHECK(parsed->count <= parsed->announced && parsed->announced <= kDlPlusTagsMax);
        }
        if (const auto tags = tracker.on_command(*joined, joiner.link()))
            check_tags(*tags, tracker.label(), tracker.charset());
    }
}

inline void run_mot_params(ByteView rest, bool loose) {
    const auto copy = exact_copy(rest);
    const ByteView ext(copy.get(), rest.size());
    const MotSlideParams p = mot_read_slide_params(ext, loose);
    extras_seen().texts = p.category_title.present + p.click_through_url.present + p.alternative_location_url.present;
    check_utf8_text(p.category_title);
    check_utf8_text(p.click_through_url);
    check_utf8_text(p.alternative_location_url);
    KORVANE_FUZZ_CHECK(p.content_name.length <= kMotContentNameMax);
    KORVANE_FUZZ_CHECK(p.content_name_charset <= 15);
    for (const MotTime *t : {&p.trigger, &p.expire}) {
        if (t->kind != MotTimeKind::At) continue;
        // 17 bits of MJD: from 1858-11-17 to 2217-09-23.
        KORVANE_FUZZ_CHECK(t->unix_ms >= -40587LL * 86400000 && t->unix_ms < (131072LL - 40587) * 86400000);
    }
    MotSlideParams object = mot_read_slide_params(ext.sub(ext.size() / 2), loose);
    mot_apply_header_update(object, p);
    (void)mot_same_content_name(object, p);
    (void)mot_image_format(ext);
}

inline int run_extras(const uint8_t *data, size_t size) {
    extras_seen() = ExtrasSeen{};
    ByteReader in(data, size);
    const uint8_t selector = in.u8();
    if ((selector & 1) == 0)
        run_dlplus(in);
    else
        run_mot_params(in.rest(), (selector & 2) != 0);
    return 0;
}

}  // namespace korvane::fuzz
