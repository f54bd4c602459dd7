// The PAD element at the start of a DAB+ access unit: every way the first
// element can be a PAD, not be one, or run past the AU.
#include "pad/aac_pad_element.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

struct PadElementCase {
    const char *name;
    std::vector<uint8_t> head;  // the AU's first bytes
    size_t filler;              // bytes 0x5A appended to head
    AacPadResult result;
    size_t pad_offset;  // where the PAD starts in the AU, with kAacPadFound
    size_t pad_length;
};

// 0x80: ID_DSE, tag 0, no alignment; 0x81 with alignment; 0x9F tag 15.
const PadElementCase kCases[] = {
    {"FpadOnly", {0x80, 2}, 2, kAacPadFound, 2, 2},
    {"AlignedWithTrailingAudio", {0x81, 6}, 40, kAacPadFound, 2, 6},
    {"TagAndFlagIgnored", {0x9F, 34}, 34, kAacPadFound, 2, 34},
    {"EscapedCountLongestPad", {0x80, 255, 2}, 257, kAacPadFound, 3, 257},
    {"EscapedCountZeroEscape", {0x81, 255, 0}, 255, kAacPadFound, 3, 255},
    {"ElementFillsTheAuExactly", {0x80, 20}, 20, kAacPadFound, 2, 20},
    {"CountZero", {0x80, 0}, 30, kAacPadNone, 0, 0},
    {"OneByteElement", {0x80, 1}, 30, kAacPadNone, 0, 0},
    {"LongerThanAnyPad", {0x80, 255, 3}, 258, kAacPadNone, 0, 0},
    {"SingleChannelElementFirst", {0x00, 0x80, 4}, 20, kAacPadNone, 0, 0},
    {"ChannelPairElementFirst", {0x20, 0x80, 4}, 20, kAacPadNone, 0, 0},
    {"FillElementFirst", {0xC0 | 0x05}, 20, kAacPadNone, 0, 0},
    {"EndFirst", {0xE0}, 0, kAacPadNone, 0, 0},
    {"EmptyAu", {}, 0, kAacPadNone, 0, 0},
    {"CountMissing", {0x80}, 0, kAacPadMalformed, 0, 0},
    {"EscapeMissing", {0x80, 255}, 0, kAacPadMalformed, 0, 0},
    {"CountRunsPast", {0x80, 10}, 9, kAacPadMalformed, 0, 0},
    {"EscapedCountRunsPast", {0x80, 255, 1}, 255, kAacPadMalformed, 0, 0},
    {"CountZeroIsNotMalformedWhenNothingFollows", {0x80, 0}, 0, kAacPadNone, 0, 0},
};

class PadElement : public ::testing::TestWithParam<PadElementCase> {};

TEST_P(PadElement, FindsExactlyTheElementsDataBytes) {
    const PadElementCase &c = GetParam();
    std::vector<uint8_t> au = c.head;
    au.insert(au.end(), c.filler, 0x5A);
    // The AU is read from a buffer of its own size, so that AddressSanitizer
    // sees any read past it.
    const std::vector<uint8_t> exact(au);
    static const uint8_t sentinel[3] = {1, 2, 3};
    ByteView pad(sentinel, sizeof sentinel);
    const ByteView before = pad;
    EXPECT_EQ(aac_pad_element(ByteView(exact.data(), exact.size()), pad), c.result);
    if (c.result != kAacPadFound) {
        EXPECT_EQ(pad.data(), before.data()) << "pad left alone";
        EXPECT_EQ(pad.size(), before.size());
        return;
    }
    EXPECT_EQ(pad.data(), exact.data() + c.pad_offset) << "viewed in place";
    EXPECT_EQ(pad.size(), c.pad_length);
}

INSTANTIATE_TEST_SUITE_P(Cases, PadElement, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every cut of a valid AU either finds the whole PAD or reports the element
// as running past the cut; nothing in between.
TEST(PadElementCut, EveryShorterLengthIsMalformed) {
    std::vector<uint8_t> au = {0x80, 255, 4};
    au.insert(au.end(), 259, 0x11);
    for (size_t length = 1; length < 3 + 259; ++length) {
        const std::vector<uint8_t> cut(au.begin(), au.begin() + static_cast<long>(length));
        ByteView pad;
        EXPECT_EQ(aac_pad_element(ByteView(cut.data(), cut.size()), pad), kAacPadMalformed) << length;
    }
    ByteView pad;
    EXPECT_EQ(aac_pad_element(ByteView(au.data(), au.size()), pad), kAacPadNone) << "259 bytes: no PAD";
    au[2] = 2;
    ASSERT_EQ(aac_pad_element(ByteView(au.data(), au.size()), pad), kAacPadFound);
    EXPECT_EQ(pad.size(), 257u);
}

}  // namespace
}  // namespace korvane::test
