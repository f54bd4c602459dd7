// Dynamic labels from any repetition (EN 300 401, 7.4.5.2): a station sends
// each label many times, so a receiver keeps the segments of the message
// under way by number, from whichever repetition each arrives in, and
// completes the label once segments 0 to the last are all held. Segments of
// another message (another toggle bit, or a first segment in another
// character set) never mix with them.
#include <cstring>

#include "decoder/decoder.h"
#include "xpad/xpad.h"

namespace {

enum : int32_t { kIntermediate = 0, kLast = 1, kFirst = 2, kOnly = 3 };

// Segment numbers are 3 bits; bit 7 of the second prefix byte is Rfa, and a
// non-first segment numbered 0 is not a valid one.
int segment_number(const dls_segment_t &seg) {
    if (seg.first_last == kFirst || seg.first_last == kOnly) return 0;
    const int number = seg.charset_segnum & 0x7;
    return number == 0 ? -1 : number;
}

void deliver_if_complete(korvane_decoder &d) {
    dls_store_t &s = d.dls.store;
    if (s.last < 0) return;
    const auto wanted = static_cast<uint8_t>((1u << (s.last + 1)) - 1);
    if ((s.held & wanted) != wanted) return;
    dls_label_t &label = d.dls.label;
    label = dls_label_t{};
    label.charset = s.charset;
    for (int n = 0; n <= s.last; ++n) {
        std::memcpy(label.label + label.label_length, s.bytes[n], s.length[n]);
        label.label_length += s.length[n];
    }
    label.next_segment = -1;
    // The next repetition builds it anew; the delivery rule reports it once.
    s = dls_store_t{};
    xpad_dls_deliver(d, label);
}

}  // namespace

void xpad_dls_store_segment(korvane_decoder &d, const dls_segment_t &seg, const uint8_t *chars) {
    const int number = segment_number(seg);
    if (number < 0) return;
    dls_store_t &s = d.dls.store;
    const auto bit = static_cast<uint8_t>(1u << number);
    const uint8_t length = static_cast<uint8_t>(seg.length_code + 1);
    if (s.held != 0) {
        const bool other_message =
            seg.toggle != s.toggle || (number == 0 && (s.held & 1) != 0 && seg.charset_segnum != s.charset);
        if (!other_message && (s.held & bit) != 0) {
            // A repetition of a segment held: nothing new. The same number
            // with other characters under the same T starts afresh.
            if (s.length[number] == length && std::memcmp(s.bytes[number], chars, length) == 0) return;
            s = dls_store_t{};
        } else if (other_message) {
            s = dls_store_t{};
        }
    }
    s.toggle = seg.toggle;
    s.held |= bit;
    s.length[number] = length;
    std::memcpy(s.bytes[number], chars, length);
    if (number == 0) s.charset = seg.charset_segnum;
    if (seg.first_last == kLast || seg.first_last == kOnly) s.last = static_cast<int8_t>(number);
    deliver_if_complete(d);
}
