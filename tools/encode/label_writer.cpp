/*
 * Turns a line of UTF-8 text into the bytes of a dynamic label and cuts those bytes into segments
 * that each end in a CRC. pad_label_encode checks and converts the text, and its output goes to
 * pad_label_segments with the same charset value, since the first segment announces how the bytes
 * are to be read. No state is kept between calls, so the toggle bit is the caller's to manage.
 */
#include "tools/encode/label_writer.h"

#include <array>

#include "korvane.h"
#include "tools/text/ebu_latin_table.h"
#include "tools/encode/crc_append.h"
#include "tools/text/utf8.h"

namespace korvane::tool {

namespace {

// Searches from index 1, so byte 0 is never a result, and the lowest matching code wins.
bool ebu_latin_byte(char32_t cp, uint8_t &out) {
    for (size_t b = 1; b < kEbuLatin.size(); ++b) {
        if (kEbuLatin[b] == cp) {
            out = static_cast<uint8_t>(b);
            return true;
        }
    }
    return false;
}

// Leading zeros are dropped only above the fourth digit: 0x41 gives U+0041 and 0x1F600 gives
// U+1F600.
std::string hex_code_point(char32_t cp) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s = "U+";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned nibble = (cp >> shift) & 0xF;
        if (nibble || started || shift < 16) {
            s += kHex[nibble];
            started = true;
        }
    }
    return s;
}

}  // namespace

// After a false return, out may still hold the characters converted before the failure, so use it
// only on true.
bool pad_label_encode(const std::string &utf8, uint8_t charset, std::vector<uint8_t> &out, std::string &error) {
    out.clear();
    std::vector<char32_t> code_points;
    if (!pad_utf8_decode(utf8, code_points)) {
        error = "not valid UTF-8";
        return false;
    }
    if (code_points.empty()) {
        error = "empty label";
        return false;
    }
    // The decoded code points serve only as a validity check here; the input bytes go out
    // unchanged. Every other charset value takes the EBU Latin path.
    if (charset == kCharsetUtf8) {
        out.assign(utf8.begin(), utf8.end());
    } else {
        for (char32_t cp : code_points) {
            uint8_t b = 0;
            if (!ebu_latin_byte(cp, b)) {
                error = "character " + hex_code_point(cp) + " has no EBU Latin code (try --charset utf-8)";
                return false;
            }
            out.push_back(b);
        }
    }
    // The limit applies to converted bytes, not characters or input bytes, so it can only be
    // tested here.
    if (out.size() > kLabelMaxBytes) {
        error = std::to_string(out.size()) + " bytes, but a label holds at most 128";
        return false;
    }
    return true;
}

std::vector<std::vector<uint8_t>> pad_label_segments(const std::vector<uint8_t> &label, uint8_t charset,
                                                     bool toggle) {
    std::vector<std::vector<uint8_t>> segments;
    // Rounds up: 35 bytes give 3 segments of 16, 16 and 3 bytes, and an empty label gives none.
    // The 128-byte limit is not tested here; it keeps the segment number at 7 or below.
    const size_t count = (label.size() + 15) / 16;
    for (size_t i = 0; i < count; ++i) {
        const size_t begin = i * 16;
        const size_t n = label.size() - begin < 16 ? label.size() - begin : 16;
        const bool first = i == 0;
        const bool last = i + 1 == count;
        std::vector<uint8_t> seg;
        // An only segment of 5 bytes with the toggle set gets 0x80 | 0x40 | 0x20 | 4 = 0xE4.
        seg.push_back(static_cast<uint8_t>((toggle ? 0x80 : 0) | (first ? 0x40 : 0) | (last ? 0x20 : 0) | (n - 1)));
        // First segment: charset in bits 7-4; later ones: Rfa 0, then SegNum.
        seg.push_back(static_cast<uint8_t>((first ? charset : i) << 4));
        seg.insert(seg.end(), label.begin() + static_cast<std::ptrdiff_t>(begin),
                   label.begin() + static_cast<std::ptrdiff_t>(begin + n));
        pad_append_crc(seg);
        segments.push_back(std::move(seg));
    }
    return segments;
}

// 0x70 combines first (0x40), last (0x20) and C (0x10), so the prefix is 0x71, or 0xF1 with the
// toggle set.
std::vector<uint8_t> pad_label_clear_display(bool toggle) {
    // Only segment, C = 1, command 0001; fields 2 and 3 Rfa.
    std::vector<uint8_t> seg = {static_cast<uint8_t>((toggle ? 0x80 : 0) | 0x70 | 0x01), 0x00};
    pad_append_crc(seg);
    return seg;
}

}  // namespace korvane::tool
