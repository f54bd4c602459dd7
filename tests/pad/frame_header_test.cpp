// Header bytes to sampling rate, bit rate, frame length L and ScF-CRC length S,
// through the internal lookups, the exported bit-rate query and audio_property.
#include <gtest/gtest.h>

#include <vector>

#include "pad/frame_header.h"
#include "pad_fixture.h"
#include "tools/encode/mp2_writer.h"

namespace korvane::test {
namespace {

struct HeaderCase {
    // Byte 0 is 0xFF in each case, so it has no field here. In byte 1, bit 3 is the ID: 0xFD has
    // it set (48 kHz), 0xF5 has it clear (24 kHz). Byte 2 holds the bit-rate index in bits 7-4,
    // the sampling index in bits 3-2 and the padding bit in bit 1, so 0xE4 reads as index 14,
    // sampling index 1, no padding.
    uint8_t b1, b2, b3;  // header bytes 1 to 3 (byte 3: channel mode in bits 7-6)
    int32_t khz;         // 0xFFFF for a refused sampling rate
    // 0xFFFF when the sampling rate is refused, whatever the bit-rate index. With an accepted
    // sampling rate, index 0 gives 0 and index 15 gives 1, and both are refused later as frames.
    int32_t kbps;        // as audio_get_frame_bitrate returns it
    int32_t length;      // 0 where the frame is refused
    int32_t scf_crc;
    const char *note;
};

constexpr uint8_t kStereo = 0x00, kJoint = 0x40, kDual = 0x80, kMono = 0xC0;

// The lengths follow 144 * kbps / kHz: 384 kbit/s at 48 kHz gives 1152 bytes, 160 kbit/s at 24 kHz
// gives 960. The ScF-CRC length is 2 only at 48 kHz with less than 56 kbit/s per channel, and
// every mode but mono counts as two channels: 96 kbit/s dual channel is 48 each, so 2, while 112
// kbit/s stereo is 56 each, so 4. The rows at 56 kbit/s per channel pin the boundary itself.
const HeaderCase kHeaders[] = {
    {0xFD, 0xE4, kStereo, 48, 384, 1152, 4, "index 14 at 48 kHz"},
    {0xFD, 0xD4, kStereo, 48, 320, 960, 4, "index 13"},
    {0xFD, 0xC4, kStereo, 48, 256, 768, 4, "index 12"},
    {0xFD, 0x14, kMono, 48, 32, 96, 2, "32 kbit/s mono: below 56 per channel"},
    {0xFD, 0x24, kMono, 48, 48, 144, 2, "48 kbit/s mono"},
    {0xFD, 0x34, kMono, 48, 56, 168, 4, "56 kbit/s mono: not below 56"},
    {0xFD, 0x44, kMono, 48, 64, 192, 4, "64 kbit/s mono"},
    {0xFD, 0x44, kStereo, 48, 64, 192, 2, "64 kbit/s stereo: 32 per channel"},
    {0xFD, 0x54, kStereo, 48, 80, 240, 2, "80 kbit/s stereo"},
    {0xFD, 0x54, kJoint, 48, 80, 240, 2, "80 kbit/s joint stereo"},
    {0xFD, 0x64, kDual, 48, 96, 288, 2, "96 kbit/s dual channel"},
    {0xFD, 0x64, kStereo, 48, 96, 288, 2, "96 kbit/s stereo"},
    {0xFD, 0x74, kStereo, 48, 112, 336, 4, "112 kbit/s stereo: 56 per channel"},
    {0xFD, 0x84, kStereo, 48, 128, 384, 4, "128 kbit/s stereo"},
    {0xFD, 0x14, kStereo, 48, 32, 96, 2, "32 kbit/s stereo"},
    {0xF5, 0xE4, kStereo, 24, 160, 960, 4, "ID 0: 24 kHz, index 14"},
    {0xF5, 0x14, kMono, 24, 8, 48, 4, "24 kHz keeps 4 at 8 kbit/s mono"},
    {0xF5, 0x44, kStereo, 24, 32, 192, 4, "24 kHz keeps 4 at 16 per channel"},
    {0xFD, 0xF4, kStereo, 48, 1, 0, 0, "index 15 (forbidden) gives 1"},
    {0xFD, 0x04, kStereo, 48, 0, 0, 0, "index 0 (free format) gives 0"},
    {0xF5, 0x04, kStereo, 24, 0, 0, 0, "index 0 at 24 kHz"},
    {0xFD, 0xE0, kStereo, 0xFFFF, 0xFFFF, 0, 0, "ID 1, sampling index 0 (44.1 kHz)"},
    {0xFD, 0xE8, kStereo, 0xFFFF, 0xFFFF, 0, 0, "ID 1, sampling index 2 (32 kHz)"},
    {0xFD, 0xEC, kStereo, 0xFFFF, 0xFFFF, 0, 0, "ID 1, sampling index 3 (reserved)"},
    {0xF5, 0xE0, kStereo, 0xFFFF, 0xFFFF, 0, 0, "ID 0, sampling index 0 (22.05 kHz)"},
    {0xF5, 0xEC, kStereo, 0xFFFF, 0xFFFF, 0, 0, "ID 0, sampling index 3"},
    {0xFB, 0xE4, kStereo, 48, 384, 1152, 4, "layer bits play no part"},
    {0xFD, 0xE6, kStereo, 48, 384, 1152, 4, "padding bit adds nothing"},
    {0x0D, 0xE4, kStereo, 48, 384, 1152, 4, "sync bits of byte 1 play no part"},
};

class FrameHeader : public PadTest {};

TEST_F(FrameHeader, HeaderBytesGiveRatesAndDimensions) {
    for (const HeaderCase &c : kHeaders) {
        SCOPED_TRACE(c.note);
        const uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
        const audio_header_t h = audio_read_header(ByteView(bytes, 4));
        EXPECT_EQ(audio_get_sampling_rate(h), c.khz);
        EXPECT_EQ(audio_get_bitrate(h), c.kbps);
        // The exported query sees bytes 1 and 2 only: hand it three bytes.
        const std::vector<uint8_t> three(bytes, bytes + 3);
        const ExactFrame exact(three);
        EXPECT_EQ(audio_get_frame_bitrate(exact.data()), c.kbps);

        // An accepted header gets a buffer of exactly its own L bytes, a refused one only the four
        // header bytes, so the frame path must turn a refused header down without reading behind
        // it.
        std::vector<uint8_t> frame(c.length > 0 ? static_cast<size_t>(c.length) : 4, 0);
        std::copy(bytes, bytes + 4, frame.begin());
        feed(frame);
        // Refused rows stop here, because the length and ScF-CRC lookups below are asked only
        // about rates that a frame can have.
        if (c.length == 0) {
            EXPECT_TRUE(property_all_zero()) << "refused header leaves audio_property zero";
            continue;
        }
        EXPECT_EQ(audio_frame_length(c.khz, c.kbps), c.length);
        EXPECT_EQ(audio_scf_crc_length(c.khz, c.kbps, c.b3), c.scf_crc);
        // Fields are read by byte position, not by member name, so the test also holds the layout
        // the host relies on: sampling rate at 0, bit rate at 4, frame length at 8, ScF-CRC length
        // at 236.
        EXPECT_EQ(property_u32(0), static_cast<uint32_t>(c.khz));
        EXPECT_EQ(property_u32(4), static_cast<uint32_t>(c.kbps));
        EXPECT_EQ(property_u32(8), static_cast<uint32_t>(c.length));
        EXPECT_EQ(property_u32(236), static_cast<uint32_t>(c.scf_crc));
    }
}

// The frame path looks the dimensions up in one table: for every value of
// header bytes 1 to 3 it stores exactly what the rules give.
TEST_F(FrameHeader, EveryHeaderThroughTheFramePathAgreesWithTheRules) {
    // 1152 bytes is the longest frame of all accepted headers (384 kbit/s at 48 kHz; 24 kHz
    // reaches 960), so one buffer serves every header. Everything behind the header stays 0.
    std::vector<uint8_t> frame(1152, 0);
    frame[0] = 0xFF;
    size_t taken = 0;
    for (unsigned b1 = 0; b1 < 256; ++b1) {
        for (unsigned b2 = 0; b2 < 256; ++b2) {
            // Of byte 3 only the channel mode varies; its low six bits stay 0.
            for (const uint8_t b3 : {kStereo, kJoint, kDual, kMono}) {
                frame[1] = static_cast<uint8_t>(b1);
                frame[2] = static_cast<uint8_t>(b2);
                frame[3] = b3;
                const audio_header_t h = audio_read_header(ByteView(frame.data(), 4));
                const int32_t khz = audio_get_sampling_rate(h);
                const int32_t kbps = audio_get_bitrate(h);
                audio_gethering_pad(frame.data());
                // kbps < 2 catches both bit-rate indices without a usable rate: 0 for index 0 and
                // 1 for index 15.
                const bool refused = khz == kAudioRateUnsupported || kbps == kAudioRateUnsupported || kbps < 2;
                if (refused) {
                    // audio_property is not cleared between calls, so a refused header that
                    // follows an accepted one also shows that the earlier frame's values are
                    // wiped. ASSERT ends the test at the first mismatch rather than reporting up
                    // to 262144 headers.
                    ASSERT_TRUE(property_all_zero()) << std::hex << b1 << " " << b2;
                    continue;
                }
                // Counted so that the loop cannot pass by refusing everything: the total must come
                // to 28 * 128 * 4 * 4 = 57344.
                ++taken;
                ASSERT_EQ(property_u32(0), static_cast<uint32_t>(khz)) << std::hex << b1 << " " << b2;
                ASSERT_EQ(property_u32(4), static_cast<uint32_t>(kbps)) << std::hex << b1 << " " << b2;
                ASSERT_EQ(property_u32(8), static_cast<uint32_t>(audio_frame_length(khz, kbps)))
                    << std::hex << b1 << " " << b2;
                ASSERT_EQ(property_u32(236), static_cast<uint32_t>(audio_scf_crc_length(khz, kbps, b3)))
                    << std::hex << b1 << " " << b2 << " " << int(b3);
            }
        }
    }
    // 28 (ID, bit-rate index) pairs at sampling index 1, each under 128
    // values of byte 1 and 4 of byte 2's low bits and 4 channel modes.
    EXPECT_EQ(taken, 28u * 128 * 4 * 4);
}

TEST(FrameHeaderTables, EveryIndexOfBothRates) {
    // The encoder's tables, except that the library answers 1 for the
    // forbidden index 15.
    for (uint8_t i = 0; i < 16; ++i) {
        // The index goes into the high four bits and 0x04 sets sampling index 1, the accepted one
        // for both IDs: i = 14 gives 0xE4. The two arrays differ only in the ID bit of byte 1.
        const uint8_t at48[3] = {0xFF, 0xFD, static_cast<uint8_t>(i << 4 | 0x04)};
        const uint8_t at24[3] = {0xFF, 0xF5, static_cast<uint8_t>(i << 4 | 0x04)};
        EXPECT_EQ(audio_get_frame_bitrate(at48), i == 15 ? 1 : encode::kLayer2Kbps48[i]) << "index " << int(i);
        EXPECT_EQ(audio_get_frame_bitrate(at24), i == 15 ? 1 : encode::kLayer2Kbps24[i]) << "index " << int(i);
    }
}

}  // namespace
}  // namespace korvane::test
