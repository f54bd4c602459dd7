// The CRC that closes a label segment and a data group in what build-stream
// sends: the library's CRC-16 over the block, high byte first.
#pragma once

#include <cstdint>
#include <vector>

#include "korvane.h"

namespace korvane::tool {

inline void pad_append_crc(std::vector<uint8_t> &block) {
    // crc_16_step takes at most 65,535 bytes per call; these blocks stay far below.
    const unsigned crc = crc_16_step(0, block.data(), static_cast<uint16_t>(block.size()));
    block.push_back(static_cast<uint8_t>(crc >> 8));
    block.push_back(static_cast<uint8_t>(crc & 0xFF));
}

}  // namespace korvane::tool
