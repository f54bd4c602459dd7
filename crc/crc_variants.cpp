// Further exported checks: the reflected CRC-16 (the HDLC frame check), a
// 30-bit CRC and a 32-bit CRC without inversion. Nothing inside the library
// uses them; hosts do.
#include "crc/crc_tables.h"
#include "korvane.h"

#include "crc/crc_table_spell.h"  // last: its macros are for the tables below

namespace {

using namespace korvane::crc;

// Most significant bit first over whole bytes, then the n top bits of the
// byte that follows.
template <unsigned Width, typename Table>
uint32_t msb_run(uint32_t reg, const uint8_t *data, uint16_t length_bits, const Table &table, uint32_t poly) {
    constexpr uint32_t mask = Width == 32 ? 0xFFFFFFFFu : (1u << Width) - 1;
    const uint32_t whole = length_bits / 8u;
    for (uint32_t i = 0; i < whole; ++i) reg = ((reg << 8) ^ table[((reg >> (Width - 8)) ^ data[i]) & 0xFF]) & mask;
    const unsigned tail = length_bits % 8u;
    if (tail != 0) {
        const uint8_t b = data[whole];
        for (unsigned k = 0; k < tail; ++k) {
            const uint32_t t = ((reg >> (Width - 1)) ^ (b >> (7 - k))) & 1u;
            reg = (reg << 1) & mask;
            if (t) reg ^= poly;
        }
    }
    return reg;
}

uint32_t lsb_bytes(uint32_t reg, const uint8_t *data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) reg = (reg >> 8) ^ kTable16Reflected[(reg ^ data[i]) & 0xFF];
    return reg;
}

}  // namespace

extern "C" {

const uint16_t crc_16_l_table[256] = KORVANE_TABLE_256(kTable16Reflected);
const uint32_t crc30_table[256] = KORVANE_TABLE_256(kTable30);
const uint32_t crc32_table[256] = KORVANE_TABLE_256(kTable32);

#include "crc/crc_table_spell_end.h"

unsigned int crc_16_l_calc(const uint8_t *data, uint16_t length_bits) {
    const uint32_t whole = length_bits / 8u;
    uint32_t reg = lsb_bytes(0xFFFF, data, whole);
    const unsigned tail = length_bits % 8u;
    if (tail != 0) {
        // The n least significant bits of the next byte, bit 0 first.
        const uint8_t b = data[whole];
        for (unsigned k = 0; k < tail; ++k) {
            const uint32_t t = (reg ^ (b >> k)) & 1u;
            reg >>= 1;
            if (t) reg ^= kPoly16Reflected;
        }
    }
    return reg ^ 0xFFFF;
}

unsigned int crc_16_l_step(unsigned int crc, const uint8_t *data, uint32_t count) {
    return ~lsb_bytes(~crc & 0xFFFF, data, count) & 0xFFFF;
}

unsigned int crc_30_calc(const uint8_t *data, uint16_t length_bits) {
    return ~msb_run<30>(0x3FFFFFFF, data, length_bits, kTable30, kPoly30) & 0x3FFFFFFF;
}

unsigned int crc_30_step(unsigned int crc, const uint8_t *data, uint16_t length_bits) {
    return ~msb_run<30>(~crc & 0x3FFFFFFF, data, length_bits, kTable30, kPoly30) & 0x3FFFFFFF;
}

unsigned int crc_32_calc(const uint8_t *data, uint16_t length_bits, uint32_t init) {
    return msb_run<32>(init, data, length_bits, kTable32, kPoly32);
}

}  // extern "C"
