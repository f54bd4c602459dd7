// X-PAD data groups: the length indicator (whole, or split over two short
// X-PAD fields), collection of type 12 and 13 fields, and the hand-off of
// exactly one whole data group to dg_decoder.
#include "xpad_fixture.h"

namespace korvane::test {
namespace {

// Two bytes of length, 0x0064 = 100, then their CRC, 0xCED2, high byte first.
const Bytes kIndicator100{0x00, 0x64, 0xCE, 0xD2};

// Bytes step by 7 and wrap at 256, so a run repeats after 256 bytes. Two different seeds differ at
// each position, which makes swapped or misplaced pieces show up in a comparison.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

class DataGroup : public XpadTest {};

TEST_F(DataGroup, IndicatorAndThreeFieldsHandOnOneHundredBytes) {
    // The pieces add up to 104 bytes for a group of 100. After two fields 96 are in and nothing is
    // handed on; the third supplies the missing 4, and its other 4 are dropped.
    const Bytes a = pattern(48, 1), b = pattern(48, 2), c = pattern(8, 3);
    feed(1, kIndicator100);
    EXPECT_EQ(xpad_dgli.group_length, 100);
    EXPECT_EQ(xpad_dg.dg_size, 100);
    feed(12, a);
    feed(13, b);
    EXPECT_TRUE(handed_groups().empty());
    feed(13, c);
    ASSERT_EQ(handed_groups().size(), 1u);
    EXPECT_EQ(handed_groups()[0], concat({a, b, Bytes(c.begin(), c.begin() + 4)}));
    EXPECT_EQ(xpad_dg.dg_size, 0);
    EXPECT_EQ(xpad_dg.dg_buffer, nullptr);
    // Until the next indicator, data group bytes are ignored.
    feed(12, pattern(48, 4));
    // A right indicator followed by two more bytes does not count as one, so the 100 bytes after
    // it still find no data group to join.
    feed(1, Bytes{0x00, 0x64, 0xCE, 0xD2, 0x00, 0x00});
    feed(13, pattern(100, 5));
    EXPECT_EQ(handed_groups().size(), 1u);
}

TEST_F(DataGroup, FailingIndicatorDiscardsTheDataGroupUnderWay) {
    struct Row {
        const char *note;
        Bytes field;
    };
    std::vector<Row> rows;
    // Flips one bit at a time in each of the four bytes, length and CRC alike: twelve damaged
    // indicators, each of which the CRC must catch.
    for (size_t pos = 0; pos < 4; ++pos) {
        for (uint8_t flip : {0x01, 0x40, 0x80}) {
            Bytes f = kIndicator100;
            f[pos] ^= flip;
            rows.push_back({"damaged byte", f});
        }
    }
    rows.push_back({"valid CRC, length 0", {0x00, 0x00, 0xE2, 0xF0}});
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.note << " " << int(r.field[0]) << " " << int(r.field[1]) << " "
                                        << int(r.field[2]) << " " << int(r.field[3]));
        // The fixture is set up once for the whole test, so each row has to clear what the row
        // before it left.
        xpad_dg_reset();
        handed_groups().clear();
        feed(1, indicator(60));
        feed(12, pattern(48, 1));
        feed(1, r.field);
        EXPECT_EQ(xpad_dg.dg_size, 0);
        EXPECT_EQ(xpad_dg.dg_buffer, nullptr);
        EXPECT_EQ(xpad_dgli.group_length, 0);
        // 48 of 60 bytes were in, so the first of these fields would have completed the old data
        // group had it survived.
        feed(13, pattern(48, 2));
        feed(13, pattern(48, 3));
        EXPECT_TRUE(handed_groups().empty());
    }
}

TEST_F(DataGroup, WholeIndicatorMustFillItsFieldExactly) {
    feed(1, indicator(60));
    feed(12, pattern(20, 1));
    const dgli_t before = xpad_dgli;
    // The three fields have 6, 3 and 48 bytes. A field of the wrong size is passed over and the
    // collection goes on, unlike one of four bytes with a failing CRC, which ends it. The first
    // and third begin with a valid indicator, so size alone must decide.
    for (const Bytes &f :
         {concat({kIndicator100, {0, 0}}), Bytes{0x00, 0x64, 0xCE}, concat({indicator(8), Bytes(44, 0)})}) {
        feed(1, f);
        EXPECT_EQ(std::memcmp(&before, &xpad_dgli, sizeof before), 0);
        EXPECT_EQ(xpad_dg.dg_size, 60);
        EXPECT_EQ(xpad_dg.dg_offset, 20);
    }
    feed(13, pattern(40, 2));
    ASSERT_EQ(handed_groups().size(), 1u);
    EXPECT_EQ(handed_groups()[0], concat({pattern(20, 1), pattern(40, 2)}));
}

