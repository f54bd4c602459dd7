// Length of the well-formed UTF-8 sequence at a position of broadcast bytes
// (Unicode, table 3-7: no overlong forms, no surrogates, nothing above
// U+10FFFF), or 0 when the bytes there start none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_view.h"

namespace korvane {

constexpr size_t utf8_sequence_length(ByteView bytes, size_t i) {
    if (i >= bytes.size()) return 0;
    const uint8_t b0 = bytes.at(i);
    if (b0 < 0x80) return 1;
    size_t extra = 0;
    uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (!bytes.contains(i + 1, extra)) return 0;
    const uint8_t b1 = bytes.at(i + 1);
    if (b1 < low || b1 > high) return 0;
    for (size_t k = 2; k <= extra; ++k)
        if ((bytes.at(i + k) & 0xC0) != 0x80) return 0;
    return extra + 1;
}

}  // namespace korvane
