// A dynamic label segment is an X-PAD data group: it starts in a type 2 field
// and continues in type 3 fields until its length is complete.
#include "xpad_fixture.h"

#include <algorithm>
#include <memory>
#include <random>

namespace korvane::test {
namespace {

const Bytes kSixteen = text("Sixteen chars ok");

struct SplitCase {
    const char *note;
    Bytes segment;
    std::vector<size_t> fields;  // first type 2, then type 3
};

class Assembly : public XpadTest {};

TEST_F(Assembly, SegmentJoinedOverItsFieldsIsDecoded) {
    const Bytes only16 = segment(kOnly, 0, kSixteen);
    const Bytes only3 = segment(kOnly, 0, text("abc"));
    const SplitCase cases[] = {
        {"16 characters in a 16-byte subfield and a 4-byte one", only16, {16, 4}},
        {"16 characters in a 12-byte subfield and a 48-byte one", only16, {12, 48}},
        {"short X-PAD: 3 bytes after the CI, then 4 at a time", only16, {3, 4, 4, 4, 4, 4}},
        {"the prefix itself split", only16, {1, 19}},
        {"byte by byte", only16, std::vector<size_t>(20, 1)},
        {"fits its field, zero padding after the CRC", only3, {24}},
        {"CRC split, padding in the last field", only3, {6, 4}},
        {"DL Plus tags command over three fields",
         {0x72, 0x06, 0x05, 0x01, 0x16, 0x11, 0x04, 0x2D, 0x0C, 0xFF, 0xC7},
         {3, 4, 4}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.note);
        xpad_dls_reset();
        forget_delivered_label();
        deliveries().clear();
        // Between a first and a last segment, so that a command is seen to
        // leave the label intact and a message to be delivered.
        const bool command = (c.segment[0] & 0x10) != 0;
        if (command) feed(2, segment(kFirst, 0, text("Radio ")));
        feed_split(c.segment, c.fields);
        if (command) feed(2, segment(kLast, 1, text("Seven")));
        ASSERT_EQ(deliveries().size(), 1u);
        EXPECT_EQ(deliveries()[0].bytes,
                  command ? text("Radio Seven") : Bytes(c.segment.begin() + 2, c.segment.end() - 2));
        EXPECT_EQ(xpad_dls_assembly.under_way, 0);
    }
}

TEST_F(Assembly, OtherApplicationsBetweenTheFieldsDoNotDisturbIt) {
    const Bytes only16 = segment(kOnly, 0, kSixteen);
    feed(2, Bytes(only16.begin(), only16.begin() + 8));
    feed(12, Bytes(48, 0x5A));
    feed(1, indicator(100));
    feed(13, Bytes(24, 0xA5));
    feed(3, Bytes(only16.begin() + 8, only16.end()));
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].bytes, kSixteen);
}

TEST_F(Assembly, TypeThreeWithNothingUnderWayIsIgnored) {
    feed(2, segment(kFirst, 0, text("Radio ")));
    const dls_label_t before = xpad_dls_label;
    // A stray continuation, and the padding fields after a complete segment.
    feed(3, segment(kLast, 1, text("Wrong")));
    feed(3, Bytes(4, 0));
    feed(3, Bytes{0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(std::memcmp(&before, &xpad_dls_label, sizeof before), 0);
    feed(2, segment(kLast, 1, text("Seven")));
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].bytes, text("Radio Seven"));
}

TEST_F(Assembly, NewTypeTwoDropsAnIncompleteSegmentWithoutReset) {
    feed(2, segment(kFirst, 0, text("Radio ")));
    const Bytes cut = segment(kIntermediate, 1, kSixteen);
    feed(2, Bytes(cut.begin(), cut.begin() + 12));
    // The new segment completes the label: the cut one neither reset it nor
    // took the new bytes, and its late remainder finds nothing under way.
    feed(2, segment(kLast, 1, text("Seven")));
    feed(3, Bytes(cut.begin() + 12, cut.end()));
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].bytes, text("Radio Seven"));
}

