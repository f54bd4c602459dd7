// Layer II frames out of a sub-channel: whole frames in order whatever the
// slices, 24 kHz frames over two slices, and a resync after damage.
#include "tools/input/mp2_subchannel.h"

#include <gtest/gtest.h>

#include "support/frames.h"

namespace korvane::tool {
namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
    const char *name;
    test::FrameShape shape;
    size_t slice;       // bytes pushed at a time
    size_t garbage_at;  // after this many frames, 0: none
    size_t garbage_bytes;
    size_t lost;  // frames the damage costs
};

class Mp2SubchannelCases : public ::testing::TestWithParam<Case> {};

TEST_P(Mp2SubchannelCases, FramesComeOutWhole) {
    const Case &c = GetParam();
    std::vector<Bytes> frames;
    Bytes stream;
    for (size_t i = 0; i < 40; ++i) {
        Bytes f = test::no_xpad_frame(c.shape);
        f[10] = uint8_t(i);  // tell the frames apart
        if (c.garbage_bytes && i == c.garbage_at) stream.insert(stream.end(), c.garbage_bytes, 0xFF);
        stream.insert(stream.end(), f.begin(), f.end());
        frames.push_back(f);
    }
    Mp2Subchannel sub;
    std::vector<Bytes> got;
    for (size_t at = 0; at < stream.size(); at += c.slice) {
        sub.push(ByteSpan(stream).sub(at, c.slice));
        for (ByteSpan f = sub.next(); !f.empty(); f = sub.next()) got.emplace_back(f.data(), f.data() + f.size());
    }
    ASSERT_GE(got.size() + c.lost, frames.size() - 1) << "at most the last frame waits for its successor";
    // Every frame delivered is one that was sent, in order.
    size_t j = 0;
    for (const Bytes &f : got) {
        while (j < frames.size() && frames[j] != f) ++j;
        ASSERT_LT(j, frames.size()) << "a frame that was not sent";
    }
    if (c.garbage_bytes == 0) {
        EXPECT_EQ(got.size(), frames.size());
    }
    EXPECT_EQ(sub.frames(), got.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, Mp2SubchannelCases,
                         ::testing::Values(Case{"aligned_48k", {48, 80}, 240, 0, 0, 0},
                                           Case{"two_slices_24k", {24, 48}, 144, 0, 0, 0},
                                           Case{"odd_slices", {48, 128}, 100, 0, 0, 0},
                                           Case{"garbage", {48, 80}, 240, 10, 500, 2},
                                           Case{"garbage_24k", {24, 48}, 144, 7, 33, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Mp2Subchannel, HoldsAtMostAFewFramesOfNoise) {
    Mp2Subchannel sub;
    Bytes noise(300, 0xFF);  // sync bytes everywhere, no valid header
    for (int i = 0; i < 1000; ++i) {
        sub.push(ByteSpan(noise));
        EXPECT_TRUE(sub.next().empty());
    }
    EXPECT_GT(sub.skipped_bytes(), 290000u);
}

}  // namespace
}  // namespace korvane::tool
