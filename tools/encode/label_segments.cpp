/*
 * Builds dynamic label segments, each with a two-byte prefix, a body and a CRC. label_segments
 * cuts a whole label into character segments, while label_command makes command segments; both
 * take the first prefix byte from the same helper, which keeps the flag layout in one place.
 */
#include "tools/encode/label_segments.h"

#include "tools/encode/crc16.h"

namespace korvane::encode {

namespace {

// The low four bits hold the character count less one in a character segment and the command code
// in a command segment.
uint8_t prefix(bool toggle, bool first, bool last, bool command, uint8_t low) {
    return static_cast<uint8_t>((toggle ? 0x80 : 0) | (first ? 0x40 : 0) | (last ? 0x20 : 0) | (command ? 0x10 : 0) |
                                (low & 0x0F));
}

}  // namespace

// Needs count from 1 to 16, because count - 1 is sent in four bits.
std::vector<uint8_t> label_segment(bool toggle, bool first, bool last, uint8_t field2, const uint8_t *chars,
                                   size_t count) {
    std::vector<uint8_t> seg;
    seg.reserve(count + 4);
    seg.push_back(prefix(toggle, first, last, false, static_cast<uint8_t>(count - 1)));
    seg.push_back(static_cast<uint8_t>(field2 << 4));
    seg.insert(seg.end(), chars, chars + count);
    append_crc16(seg);
    return seg;
}

std::vector<uint8_t> label_command(bool toggle, bool first, bool last, uint8_t command, uint8_t byte2,
                                   const std::vector<uint8_t> &data) {
    std::vector<uint8_t> seg;
    seg.reserve(data.size() + 4);
    seg.push_back(prefix(toggle, first, last, true, command));
    seg.push_back(byte2);
    seg.insert(seg.end(), data.begin(), data.end());
    append_crc16(seg);
    return seg;
}

std::vector<std::vector<uint8_t>> label_segments(const std::vector<uint8_t> &label, uint8_t charset, bool toggle) {
    std::vector<std::vector<uint8_t>> segments;
    // Rounds up, so an empty label gives no segments. At 16 bytes per segment, 40 bytes would give
    // three, of 16, 16 and 8.
    const size_t count = (label.size() + kLabelSegmentMaxChars - 1) / kLabelSegmentMaxChars;
    for (size_t i = 0; i < count; ++i) {
        const size_t begin = i * kLabelSegmentMaxChars;
        const size_t rest = label.size() - begin;
        const size_t n = rest < kLabelSegmentMaxChars ? rest : kLabelSegmentMaxChars;
        // First segment: charset in field 2; later ones: the segment number.
        const uint8_t field2 = static_cast<uint8_t>(i == 0 ? charset : i);
        // All segments of a label carry the same toggle; a label that fits one segment has both
        // the first and last flags set.
        segments.push_back(label_segment(toggle, i == 0, i + 1 == count, field2, label.data() + begin, n));
    }
    return segments;
}

// The command is complete in one segment without data, so first and last are both set: the prefix
// byte is 0x71, or 0xF1 with the toggle.
std::vector<uint8_t> label_clear_display(bool toggle) { return label_command(toggle, true, true, 0x1, 0x00, {}); }

}  // namespace korvane::encode
