/*
 * Finds the superframe size by trying s from 1 to 48 until the Fire code holds at byte 0 and at
 * byte 120 * s, then cuts each whole superframe by its table of AU starts.
 */
#include "support/dabplus_aus.h"

namespace korvane::test {

uint16_t dabplus_fire_code(const uint8_t *nine) {
    // x^16 + x^14 + x^13 + x^12 + x^11 + x^5 + x^3 + x^2 + x + 1
    uint16_t reg = 0;
    for (size_t i = 0; i < 9; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = ((reg >> 15) ^ (nine[i] >> bit)) & 1;
            reg = static_cast<uint16_t>(reg << 1);
            // 0x782F is the polynomial without x^16, which is the bit shifted out.
            if (top) reg ^= 0x782F;
        }
    return reg;
}

namespace {

bool fire_ok(const std::vector<uint8_t> &stream, size_t at) {
    return at + 11 <= stream.size() && dabplus_fire_code(&stream[at + 2]) == (stream[at] << 8 | stream[at + 1]);
}

}  // namespace

std::vector<std::vector<uint8_t>> split_dabplus_aus(const std::vector<uint8_t> &stream) {
    std::vector<std::vector<uint8_t>> aus;
    size_t s = 0;
    for (size_t t = 1; t <= 48 && s == 0; ++t)
        if (fire_ok(stream, 0) && fire_ok(stream, 120 * t)) s = t;
    if (s == 0) return aus;
    for (size_t at = 0; at + 120 * s <= stream.size(); at += 120 * s) {
        const uint8_t *sf = &stream[at];
        const bool dac = (sf[2] >> 6) & 1, sbr = (sf[2] >> 5) & 1;
        const size_t count = dac ? (sbr ? 3 : 6) : (sbr ? 2 : 4);
        size_t start[7] = {};
        start[0] = count == 2 ? 5 : count == 3 ? 6 : count == 4 ? 8 : 11;
        for (size_t k = 1; k < count; ++k) {
            // Starts are 12 bits each from byte 3 on: k = 1 takes the upper 12 bits of bytes 3 and
            // 4, k = 2 the lower 12 of bytes 4 and 5.
            const size_t bit = 24 + 12 * (k - 1);
            const unsigned pair = sf[bit / 8] << 8 | sf[bit / 8 + 1];
            start[k] = bit % 8 == 0 ? pair >> 4 : pair & 0xFFF;
        }
        // The last AU ends where the parity begins, after 110 of every 120 bytes.
        start[count] = 110 * s;
        for (size_t k = 0; k < count; ++k) aus.emplace_back(sf + start[k], sf + start[k + 1] - 2);
    }
    return aus;
}

}  // namespace korvane::test