// The head brings the length and the high byte of the CRC; the first byte of the tail brings the
// low byte. The outcome falls when the tail arrives.
TEST_F(DataGroup, ShortXpadIndicatorIsDecidedByItsTail) {
    const struct {
        const char *note;
        Bytes tail;
        int size;
    } rows[] = {
        {"CRC completed", {0xD2, 0x00, 0x00, 0x00}, 100},
        {"CRC low byte wrong", {0xD3, 0x00, 0x00, 0x00}, 0},
        {"the tail's other bytes do not count", {0xD2, 0x11, 0x22, 0x33}, 100},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.note);
        xpad_dg_reset();
        feed(1, indicator(30));
        feed(1, Bytes{0x00, 0x64, 0xCE}, DGLI_HEAD);
        // The head alone decides nothing: the data group under way stays.
        EXPECT_EQ(xpad_dg.dg_size, 30);
        // The CRC computed over the two length bytes is kept from head to tail. A pass leaves it
        // at 0, a failure leaves it as it was.
        EXPECT_EQ(crc_computed, 0xCED2);
        feed(1, r.tail, DGLI_TAIL);
        EXPECT_EQ(xpad_dg.dg_size, r.size);
        EXPECT_EQ(xpad_dg.dg_offset, 0);
        EXPECT_EQ(crc_computed, r.size != 0 ? 0 : 0xCED2);
    }
}

// Two halves: a head with no data group under way starts none, and a head in the middle of one
// does not disturb it, since 6 and 4 bytes still make the 10 announced.
TEST_F(DataGroup, HeadAloneLeavesCollectionAsItWas) {
    feed(1, Bytes{0x00, 0x64, 0xCE}, DGLI_HEAD);
    feed(12, pattern(48, 1));
    EXPECT_EQ(xpad_dg.dg_size, 0);

    feed(1, indicator(10));
    feed(12, pattern(6, 1));
    feed(1, Bytes{0x00, 0x64, 0xCE}, DGLI_HEAD);
    feed(13, pattern(4, 2));
    ASSERT_EQ(handed_groups().size(), 1u);
    EXPECT_EQ(handed_groups()[0], concat({pattern(6, 1), pattern(4, 2)}));
}

TEST_F(DataGroup, SecondTailAfterAPassFailsAgainstZero) {
    feed(1, Bytes{0x00, 0x64, 0xCE}, DGLI_HEAD);
    feed(1, Bytes{0xD2, 0, 0, 0}, DGLI_TAIL);
    ASSERT_EQ(xpad_dg.dg_size, 100);
    feed(12, pattern(40, 1));
    // No new head came before this tail, so it is checked against the 0 left by the pass and
    // fails. That discards the 40 bytes collected, and the 60 that follow complete nothing.
    feed(1, Bytes{0x00, 0, 0, 0}, DGLI_TAIL);
    EXPECT_EQ(xpad_dg.dg_size, 0);
    feed(13, pattern(60, 2));
    EXPECT_TRUE(handed_groups().empty());
    // A reset does not touch crc_computed: it is still 0 from the pass.
    EXPECT_EQ(crc_computed, 0);
}

TEST_F(DataGroup, NewIndicatorRestartsAHalfCollectedDataGroup) {
    feed(1, indicator(100));
    feed(12, pattern(48, 1));
    feed(1, indicator(20));
    EXPECT_EQ(xpad_dg.dg_offset, 0);
    // 24 bytes for a group of 20: the last 4 of b are dropped, and none of the 48 bytes collected
    // under the first indicator may appear.
    const Bytes a = pattern(12, 2), b = pattern(12, 3);
    feed(12, a);
    feed(13, b);
    ASSERT_EQ(handed_groups().size(), 1u);
    EXPECT_EQ(handed_groups()[0], concat({a, Bytes(b.begin(), b.begin() + 8)}));
}

TEST_F(DataGroup, BytesWithoutAnIndicatorAreIgnored) {
    feed(12, pattern(48, 1));
    feed(13, pattern(48, 2));
    EXPECT_EQ(xpad_dg.dg_size, 0);
    EXPECT_TRUE(handed_groups().empty());
}

