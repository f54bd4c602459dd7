// Short X-PAD (EN 300 401, 7.4.2.1): four bytes, with or without a CI byte;
// a field without CI continues the application of the last CI.
#include <gtest/gtest.h>

#include <vector>

#include "pad/pad_state.h"
#include "pad_fixture.h"
#include "support/frames.h"

namespace korvane::test {
namespace {

class ShortXpad : public PadTest {};

const FrameShape kMono48{48, 48, ChannelMode::Mono};

// The data bytes differ from those of without_ci, so recorded bytes tell which kind of frame they
// came from.
std::vector<uint8_t> with_ci(uint8_t ci) { return short_xpad_frame(kMono48, {ci, 0xD1, 0xD2, 0xD3}, true); }
std::vector<uint8_t> without_ci() { return short_xpad_frame(kMono48, {0xE0, 0xE1, 0xE2, 0xE3}, false); }
// Here the CI byte is split, unlike in short X-PAD: 0x25 is length code 1 (6 bytes) in the top
// three bits and type 5 in the low five, hence the expected call {5, 6}.
std::vector<uint8_t> variable(uint8_t ci) { return variable_xpad_frame(kMono48, {ci, 0x00, 1, 2, 3, 4}, true); }

struct Expect {
    uint32_t app_type;
    int32_t length;
    int mode;
};

struct SequenceCase {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<Expect> calls;
    // The type of the last CI byte itself, not the type its continuation is routed under: after
    // 0x02 it stays 2 although the later fields go out as 3.
    int32_t last_app_type;  // xpad_last_app_type afterwards
    const char *note;
};

// Each case feeds its frames in order and compares the routed calls one by one. A field with CI
// carries 3 data bytes, one without carries 4. Start types move on to their continuation (2 to 3,
// 12 to 13, 14 to 15), type 1 keeps its number and changes from DGLI_HEAD to DGLI_TAIL, and other
// types repeat.
TEST_F(ShortXpad, ApplicationTypeCarriesFromFrameToFrame) {
    const SequenceCase cases[] = {
        {{with_ci(0x01), without_ci()},
         {{1, 3, DGLI_HEAD}, {1, 4, DGLI_TAIL}},
         1,
         "length indicator: head with CI, tail without"},
        {{with_ci(0x21), without_ci()},
         {{33, 3, DGLI_WHOLE}, {33, 4, DGLI_WHOLE}},
         0x21,
         "CI byte taken whole: type 33"},
        {{without_ci()}, {{255, 4, DGLI_WHOLE}}, 255, "no CI since init: type 255"},
        {{with_ci(0x02), without_ci(), without_ci()},
         {{2, 3, DGLI_WHOLE}, {3, 4, DGLI_WHOLE}, {3, 4, DGLI_WHOLE}},
         2,
         "label start continues as type 3"},
        {{with_ci(0x0C), without_ci()}, {{12, 3, DGLI_WHOLE}, {13, 4, DGLI_WHOLE}}, 12, "MOT continues as 13"},
        {{with_ci(0x0E), without_ci()}, {{14, 3, DGLI_WHOLE}, {15, 4, DGLI_WHOLE}}, 14, "MOT CA continues as 15"},
        {{with_ci(0x03), without_ci()}, {{3, 3, DGLI_WHOLE}, {3, 4, DGLI_WHOLE}}, 3, "type 3 stays 3"},
        {{with_ci(0x05), without_ci()}, {{5, 3, DGLI_WHOLE}, {5, 4, DGLI_WHOLE}}, 5, "user type unchanged"},
        {{with_ci(0x00), without_ci()}, {}, 0, "type 0: no call, and none after it"},
        {{with_ci(0x02), variable(0x25), without_ci()},
         {{2, 3, DGLI_WHOLE}, {5, 6, DGLI_WHOLE}, {3, 4, DGLI_WHOLE}},
         2,
         "variable X-PAD in between leaves the short type alone"},
        {{with_ci(0x01), with_ci(0x02), without_ci()},
         {{1, 3, DGLI_HEAD}, {2, 3, DGLI_WHOLE}, {3, 4, DGLI_WHOLE}},
         2,
         "the latest CI counts"},
    };
    for (const SequenceCase &c : cases) {
        SCOPED_TRACE(c.note);
        // Puts the short type back to 255, so no case inherits the last CI of the one before; the
        // case without any CI depends on it.
        audio_pad_init(nullptr);
        RouteRecorder::clear();
        for (const auto &f : c.frames) feed(f);
        // ASSERT, because the loop below indexes calls() by the expected count.
        ASSERT_EQ(calls().size(), c.calls.size());
        for (size_t i = 0; i < c.calls.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(calls()[i].app_type, c.calls[i].app_type);
            EXPECT_EQ(calls()[i].length, c.calls[i].length);
            EXPECT_EQ(calls()[i].mode, c.calls[i].mode);
        }
        // The calls alone would not show a continued type being stored: type 3 continues as 3, so
        // 2, 3, 3 would be routed either way.
        EXPECT_EQ(xpad_last_app_type, c.last_app_type);
    }
}

TEST_F(ShortXpad, WithCiTheCiByteIsAtTwelveAndTheDataFollows) {
    feed(with_ci(0x21));
    EXPECT_EQ(property_bytes()[12], 0x21);
    EXPECT_EQ(property_bytes()[13], 0xD1);
    EXPECT_EQ(property_bytes()[14], 0xD2);
    EXPECT_EQ(property_bytes()[15], 0xD3);
    // The three data bytes end at position 15, so the app_type of record 0, at 16 to 19, stays 0.
    EXPECT_EQ(property_u32(16), 0u);
    // Stops before 236, where the ScF-CRC length is stored.
    EXPECT_TRUE(property_all_zero(17, 236));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].position, 13);
    EXPECT_EQ(calls()[0].bytes, (std::vector<uint8_t>{0xD1, 0xD2, 0xD3}));
    EXPECT_TRUE(calls()[0].zero_tail);
}

TEST_F(ShortXpad, WithoutCiFourBytesFromThirteenAndAppTypeReadsAsByteThree) {
    feed(without_ci());
    // Position 12 is kept for the CI byte and stays 0 without one; the data starts at 13 in both
    // forms.
    EXPECT_EQ(property_bytes()[12], 0);
    EXPECT_EQ(property_bytes()[13], 0xE0);
    EXPECT_EQ(property_bytes()[14], 0xE1);
    EXPECT_EQ(property_bytes()[15], 0xE2);
    EXPECT_EQ(property_bytes()[16], 0xE3);
    // Four bytes from 13 reach position 16, the lowest byte of the little-endian app_type, so 0xE3
    // appears there as its value.
    EXPECT_EQ(property_u32(16), 0xE3u) << "record 0 app_type is X-PAD byte 3";
    EXPECT_TRUE(property_all_zero(17, 236));
    EXPECT_EQ(property_u32(244), 1u);
    EXPECT_EQ(property_u32(248), 0u);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].position, 13);
    EXPECT_EQ(calls()[0].bytes, (std::vector<uint8_t>{0xE0, 0xE1, 0xE2, 0xE3}));
    // With length 4 from position 13 this covers positions 17 to 32.
    EXPECT_TRUE(calls()[0].zero_tail);
}

}  // namespace
}  // namespace korvane::test
