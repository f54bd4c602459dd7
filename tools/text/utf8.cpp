/*
 * Checks, collects, writes and cuts UTF-8 text; the first two share utf8_decode, so they agree on
 * what is valid.
 */
#include "tools/text/utf8.h"

namespace korvane::tool {

bool utf8_valid(std::string_view text) {
    bool valid = true;
    utf8_decode(utf8_bytes(text), [&valid](char32_t, bool ok) { valid = valid && ok; });
    return valid;
}

bool utf8_code_points(std::string_view text, std::vector<char32_t> &out) {
    out.clear();
    bool valid = true;
    utf8_decode(utf8_bytes(text), [&](char32_t cp, bool ok) {
        valid = valid && ok;
        // Runs for invalid parts too, with U+FFFD as cp, and decoding carries on after them.
        out.push_back(cp);
    });
    return valid;
}

void utf8_append(std::string &out, char32_t cp) {
    // Replaced before the length is chosen, so four bytes are enough for whatever is left.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+00E9 gives 0xC3 0xA9: the upper bits, 3, go in the lead byte and the low six, 0x29, in
        // the next.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8_truncate(const std::string &text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[end] is the first byte cut off. While it is a continuation byte, the cut would split a
    // character: 0xC3 0xA9 cut at 1 moves back to 0.
    size_t end = max_bytes;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace korvane::tool