TEST_F(DataGroup, LongestDataGroupIsCollectedWhole) {
    feed(1, indicator(16383));
    ASSERT_EQ(xpad_dg.dg_size, 16383);
    Bytes expected;
    // 16383 is the largest 14-bit number. It takes 342 pieces of 48 bytes, 16416 in all; the last
    // piece gives 15 bytes and its other 33 are dropped. The seed wraps after 256 pieces.
    for (int i = 0; expected.size() < 16383; ++i) {
        const Bytes piece = pattern(48, static_cast<uint8_t>(i));
        feed(i == 0 ? 12u : 13u, piece);
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    expected.resize(16383);
    ASSERT_EQ(handed_groups().size(), 1u);
    EXPECT_EQ(handed_groups()[0], expected);
}

// The decoder keeps one data group buffer: allocated at the announced size,
// grown only for a longer data group, and given back when the decoder stops.
TEST_F(DataGroup, OneAllocationOfTheAnnouncedSizeKeptUntilTheDecoderStops) {
    // A reference to running counters, so the starting values are copied and later checks are
    // relative to them.
    const auto &stats = korvane::seam::alloc_stats;
    const uint64_t calls = stats.calls;
    const int64_t live = stats.live;
    feed(1, indicator(50));
    EXPECT_EQ(stats.calls, calls + 1);
    EXPECT_EQ(stats.live, live + 1);
    EXPECT_NE(xpad_dg.dg_buffer, nullptr);
    feed(12, pattern(48, 1));
    feed(13, pattern(2, 2));
    ASSERT_EQ(handed_groups().size(), 1u);
    EXPECT_EQ(xpad_dg.dg_buffer, nullptr) << "no data group under way after the hand-off";
    EXPECT_EQ(stats.calls, calls + 1);
    // Replaced data groups of no greater size use the same buffer; a longer
    // one grows it, the shorter one given back first.
    feed(1, indicator(50));
    feed(1, indicator(20));
    EXPECT_EQ(stats.calls, calls + 1);
    EXPECT_EQ(stats.live, live + 1);
    feed(1, indicator(70));
    EXPECT_EQ(stats.calls, calls + 2);
    EXPECT_EQ(stats.live, live + 1);
    // A reset drops the data group and keeps the buffer; the decoder's end
    // gives it back.
    xpad_dg_reset();
    EXPECT_EQ(xpad_dg.dg_buffer, nullptr);
    EXPECT_EQ(stats.live, live + 1);
    xpad_dg_release();
    EXPECT_EQ(stats.live, live);
    // The same check through the decoder's own exit: a data group still under way must not keep
    // its buffer.
    feed(1, indicator(50));
    audio_pad_exit();
    EXPECT_EQ(stats.live, live);
}

TEST_F(DataGroup, FailedAllocationLeavesNoDataGroupUnderWay) {
    feed(1, indicator(30));
    feed(12, pattern(10, 1));
    // Aims the failure at the very next allocation. The 40 bytes announced next exceed the 30 of
    // the buffer in hand; a group of 30 or fewer would reuse it and never reach the failure.
    korvane::seam::alloc_stats.fail_at = korvane::seam::alloc_stats.calls + 1;
    feed(1, indicator(40));
    EXPECT_EQ(xpad_dg.dg_size, 0);
    EXPECT_EQ(xpad_dg.dg_offset, 0);
    EXPECT_EQ(xpad_dg.dg_buffer, nullptr);
    feed(12, pattern(48, 2));
    EXPECT_TRUE(handed_groups().empty());
    // The next indicator is served again.
    feed(1, indicator(5));
    feed(12, pattern(5, 3));
    ASSERT_EQ(handed_groups().size(), 1u);
    EXPECT_EQ(handed_groups()[0], pattern(5, 3));
}

TEST_F(DataGroup, ResetClearsIndicatorButNotComputedCrc) {
    // 0x40 in the first byte sets the rfa bit above the length. The head's third byte is the high
    // half of the CRC field, hence 0xCE00 until a tail fills in the low half.
    feed(1, Bytes{0x40, 0x64, 0xCE}, DGLI_HEAD);
    EXPECT_EQ(xpad_dgli.rfa, 1);
    EXPECT_EQ(xpad_dgli.crc_field, 0xCE00);
    const uint16_t crc = crc_computed;
    xpad_dg_reset();
    EXPECT_EQ(xpad_dgli.rfa, 0);
    EXPECT_EQ(xpad_dgli.group_length, 0);
    EXPECT_EQ(xpad_dgli.crc_field, 0);
    EXPECT_EQ(crc_computed, crc);
}

}  // namespace
}  // namespace korvane::test
