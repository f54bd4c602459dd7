// Builds audio frames for tests through the broadcast encoder
// (tools/encode/mp2_writer.h): a Layer II header without header CRC,
// silence, the X-PAD bytes (given in X-PAD order, written backwards in front
// of the ScF-CRC) and the two F-PAD bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/encode/mp2_writer.h"

namespace korvane::test {

using ChannelMode = encode::Mp2ChannelMode;

struct FrameShape {
    int khz = 48;    // 48 or 24
    int kbps = 128;  // a Layer II rate of that sampling rate
    ChannelMode mode = ChannelMode::Stereo;
};

// Frame length: 3 x kbps at 48 kHz, 6 x kbps at 24 kHz.
size_t frame_bytes(const FrameShape &shape);
// ScF-CRC length a DAB encoder writes: 2 at 48 kHz below 56 kbit/s per channel.
int scf_crc_bytes(const FrameShape &shape);

// F-PAD byte L-1 for type 0 with the X-PAD indicator, and byte L with the CI flag.
inline uint8_t fpad_byte0(int xpad_indicator) { return encode::mp2_fpad_byte0(xpad_indicator); }
inline uint8_t fpad_byte1(bool ci_flag) { return encode::mp2_fpad_byte1(ci_flag); }

// A whole frame of exactly frame_bytes(shape) bytes; throws
// std::invalid_argument for a rate Layer II lacks or X-PAD that does not fit.
std::vector<uint8_t> make_frame(const FrameShape &shape, const std::vector<uint8_t> &xpad, uint8_t fpad0,
                                uint8_t fpad1);

// Convenience: variable size X-PAD (indicator 2) with or without CI flag, and
// short X-PAD (indicator 1).
std::vector<uint8_t> variable_xpad_frame(const FrameShape &shape, const std::vector<uint8_t> &xpad, bool ci_flag);
std::vector<uint8_t> short_xpad_frame(const FrameShape &shape, const std::vector<uint8_t> &xpad4, bool ci_flag);
std::vector<uint8_t> no_xpad_frame(const FrameShape &shape);

}  // namespace korvane::test
