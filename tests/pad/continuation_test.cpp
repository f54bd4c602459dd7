// Variable size X-PAD without contents indicators (EN 300 401, 7.4.2.2): one
// subfield continuing the previous frame's last subfield, as long as the
// previous frame's whole X-PAD.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pad_fixture.h"
#include "support/frames.h"
#include "tools/encode/data_group.h"

namespace korvane::test {
namespace {

class Continuation : public PadTest {};

const FrameShape kBig{48, 384};

std::vector<uint8_t> counting(size_t n, uint8_t from) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
    return v;
}

// CIs: length indicator 0 type 1 (4 bytes), length indicator 7 type 12 (48
// bytes), end marker: 3 + 4 + 48 = 55 X-PAD bytes.
std::vector<uint8_t> dgli_and_mot_start() {
    std::vector<uint8_t> xpad = {0x01, 0xEC, 0x00};
    const auto data = counting(52, 0x40);
    xpad.insert(xpad.end(), data.begin(), data.end());
    return variable_xpad_frame(kBig, xpad, true);
}

TEST_F(Continuation, WholeFieldIsAsLongAsThePreviousXpadCiListIncluded) {
    feed(dgli_and_mot_start());
    ASSERT_EQ(calls().size(), 2u);
    const auto body = counting(120, 0x90);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RouteRecorder::clear();
        feed(variable_xpad_frame(kBig, body, false));
        ASSERT_EQ(calls().size(), 2u) << "55 bytes: a piece of 48, then 7";
        EXPECT_EQ(calls()[0].app_type, 13u);
        EXPECT_EQ(calls()[0].length, 48);
        EXPECT_EQ(calls()[0].mode, DGLI_WHOLE);
        EXPECT_EQ(calls()[0].position, 20);
        EXPECT_EQ(calls()[0].bytes, std::vector<uint8_t>(body.begin(), body.begin() + 48));
        EXPECT_EQ(calls()[1].app_type, 13u);
        EXPECT_EQ(calls()[1].length, 7);
        EXPECT_EQ(calls()[1].position, 76);
        EXPECT_EQ(calls()[1].bytes, std::vector<uint8_t>(body.begin() + 48, body.begin() + 55));
        EXPECT_TRUE(calls()[1].zero_tail);
        // Records 0 and 1 carry the pieces under the continuation type with
        // length indicator 0; the rest stays zero.
        EXPECT_EQ(property_bytes()[12], 0);
        EXPECT_EQ(property_u32(16), 13u);
        EXPECT_EQ(property_bytes()[68], 0);
        EXPECT_EQ(property_u32(72), 13u);
        EXPECT_TRUE(property_all_zero(76 + 7, 236));
        EXPECT_EQ(property_u32(244), 2u);
        EXPECT_EQ(property_u32(248), 0u);
    }
}

// A data group continued by a CI-less field takes the field's bytes up to
// its announced end, whether that lies in the field's first piece, at a
// piece's end, in its last piece, at the field's end or beyond it; the rest
// of the field starts nothing.
TEST_F(Continuation, AContinuedDataGroupTakesTheFieldUpToItsEnd) {
    struct Handed {
        static std::vector<std::vector<uint8_t>> &groups() {
            static std::vector<std::vector<uint8_t>> g;
            return g;
        }
        static void record(const uint8_t *data, int length) { groups().emplace_back(data, data + length); }
    };
    const auto start = counting(48, 0x40);
    const auto body = counting(120, 0x90);
    for (const size_t more : {20u, 48u, 50u, 55u, 80u}) {
        SCOPED_TRACE("data group of 48 + " + std::to_string(more) + " bytes");
        audio_pad_init(nullptr);
        Handed::groups().clear();
        seam::dg_spy = Handed::record;
        // CIs: a length indicator (4 bytes) and a MOT start of 48, then the
        // end marker: 3 + 4 + 48 = 55 X-PAD bytes, the continuation's length.
        std::vector<uint8_t> xpad = {0x01, 0xEC, 0x00};
        const auto dgli = encode::data_group_length_indicator(48 + more);
        xpad.insert(xpad.end(), dgli.begin(), dgli.end());
        xpad.insert(xpad.end(), start.begin(), start.end());
        feed(variable_xpad_frame(kBig, xpad, true));
        EXPECT_TRUE(Handed::groups().empty());
        feed(variable_xpad_frame(kBig, body, false));
        std::vector<uint8_t> expected = start;
        expected.insert(expected.end(), body.begin(), body.begin() + static_cast<long>(std::min<size_t>(more, 55)));
        if (more <= 55) {
            ASSERT_EQ(Handed::groups().size(), 1u);
            EXPECT_EQ(Handed::groups()[0], expected);
        } else {
            EXPECT_TRUE(Handed::groups().empty()) << "25 bytes still to come";
        }
        // A further continuation completes the longer one and starts nothing
        // after a completed one.
        feed(variable_xpad_frame(kBig, body, false));
        if (more > 55) {
            expected.insert(expected.end(), body.begin(), body.begin() + static_cast<long>(more - 55));
            ASSERT_EQ(Handed::groups().size(), 1u);
            EXPECT_EQ(Handed::groups()[0], expected);
        } else {
            EXPECT_EQ(Handed::groups().size(), 1u);
        }
        seam::dg_spy = nullptr;
        audio_pad_exit();
    }
}