TEST_F(Assembly, ResetForgetsTheSegmentUnderWay) {
    const Bytes only16 = segment(kOnly, 0, kSixteen);
    feed(2, Bytes(only16.begin(), only16.begin() + 16));
    xpad_dls_reset();
    feed(3, Bytes(only16.begin() + 16, only16.end()));
    EXPECT_TRUE(deliveries().empty());
    EXPECT_EQ(xpad_dls_assembly.under_way, 0);
    EXPECT_EQ(xpad_dls_assembly.filled, 0);
}

TEST_F(Assembly, JoinedSegmentWithBadCrcResetsTheLabel) {
    feed(2, segment(kFirst, 0, text("Radio ")));
    Bytes last = segment(kLast, 1, kSixteen);
    last[10] ^= 0x04;
    feed_split(last, {16, 4});
    EXPECT_TRUE(deliveries().empty());
    EXPECT_EQ(xpad_dls_label.label_length, 0);
}

TEST_F(Assembly, SegmentLongerThanItsFieldWaitsInsteadOfFailing) {
    // Read as one whole field with zeros in place of the missing bytes, this
    // segment would fail its CRC and reset the label under way.
    feed(2, segment(kFirst, 0, text("Radio ")));
    const Bytes last = segment(kLast, 1, kSixteen);
    feed(2, Bytes(last.begin(), last.begin() + 16));
    EXPECT_EQ(xpad_dls_label.label_length, 6);
    EXPECT_EQ(xpad_dls_assembly.filled, 16);
    feed(3, Bytes(last.begin() + 16, last.end()));
    ASSERT_EQ(deliveries().size(), 1u);
}

// Random fields under every application type, each in storage of exactly its
// own length: nothing is read outside it, and the state stays in its bounds.
TEST_F(Assembly, HostileFieldsKeepEveryBound) {
    std::mt19937 rng(20261220);
    const uint32_t types[] = {1, 2, 3, 3, 3, 12, 13, 0, 4, 31, 255};
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 40000; ++round) {
        const uint32_t type = types[rng() % (sizeof types / sizeof types[0])];
        const size_t length = rng() % 49;
        Bytes field(length);
        for (uint8_t &b : field) b = static_cast<uint8_t>(byte(rng));
        // Now and then a well-formed piece, so that states are reached.
        if (type == 2 && rng() % 3 == 0) {
            Bytes chars(1 + rng() % 16);
            for (uint8_t &b : chars) b = static_cast<uint8_t>(byte(rng));
            field = segment(static_cast<int>(rng() % 4), static_cast<int>(rng() % 10), chars);
            field.resize(std::min(field.size(), 1 + static_cast<size_t>(rng() % 24)));
        } else if (type == 1 && rng() % 2 == 0) {
            field = indicator(static_cast<int>(rng() % 300));
        }
        std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(field.size(), 1)]);
        std::copy(field.begin(), field.end(), exact.get());
        xpad_app_decode(type, static_cast<int32_t>(field.size()), exact.get(), static_cast<int>(rng() % 3));

        ASSERT_GE(xpad_dls_label.label_length, 0);
        ASSERT_LE(xpad_dls_label.label_length, 129);
        ASSERT_GE(xpad_dls_assembly.filled, 0);
        ASSERT_LE(xpad_dls_assembly.filled, kDlsSegmentMax);
        ASSERT_LE(dls_buf_length, 129);
        for (size_t i = static_cast<size_t>(dls_buf_length); i < sizeof dls_buf; ++i) ASSERT_EQ(dls_buf[i], 0);
        ASSERT_EQ(xpad_dg.dg_size == 0, xpad_dg.dg_buffer == nullptr);
        ASSERT_LE(xpad_dg.dg_offset, xpad_dg.dg_size);
    }
    for (const Delivery &d : deliveries()) {
        ASSERT_GE(d.length, 1);
        ASSERT_LE(d.length, 129);
    }
}

}  // namespace
}  // namespace korvane::test
