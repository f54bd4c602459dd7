// CRC-16 over whole bytes, eight at a time. Table k holds the register effect
// of a byte followed by k zero bytes, so eight bytes cost eight independent
// lookups instead of a chain of eight dependent ones; the last seven bytes or
// fewer go four, two and one at a time. Table 0 is the exported table; the
// others are derived from it at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "crc/crc_tables.h"

namespace korvane::crc {

constexpr std::array<std::array<uint16_t, 256>, 8> make_slices16() {
    std::array<std::array<uint16_t, 256>, 8> t{};
    t[0] = kTable16;
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i) {
            const uint32_t v = t[k - 1][i];
            t[k][i] = static_cast<uint16_t>(((v << 8) & 0xFFFF) ^ t[0][v >> 8]);
        }
    return t;
}

inline constexpr auto kSlices16 = make_slices16();

// Advances the running register (not inverted) over n whole bytes.
inline uint32_t crc16_run(uint32_t reg, const uint8_t *p, size_t n) {
    const auto &t = kSlices16;
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t r = reg ^ (uint32_t{p[0]} << 8 | p[1]);
        reg =
            t[7][r >> 8] ^ t[6][r & 0xFF] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    // The last seven bytes or fewer: four, two and one at a time, so that
    // at most three lookups wait on each other.
    if (n >= 4) {
        const uint32_t r = reg ^ (uint32_t{p[0]} << 8 | p[1]);
        reg = t[3][r >> 8] ^ t[2][r & 0xFF] ^ t[1][p[2]] ^ t[0][p[3]];
        n -= 4;
        p += 4;
    }
    if (n >= 2) {
        const uint32_t r = reg ^ (uint32_t{p[0]} << 8 | p[1]);
        reg = t[1][r >> 8] ^ t[0][r & 0xFF];
        n -= 2;
        p += 2;
    }
    if (n > 0) reg = ((reg << 8) & 0xFFFF) ^ t[0][((reg >> 8) ^ *p) & 0xFF];
    return reg;
}

}  // namespace korvane::crc
