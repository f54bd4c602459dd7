// Splits a clean DAB+ sub-channel stream (superframes back to back from
// byte 0, as the reference streams are) into its access units, written
// apart from the tool's reader: s from the superframe length that repeats
// the Fire code, then each AU by the start table, its CRC left off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::test {

// The AUs' raw_data_blocks in order; empty when no s from 1 to 48 frames
// the stream.
std::vector<std::vector<uint8_t>> split_dabplus_aus(const std::vector<uint8_t> &stream);

// The Fire code of TS 102 563, 5.2 over nine bytes, bit by bit.
uint16_t dabplus_fire_code(const uint8_t *nine);

}  // namespace korvane::test
