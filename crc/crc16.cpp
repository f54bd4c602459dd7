// CRC-16 of EN 300 401 (polynomial 0x1021, preset all ones, inverted result):
// protects dynamic label segments, data group length indicators and MSC data
// groups.
#include "crc/crc16_fold.h"
#include "crc/crc_tables.h"
#include "korvane.h"

#include "crc/crc_table_spell.h"  // last: its macros are for the tables below

using korvane::crc::crc16_bytes;
using korvane::crc::kTable16;

extern "C" {

// The exported table is a plain array so that the host can read it by name.
const uint16_t crc16_table[256] = KORVANE_TABLE_256(kTable16);

#include "crc/crc_table_spell_end.h"

unsigned int crc_16_calc(const uint8_t *data, uint16_t length_bits) {
    uint32_t reg = 0xFFFF;
    const uint32_t whole = length_bits / 8u;
    reg = crc16_bytes(reg, data, whole);
    const unsigned tail = length_bits % 8u;
    if (tail != 0) {
        const uint8_t b = data[whole];
        for (unsigned k = 0; k < tail; ++k) {
            const uint32_t t = ((reg >> 15) ^ (b >> (7 - k))) & 1u;
            reg = (reg << 1) & 0xFFFF;
            if (t) reg ^= korvane::crc::kPoly16;
        }
    }
    return reg ^ 0xFFFF;
}

unsigned int crc_16_step(unsigned int crc, const uint8_t *data, uint16_t count) {
    uint32_t reg = ~crc & 0xFFFF;
    reg = crc16_bytes(reg, data, count);
    return ~reg & 0xFFFF;
}

}  // extern "C"
