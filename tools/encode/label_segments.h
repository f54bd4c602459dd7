// Dynamic label segments (ETSI EN 300 401, 7.4.5.2): a label of up to 128
// bytes split into segments of up to 16 character bytes, each with its
// prefix and CRC-16, and the command segments (clear display, DL Plus).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::encode {

inline constexpr size_t kLabelMaxBytes = 128;
inline constexpr size_t kLabelSegmentMaxChars = 16;

// One message segment of 1 to 16 character bytes: the prefix (toggle, first,
// last, C = 0, length - 1), field 2 (the charset in the first segment, the
// segment number in the others, in bits 7-4), the characters and the CRC.
std::vector<uint8_t> label_segment(bool toggle, bool first, bool last, uint8_t field2, const uint8_t *chars,
                                   size_t count);

// A command segment (C = 1): the command in bits 3-0 of the prefix, byte 2
// as given, then the command's data (none for clear display) and the CRC.
std::vector<uint8_t> label_command(bool toggle, bool first, bool last, uint8_t command, uint8_t byte2,
                                   const std::vector<uint8_t> &data);

// The segments of one label: first, intermediate and last (or a single only
// segment), all with the given toggle bit; the first names the charset.
// None for an empty label.
std::vector<std::vector<uint8_t>> label_segments(const std::vector<uint8_t> &label, uint8_t charset, bool toggle);

// Command 0001, clear display, in an only segment.
std::vector<uint8_t> label_clear_display(bool toggle);

}  // namespace korvane::encode
