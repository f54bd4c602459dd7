// audio_property contents and the routing calls for one frame at a time:
// the refusal table, variable size X-PAD with a CI list, the byte order.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pad_fixture.h"
#include "support/frames.h"
#include "tools/encode/xpad_field.h"

namespace korvane::test {
namespace {

// Each test feeds one built frame and then checks two results: the property image, read by byte
// position, and the list of recorded routing calls. The recorder keeps its calls until cleared, so
// tests that feed several frames clear it before each frame whose calls they count.
class Extractor : public PadTest {};

// Writes the value low byte first, whatever the host's byte order. All four bytes are overwritten
// and the index is unchecked, so position may be at most 248.
void put_u32(std::array<uint8_t, 252> &image, size_t position, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) image[position + i] = static_cast<uint8_t>(value >> (8 * i));
}

// 48 kHz, 128 kbit/s stereo: L = 384, S = 4, X-PAD byte 0 at position 377.
TEST_F(Extractor, WorkedFrameFillsEveryPositionAndRoutesTwice) {
    std::vector<uint8_t> frame(384, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFD;
    frame[2] = 0x84;
    frame[382] = 0x20;  // F-PAD type 0, variable size X-PAD
    frame[383] = 0x02;  // CI flag
    // Three CIs come first: 0x25 is 001 00101, length indicator 1 and type 5; 0x06 is length
    // indicator 0 and type 6; 0x60 has type 0 and ends the list. The subfields therefore start at
    // X-PAD bytes 3 and 9, and 3 + 6 + 4 gives the 13 bytes.
    const uint8_t xpad[] = {0x25, 0x06, 0x60, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xB1, 0xB2, 0xB3, 0xB4};
    for (size_t k = 0; k < sizeof xpad; ++k) frame[377 - k] = xpad[k];
    feed(frame);

    std::array<uint8_t, 252> expected{};
    put_u32(expected, 0, 48);
    put_u32(expected, 4, 128);
    put_u32(expected, 8, 384);
    expected[12] = 1;  // record 0: length indicator 1, type 5, six bytes
    put_u32(expected, 16, 5);
    for (size_t i = 0; i < 6; ++i) expected[20 + i] = xpad[3 + i];
    expected[68] = 0;  // record 1: length indicator 0, type 6, four bytes
    put_u32(expected, 72, 6);
    for (size_t i = 0; i < 4; ++i) expected[76 + i] = xpad[9 + i];
    expected[124] = 3;  // record 2: the end marker's length indicator, type 0
    put_u32(expected, 236, 4);
    put_u32(expected, 244, 2);
    put_u32(expected, 248, 1);
    // Comparing the whole image also proves that the gaps between fields, the unused record 3 and
    // the tails of the records are zero.
    for (size_t i = 0; i < 252; ++i) EXPECT_EQ(property_bytes()[i], expected[i]) << "position " << i;

    // The end marker gets a record but no routing call, hence two calls for three records.
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].app_type, 5u);
    EXPECT_EQ(calls()[0].length, 6);
    EXPECT_EQ(calls()[0].position, 20);
    EXPECT_EQ(calls()[0].mode, DGLI_WHOLE);
    EXPECT_EQ(calls()[0].bytes, std::vector<uint8_t>(xpad + 3, xpad + 9));
    EXPECT_EQ(calls()[1].app_type, 6u);
    EXPECT_EQ(calls()[1].length, 4);
    EXPECT_EQ(calls()[1].position, 76);
    EXPECT_EQ(calls()[1].mode, DGLI_WHOLE);
    EXPECT_EQ(calls()[1].bytes, std::vector<uint8_t>(xpad + 9, xpad + 13));
}

