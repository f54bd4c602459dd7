// The CRC-16 that closes dynamic label segments, data group length
// indicators and MSC data groups (ETSI EN 300 401, 5.3.3.4 and 7.4.5.2:
// x^16 + x^12 + x^5 + 1, preset all ones, sent inverted, high byte first).
// Computed bit by bit, independent of the decoder's tables: it is the
// reference the decoder is tested against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::encode {

uint16_t crc16(const uint8_t *data, size_t size);
inline uint16_t crc16(const std::vector<uint8_t> &bytes) { return crc16(bytes.data(), bytes.size()); }

// Appends the CRC of all of block's bytes, high byte first.
void append_crc16(std::vector<uint8_t> &block);
// The bytes followed by their CRC.
std::vector<uint8_t> with_crc16(std::vector<uint8_t> block);

}  // namespace korvane::encode
