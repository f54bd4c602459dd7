// UTF-8 (RFC 3629; The Unicode Standard, table 3-7): the one decoder of the
// tool, for broadcast text (which it repairs) and for the texts build-stream
// sends (which it checks), and the writer of code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/byte_span.h"

namespace korvane::tool {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes bytes and calls sink(cp, true) for each character; shortest forms
// only, no surrogates, nothing above U+10FFFF. Each maximal invalid subpart
// (the practice of Unicode 15, 3.9) calls sink(kReplacementCharacter, false).
template <typename Sink>
void utf8_decode(ByteSpan bytes, Sink sink) {
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t b0 = bytes.at(i);
        if (b0 < 0x80) {
            sink(static_cast<char32_t>(b0), true);
            ++i;
            continue;
        }
        size_t need = 0;
        char32_t cp = 0;
        uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            sink(kReplacementCharacter, false);
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k <= need; ++k) {
            if (i + k >= bytes.size()) break;
            const uint8_t b = bytes.at(i + k);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k <= need) {
            sink(kReplacementCharacter, false);
            i += k;
            continue;
        }
        sink(cp, true);
        i += need + 1;
    }
}

inline ByteSpan utf8_bytes(std::string_view text) {
    return ByteSpan(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// Whether text is well-formed UTF-8 (the set nlohmann::json accepts too).
bool utf8_valid(std::string_view text);

// The code points of text; false (out partly filled) when it is not valid UTF-8.
bool utf8_code_points(std::string_view text, std::vector<char32_t> &out);

// Appends code point cp as UTF-8; anything that is no Unicode scalar value
// becomes U+FFFD.
void utf8_append(std::string &out, char32_t cp);

// The longest prefix of text that is at most max_bytes long and ends on a
// character boundary (text must be valid UTF-8).
std::string utf8_truncate(const std::string &text, size_t max_bytes);

}  // namespace korvane::tool
