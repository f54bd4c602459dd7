// Reading stays within the frame: X-PAD byte k lies at L - 3 - S - k, and a
// CI list may announce more X-PAD than lies in front of the ScF-CRC. Frames
// are allocated at exactly L bytes, so AddressSanitizer sees any stray read.
#include <gtest/gtest.h>

#include <vector>

#include "pad_fixture.h"
#include "support/frames.h"

namespace korvane::test {
namespace {

class Bounds : public PadTest {};

// 24 kHz, 8 kbit/s: L = 48, S = 4, X-PAD byte 0 at position 41: 42 bytes of
// room, the header included.
const FrameShape kSmallest{24, 8, ChannelMode::Mono};

struct BoundsCase {
    std::vector<uint8_t> cis;
    std::vector<int32_t> lengths;  // of the subfields handed on
    const char *note;
};

TEST_F(Bounds, SubfieldsBeyondTheFrameStartAreNotHandedOn) {
    ASSERT_EQ(frame_bytes(kSmallest), 48u);
    const BoundsCase cases[] = {
        {{0xE1, 0xE2, 0xE3, 0xE4}, {}, "four CIs of 48 bytes announce 196"},
        {{0xA5, 0x66, 0x27, 0x00}, {24, 12}, "a third subfield would need 4 bytes before the frame"},
        {{0x85, 0x66, 0x27, 0x08}, {16, 12, 6, 4}, "last subfield ends at position 0 exactly"},
        {{0xE5, 0x00}, {}, "a first subfield of 48 bytes does not fit"},
        {{0xC5, 0x00}, {32}, "32 bytes fit"},
        {{0xE5, 0x06, 0x00}, {}, "nothing after a subfield that does not fit, though it would"},
    };
    for (const BoundsCase &c : cases) {
        SCOPED_TRACE(c.note);
        RouteRecorder::clear();
        // The X-PAD bytes after the CIs run down to the header at positions
        // 0 to 3; fill the audio bytes so that the copies can be checked.
        std::vector<uint8_t> frame = variable_xpad_frame(kSmallest, c.cis, true);
        for (size_t pos = 4; pos <= 41 - c.cis.size(); ++pos) frame[pos] = static_cast<uint8_t>(0x80 + pos);
        feed(frame);
        ASSERT_EQ(calls().size(), c.lengths.size());
        size_t k = c.cis.size();
        for (size_t j = 0; j < c.lengths.size(); ++j) {
            EXPECT_EQ(calls()[j].length, c.lengths[j]);
            for (int32_t i = 0; i < c.lengths[j]; ++i, ++k) EXPECT_EQ(calls()[j].bytes[i], frame[41 - k]);
        }
        // Every CI is still recorded; subfields not handed on stay zero.
        for (size_t j = 0; j < 4 && j < c.cis.size(); ++j) {
            EXPECT_EQ(property_bytes()[12 + 56 * j], c.cis[j] >> 5);
            EXPECT_EQ(property_u32(16 + 56 * j), c.cis[j] & 0x1Fu);
            if (j >= c.lengths.size()) {
                EXPECT_TRUE(property_all_zero(20 + 56 * j, 68 + 56 * j));
            }
        }
    }
}

TEST_F(Bounds, ContinuationLongerThanTheFrameIsDropped) {
    // 55 X-PAD bytes in a large frame, then a CI-less field in the smallest.
    feed(variable_xpad_frame({48, 384}, std::vector<uint8_t>{0x01, 0xEC, 0x00}, true));
    RouteRecorder::clear();
    feed(variable_xpad_frame(kSmallest, {}, false));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(property_all_zero(12, 236));
    // It leaves nothing to continue either.
    feed(variable_xpad_frame({48, 384}, {}, false));
    EXPECT_TRUE(calls().empty());
}

TEST_F(Bounds, ContinuationThatFitsExactlyIsHandedOn) {
    // 42 X-PAD bytes: three CIs and end marker, 24 + 8 + 6.
    feed(variable_xpad_frame({48, 384}, std::vector<uint8_t>{0xA5, 0x46, 0x27, 0x00}, true));
    ASSERT_EQ(calls().size(), 3u);
    RouteRecorder::clear();
    std::vector<uint8_t> frame = variable_xpad_frame(kSmallest, {}, false);
    for (size_t pos = 4; pos <= 41; ++pos) frame[pos] = static_cast<uint8_t>(pos);
    feed(frame);
    ASSERT_EQ(calls().size(), 1u);
    ASSERT_EQ(calls()[0].length, 42);
    for (size_t k = 0; k < 42; ++k) EXPECT_EQ(calls()[0].bytes[k], frame[41 - k]) << "X-PAD byte " << k;
    EXPECT_EQ(calls()[0].bytes.back(), 0xFF) << "X-PAD byte 41 is the frame's first byte";
}

TEST_F(Bounds, EveryShapeReadsOnlyItsOwnBytes) {
    // Full CI lists of every length indicator in the smallest frame of each
    // sampling rate and channel count.
    const FrameShape shapes[] = {{24, 8, ChannelMode::Mono}, {48, 32, ChannelMode::Mono}, {48, 32}, {24, 8}};
    for (const FrameShape &s : shapes) {
        for (uint8_t li = 0; li < 8; ++li) {
            const uint8_t ci = static_cast<uint8_t>(li << 5 | 0x0C);
            const std::vector<std::vector<uint8_t>> frames = {
                variable_xpad_frame(s, {ci, ci, ci, ci}, true), variable_xpad_frame(s, {ci, ci, ci, ci}, false),
                short_xpad_frame(s, {ci, ci, ci, ci}, true), short_xpad_frame(s, {ci, ci, ci, ci}, false)};
            const size_t room = frame_bytes(s) - 2 - static_cast<size_t>(scf_crc_bytes(s));
            for (size_t i = 0; i < frames.size(); ++i) {
                RouteRecorder::clear();
                feed(frames[i]);
                size_t used = i == 0 ? 4 : 0;  // the CI list
                for (const RouteCall &c : calls()) used += static_cast<size_t>(c.length);
                EXPECT_LE(used, room) << "length indicator " << int(li) << ", frame " << i;
            }
        }
    }
}

}  // namespace
}  // namespace korvane::test
