// Hostile data groups: too short for their header fields, lying segment sizes
// and user access length indicators, wrong CRCs, and groups longer than one
// crc_16_calc call covers. Every group lies in a heap buffer of exactly its
// length, so that the sanitizer build catches any read beyond it.
#include "dg_test_support.h"

#include <climits>

namespace {

using korvane::encode::crc16;
using korvane::test::Bytes;
using korvane::test::DgDecoderTest;
using korvane::test::mot_segment;
using korvane::test::with_crc;
using korvane::test::operator+;

const Bytes kExampleFields = {0x73, 0x00, 0x80, 0x00, 0x12, 0x12, 0x34};

TEST_F(DgDecoderTest, TooShortOrNegativeLengthsAreDropped) {
    const Bytes group = with_crc(kExampleFields + mot_segment(4));
    struct Row {
        const char *note;
        int length;
    } const rows[] = {
        {"INT_MIN", INT_MIN}, {"-1", -1}, {"0", 0}, {"1", 1}, {"2: only a CRC", 2}, {"3", 3},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(decode(Bytes(group.begin(), group.begin() + (r.length > 0 ? r.length : 0)), r.length), 0u)
            << "length " << r.note;
        EXPECT_EQ(decode(group, r.length), 0u) << "length " << r.note << " over a longer buffer";
    }
    dg_decoder(nullptr, 0);
    dg_decoder(nullptr, 100);
    EXPECT_TRUE(calls().empty()) << "null data group";
}

TEST_F(DgDecoderTest, EveryTruncationWithAValidCrcIsDropped) {
    // Each group fills its MOT segment exactly; cut short anywhere and
    // protected again by a correct CRC, its header fields or its segment run
    // past the end.
    struct Row {
        const char *note;
        Bytes fields;
    } const rows[] = {
        {"example", kExampleFields},
        {"extension, session, user access with 15 bytes",
         {0xF3, 0x00, 0xAB, 0xCD, 0x80, 0x00, 0x1F, 0x12, 0x34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"no session header, no user access field", {0x43, 0x00}},
    };
    for (const auto &r : rows) {
        const Bytes protected_part = r.fields + mot_segment(6);
        ASSERT_EQ(decode(with_crc(protected_part)), 1u) << r.note << ", whole";
        for (size_t n = 0; n < protected_part.size(); ++n)
            EXPECT_EQ(decode(with_crc(Bytes(protected_part.begin(), protected_part.begin() + n))), 0u)
                << r.note << ", cut to " << n << " bytes before the CRC";
    }
}

TEST_F(DgDecoderTest, SegmentSizeMustFitInTheDataField) {
    struct Row {
        const char *note;
        Bytes data_field;
        bool passes;
    } const rows[] = {
        {"announces exactly what follows", mot_segment(10), true},
        {"announces one byte more than follows", mot_segment(10, 0, 11), false},
        {"announces less than follows", mot_segment(10, 0, 9), true},
        {"announces 0 with nothing after it", mot_segment(0), true},
        {"announces 8,191 over 10 bytes", mot_segment(10, 0, 8191), false},
        {"repetition count bits do not count as size", mot_segment(3, 7), true},
        {"repetition count 7, size one byte more than follows", mot_segment(3, 7, 4), false},
        {"one byte: half a segmentation header", {0x00}, false},
        {"no data field at all", {}, false},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(decode(with_crc(kExampleFields + r.data_field)), r.passes ? 1u : 0u) << r.note;
        if (r.passes) {
            EXPECT_EQ(calls()[0].data_field_length, static_cast<int>(r.data_field.size())) << r.note;
        }
    }
}

TEST_F(DgDecoderTest, UserAccessLengthIndicatorMustFitInTheGroup) {
    struct Row {
        const char *note;
        Bytes protected_part;
    } const rows[] = {
        {"indicator 15, 3 bytes before the CRC", {0x73, 0x00, 0x80, 0x00, 0x1F, 0x12, 0x34, 0x00}},
        {"indicator 15, nothing before the CRC", {0x73, 0x00, 0x80, 0x00, 0x0F}},
        {"indicator 5 with Transport Id, group ends after it", {0x53, 0x00, 0x15, 0x00, 0x07}},
        {"indicator 2 with Transport Id, one byte of it", {0x53, 0x00, 0x12, 0x12}},
        {"indicator 2, no room left for the segmentation header", {0x53, 0x00, 0x12, 0x12, 0x34}},
        {"indicator 4 eats the segmentation header", {0x53, 0x00, 0x14, 0x12, 0x34, 0x00, 0x00}},
    };
    for (const auto &r : rows) EXPECT_EQ(decode(with_crc(r.protected_part)), 0u) << r.note;
}

TEST_F(DgDecoderTest, WrongCrcIsDropped) {
    const Bytes body = kExampleFields + mot_segment(4);
    const uint16_t crc = crc16(body);
    struct Row {
        const char *note;
        uint16_t sent;
    } const rows[] = {
        {"CRC bytes swapped", static_cast<uint16_t>((crc << 8) | (crc >> 8))},
        {"CRC off by one", static_cast<uint16_t>(crc + 1)},
        {"CRC inverted", static_cast<uint16_t>(~crc)},
        {"CRC of the group without its last byte", crc16(Bytes(body.begin(), body.end() - 1))},
        {"zero", 0x0000},
    };
    for (const auto &r : rows) {
        ASSERT_NE(r.sent, crc) << r.note;
        EXPECT_EQ(decode(body + Bytes{static_cast<uint8_t>(r.sent >> 8), static_cast<uint8_t>(r.sent)}), 0u) << r.note;
    }
}

// A type 4 data group of `total` bytes with a `segment_size` MOT segment and
// filler up to the CRC.
Bytes long_group(size_t total, uint16_t segment_size) {
    Bytes body = Bytes{0x74, 0x00, 0x80, 0x03, 0x12, 0x00, 0x2A} + mot_segment(segment_size);
    for (size_t i = 0; body.size() < total - 2; ++i) body.push_back(static_cast<uint8_t>(i * 7));
    return with_crc(body);
}

TEST_F(DgDecoderTest, LongGroupsAreCheckedOverTheirWholeLength) {
    // One crc_16_calc call covers 65,535 bits: groups of up to 8,193 bytes.
    // Past that the CRC is continued, not given up.
    struct Row {
        const char *note;
        size_t total;
        uint16_t segment_size;
    } const rows[] = {
        {"8,193 bytes: one crc_16_calc call", 8193, 8182},
        {"8,194 bytes: one byte continued", 8194, 8183},
        {"8,202 bytes: largest segment, filling the data field", 8202, 8191},
        {"10,000 bytes: largest segment and filler", 10000, 8191},
        {"16,383 bytes: the longest a length indicator announces", 16383, 8191},
    };
    for (const auto &r : rows) {
        const Bytes group = long_group(r.total, r.segment_size);
        ASSERT_EQ(group.size(), r.total) << r.note;
        ASSERT_EQ(decode(group), 1u) << r.note;
        EXPECT_EQ(calls()[0].offset, 7) << r.note;
        EXPECT_EQ(calls()[0].data_field_length, static_cast<int>(r.total - 9)) << r.note;
        EXPECT_EQ(calls()[0].info.header.type, 4) << r.note;
        EXPECT_EQ(calls()[0].info.session.segment_number, 3) << r.note;
        EXPECT_EQ(calls()[0].info.session.transport_id, 42) << r.note;
    }
}

TEST_F(DgDecoderTest, LongGroupsFailTheirCheckAsShortOnesDo) {
    const Bytes group = long_group(10000, 8191);
    ASSERT_EQ(decode(group), 1u);

    EXPECT_EQ(decode(group, 9999), 0u) << "10,000-byte group handed on as 9,999 bytes";
    EXPECT_EQ(decode(Bytes(group.begin(), group.end() - 1)), 0u) << "10,000-byte group missing its last byte";
    for (const size_t i : {size_t{8191}, size_t{8192}, size_t{9000}, size_t{9997}}) {
        Bytes changed = group;
        changed[i] ^= 0x01;
        EXPECT_EQ(decode(changed), 0u) << "bit flipped in byte " << i << ", beyond one crc_16_calc call";
    }
    // A CRC taken over the bit count cut to 16 bits is not the group's CRC.
    Bytes body(group.begin(), group.end() - 2);
    const uint16_t wrapped = static_cast<uint16_t>(crc_16_calc(body.data(), static_cast<uint16_t>(body.size() * 8)));
    body.push_back(static_cast<uint8_t>(wrapped >> 8));
    body.push_back(static_cast<uint8_t>(wrapped));
    EXPECT_EQ(decode(body), 0u) << "CRC over a wrapped 16-bit bit count";

    // The largest segment filling its data field exactly, one byte short of
    // it and protected by a correct CRC.
    const Bytes exact = long_group(8202, 8191);
    ASSERT_EQ(decode(exact), 1u);
    Bytes short_body(exact.begin(), exact.end() - 3);
    EXPECT_EQ(decode(with_crc(short_body)), 0u) << "8,201 bytes: segment one byte short";
}

}  // namespace
