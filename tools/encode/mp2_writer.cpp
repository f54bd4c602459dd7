#include "tools/encode/mp2_writer.h"

#include <array>

namespace korvane::encode {

namespace {

int channels(const Mp2Format &f) { return f.mode == Mp2ChannelMode::Mono ? 1 : 2; }

// Bit allocation field widths per sub-band (nbal) of the Layer II allocation
// tables: ISO/IEC 11172-3 Table B.2a (48 kHz, 56 kbit/s per channel and up)
// and B.2c (48 kHz, 48 kbit/s per channel and below); ISO/IEC 13818-3 Table B.1
// for the low sampling frequencies.
int allocation_bits_per_channel_upto(const Mp2Format &f, int subbands_limit, int *sblimit_out) {
    struct Range {
        int first, last, bits;
    };
    static constexpr std::array<Range, 3> kTableA = {{{0, 10, 4}, {11, 22, 3}, {23, 26, 2}}};
    static constexpr std::array<Range, 2> kTableC = {{{0, 1, 4}, {2, 7, 3}}};
    static constexpr std::array<Range, 3> kTableLsf = {{{0, 3, 4}, {4, 10, 3}, {11, 29, 2}}};
    const Range *table;
    size_t count;
    if (f.khz == 24) {
        table = kTableLsf.data();
        count = kTableLsf.size();
    } else if (f.kbps / channels(f) >= 56) {
        table = kTableA.data();
        count = kTableA.size();
    } else {
        table = kTableC.data();
        count = kTableC.size();
    }
    int bits = 0;
    int sblimit = 0;
    for (size_t r = 0; r < count; ++r) {
        for (int sb = table[r].first; sb <= table[r].last; ++sb) {
            if (sb < subbands_limit) bits += table[r].bits;
            sblimit = sb + 1;
        }
    }
    if (sblimit_out) *sblimit_out = sblimit;
    return bits;
}

// Bits of the bit allocation section. Joint stereo with mode extension 0
// codes sub-bands 4 and up once for both channels.
int allocation_bits(const Mp2Format &f) {
    int sblimit = 0;
    const int all = allocation_bits_per_channel_upto(f, 32, &sblimit);
    switch (f.mode) {
    case Mp2ChannelMode::Mono: return all;
    case Mp2ChannelMode::JointStereo: return all + allocation_bits_per_channel_upto(f, 4, nullptr);
    default: return 2 * all;
    }
}

// The CRC of ISO/IEC 11172-3, 2.4.3.1: x^16 + x^15 + x^2 + 1, preset all ones,
// over the header's last 16 bits and the bit allocation (no ScFSI follows an
// all-zero allocation).
uint16_t header_crc(uint8_t byte2, uint8_t byte3, int zero_bits) {
    uint16_t reg = 0xFFFF;
    auto feed = [&reg](int bit) {
        const int top = (reg >> 15) & 1;
        reg = static_cast<uint16_t>(reg << 1);
        if (top ^ bit) reg ^= 0x8005;
    };
    for (uint8_t b : {byte2, byte3})
        for (int i = 7; i >= 0; --i) feed((b >> i) & 1);
    for (int i = 0; i < zero_bits; ++i) feed(0);
    return reg;
}

}  // namespace

int mp2_bitrate_index(const Mp2Format &f) {
    const auto &rates = f.khz == 48 ? kLayer2Kbps48 : kLayer2Kbps24;
    for (int i = 1; i < 15; ++i)
        if (rates[static_cast<size_t>(i)] == f.kbps) return i;
    return 0;
}

size_t mp2_frame_bytes_of_header(const uint8_t *h) {
    const bool id = (h[1] >> 3) & 1;
    const size_t index = h[2] >> 4;
    if (((h[2] >> 2) & 3) != 1) return 0;
    return id ? 3u * static_cast<size_t>(kLayer2Kbps48[index]) : 6u * static_cast<size_t>(kLayer2Kbps24[index]);
}

std::string mp2_format_problem(const Mp2Format &f) {
    if (f.khz != 48 && f.khz != 24) return "the sampling rate must be 48 or 24 kHz";
    if (mp2_bitrate_index(f) == 0) {
        return f.khz == 48 ? "at 48 kHz the bit rate must be one of 32 48 56 64 80 96 112 128 160 192 224 256 320 384"
                           : "at 24 kHz the bit rate must be one of 8 16 24 32 40 48 56 64 80 96 112 128 144 160";
    }
    // ISO/IEC 11172-3 has no Layer II allocation table above 192 kbit/s per channel.
    if (f.khz == 48 && f.kbps / channels(f) > 192) return "mono frames at 48 kHz carry at most 192 kbit/s";
    return {};
}

size_t mp2_frame_bytes(const Mp2Format &f) { return static_cast<size_t>(144 * f.kbps / f.khz); }

int mp2_frame_ms(const Mp2Format &f) { return f.khz == 48 ? 24 : 48; }

size_t mp2_scf_crc_bytes(const Mp2Format &f) {
    if (f.khz != 48) return 4;
    return f.kbps / channels(f) < 56 ? 2 : 4;
}

size_t mp2_audio_bytes(const Mp2Format &f) {
    if (!f.header_crc) return 4;
    return 4 + 2 + static_cast<size_t>((allocation_bits(f) + 7) / 8);
}

size_t mp2_xpad_capacity(const Mp2Format &f) {
    const size_t used = mp2_audio_bytes(f) + mp2_scf_crc_bytes(f) + 2;
    const size_t length = mp2_frame_bytes(f);
    return length > used ? length - used : 0;
}

void mp2_write_frame(const Mp2Format &f, const std::vector<uint8_t> &xpad, uint8_t fpad0, uint8_t fpad1,
                     std::vector<uint8_t> &out) {
    const size_t length = mp2_frame_bytes(f);
    const size_t start = out.size();
    out.resize(start + length, 0);
    uint8_t *frame = out.data() + start;
    // Sync word, ID (1: ISO/IEC 11172-3, 0: low sampling frequency), Layer II,
    // protection bit 0 when the header CRC is present, as DAB requires.
    frame[0] = 0xFF;
    frame[1] = static_cast<uint8_t>((f.khz == 48 ? 0xFC : 0xF4) | (f.header_crc ? 0 : 1));
    frame[2] = static_cast<uint8_t>(mp2_bitrate_index(f) << 4 | 1 << 2);  // sampling index 1: 48 or 24 kHz
    frame[3] = static_cast<uint8_t>(static_cast<uint8_t>(f.mode) << 6);
    if (f.header_crc) {
        const uint16_t crc = header_crc(frame[2], frame[3], allocation_bits(f));
        frame[4] = static_cast<uint8_t>(crc >> 8);
        frame[5] = static_cast<uint8_t>(crc & 0xFF);
    }
    // The ScF-CRC protects scale factors; a silent frame has none, so its
    // bytes stay zero.
    const size_t scf = mp2_scf_crc_bytes(f);
    const size_t n = xpad.size() <= mp2_xpad_capacity(f) ? xpad.size() : mp2_xpad_capacity(f);
    for (size_t k = 0; k < n; ++k) frame[length - 3 - scf - k] = xpad[k];
    frame[length - 2] = fpad0;
    frame[length - 1] = fpad1;
}

}  // namespace korvane::encode
