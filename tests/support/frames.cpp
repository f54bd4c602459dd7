#include "support/frames.h"

#include <stdexcept>

namespace korvane::test {

namespace {
const int k48[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
const int k24[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

int bitrate_index(const FrameShape &s) {
    const int *t = s.khz == 48 ? k48 : k24;
    for (int i = 1; i < 15; ++i)
        if (t[i] == s.kbps) return i;
    throw std::invalid_argument("no such Layer II bit rate");
}
}  // namespace

size_t frame_bytes(const FrameShape &s) { return static_cast<size_t>(s.khz == 48 ? 3 * s.kbps : 6 * s.kbps); }

int scf_crc_bytes(const FrameShape &s) {
    if (s.khz != 48) return 4;
    const int channels = s.mode == ChannelMode::Mono ? 1 : 2;
    return s.kbps / channels < 56 ? 2 : 4;
}

std::vector<uint8_t> make_frame(const FrameShape &s, const std::vector<uint8_t> &xpad, uint8_t fpad0,
                                uint8_t fpad1) {
    const size_t L = frame_bytes(s);
    const size_t S = static_cast<size_t>(scf_crc_bytes(s));
    std::vector<uint8_t> f(L, 0);
    f[0] = 0xFF;
    f[1] = s.khz == 48 ? 0xFD : 0xF5;  // Layer II, no header CRC; ID 1 at 48 kHz
    f[2] = static_cast<uint8_t>(bitrate_index(s) << 4 | 1 << 2);
    f[3] = static_cast<uint8_t>(static_cast<uint8_t>(s.mode) << 6);
    if (xpad.size() + S + 2 + 4 > L) throw std::invalid_argument("X-PAD does not fit the frame");
    for (size_t k = 0; k < xpad.size(); ++k) f[L - 3 - S - k] = xpad[k];
    f[L - 2] = fpad0;
    f[L - 1] = fpad1;
    return f;
}

std::vector<uint8_t> variable_xpad_frame(const FrameShape &s, const std::vector<uint8_t> &xpad, bool ci_flag) {
    return make_frame(s, xpad, fpad_byte0(2), fpad_byte1(ci_flag));
}

std::vector<uint8_t> short_xpad_frame(const FrameShape &s, const std::vector<uint8_t> &xpad4, bool ci_flag) {
    return make_frame(s, xpad4, fpad_byte0(1), fpad_byte1(ci_flag));
}

std::vector<uint8_t> no_xpad_frame(const FrameShape &s) { return make_frame(s, {}, 0x00, 0x00); }

}  // namespace korvane::test
