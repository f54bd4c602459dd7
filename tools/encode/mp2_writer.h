// Writes MPEG Audio Layer II frames of silence as a DAB audio service carries
// them (ETSI EN 300 401, ETSI TS 103 466): header with its CRC, an all-zero
// bit allocation (so no scale factors and no samples follow), then the PAD at
// the end of the frame: X-PAD, ScF-CRC and the two F-PAD bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::encode {

// Layer II bit rates in kbit/s by bit-rate index: ISO/IEC 11172-3, Table 3-B.1
// at 48 kHz (ID 1) and ISO/IEC 13818-3, Table 3-B.1 at 24 kHz (ID 0). Index 0
// (free format) and 15 (forbidden) carry no rate.
inline constexpr std::array<int, 16> kLayer2Kbps48 = {0,   32,  48,  56,  64,  80,  96,  112,
                                                      128, 160, 192, 224, 256, 320, 384, 0};
inline constexpr std::array<int, 16> kLayer2Kbps24 = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

// Header byte 3, bits 7-6.
enum class Mp2ChannelMode : uint8_t { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

struct Mp2Format {
    int khz = 48;  // 48 (ISO/IEC 11172-3) or 24 (ISO/IEC 13818-3 low sampling frequency)
    int kbps = 128;
    Mp2ChannelMode mode = Mp2ChannelMode::Stereo;
    // Protection bit 0 with the header CRC over the bit allocation, as DAB
    // sends. Without it (protection bit 1) no bit allocation is reserved
    // either: X-PAD may then reach up to the header (test frames that use
    // every byte of the frame).
    bool header_crc = true;
};

// The bit-rate index of format's rate, or 0 when it has none.
int mp2_bitrate_index(const Mp2Format &format);
// The length of a frame whose header starts at header (4 bytes): 48 and
// 24 kHz only (sampling index 1), else 0.
size_t mp2_frame_bytes_of_header(const uint8_t *header);

// An empty string when the format can be written, else why not.
std::string mp2_format_problem(const Mp2Format &format);

// Frame length: 144 x bit rate / sampling rate, i.e. 3 x kbps at 48 kHz and
// 6 x kbps at 24 kHz (no padding slot is ever used).
size_t mp2_frame_bytes(const Mp2Format &format);
// 24 ms at 48 kHz, 48 ms at 24 kHz (1,152 samples).
int mp2_frame_ms(const Mp2Format &format);
// ScF-CRC length (TS 103 466, Annex B.3): 2 bytes at 48 kHz below 56 kbit/s
// per channel, otherwise (and always at 24 kHz) 4.
size_t mp2_scf_crc_bytes(const Mp2Format &format);
// Bytes taken by the header, its CRC and the bit allocation.
size_t mp2_audio_bytes(const Mp2Format &format);
// Room for X-PAD: everything between the audio data and the ScF-CRC.
size_t mp2_xpad_capacity(const Mp2Format &format);

// F-PAD byte L-1 of type 0 with the given X-PAD indicator (0 none, 1 short,
// 2 variable), and byte L with the CI flag (EN 300 401, 7.4.1).
inline uint8_t mp2_fpad_byte0(int xpad_indicator) { return static_cast<uint8_t>((xpad_indicator & 3) << 4); }
inline uint8_t mp2_fpad_byte1(bool ci_flag) { return ci_flag ? 0x02 : 0x00; }

// Appends one frame of mp2_frame_bytes(format) bytes to out. xpad is in X-PAD
// order and is written reversed, X-PAD byte 0 just in front of the ScF-CRC;
// it must not exceed mp2_xpad_capacity(format).
void mp2_write_frame(const Mp2Format &format, const std::vector<uint8_t> &xpad, uint8_t fpad0, uint8_t fpad1,
                     std::vector<uint8_t> &out);

}  // namespace korvane::encode
