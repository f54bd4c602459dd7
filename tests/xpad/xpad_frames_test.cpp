// Labels and data groups that enter as whole audio frames through
// audio_gethering_pad and leave as event 400 or as one data group handed to
// dg_decoder.
#include "xpad_fixture.h"

#include "support/frames.h"
#include "tools/encode/data_group.h"
#include "tools/encode/label_segments.h"
#include "tools/encode/xpad_field.h"

namespace korvane::test {
namespace {

using korvane::test::FrameShape;

const FrameShape kShape{48, 128};  // L = 384, S = 4
const FrameShape kShortShape{48, 48, korvane::test::ChannelMode::Mono};

using Subfield = encode::XpadSubfield;  // contents zero-padded to the subfield length

// Variable size X-PAD with a CI list (end marker when fewer than four).
Bytes ci_xpad(const std::vector<Subfield> &subfields) {
    for (const Subfield &s : subfields)
        EXPECT_LE(s.data.size(), encode::kXpadSubfieldBytes[static_cast<size_t>(s.length_indicator)])
            << "subfield contents cut";
    return encode::xpad_variable_field(subfields);
}

Bytes ci_frame(const std::vector<Subfield> &subfields) {
    return korvane::test::variable_xpad_frame(kShape, ci_xpad(subfields), true);
}

// A CI-less variable X-PAD of the given length (that of the frame before).
Bytes continuation_frame(const Bytes &bytes, size_t length) {
    Bytes xpad(length, 0);
    std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), length), xpad.begin());
    return korvane::test::variable_xpad_frame(kShape, xpad, false);
}

// Short X-PAD frames carrying one data group: the first three bytes after a
// CI of the given type, the rest four at a time without CI, zero-padded.
std::vector<Bytes> short_frames(uint8_t ci, const Bytes &group) {
    std::vector<Bytes> frames;
    Bytes first{ci, 0, 0, 0};
    for (size_t i = 0; i < 3 && i < group.size(); ++i) first[1 + i] = group[i];
    frames.push_back(korvane::test::short_xpad_frame(kShortShape, first, true));
    for (size_t pos = 3; pos < group.size(); pos += 4) {
        Bytes four(4, 0);
        for (size_t i = 0; i < 4 && pos + i < group.size(); ++i) four[i] = group[pos + i];
        frames.push_back(korvane::test::short_xpad_frame(kShortShape, four, false));
    }
    return frames;
}

class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        audio_pad_init(record_delivery);
        forget_delivered_label();
        deliveries().clear();
        handed_groups().clear();
        korvane::seam::dg_spy = record_group;
    }
    void TearDown() override {
        audio_pad_exit();
        korvane::seam::dg_spy = nullptr;
    }
    static void run(const std::vector<Bytes> &frames) {
        for (const Bytes &f : frames) audio_gethering_pad(f.data());
    }
};

const Bytes kPart1 = text("Morning show wit");
const Bytes kPart2 = text("h the news at ei");
const Bytes kPart3 = text("ght");

std::vector<Bytes> three_segment_label() {
    return {
        ci_frame({{2, 5, segment(kFirst, 4, kPart1)}}),
        korvane::test::no_xpad_frame(kShape),
        ci_frame({{2, 5, segment(kIntermediate, 1, kPart2)}}),
        ci_frame({{2, 2, segment(kLast, 2, kPart3)}, {5, 3, Bytes(12, 0xEE)}}),
    };
}

TEST_F(Frames, LabelOfSeveralSegmentsArrivesOnceWithItsBytesAndCharset) {
    run(three_segment_label());
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].event, RESPONSE_DLS);
    EXPECT_EQ(deliveries()[0].charset, 4);
    EXPECT_EQ(deliveries()[0].bytes, concat({kPart1, kPart2, kPart3}));
    EXPECT_EQ(deliveries()[0].data, dls_buf);

    // Repeated, and repeated again after a restart of the decoder.
    run(three_segment_label());
    audio_pad_init(record_delivery);
    run(three_segment_label());
    EXPECT_EQ(deliveries().size(), 1u);
}

TEST_F(Frames, PrefixAndUcs2LabelsAreDelivered) {
    run({ci_frame({{2, 2, segment(kOnly, 0, text("ABC"))}}), ci_frame({{2, 1, segment(kOnly, 0, text("AB"))}}),
         ci_frame({{2, 2, segment(kOnly, 6, {0x00, 0x41, 0x00, 0x42})}}),
         ci_frame({{2, 2, segment(kOnly, 6, {0x00, 0x43, 0x00, 0x44})}})});
    ASSERT_EQ(deliveries().size(), 4u);
    EXPECT_EQ(deliveries()[1].bytes, text("AB"));
    EXPECT_EQ(deliveries()[2].charset, 6);
    EXPECT_EQ(deliveries()[3].bytes, (Bytes{0x00, 0x43, 0x00, 0x44}));
}

