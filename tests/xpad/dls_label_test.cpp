// Dynamic label segments decoded one field at a time: CRC, segment order,
// the 129-byte bound, commands and the rule that only a changed label is
// reported.
#include "xpad_fixture.h"

#include <algorithm>
#include <array>

namespace korvane::test {
namespace {

// One field handed to feed(), with the application type it arrives under.
struct Step {
    uint32_t type;
    Bytes field;
};
// Compared with the charset and bytes that record_delivery stored for the delivery at the same
// position.
struct Expected {
    int charset;
    Bytes label;
};
// The steps run in order against a reset decoder. An empty delivered list means the callback must
// not be called at all.
struct LabelCase {
    const char *note;
    std::vector<Step> steps;
    std::vector<Expected> delivered;
};

// Sixteen letters that start at a different point of the alphabet for each k used here: k = 0
// gives A to P, k = 1 gives Q to Z and then A to F. A dropped, repeated or swapped segment
// therefore changes the joined label.
Bytes sixteen(int k) {
    Bytes b(16);
    for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>('A' + (k * 16 + i) % 26);
    return b;
}

// First segment, intermediates numbered 1.., then a last segment.
std::vector<Step> long_label(int intermediates, const Bytes &last_chars) {
    std::vector<Step> steps{{2, segment(kFirst, 0, sixteen(0))}};
    // Segment n carries sixteen(n), which is what lets long_text() rebuild the same bytes.
    for (int n = 1; n <= intermediates; ++n) steps.push_back({2, segment(kIntermediate, n, sixteen(n))});
    steps.push_back({2, segment(kLast, intermediates + 1, last_chars)});
    return steps;
}

// The label that long_label() should join to, where segments counts the pieces of 16.
// long_label(6, sixteen(7)) has a first, six intermediates and a last, so it matches long_text(8,
// {}) with 128 bytes.
Bytes long_text(int segments, const Bytes &tail) {
    Bytes out;
    for (int k = 0; k < segments; ++k) {
        const Bytes s = sixteen(k);
        out.insert(out.end(), s.begin(), s.end());
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// A command without data: two prefix bytes, then the CRC. Bit 0x10 of the first byte marks a
// command, and its low nibble is the command code.
const Bytes kClearDisplay{0x71, 0x00, 0xD9, 0x98};
// The low nibble of the second byte is the data length less one, so 0x06 announces seven data
// bytes, 0x05 to 0x0C. With the prefix and the CRC that makes 11 bytes.
const Bytes kDlPlusTags{0x72, 0x06, 0x05, 0x01, 0x16, 0x11, 0x04, 0x2D, 0x0C, 0xFF, 0xC7};

std::vector<LabelCase> label_cases() {
    const Bytes six = text("Radio ");
    const Bytes five = text("Seven");
    const Bytes first6 = segment(kFirst, 0, six);
    const Bytes last5 = segment(kLast, 1, five);
    Bytes bad_plus = kDlPlusTags;
    // Changes a data byte and keeps the old CRC, so the two no longer agree.
    bad_plus[5] ^= 0x01;
    Bytes bad_clear = kClearDisplay;
    bad_clear[3] ^= 0x01;
    // Some cases depend on how a label is compared with the one delivered last. "AB" after "ABC"
    // needs the lengths compared, the UCS-2 pair needs a comparison that does not stop at a zero
    // byte, and the single zero byte differs from the cleared dls_buf by its length alone. In the
    // overflow case 128 + 16 = 144 bytes exceed the bound of 129, while 128 + 1 just fits.
    return {
        {"only segment", {{2, segment(kOnly, 0, text("Hi"))}}, {{0, text("Hi")}}},
        {"an only segment under type 3 alone starts nothing", {{3, segment(kOnly, 0, text("Hi"))}}, {}},
        {"same label twice: reported once",
         {{2, segment(kOnly, 0, text("Hi"))}, {2, segment(kOnly, 0, text("Hi"))}},
         {{0, text("Hi")}}},
        {"the toggle bit alone does not make a new label",
         {{2, segment(kOnly, 0, text("Hi"), 0)}, {2, segment(kOnly, 0, text("Hi"), 1)}},
         {{0, text("Hi")}}},
        {"first (6) and last numbered 1 (5)", {{2, first6}, {2, last5}}, {{0, text("Radio Seven")}}},
        {"character set from the first segment, not the last's number",
         {{2, segment(kFirst, 15, six)}, {2, last5}},
         {{15, text("Radio Seven")}}},
        {"last numbered 2 is ignored, the label stays under way",
         {{2, first6}, {2, segment(kLast, 2, five)}, {2, last5}},
         {{0, text("Radio Seven")}}},
        {"a repeated intermediate is ignored",
         {{2, first6},
          {2, segment(kIntermediate, 1, text("FM "))},
          {2, segment(kIntermediate, 1, text("FM "))},
          {2, segment(kLast, 2, five)}},
         {{0, text("Radio FM Seven")}}},
        {"a new first segment restarts the label",
         {{2, segment(kFirst, 0, text("Old "))}, {2, first6}, {2, last5}},
         {{0, text("Radio Seven")}}},
        {"a prefix of the label delivered last is a new label",
         {{2, segment(kOnly, 0, text("ABC"))},
          {2, segment(kOnly, 0, text("AB"))},
          {2, segment(kOnly, 0, text("ABCD"))}},
         {{0, text("ABC")}, {0, text("AB")}, {0, text("ABCD")}}},
        {"UCS-2 labels that differ after a zero byte",
         {{2, segment(kOnly, 6, {0x00, 0x41, 0x00, 0x42})},
          {2, segment(kOnly, 6, {0x00, 0x43, 0x00, 0x44})},
          {2, segment(kOnly, 6, {0x00, 0x43, 0x00, 0x44})}},
         {{6, {0x00, 0x41, 0x00, 0x42}}, {6, {0x00, 0x43, 0x00, 0x44}}}},
        {"a label of one zero byte is new at first", {{2, segment(kOnly, 0, {0x00})}}, {{0, {0x00}}}},
        {"eight segments of 16 make 128 bytes", long_label(6, sixteen(7)), {{0, long_text(8, {})}}},
        {"a ninth segment of 16 overflows and resets", long_label(7, sixteen(8)), {}},
        {"after 128 bytes one more character fits: 129", long_label(7, {'!'}), {{0, long_text(8, {'!'})}}},
        {"valid clear display between segments changes nothing",
         {{2, first6}, {2, kClearDisplay}, {2, last5}},
         {{0, text("Radio Seven")}}},
        {"clear display with a wrong CRC resets the label under way", {{2, first6}, {2, bad_clear}, {2, last5}}, {}},
        {"valid DL Plus command between segments changes nothing",
         {{2, first6}, {2, kDlPlusTags}, {2, last5}},
         {{0, text("Radio Seven")}}},
        {"DL Plus command with a damaged data byte resets", {{2, first6}, {2, bad_plus}, {2, last5}}, {}},
        {"DL Plus command built here, first and last parts",
         {{2, first6},
          {2, dl_plus_segment(kFirst, {0x00, 0x01, 0x00, 0x04})},
          {2, dl_plus_segment(kLast, {0x01, 0x02})},
          {2, last5}},
         {{0, text("Radio Seven")}}},
    };
}

class LabelTable : public XpadTest {};

TEST_F(LabelTable, DeliversExactlyTheListedLabels) {
    for (const LabelCase &c : label_cases()) {
        SCOPED_TRACE(c.note);
        // SetUp runs once for the whole table, so each case has to clear the state itself. Without
        // forgetting the delivered label, the "Hi" of the first case would keep the third case
        // from reporting its own.
        xpad_dls_reset();
        forget_delivered_label();
        deliveries().clear();
        for (const Step &s : c.steps) feed(s.type, s.field);
        // Must stop the test on a mismatch, because the loop below indexes deliveries() by the
        // expected count.
        ASSERT_EQ(deliveries().size(), c.delivered.size());
        for (size_t i = 0; i < c.delivered.size(); ++i) {
            const Delivery &d = deliveries()[i];
            EXPECT_EQ(d.event, RESPONSE_DLS);
            EXPECT_EQ(d.arg1, 0);
            EXPECT_EQ(d.charset, c.delivered[i].charset);
            EXPECT_EQ(d.bytes, c.delivered[i].label);
            // The callback is given dls_buf itself, which the next label overwrites; the bytes
            // compared above are the copy made by record_delivery.
            EXPECT_EQ(d.data, dls_buf);
        }
    }
}

class Label : public XpadTest {};

TEST_F(Label, OnlySegmentReplacesAnotherLabelInDlsBuf) {
    const Bytes hi{0x61, 0x00, 0x48, 0x69, 0x2D, 0xB3};
    feed(2, segment(kOnly, 0, text("Earlier label")));
    deliveries().clear();

    feed(2, hi);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].length, 2);
    // Compares 130 bytes, so any of the 11 bytes left over from the 13 of "Earlier label" would
    // show.
    std::array<uint8_t, 130> expected{};
    expected[0] = 0x48;
    expected[1] = 0x69;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), dls_buf));

    feed(2, hi);
    EXPECT_EQ(deliveries().size(), 1u);
}

