// dg_decoder on well-formed data groups: what reaches the MOT decoder, and
// that a missing CRC flag or any changed byte stops it.
#include "dg_test_support.h"

#include <cstring>

namespace {

using korvane::test::Bytes;
using korvane::test::DgDecoderTest;
using korvane::test::mot_segment;
using korvane::test::with_crc;
using korvane::test::operator+;

// The usual MOT header data group: CRC, session header and user access
// field, type 3; last segment 0; Transport Id 0x1234.
const Bytes kExampleFields = {0x73, 0x00, 0x80, 0x00, 0x12, 0x12, 0x34};

// The group is 15 bytes long: 7 of header fields, 2 of segmentation header, 4 of body and 2 of
// CRC. The data field therefore starts at offset 7 and holds 15 - 7 - 2 = 6 bytes.
Bytes example_group() { return with_crc(kExampleFields + mot_segment(4)); }

TEST_F(DgDecoderTest, ExampleGroupReachesTheMotDecoder) {
    const Bytes group = example_group();
    // Calls dg_decoder directly because decode() works on a copy that is gone when it returns, and
    // nulls the recorded group pointer. Here the buffer outlives the call, so the pointer handed
    // on can be compared with it.
    Bytes exact(group);
    calls().clear();
    dg_decoder(exact.data(), static_cast<int>(exact.size()));
    ASSERT_EQ(calls().size(), 1u);
    const auto &c = calls()[0];
    EXPECT_EQ(c.group, exact.data());
    EXPECT_EQ(c.group_length, static_cast<int>(exact.size()));
    EXPECT_EQ(c.offset, 7) << "data field right after the header fields";
    EXPECT_EQ(c.data_field_length, 6) << "segmentation header and 4 bytes, up to the CRC";
    EXPECT_EQ(c.info.header.type, 3);
    EXPECT_EQ(c.info.session.last_flag, 1);
    EXPECT_EQ(c.info.session.segment_number, 0);
    EXPECT_EQ(c.info.session.transport_id, 0x1234);
}

// The expected offset is the sum of the parts the flags announce: 2 bytes of header, 2 more for an
// extension field, 2 for a session header, and the length indicator plus 1 for a user access
// field. The row with user access 0x15 gives 2 + 2 + 1 + 5 = 10.
TEST_F(DgDecoderTest, HeaderFieldVariants) {
    struct Row {
        const char *note;
        Bytes fields;  // header fields; a 3-byte MOT segment and the CRC follow
        long offset;
        // Rows without a session header expect last 1 and number 0: such a group counts as a
        // single, complete segment.
        int type, last;
        // A 0 also stands for an absent field here, since dg_decoder passes on a cleared record.
        // The parsers on their own leave an absent field unwritten.
        uint16_t number, transport_id, extension_field;
        Bytes address;
    } const rows[] = {
        {"0x73: example", kExampleFields, 7, 3, 1, 0, 0x1234, 0, {}},
        {"0xF3: extension field, everything 2 bytes later",
         {0xF3, 0x00, 0xAB, 0xCD, 0x80, 0x00, 0x12, 0x12, 0x34},
         9,
         3,
         1,
         0,
         0x1234,
         0xABCD,
         {}},
        {"0x43: no session header, no user access field", {0x43, 0x00}, 2, 3, 1, 0, 0, 0, {}},
        {"0x63: session header only", {0x63, 0x00, 0x05, 0x07}, 4, 3, 0, 0x0507, 0, 0, {}},
        {"0x53: user access field only, last and only segment 0",
         {0x53, 0x00, 0x12, 0x12, 0x34},
         5,
         3,
         1,
         0,
         0x1234,
         0,
         {}},
        {"session 0x80 0x05: last, segment 5", {0x73, 0x00, 0x80, 0x05, 0x12, 0x12, 0x34}, 7, 3, 1, 5, 0x1234, 0, {}},
        {"session 0x7F 0xFF: not last, segment 32,767",
         {0x73, 0x00, 0x7F, 0xFF, 0x12, 0x12, 0x34},
         7,
         3,
         0,
         32767,
         0x1234,
         0,
         {}},
        {"user access 0x11 0x12: no Transport Id, 2 bytes", {0x73, 0x00, 0x80, 0x00, 0x11, 0x12}, 6, 3, 1, 0, 0, 0, {}},
        {"user access 0x03 0xA1 0xA2 0xA3: address only, 4 bytes",
         {0x73, 0x00, 0x80, 0x00, 0x03, 0xA1, 0xA2, 0xA3},
         8,
         3,
         1,
         0,
         0,
         0,
         {0xA1, 0xA2, 0xA3}},
        {"user access 0x15 0x00 0x07 0xB1 0xB2 0xB3: Transport Id 7",
         {0x73, 0x00, 0x80, 0x00, 0x15, 0x00, 0x07, 0xB1, 0xB2, 0xB3},
         10,
         3,
         1,
         0,
         7,
         0,
         {0xB1, 0xB2, 0xB3}},
        {"type 4 (MOT body)", {0x74, 0x00, 0x00, 0x02, 0x12, 0x00, 0x07}, 7, 4, 0, 2, 7, 0, {}},
        {"type 0 passes too: the MOT decoder ignores it",
         {0x70, 0x00, 0x80, 0x00, 0x12, 0x12, 0x34},
         7,
         0,
         1,
         0,
         0x1234,
         0,
         {}},
    };
    for (const auto &r : rows) {
        // decode() drops the calls of the row before, so a count of 1 means that calls()[0]
        // belongs to this row. The assertion is fatal because indexing an empty list would be
        // undefined.
        ASSERT_EQ(decode(with_crc(r.fields + mot_segment(3))), 1u) << r.note;
        const auto &c = calls()[0];
        EXPECT_EQ(c.offset, r.offset) << r.note;
        // The 2-byte segmentation header and 3 bytes of body, whatever the length of the fields in
        // front; the CRC is not counted.
        EXPECT_EQ(c.data_field_length, 5) << r.note;
        EXPECT_EQ(c.info.header.type, r.type) << r.note;
        EXPECT_EQ(c.info.header.crc_flag, 1) << r.note;
        EXPECT_EQ(c.info.header.extension_field, r.extension_field) << r.note;
        EXPECT_EQ(c.info.session.last_flag, r.last) << r.note;
        EXPECT_EQ(c.info.session.segment_number, r.number) << r.note;
        EXPECT_EQ(c.info.session.transport_id, r.transport_id) << r.note;
        // Compares the whole array, so bytes written past the address show as well as missing
        // ones.
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(c.info.session.end_user_address[i], i < r.address.size() ? r.address[i] : 0)
                << r.note << ", end user address byte " << i;
    }
}

// The CRC flag is bit 0x40 of the first byte, and it is 0 in 0x33, 0x03 and 0xB3. A group without
// it is dropped even if its last two bytes happen to be a correct CRC.
TEST_F(DgDecoderTest, WithoutTheCrcFlagNothingIsDecoded) {
    struct Row {
        const char *note;
        Bytes fields;
    } const rows[] = {
        {"0x33: example with CRC flag 0, correct CRC", {0x33, 0x00, 0x80, 0x00, 0x12, 0x12, 0x34}},
        {"0x03: no flags at all", {0x03, 0x00}},
        {"0xB3: extension, CRC flag 0", {0xB3, 0x00, 0xAB, 0xCD, 0x80, 0x00, 0x12, 0x12, 0x34}},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(decode(with_crc(r.fields + mot_segment(4))), 0u) << r.note;
        EXPECT_EQ(decode(r.fields + mot_segment(4)), 0u) << r.note << ", no CRC bytes";
    }
}

// Tries 255 other values at each of the 15 positions. A 16-bit CRC detects any error confined to 8
// neighbouring bits, so no replacement can slip through by chance. Some changes to byte 0 also
// clear the CRC flag, which stops the group as well.
TEST_F(DgDecoderTest, AnySingleChangedByteStopsTheGroup) {
    const Bytes group = example_group();
    // Shows that the unchanged group passes; without this, a decoder that refused everything would
    // satisfy the loop.
    ASSERT_EQ(decode(group), 1u);
    for (size_t i = 0; i < group.size(); ++i)
        for (int v = 0; v < 256; ++v) {
            if (v == group[i]) continue;
            Bytes changed = group;
            changed[i] = static_cast<uint8_t>(v);
            ASSERT_EQ(decode(changed), 0u)
                << "byte " << i << " changed to " << v << (i >= group.size() - 2 ? " (CRC byte)" : "");
        }
}

// The first group fills the extension field, session header, Transport Id and address, and the
// second announces none of them. Any value that survived would be seen in the second record.
TEST_F(DgDecoderTest, RecordIsClearedForEveryGroup) {
    ASSERT_EQ(decode(with_crc(Bytes{0xF3, 0x00, 0xAB, 0xCD, 0x00, 0x03, 0x15, 0x00, 0x07, 0xB1, 0xB2, 0xB3} +
                              mot_segment(2))),
              1u);
    ASSERT_EQ(calls()[0].info.session.transport_id, 7);
    // No extension, no session header, no user access field: nothing left
    // over from the group before.
    ASSERT_EQ(decode(with_crc(Bytes{0x43, 0x00} + mot_segment(2))), 1u);
    // Refers into the list of calls, so it holds only until the next decode() clears that list.
    const dg_info_t &info = calls()[0].info;
    EXPECT_EQ(info.header.extension_field, 0);
    EXPECT_EQ(info.session.transport_id, 0);
    EXPECT_EQ(info.session.transport_id_flag, 0);
    EXPECT_EQ(info.session.length_indicator, 0);
    EXPECT_EQ(info.session.segment_number, 0);
    // The first group had last flag 0 (session bytes 0x00 0x03), so this 1 is set for the new
    // group and not left over.
    EXPECT_EQ(info.session.last_flag, 1);
    for (const uint8_t b : info.session.end_user_address) EXPECT_EQ(b, 0);
}

}  // namespace
