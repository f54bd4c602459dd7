// Dynamic label segments (ETSI EN 300 401, 7.4.5.2): a label of up to 128
// bytes split into segments of up to 16 character bytes, each with its prefix
// and CRC-16, and the "clear display" command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::tool {

enum : uint8_t { kCharsetEbuLatin = 0, kCharsetUtf8 = 15 };

inline constexpr size_t kLabelMaxBytes = 128;

// Converts a UTF-8 line to label bytes in charset 0 (the complete EBU Latin
// repertoire) or 15 (UTF-8). Returns false with a reason for invalid UTF-8,
// a character EBU Latin lacks, an empty label or one over 128 bytes.
bool pad_label_encode(const std::string &utf8, uint8_t charset, std::vector<uint8_t> &out, std::string &error);

// The segments of one label: first, intermediate and last (or a single only
// segment), all with the given toggle bit; the first names the charset.
std::vector<std::vector<uint8_t>> pad_label_segments(const std::vector<uint8_t> &label, uint8_t charset,
                                                     bool toggle);

// Command 0001, clear display: two prefix bytes and the CRC.
std::vector<uint8_t> pad_label_clear_display(bool toggle);

}  // namespace korvane::tool
