// CRC lookup tables, generated at compile time from their polynomials so that
// they are constant-initialised (a host may read them before any call).
#pragma once

#include <array>
#include <cstdint>

namespace korvane::crc {

// Most significant bit first: entry i is i placed in the top byte of a
// width-bit register, shifted out eight times against poly.
template <typename T, unsigned Width>
constexpr std::array<T, 256> make_msb_table(uint32_t poly) {
    std::array<T, 256> t{};
    const uint64_t mask = (uint64_t{1} << Width) - 1;
    const uint64_t top = uint64_t{1} << (Width - 1);
    for (uint32_t i = 0; i < 256; ++i) {
        uint64_t reg = uint64_t{i} << (Width - 8);
        for (int b = 0; b < 8; ++b) reg = ((reg & top) ? (reg << 1) ^ poly : reg << 1) & mask;
        t[i] = static_cast<T>(reg);
    }
    return t;
}

// Least significant bit first (reflected): i in the low byte, shifted right.
constexpr std::array<uint16_t, 256> make_lsb_table16(uint16_t poly) {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t reg = i;
        for (int b = 0; b < 8; ++b) reg = (reg & 1) ? (reg >> 1) ^ poly : reg >> 1;
        t[i] = static_cast<uint16_t>(reg);
    }
    return t;
}

inline constexpr uint32_t kPoly16 = 0x1021;
inline constexpr uint32_t kPoly16Reflected = 0x8408;
inline constexpr uint32_t kPoly30 = 0x2030B9C7;
inline constexpr uint32_t kPoly32 = 0x04C11DB7;

inline constexpr auto kTable16 = make_msb_table<uint16_t, 16>(kPoly16);
inline constexpr auto kTable16Reflected = make_lsb_table16(kPoly16Reflected);
inline constexpr auto kTable30 = make_msb_table<uint32_t, 30>(kPoly30);
inline constexpr auto kTable32 = make_msb_table<uint32_t, 32>(kPoly32);

static_assert(kTable16[1] == 0x1021 && kTable16[2] == 0x2042 && kTable16[0x80] == 0x9188 && kTable16[0xFF] == 0x1EF0);
static_assert(kTable16Reflected[1] == 0x1189 && kTable16Reflected[0x80] == 0x8408 && kTable16Reflected[0xFF] == 0x0F78);
static_assert(kTable30[1] == 0x2030B9C7 && kTable30[0x80] == 0x3078D5BD && kTable30[0xFF] == 0x1FAF66D6);
static_assert(kTable32[1] == 0x04C11DB7 && kTable32[0x80] == 0x690CE0EE && kTable32[0xFF] == 0xB1F740B4);

}  // namespace korvane::crc