TEST_F(Frames, SixteenCharacterSegmentSplitOverTwoSubfields) {
    const Bytes seg = segment(kOnly, 0, kPart1);
    // In one frame: a 16-byte subfield of type 2 and a 4-byte one of type 3.
    run({ci_frame({{2, 4, Bytes(seg.begin(), seg.begin() + 16)}, {3, 0, Bytes(seg.begin() + 16, seg.end())}})});
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].bytes, kPart1);

    // Over two frames: the rest in the next frame's CI-less X-PAD, as long as
    // the first frame's (two CI list bytes and 16), zero-padded.
    const Bytes seg2 = segment(kOnly, 0, kPart2);
    run({ci_frame({{2, 4, Bytes(seg2.begin(), seg2.begin() + 16)}}),
         continuation_frame(Bytes(seg2.begin() + 16, seg2.end()), 18)});
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(deliveries()[1].bytes, kPart2);
}

TEST_F(Frames, WholeLabelInShortXpad) {
    std::vector<Bytes> frames;
    for (const Bytes &seg :
         {segment(kFirst, 0, kPart1), segment(kIntermediate, 1, kPart2), segment(kLast, 2, kPart3)}) {
        const std::vector<Bytes> part = short_frames(0x02, seg);
        frames.insert(frames.end(), part.begin(), part.end());
        frames.push_back(korvane::test::no_xpad_frame(kShortShape));
    }
    run(frames);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].bytes, concat({kPart1, kPart2, kPart3}));
    run(frames);
    EXPECT_EQ(deliveries().size(), 1u);
}

TEST_F(Frames, DlPlusCommandBetweenSegmentsLeavesTheLabelIntact) {
    const Bytes command{0x72, 0x06, 0x05, 0x01, 0x16, 0x11, 0x04, 0x2D, 0x0C, 0xFF, 0xC7};
    run({ci_frame({{2, 5, segment(kFirst, 15, kPart1)}}),
         ci_frame(
             {{2, 2, Bytes(command.begin(), command.begin() + 8)}, {3, 0, Bytes(command.begin() + 8, command.end())}}),
         ci_frame({{2, 5, segment(kLast, 1, kPart2)}})});
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].charset, 15);
    EXPECT_EQ(deliveries()[0].bytes, concat({kPart1, kPart2}));
}

Bytes group_bytes(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 5);
    return b;
}

TEST_F(Frames, DataGroupOverSeveralVariableFramesIsHandedOnWhole) {
    const Bytes group = group_bytes(150);
    // Frame 1: indicator and the first 48 bytes; X-PAD 3 + 4 + 48 = 55 bytes.
    // Frame 2: CI-less, 55 bytes more (type 13). Frame 3: the last 47 bytes in
    // a 48-byte subfield, its last byte dropped.
    const Bytes rest(group.begin() + 103, group.end());
    run({ci_frame({{1, 0, indicator(150)}, {12, 7, Bytes(group.begin(), group.begin() + 48)}}),
         continuation_frame(Bytes(group.begin() + 48, group.begin() + 103), 55), korvane::test::no_xpad_frame(kShape),
         ci_frame({{13, 7, concat({rest, {0x99}})}}), ci_frame({{13, 7, Bytes(48, 0x11)}})});
    ASSERT_EQ(handed_groups().size(), 1u);
    EXPECT_EQ(handed_groups()[0], group);
    EXPECT_EQ(xpad_dg.dg_buffer, nullptr);
}

TEST_F(Frames, DataGroupInShortXpadIsHandedOnWhole) {
    const Bytes dgli = indicator(23);
    const Bytes group = group_bytes(23);
    std::vector<Bytes> frames{
        korvane::test::short_xpad_frame(kShortShape, {0x01, dgli[0], dgli[1], dgli[2]}, true),
        korvane::test::short_xpad_frame(kShortShape, {dgli[3], 0, 0, 0}, false),
    };
    const std::vector<Bytes> data = short_frames(0x0C, group);
    frames.insert(frames.end(), data.begin(), data.end());
    run(frames);
    ASSERT_EQ(handed_groups().size(), 1u);
    EXPECT_EQ(handed_groups()[0], group);
}

}  // namespace
}  // namespace korvane::test