TEST_F(Continuation, FullXpadGoesOutInFivePiecesTheLastFromOwnStorage) {
    std::vector<uint8_t> start = {0xE2, 0xE3, 0xE3, 0xE2};  // four CIs of 48 bytes, last type 2
    const auto data = counting(192, 0x00);
    start.insert(start.end(), data.begin(), data.end());
    feed(variable_xpad_frame(kBig, start, true));
    ASSERT_EQ(calls().size(), 4u);

    const auto body = counting(196, 0x20);
    RouteRecorder::clear();
    feed(variable_xpad_frame(kBig, body, false));
    ASSERT_EQ(calls().size(), 5u);
    for (size_t j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        const size_t n = j < 4 ? 48 : 4;
        EXPECT_EQ(calls()[j].app_type, 3u);
        EXPECT_EQ(calls()[j].mode, DGLI_WHOLE);
        EXPECT_EQ(calls()[j].bytes, std::vector<uint8_t>(body.begin() + 48 * j, body.begin() + 48 * j + n));
        EXPECT_TRUE(calls()[j].zero_tail);
        if (j < 4) {
            EXPECT_EQ(calls()[j].position, static_cast<long>(20 + 56 * j));
            EXPECT_EQ(property_u32(16 + 56 * j), 3u);
        }
    }
    EXPECT_EQ(calls()[4].position, -1) << "the fifth piece lies outside audio_property";
}

TEST_F(Continuation, TypeOfTheLastSubfieldSelectsTheContinuationType) {
    const struct {
        uint8_t last_ci;
        uint32_t continued_as;
        const char *note;
    } cases[] = {
        {0x02, 3, "label start"},
        {0x03, 3, "label continuation"},
        {0x0C, 13, "MOT start"},
        {0x0D, 13, "MOT continuation"},
        {0x0E, 15, "MOT CA start"},
        {0x01, 1, "length indicator unchanged"},
        {0x05, 5, "user defined unchanged"},
        {0x1F, 31, "type 31 unchanged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.note);
        // First CI type 4 (12 bytes), second the one under test (4 bytes), end
        // marker: 19 bytes.
        feed(variable_xpad_frame(kBig, {0x64, c.last_ci, 0x00}, true));
        RouteRecorder::clear();
        feed(variable_xpad_frame(kBig, counting(40, 1), false));
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].app_type, c.continued_as);
        EXPECT_EQ(calls()[0].length, 19);
    }
}

TEST_F(Continuation, OnlyTheFrameJustBeforeCanBeContinued) {
    const std::vector<uint8_t> ci_less = variable_xpad_frame(kBig, counting(60, 1), false);
    const struct {
        std::function<void()> between;
        size_t calls;
        const char *note;
    } cases[] = {
        {[] {}, 2, "nothing between"},
        {[&] { feed(ci_less); }, 2, "a continuation keeps what it continues"},
        {[] { feed(no_xpad_frame(kBig)); }, 0, "frame without X-PAD"},
        {[] {
             feed(short_xpad_frame(kBig, {0x02, 1, 2, 3}, true));
         },
         0, "short X-PAD"},
        {[] {
             feed({0xFF, 0xFD, 0xE0, 0x00});
         },
         0, "refused header"},
        {[] {
             feed(make_frame(kBig, {0x01, 0x00}, 0x60, 0x02));
         },
         0, "F-PAD type 1"},
        {[] { feed(make_frame(kBig, {}, 0x30, 0x00)); }, 0, "X-PAD indicator 3"},
        {[] { feed(variable_xpad_frame(kBig, {0x60}, true)); }, 0, "CI list of only the end marker"},
        {[] { audio_pad_init(nullptr); }, 0, "audio_pad_init"},
        {[] { audio_pad_exit(); }, 0, "audio_pad_exit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.note);
        feed(dgli_and_mot_start());
        c.between();
        RouteRecorder::clear();
        feed(ci_less);
        EXPECT_EQ(calls().size(), c.calls);
        if (c.calls == 0) {
            // Dropped, yet the frame's header fields and F-PAD are recorded.
            EXPECT_EQ(property_u32(8), 1152u);
            EXPECT_EQ(property_u32(244), 2u);
            EXPECT_EQ(property_u32(248), 0u);
            EXPECT_TRUE(property_all_zero(12, 236));
        }
    }
}

TEST_F(Continuation, CiFlagOneReadsTheListAsBefore) {
    feed(dgli_and_mot_start());
    RouteRecorder::clear();
    feed(variable_xpad_frame(kBig, {0x25, 0x00, 1, 2, 3, 4, 5, 6}, true));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].app_type, 5u);
}

}  // namespace
}  // namespace korvane::test
