// The five exported header parsers and size functions. Each field is given in
// a buffer of exactly the bytes it announces, and every record starts filled
// with a sentinel so that a write outside a parser's own fields shows.
#include "dg_test_support.h"

#include <cstring>

namespace {

using korvane::test::Bytes;

// Parser records start with every byte 0x5A, so a field that was not written reads 0x5A, or 0x5A5A
// when it is 16 bits wide, in either byte order. The tests parse a field into such a record,
// compare what should have been written, and compare the rest with a fresh sentinel. The size
// functions then work on the parsed record, not on the bytes, so a parser has to run before them.
dg_header_t header_sentinel() {
    dg_header_t h;
    std::memset(&h, 0x5A, sizeof h);
    return h;
}
dg_session_t session_sentinel() {
    dg_session_t s;
    std::memset(&s, 0x5A, sizeof s);
    return s;
}

// In the first byte, bits 0x80, 0x40, 0x20 and 0x10 are the extension, CRC, segment and user
// access flags, and the low four bits are the type. 0x54 is 0101 0100: CRC and user access set,
// type 4. The second byte holds the continuity index in its high half and the repetition index in
// its low half, so 0x5A gives 5 and 10.
TEST(DgFields, DataGroupHeader) {
    struct Row {
        const char *note;
        Bytes bytes;
        int ext, crc, seg, ua, type;
        uint8_t ci, ri;
        uint16_t extension_field;  // 0x5A5A: not written
        int size;
    } const rows[] = {
        {"0x73: CRC, session, user access, type 3", {0x73, 0x00}, 0, 1, 1, 1, 3, 0, 0, 0x5A5A, 2},
        {"0xF3: extension field from bytes 2 and 3", {0xF3, 0x00, 0xAB, 0xCD}, 1, 1, 1, 1, 3, 0, 0, 0xABCD, 4},
        {"0x43: no session header, no user access field", {0x43, 0x00}, 0, 1, 0, 0, 3, 0, 0, 0x5A5A, 2},
        {"0x33: CRC flag 0", {0x33, 0x00}, 0, 0, 1, 1, 3, 0, 0, 0x5A5A, 2},
        {"continuity 5, repetition 10, type 4", {0x54, 0x5A}, 0, 1, 0, 1, 4, 5, 10, 0x5A5A, 2},
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF}, 1, 1, 1, 1, 15, 15, 15, 0xFFFF, 4},
        {"all zeros", {0x00, 0x00}, 0, 0, 0, 0, 0, 0, 0, 0x5A5A, 2},
    };
    for (const auto &r : rows) {
        // A separate copy of the row's exact length, so that AddressSanitizer can catch a parser
        // that reads an extension field the flag does not announce.
        Bytes exact(r.bytes);
        dg_header_t h = header_sentinel();
        dg_get_dgh_info(exact.data(), &h);
        EXPECT_EQ(h.extension_flag, r.ext) << r.note;
        EXPECT_EQ(h.crc_flag, r.crc) << r.note;
        EXPECT_EQ(h.segment_flag, r.seg) << r.note;
        EXPECT_EQ(h.user_access_flag, r.ua) << r.note;
        EXPECT_EQ(h.type, r.type) << r.note;
        EXPECT_EQ(h.continuity_index, r.ci) << r.note;
        EXPECT_EQ(h.repetition_index, r.ri) << r.note;
        // Stays 0x5A5A when the extension flag is 0: the parser leaves the field alone and does
        // not zero it.
        EXPECT_EQ(h.extension_field, r.extension_field) << r.note;
        EXPECT_EQ(dg_get_dgh_size(&h), r.size) << r.note;
    }
}

// Starts from an all-zero record and changes one flag, so the step from 2 to 4 can come from
// nothing else.
TEST(DgFields, HeaderSizeFollowsTheExtensionFlagOnly) {
    dg_header_t h{};
    EXPECT_EQ(dg_get_dgh_size(&h), 2) << "extension flag 0";
    h.extension_flag = 1;
    EXPECT_EQ(dg_get_dgh_size(&h), 4) << "extension flag 1";
}

