// DAB+ access units out of a sub-channel: the reference stream in frame
// slices gives every AU of every superframe; joined late, the superframes
// are found within five frames; a slice of zeros costs only the AU it hits.
#include "tools/input/dabplus_subchannel.h"

#include <gtest/gtest.h>

#include "support/streams.h"

namespace korvane::tool {
namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
    const char *name;
    size_t skip_slices;    // slices left out at the start
    size_t damage_at;      // a run of 0x00 over this slice, 0: none
    uint64_t superframes;  // of the first 100 whole ones
    size_t aus;            // three per superframe at 48 kbit/s HE-AAC v2, but those failing their CRC
};

class DabPlusSubchannelCases : public ::testing::TestWithParam<Case> {};

TEST_P(DabPlusSubchannelCases, SuperframesAreFound) {
    KORVANE_SHARED_OR_SKIP(path, "streams/dabp-public-48k.dabp");
    const Case &c = GetParam();
    Bytes stream = test::read_file(path);
    const size_t slice = 24 * 6;  // 48 kbit/s
    stream.resize(100 * 5 * slice);
    if (c.damage_at) std::fill_n(stream.begin() + long(c.damage_at * slice), slice, 0x00);
    DabPlusSubchannel sub;
    size_t aus = 0;
    for (size_t i = c.skip_slices; i < 500; ++i)
        sub.push(ByteSpan(stream).sub(i * slice, slice), [&](ByteSpan au) {
            EXPECT_FALSE(au.empty());
            ++aus;
        });
    EXPECT_EQ(sub.superframes(), c.superframes);
    EXPECT_EQ(aus, c.aus);
}

INSTANTIATE_TEST_SUITE_P(Cases, DabPlusSubchannelCases,
                         ::testing::Values(Case{"aligned", 0, 0, 100, 300}, Case{"joined_late", 2, 0, 99, 297},
                                           Case{"five_late", 5, 0, 99, 297},
                                           Case{"damaged_superframe", 0, 52, 100, 299}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DabPlusSubchannel, SlicesOfNoDabPlusSizeAreDropped) {
    DabPlusSubchannel sub;
    const Bytes odd(100, 0x11);
    for (int i = 0; i < 50; ++i) sub.push(ByteSpan(odd), [](ByteSpan) { ADD_FAILURE() << "an AU from nothing"; });
    EXPECT_EQ(sub.superframes(), 0u);
    EXPECT_EQ(sub.skipped_bytes(), 5000u);
}

}  // namespace
}  // namespace korvane::tool
