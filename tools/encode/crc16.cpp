/*
 * Computes the CRC by shifting each byte through a 16-bit register, top bit first; no bytes at all
 * give 0.
 */
#include "tools/encode/crc16.h"

namespace korvane::encode {

uint16_t crc16(const uint8_t *data, size_t size) {
    uint16_t reg = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        reg ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) reg = static_cast<uint16_t>(reg & 0x8000 ? (reg << 1) ^ 0x1021 : reg << 1);
    }
    return static_cast<uint16_t>(~reg);
}

void append_crc16(std::vector<uint8_t> &block) {
    // Taken before either push, so that the CRC covers only the bytes block came with.
    const uint16_t crc = crc16(block);
    block.push_back(static_cast<uint8_t>(crc >> 8));
    block.push_back(static_cast<uint8_t>(crc & 0xFF));
}

std::vector<uint8_t> with_crc16(std::vector<uint8_t> block) {
    append_crc16(block);
    return block;
}

}  // namespace korvane::encode