TEST_F(Extractor, FourContentsIndicatorsNeedNoEndMarker) {
    // Four CIs of length indicator 0; the first subfield is X-PAD byte 4.
    std::vector<uint8_t> xpad = {0x07, 0x08, 0x09, 0x0A};
    // Sixteen bytes, four for each subfield. Records are 56 bytes apart with data 8 bytes in, so
    // subfield j lands at 12 + 8 + 56 * j.
    for (uint8_t b = 0x80; b < 0x90; ++b) xpad.push_back(b);
    feed(variable_xpad_frame({48, 128}, xpad, true));
    ASSERT_EQ(calls().size(), 4u);
    for (size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(calls()[j].app_type, 7 + j);
        EXPECT_EQ(calls()[j].position, static_cast<long>(20 + 56 * j));
        EXPECT_EQ(calls()[j].bytes, std::vector<uint8_t>(xpad.begin() + 4 + 4 * j, xpad.begin() + 8 + 4 * j));
        EXPECT_EQ(property_u32(16 + 56 * j), 7 + j);
    }
}

TEST_F(Extractor, SubfieldLengthsFollowTheLengthIndicator) {
    for (uint8_t li = 0; li < 8; ++li) {
        SCOPED_TRACE(int(li));
        const size_t length = encode::kXpadSubfieldBytes[li];
        std::vector<uint8_t> xpad = {static_cast<uint8_t>(li << 5 | 0x11), 0x00};
        // 48 bytes are enough for the longest subfield; for shorter ones the surplus is non-zero,
        // so copying too much would show in the zero check below.
        for (size_t i = 0; i < 48; ++i) xpad.push_back(static_cast<uint8_t>(0xC0 + i));
        RouteRecorder::clear();
        feed(variable_xpad_frame({48, 384}, xpad, true));
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].length, static_cast<int32_t>(length));
        EXPECT_EQ(calls()[0].bytes,
                  std::vector<uint8_t>(xpad.begin() + 2, xpad.begin() + 2 + static_cast<long>(length)));
        EXPECT_TRUE(property_all_zero(20 + length, 68)) << "zero behind the subfield";
    }
}

// Mono 48 kbit/s: S = 2, X-PAD byte 0 at 139, F-PAD at 142 and 143.
TEST_F(Extractor, XpadRunsBackwardsFromTheByteBeforeTheScfCrc) {
    // The 0xEE filler differs from every expected data byte, so a read from a wrong position, such
    // as the ScF-CRC at 140 and 141, changes the result.
    std::vector<uint8_t> frame(144, 0xEE);
    frame[1] = 0xFD;
    frame[2] = 0x24;
    frame[3] = 0xC0;
    frame[142] = 0x10;  // short X-PAD
    frame[143] = 0x02;  // CI flag
    frame[139] = 0x21;  // CI byte (X-PAD byte 0)
    frame[138] = 0x01;
    frame[137] = 0x02;
    frame[136] = 0x03;
    feed(frame);
    EXPECT_EQ(property_u32(236), 2u);
    // Short X-PAD records its CI byte whole; splitting off the length indicator, as for variable
    // size X-PAD, would give 1 here.
    EXPECT_EQ(property_bytes()[12], 0x21);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].bytes, (std::vector<uint8_t>{0x01, 0x02, 0x03}));
}

struct RefusalCase {
    std::vector<uint8_t> frame;
    // Position and 32-bit value pairs; every position not covered by a pair must read zero after
    // the refusal.
    std::vector<std::pair<size_t, uint32_t>> fields;  // non-zero positions left
    const char *note;
};

std::vector<uint8_t> header_only(uint8_t b1, uint8_t b2) { return {0xFF, b1, b2, 0x00}; }