// The top bit is the last flag and the other 15 bits are the segment number, high byte first. 0x80
// 0x05 gives last 1 and number 5; 0x7F 0xFF gives last 0 and the largest number, 32,767.
TEST(DgFields, SessionHeader) {
    struct Row {
        const char *note;
        Bytes bytes;
        int last;
        uint16_t number;
    } const rows[] = {
        {"0x80 0x05: last, segment 5", {0x80, 0x05}, 1, 5},
        {"0x7F 0xFF: not last, segment 32,767", {0x7F, 0xFF}, 0, 32767},
        {"0x80 0x00: last, segment 0", {0x80, 0x00}, 1, 0},
        {"0x01 0x00: high byte of the number", {0x01, 0x00}, 0, 256},
    };
    for (const auto &r : rows) {
        Bytes exact(r.bytes);
        dg_session_t s = session_sentinel();
        dg_get_session_info(exact.data(), &s);
        EXPECT_EQ(s.last_flag, r.last) << r.note;
        EXPECT_EQ(s.segment_number, r.number) << r.note;
        // The session header and the user access field share one record, and each has its own
        // parser. This one must not touch the fields of the other.
        dg_session_t untouched = session_sentinel();
        EXPECT_EQ(s.rfa, untouched.rfa) << r.note;
        EXPECT_EQ(s.transport_id_flag, untouched.transport_id_flag) << r.note;
        EXPECT_EQ(s.length_indicator, untouched.length_indicator) << r.note;
        EXPECT_EQ(s.transport_id, untouched.transport_id) << r.note;
        EXPECT_EQ(0, std::memcmp(s.end_user_address, untouched.end_user_address, 16)) << r.note;
    }
}

// The first byte holds Rfa in its top three bits, the Transport Id flag in bit 0x10 and the length
// indicator in the low four bits. The Transport Id is read only if the flag is set and the
// indicator is at least 2. The address takes what remains: 0x1F leaves 15 - 2 = 13 bytes, 0x0F all
// 15.
TEST(DgFields, UserAccessField) {
    struct Row {
        const char *note;
        Bytes bytes;
        uint8_t rfa;
        int tid_flag;
        uint8_t li;
        uint16_t transport_id;  // 0x5A5A: not written
        Bytes address;          // written from the start; the rest keeps 0x5A
        int size;
    } const rows[] = {
        {"0x12 0x12 0x34: Transport Id 0x1234", {0x12, 0x12, 0x34}, 0, 1, 2, 0x1234, {}, 3},
        {"0x11 0x12: flag 1, indicator 1, no Transport Id", {0x11, 0x12}, 0, 1, 1, 0x5A5A, {}, 2},
        {"0x03 0xA1 0xA2 0xA3: flag 0, address only", {0x03, 0xA1, 0xA2, 0xA3}, 0, 0, 3, 0x5A5A, {0xA1, 0xA2, 0xA3}, 4},
        {"0x15 0x00 0x07 0xB1 0xB2 0xB3: Transport Id 7 and address",
         {0x15, 0x00, 0x07, 0xB1, 0xB2, 0xB3},
         0,
         1,
         5,
         7,
         {0xB1, 0xB2, 0xB3},
         6},
        {"0x10: flag 1, indicator 0", {0x10}, 0, 1, 0, 0x5A5A, {}, 1},
        {"0x00: flag 0, indicator 0", {0x00}, 0, 0, 0, 0x5A5A, {}, 1},
        {"0xE0: Rfa 7", {0xE0}, 7, 0, 0, 0x5A5A, {}, 1},
        {"0x0F: 15 address bytes",
         {0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         0,
         0,
         15,
         0x5A5A,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         16},
        {"0x1F: Transport Id and 13 address bytes",
         {0x1F, 0xFE, 0xDC, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         0,
         1,
         15,
         0xFEDC,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         16},
    };
    for (const auto &r : rows) {
        Bytes exact(r.bytes);
        dg_session_t s = session_sentinel();
        dg_get_userfield(exact.data(), &s);
        EXPECT_EQ(s.rfa, r.rfa) << r.note;
        EXPECT_EQ(s.transport_id_flag, r.tid_flag) << r.note;
        EXPECT_EQ(s.length_indicator, r.li) << r.note;
        EXPECT_EQ(s.transport_id, r.transport_id) << r.note;
        // The longest address is 15 bytes, so the last of the 16 array bytes keeps its sentinel in
        // every row.
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(s.end_user_address[i], i < r.address.size() ? r.address[i] : 0x5A)
                << r.note << ", end user address byte " << i;
        // The indicator counts the bytes after the first one, whether or not they were stored:
        // 0x11 has size 2 although its second byte goes into no field.
        EXPECT_EQ(dg_get_userfield_size(&s), r.size) << r.note;
        const dg_session_t untouched = session_sentinel();
        EXPECT_EQ(s.last_flag, untouched.last_flag) << r.note;
        EXPECT_EQ(s.segment_number, untouched.segment_number) << r.note;
    }
}

// Covers both ends of the 4-bit indicator, so the field takes 1 to 16 bytes.
TEST(DgFields, UserAccessFieldSizeIsTheIndicatorPlusOne) {
    dg_session_t s{};
    EXPECT_EQ(dg_get_userfield_size(&s), 1) << "length indicator 0";
    s.length_indicator = 15;
    EXPECT_EQ(dg_get_userfield_size(&s), 16) << "length indicator 15";
}

}  // namespace