TEST_F(Label, DamagedCrcResetsTheLabelUnderWay) {
    const Bytes hi{0x61, 0x00, 0x48, 0x69, 0x2D, 0xB3};
    // Bytes 4 and 5 are the CRC, 2 is a character and 1 belongs to the prefix. Byte 0 stays
    // intact, so the segment keeps its length and is still read as a message.
    const struct {
        size_t pos;
        uint8_t flip;
    } damage[] = {{4, 0x01}, {4, 0x80}, {5, 0x01}, {5, 0x80}, {5, 0xFF}, {2, 0x20}, {1, 0x10}};
    for (const auto &d : damage) {
        SCOPED_TRACE(testing::Message() << "byte " << d.pos << " ^ " << int(d.flip));
        xpad_dls_reset();
        forget_delivered_label();
        deliveries().clear();
        feed(2, segment(kFirst, 0, text("Radio ")));
        // Makes sure there is a label to lose; otherwise the zero checks below would pass without
        // any reset.
        ASSERT_EQ(xpad_dls_label.label_length, 6);
        Bytes bad = hi;
        bad[d.pos] ^= d.flip;
        feed(2, bad);
        EXPECT_EQ(xpad_dls_label.label_length, 0);
        EXPECT_EQ(xpad_dls_label.next_segment, 0);
        // The last segment that would have completed the label finds none.
        feed(2, segment(kLast, 1, text("Seven")));
        EXPECT_TRUE(deliveries().empty());
    }
}