TEST_F(Extractor, RefusedFramesStopWhereTheTableSays) {
    const FrameShape s{48, 128};
    const std::vector<std::pair<size_t, uint32_t>> dims = {{0, 48}, {4, 128}, {8, 384}, {236, 4}};
    auto with = [&](std::vector<std::pair<size_t, uint32_t>> extra) {
        auto all = dims;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // A well-formed list with one six-byte subfield of type 5, so in the cases built from it only
    // the F-PAD bytes can cause the refusal.
    const std::vector<uint8_t> xpad = {0x25, 0x00, 1, 2, 3, 4, 5, 6};
    // The expected fields show how far reading got. F-PAD byte 0x60 holds type 1 and X-PAD
    // indicator 2, yet only the type at 240 is recorded: neither the indicator nor the set CI flag
    // follows. For short X-PAD, 0x030201 written at 13 stands for data bytes 1, 2, 3 at 13 to 15.
    const RefusalCase cases[] = {
        {header_only(0xFD, 0xE0), {}, "44.1 kHz: only the header is read"},
        {header_only(0xF5, 0xE8), {}, "16 kHz"},
        {header_only(0xFD, 0x04), {}, "free format"},
        {header_only(0xFD, 0xF4), {}, "forbidden bit-rate index"},
        {make_frame(s, xpad, 0x60, 0x02), with({{240, 1}}), "F-PAD type 1"},
        {make_frame(s, xpad, 0xE0, 0x02), with({{240, 3}}), "F-PAD type 3"},
        {make_frame(s, xpad, 0x00, 0x02), with({{248, 1}}), "no X-PAD, CI flag set"},
        {make_frame(s, xpad, 0x30, 0x02), with({{244, 3}, {248, 1}}), "X-PAD indicator 3"},
        {variable_xpad_frame(s, {0x60, 0x25, 1, 2, 3, 4}, true), with({{12, 3}, {244, 2}, {248, 1}}),
         "first CI is the end marker"},
        {variable_xpad_frame(s, {0x00}, true), with({{244, 2}, {248, 1}}), "end marker of length indicator 0"},
        {short_xpad_frame(s, {0x00, 1, 2, 3}, true), with({{13, 0x030201}, {244, 1}, {248, 1}}),
         "short X-PAD of application type 0"},
    };
    // 0xFF reads as length indicator 7, type 31, so four CIs and four subfields of 48 bytes use
    // exactly 4 + 192 = 196 bytes.
    const auto good = variable_xpad_frame(s, std::vector<uint8_t>(196, 0xFF), true);
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.note);
        feed(good);  // fills every record, so that stale bytes would show
        RouteRecorder::clear();
        feed(c.frame);
        EXPECT_TRUE(calls().empty());
        std::array<uint8_t, 252> expected{};
        for (const auto &[position, value] : c.fields) put_u32(expected, position, value);
        for (size_t i = 0; i < 252; ++i) EXPECT_EQ(property_bytes()[i], expected[i]) << "position " << i;
    }
}

// The label reader of the decoders reads 20 bytes from a field's first byte.
TEST_F(Extractor, EveryFieldHandedOnIsFollowedByZeros) {
    // The fixed seed makes every run produce the same frames, so the frame number in a failure
    // message is enough to reproduce it. Changing the number or order of next() calls changes all
    // later frames.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    const FrameShape shapes[] = {{48, 384}, {48, 64, ChannelMode::Stereo}, {24, 8, ChannelMode::Mono}, {48, 32}};
    size_t handed_on = 0;
    for (int i = 0; i < 3000; ++i) {
        const FrameShape &s = shapes[i % 4];
        // What remains after the 4 header bytes, the 2 F-PAD bytes and the ScF-CRC: 48 - 6 - 4 =
        // 38 for the 24 kHz, 8 kbit/s mono shape.
        std::vector<uint8_t> xpad(static_cast<size_t>(frame_bytes(s)) - 6 - static_cast<size_t>(scf_crc_bytes(s)));
        // Setting the low bit keeps each byte non-zero, so stray bytes behind a field would be
        // noticed, and no CI has type 0 by chance.
        for (uint8_t &b : xpad) b = next() | 0x01;
        if (i % 7 == 0) xpad[1] = 0;  // now and then an end marker
        // Yields X-PAD indicators 0, 1 and 2 with F-PAD type 0, so no frame is refused for its
        // F-PAD type.
        const uint8_t fpad0 = static_cast<uint8_t>((next() % 3) << 4);
        const bool ci = (next() & 3) != 0;
        RouteRecorder::clear();
        feed(make_frame(s, xpad, fpad0, fpad_byte1(ci)));
        for (const RouteCall &c : calls()) {
            ASSERT_TRUE(c.zero_tail) << "frame " << i << " type " << c.app_type << " length " << c.length;
            ASSERT_GE(c.length, 1);
            ASSERT_LE(c.length, 48);
        }
        handed_on += calls().size();
    }
    // Guards against a loop that passes because hardly anything was routed: the frames must
    // average more than one call each.
    EXPECT_GT(handed_on, 3000u);
}

}  // namespace
}  // namespace korvane::test
