// Plain bit-at-a-time CRC registers, written from the polynomials alone (no
// tables), against which the library's table-driven routines are checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::test {

// A most significant bit first register of `width` bits.
struct MsbCrc {
    unsigned width;
    uint32_t poly;
    uint32_t reg;

    uint32_t mask() const { return width == 32 ? 0xFFFFFFFFu : (1u << width) - 1; }
    void bit(unsigned b) {
        const uint32_t t = ((reg >> (width - 1)) ^ b) & 1u;
        reg = (reg << 1) & mask();
        if (t) reg ^= poly;
    }
    // The first `bits` bits of data, bit 7 of each byte first.
    void bits(const uint8_t *data, size_t bits) {
        for (size_t i = 0; i < bits; ++i) bit((data[i / 8] >> (7 - i % 8)) & 1u);
    }
};

// The reflected CRC-16: least significant bit first.
struct LsbCrc16 {
    uint32_t reg;

    void bit(unsigned b) {
        const uint32_t t = (reg ^ b) & 1u;
        reg >>= 1;
        if (t) reg ^= 0x8408;
    }
    // The first `bits` bits of data, bit 0 of each byte first.
    void bits(const uint8_t *data, size_t bits) {
        for (size_t i = 0; i < bits; ++i) bit((data[i / 8] >> (i % 8)) & 1u);
    }
};

// Deterministic filler bytes (xorshift32), so that failures reproduce.
inline std::vector<uint8_t> pseudo_random_block(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed ? seed : 1;
    for (auto &b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

}  // namespace korvane::test