TEST_F(Label, ValidCommandsLeaveTheLabelStateAlone) {
    feed(2, segment(kFirst, 3, text("Radio ")));
    feed(2, segment(kIntermediate, 1, text("FM ")));
    const dls_label_t before = xpad_dls_label;
    // The second command is clear display with the top bit of its first byte set, hence another
    // CRC. The last one carries 16 data bytes, the most its length nibble can express.
    for (const Bytes &command :
         {kClearDisplay, Bytes{0xF1, 0x00, 0xC2, 0x00}, kDlPlusTags, dl_plus_segment(kOnly, sixteen(2))}) {
        feed(2, command);
        EXPECT_EQ(std::memcmp(&before, &xpad_dls_label, sizeof before), 0);
    }
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(Label, DeliveredLabelOutlivesEveryReset) {
    feed(2, segment(kOnly, 0, text("Hi")));
    // Drops the label under way but leaves dls_buf and dls_buf_length, against which the repeated
    // "Hi" is compared.
    xpad_dls_reset();
    feed(2, segment(kOnly, 0, text("Hi")));
    EXPECT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(dls_buf_length, 2);
    // Same length as "Hi" and different only in the last byte, so comparing lengths would not be
    // enough to report it.
    feed(2, segment(kOnly, 0, text("Ho")));
    EXPECT_EQ(deliveries().size(), 2u);
}

TEST_F(Label, WithoutCallbackDlsBufIsStillUpdated) {
    pad_response_callback_func = nullptr;
    feed(2, segment(kOnly, 2, text("Quiet")));
    EXPECT_TRUE(deliveries().empty());
    EXPECT_EQ(std::memcmp(dls_buf, "Quiet", 5), 0);
    EXPECT_EQ(dls_buf[5], 0);
    EXPECT_EQ(dls_buf_length, 5);
    // Registered later, the same label is not news.
    pad_response_callback_func = record_delivery;
    feed(2, segment(kOnly, 2, text("Quiet")));
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(Label, LongerLabelThenShorterLeavesNoOldBytesInDlsBuf) {
    feed(2, segment(kOnly, 0, text("A long label")));
    feed(2, segment(kOnly, 0, text("Short")));
    ASSERT_EQ(deliveries().size(), 2u);
    // Starts just after "Short"; bytes 5 to 11 held the rest of "A long label" before.
    for (size_t i = 5; i < sizeof dls_buf; ++i) ASSERT_EQ(dls_buf[i], 0) << i;
}

}  // namespace
}  // namespace korvane::test
