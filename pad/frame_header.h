// Header of a DAB audio frame (MPEG Audio Layer II: ISO/IEC 11172-3 at 48 kHz,
// the low sampling frequency extension of ISO/IEC 13818-3 at 24 kHz) and the
// two frame dimensions that locate the PAD at the frame's end.
#pragma once

#include <array>
#include <cstdint>

#include "common/byte_view.h"
#include "korvane.h"

// What both rate lookups give for a header of neither accepted sampling rate.
constexpr int32_t kAudioRateUnsupported = 0xFFFF;

// kbit/s by bit-rate index. Index 0 (free format) holds 0 and index 15
// (forbidden) holds 1: both lie below every real rate.
inline constexpr std::array<int32_t, 16> bitrate_table_48k = {0,   32,  48,  56,  64,  80,  96,  112,
                                                              128, 160, 192, 224, 256, 320, 384, 1};
inline constexpr std::array<int32_t, 16> bitrate_table_24k = {0,  8,  16, 24,  32,  40,  48,  56,
                                                              64, 80, 96, 112, 128, 144, 160, 1};

// The ID bit, bit-rate index and sampling frequency index of header bytes 1
// and 2; nothing else of the header decides whether a frame is taken.
constexpr audio_header_t audio_read_header(korvane::ByteView header) {
    audio_header_t h{};
    h.id = (header.at(1) >> 3) & 1;
    h.bitrate_index = static_cast<uint8_t>(header.at(2) >> 4);
    h.sampling_index = (header.at(2) >> 2) & 3;
    return h;
}

// kHz: 48, 24, or kAudioRateUnsupported (44.1, 32, 22.05, 16 kHz, reserved).
constexpr int32_t audio_get_sampling_rate(const audio_header_t &header) {
    if (header.sampling_index != 1) return kAudioRateUnsupported;
    if (header.id == 1) return 48;
    if (header.id == 0) return 24;
    return kAudioRateUnsupported;
}

// kbit/s from the table of the header's sampling rate, or kAudioRateUnsupported.
constexpr int32_t audio_get_bitrate(const audio_header_t &header) {
    const int32_t rate = audio_get_sampling_rate(header);
    const size_t index = header.bitrate_index & 0x0Fu;
    if (rate == 48) return bitrate_table_48k[index];
    if (rate == 24) return bitrate_table_24k[index];
    return kAudioRateUnsupported;
}

// Frame length L in bytes: 144 x bit rate / sampling rate; exact for the two
// accepted rates. DAB frames never use the padding slot.
constexpr int32_t audio_frame_length(int32_t sampling_rate_khz, int32_t bitrate_kbps) {
    return 144 * bitrate_kbps / sampling_rate_khz;
}

// ScF-CRC length S (TS 103 466, Annex B.3): at 48 kHz 2 bytes when the bit rate
// per channel is below 56 kbit/s, else 4; always 4 at 24 kHz. The channel mode
// is header byte 3, bits 7-6: 11 single channel, the other three two channels.
constexpr int32_t audio_scf_crc_length(int32_t sampling_rate_khz, int32_t bitrate_kbps, uint8_t header_byte3) {
    if (sampling_rate_khz != 48) return 4;
    const int32_t channels = (header_byte3 >> 6) == 3 ? 1 : 2;
    return bitrate_kbps < 56 * channels ? 2 : 4;
}

// What header bytes 1 and 2 decide of a frame, looked up in one step on the
// path every frame takes: a table made from the rules above, so that it
// cannot disagree with them.
struct audio_frame_dims_t {
    int16_t sampling_rate = 0;  // kHz; 0: the frame is not taken
    int16_t bitrate = 0;        // kbit/s
    int16_t length = 0;         // L, bytes
    uint8_t scf_crc_two_channels = 0;
    uint8_t scf_crc_one_channel = 0;
};

// Index: the ID bit, then the bit-rate and sampling frequency indices.
constexpr size_t audio_frame_dims_index(uint8_t header_byte1, uint8_t header_byte2) {
    return static_cast<size_t>(((header_byte1 >> 3) & 1) << 6 | header_byte2 >> 2);
}

inline constexpr std::array<audio_frame_dims_t, 128> audio_frame_dims_table = [] {
    std::array<audio_frame_dims_t, 128> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const uint8_t header[4] = {0xFF, static_cast<uint8_t>((i >> 6) << 3), static_cast<uint8_t>((i & 0x3F) << 2), 0};
        const audio_header_t h = audio_read_header(korvane::ByteView(header, sizeof header));
        const int32_t rate = audio_get_sampling_rate(h);
        const int32_t bitrate = audio_get_bitrate(h);
        if (rate == kAudioRateUnsupported || bitrate == kAudioRateUnsupported || bitrate < 2) continue;
        audio_frame_dims_t &d = table[i];
        d.sampling_rate = static_cast<int16_t>(rate);
        d.bitrate = static_cast<int16_t>(bitrate);
        d.length = static_cast<int16_t>(audio_frame_length(rate, bitrate));
        d.scf_crc_two_channels = static_cast<uint8_t>(audio_scf_crc_length(rate, bitrate, 0x00));
        d.scf_crc_one_channel = static_cast<uint8_t>(audio_scf_crc_length(rate, bitrate, 0xC0));
    }
    return table;
}();
