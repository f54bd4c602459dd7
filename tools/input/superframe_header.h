// The header of a DAB+ audio super frame (ETSI TS 102 563, 5.2): after the
// Fire code one byte of audio parameters, then the start addresses of the
// second and later access units (AUs), 12 bits each, padded to a whole byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tools/common/byte_span.h"

namespace korvane::tool {

inline constexpr size_t kMaxAusPerSuperframe = 6;
// A superframe of a sub-channel of s x 8 kbit/s is 120 x s bytes (five
// logical frames of 24 x s), the audio super frame its first 110 x s.
inline constexpr size_t kMaxSubchannelUnits = 48;
constexpr size_t superframe_bytes(size_t s) { return 120 * s; }
constexpr size_t audio_super_frame_bytes(size_t s) { return 110 * s; }

struct SuperframeHeader {
    int dac_rate = 0;  // 0: 32 kHz, 1: 48 kHz
    int sbr_flag = 0;
    int aac_channel_mode = 0;  // 0 mono, 1 stereo
    int ps_flag = 0;
    int mpeg_surround_config = 0;
    size_t au_count = 0;  // 2, 3, 4 or 6
    // AU k is bytes au_start[k] to au_start[k + 1] - 1, its CRC the last two;
    // au_start[au_count] is the end of the audio super frame.
    std::array<size_t, kMaxAusPerSuperframe + 1> au_start{};
};

// AUs per superframe: 2 at 32 kHz with SBR, 3 at 48 kHz with SBR, 4 at
// 32 kHz, 6 at 48 kHz (the core runs at half the rate with SBR).
constexpr size_t superframe_au_count(int dac_rate, int sbr_flag) {
    return dac_rate ? (sbr_flag ? 3 : 6) : (sbr_flag ? 2 : 4);
}
// Where the first AU starts: the header with its start table.
constexpr size_t superframe_first_au_start(size_t au_count) { return 3 + (12 * (au_count - 1) + 7) / 8; }

// Reads the header at the start of bytes (its Fire code is not checked
// here) for an audio super frame of asf_bytes (110 x s). False when bytes
// ends within the header, or the start table is out of order, points past
// the audio super frame, or gives an AU no longer than its CRC.
bool superframe_parse_header(ByteSpan bytes, size_t asf_bytes, SuperframeHeader &out);

// Writes the header byte and start table of h into bytes 2 to
// superframe_first_au_start(h.au_count) - 1 of asf. The Fire code comes
// last (fire_code_write): its nine bytes reach into the first AU.
void superframe_write_header(const SuperframeHeader &h, uint8_t *asf);

}  // namespace korvane::tool
