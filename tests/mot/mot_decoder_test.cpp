// mot_decoder with hand-made data groups: segmentation header, session
// states, the header core and its parameters, MOT time, and whole objects.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/alloc.h"
#include "korvane.h"
#include "mot/mot_header.h"
#include "mot_fixture.h"

namespace korvane::test {
namespace {

using DecoderTest = MotTest;

// Joins the parts in the order given. The initializer_list lets callers mix braced byte lists with
// named vectors, so an expected byte string can be written part by part.
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies n raw bytes so that slot memory compares with == and gtest prints both sides on a
// mismatch. The caller must know that n bytes are readable at p.
std::vector<uint8_t> bytes_of(const uint8_t *p, size_t n) { return std::vector<uint8_t>(p, p + n); }

// The size is that of the whole struct, so a comparison with it also covers any padding between
// the fields of mot_time_t. A decoder that set the fields one by one could fail it.
std::vector<uint8_t> all_ff_time() { return std::vector<uint8_t>(sizeof(mot_time_t), 0xFF); }

// Calls mot_decoder directly instead of through feed, because feed writes repetition count 0 and
// ends the field right after the segment. Here the upper three bits of the size word are set and
// extra bytes follow. Only the low 13 bits may count: 0xE010 & 0x1FFF = 16.
TEST_F(DecoderTest, SegmentationHeaderGivesTheSegmentSize) {
    std::vector<uint8_t> field = {0xE0, 0x10};  // repetition count 7, 16 bytes
    const std::vector<uint8_t> segment = pattern(16, 3);
    field.insert(field.end(), segment.begin(), segment.end());
    field.insert(field.end(), 8, 0xAA);  // CRC and more beyond the segment
    // Value-initialized, so last_flag is 0. That is why the session is expected to stay in the
    // receiving state instead of being joined.
    dg_info_t info{};
    info.header.type = kBodyGroup;
    info.session.transport_id = 11;
    info.session.segment_number = 0;
    mot_decoder(field.data(), &info);
    mot_session_t *s = session_of(body_list, 11);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->total_size, 16u);
    EXPECT_EQ(s->state, MOT_SESSION_RECEIVING);
    const auto *seg = reinterpret_cast<mot_segment_t *>(s->segments.first);
    // Checks length and content together: had the trailing 0xAA bytes been stored, the vector
    // would be longer than 16.
    EXPECT_EQ(bytes_of(seg->data, seg->length), segment);

    // Taken after transport id 11 got its slot, so any movement from here on can come only from
    // the empty segment.
    const uint8_t index = mngr_list_index;
    // The size field is 0, yet two more bytes follow, so it is the announced size that must turn
    // the segment away and not the end of the buffer.
    const uint8_t empty[] = {0x00, 0x00, 0x12, 0x34};
    info.session.transport_id = 12;
    mot_decoder(empty, &info);
    EXPECT_EQ(session_of(body_list, 12), nullptr) << "size 0 is ignored";
    EXPECT_EQ(mngr_list_index, index) << "not even a slot is taken";
}

// The decoder's sessions and segments come from its arena; the exported
// store functions a host may call on body_list still give them back (and
// the host's own records from the heap beside them), and mot_decoder_exit
// leaves nothing (the fixture checks).
TEST_F(DecoderTest, TheHostMayEditTheDecodersSessionsWithTheStoreFunctions) {
    // Four segments of 100 bytes make total_size 400, the starting point for the sums below. None
    // is flagged last, so the session stays open while it is edited.
    for (uint16_t n = 0; n < 4; ++n) feed(kBodyGroup, 21, n, false, pattern(100, static_cast<uint8_t>(n)));
    feed(kBodyGroup, 22, 0, false, pattern(30, 9));
    mot_session_t *s = session_of(body_list, 21);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->segments.count, 4u);
    // Takes out segment number 1 alone: 400 - 100 = 300. The session record must stay where it is,
    // since s is used again afterwards.
    mot_delete_session(&body_list, 21, 1);
    EXPECT_EQ(s->segments.count, 3u);
    EXPECT_EQ(s->total_size, 300u);
    // A host's segment beside the decoder's, replaced once with another length.
    ASSERT_NE(mot_add_session(s, 1, pattern(50, 1).data(), 50), nullptr);
    // Number 2 is already stored with 100 bytes, so this replaces it instead of adding a segment.
    // The total goes from 350 to 310 and the count stays at 4.
    ASSERT_NE(mot_add_session(s, 2, pattern(60, 2).data(), 60), nullptr);
    EXPECT_EQ(s->total_size, 350u - 100u + 60u);
    // The decoder goes on storing into the session the host edited.
    feed(kBodyGroup, 21, 4, true, pattern(10, 4));
    // Segments 0 to 4: three of the decoder's first four, the host's replacements for 1 and 2
    // counted once each, and the new number 4.
    EXPECT_EQ(s->segments.count, 5u);
    // Session 22 is emptied before it is removed, whereas session 23 below is removed with its
    // segment still inside. The live count in TearDown shows that neither way leaves a block
    // behind.
    mot_delete_all_session(&session_of(body_list, 22)->segments);
    mot_remove_element(&body_list, 22);
    EXPECT_EQ(session_of(body_list, 22), nullptr);
    ASSERT_NE(mot_insert_element(&body_list, 23), nullptr) << "a host's session in the decoder's list";
    ASSERT_NE(mot_add_session(session_of(body_list, 23), 0, pattern(5, 3).data(), 5), nullptr);
    mot_remove_element(&body_list, 23);
}

// The payload is a well-formed header in a single flagged segment, so nothing but the group type
// can be the reason for ignoring it. Neither a session nor a slot may be taken, because a new slot
// could push out an object still being received.
TEST_F(DecoderTest, OnlyHeaderAndBodyGroupsAreDecoded) {
    const uint8_t index = mngr_list_index;
    for (int type : {0, 1, 2, 5, 6, 7, 15}) feed(type, 20, 0, true, mot_header(100, 2, 1));
    EXPECT_EQ(header_list.count + body_list.count, 0u);
    EXPECT_EQ(mngr_list_index, index);
    EXPECT_EQ(slot_of(20), nullptr);
}

// The seven bytes hold four fields packed without gaps: 28 bits of body size, 13 of header size, 6
// of content type and 9 of subtype. The header size spans three bytes and the subtype two, which
// is where a wrong shift or mask would show.
TEST_F(DecoderTest, HeaderCoreFields) {
    struct Row {
        std::vector<uint8_t> core;
        uint32_t body_size;
        uint16_t header_size;
        uint8_t type;
        uint16_t subtype;
        // The combined number from mot_get_content_type, type << 9 | subtype. For type 2 and
        // subtype 1 that is 1024 + 1 = 1025.
        int value;
    };
    // In the first row 0x0001388 is 5000, and the header size is 0x0C << 1 plus the clear top bit
    // of 0x04, which gives 24. The second row fills every field with ones. The third sets the
    // header size alone, so bits leaking into a neighbour would be seen. In the last, 0x03 and the
    // top bit of 0x8A give 7, and the remaining bits of 0x8A give type 5.
    const Row rows[] = {
        {{0x00, 0x01, 0x38, 0x80, 0x0C, 0x04, 0x01}, 5000, 24, 2, 1, 1025},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x0FFFFFFF, 0x1FFF, 0x3F, 0x1FF, 0x3F << 9 | 0x1FF},
        {{0x00, 0x00, 0x00, 0x0F, 0xFF, 0x80, 0x00}, 0, 0x1FFF, 0, 0, 0},
        {{0x00, 0x00, 0x00, 0x00, 0x03, 0x8A, 0x00}, 0, 7, 5, 0, 2560},
    };
    for (const Row &row : rows) {
        const mot_header_core_t core = mot_decode_header_core(ByteView(row.core.data(), row.core.size()));
        EXPECT_EQ(core.body_size, row.body_size);
        EXPECT_EQ(core.header_size, row.header_size);
        EXPECT_EQ(core.content_type, row.type);
        EXPECT_EQ(core.content_subtype, row.subtype);
        EXPECT_EQ(mot_get_content_type(&core), row.value);
    }
}

// The 24-byte header: core, TriggerTime "now" (PLI 2) and a 10-byte ContentName.
std::vector<uint8_t> header_24() {
    const std::vector<uint8_t> name = {0x00, 'a', 'b', 'c', 'd', '.', 'j', 'p', 'g', '!'};
    // The lengths must add up to the 24 in the core: 7 + 5 + 2 + 10. The name data therefore
    // starts at offset 14. 0x85 is PLI 2 with ParamId 5, and 0xCC is PLI 3 with ParamId 12
    // followed by its length byte.
    return cat({{0x00, 0x01, 0x38, 0x80, 0x0C, 0x04, 0x01}, {0x85, 0, 0, 0, 0}, {0xCC, 0x0A}, name});
}

// One segment, number 0 and flagged last, is a complete series, so the join and the decoding both
// happen inside this single feed call.
TEST_F(DecoderTest, AJoinedHeaderIsDecodedIntoItsSlot) {
    const std::vector<uint8_t> header = header_24();
    ASSERT_EQ(header.size(), 24u);
    feed(kHeaderGroup, 7, 0, true, header);
    const mot_object_t *slot = slot_of(7);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->header_core.body_size, 5000u);
    EXPECT_EQ(slot->header_core.header_size, 24);
    EXPECT_EQ(slot->header_core.content_type, 2);
    EXPECT_EQ(slot->header_core.content_subtype, 1);
    EXPECT_EQ(slot->time_param_id, 5);
    EXPECT_EQ(bytes_of(reinterpret_cast<const uint8_t *>(&slot->time), sizeof slot->time), all_ff_time());
    // The name is kept with its leading 0x00 byte, exactly as it stands in the header from offset
    // 14 on. The zero at index 10 then ends it.
    EXPECT_EQ(bytes_of(slot->content_name, 10), slice(header, 14, 10));
    EXPECT_EQ(slot->content_name[10], 0);
    EXPECT_EQ(session_of(header_list, 7)->state, MOT_SESSION_JOINED);
}

// HeaderSize has to equal the number of joined bytes before anything reaches the slot, the core
// included. Here it is 24 against 23.
TEST_F(DecoderTest, AHeaderWhoseSizeDiffersFromTheJoinedBytesIsDropped) {
    std::vector<uint8_t> header = header_24();
    header.pop_back();  // 23 bytes, HeaderSize still 24
    feed(kHeaderGroup, 7, 0, true, header);
    const mot_object_t *slot = slot_of(7);
    ASSERT_NE(slot, nullptr) << "the segment took a slot";
    mot_object_t fresh;
    // Cleared with memset, so that padding bytes are zero too and the memcmp over the whole struct
    // is meaningful. An untouched slot differs from zero only in its transport id and the all-ones
    // mjd.
    std::memset(&fresh, 0, sizeof fresh);
    fresh.transport_id = 7;
    fresh.time.mjd = 0xFFFFFFFF;
    EXPECT_EQ(std::memcmp(slot, &fresh, sizeof fresh), 0) << "nothing written";
    // The refusal belongs to the decoding step: the segments themselves were complete, so the
    // session still counts as joined.
    EXPECT_EQ(session_of(header_list, 7)->state, MOT_SESSION_JOINED);

    feed(kHeaderGroup, 8, 0, true, {0x00, 0x00, 0x00, 0x00, 0x03});  // shorter than a core
    // Five bytes cannot hold the 7-byte core, so the slot exists but its header size keeps the
    // initial 0.
    EXPECT_EQ(slot_of(8)->header_core.header_size, 0);
}

// Each row: the parameters of one header (after a core of BodySize 100,
// JFIF), and a check of the slot they leave.
struct ParamRow {
    const char *note;
    std::vector<uint8_t> params;
    // A std::function, because some checks capture the expected bytes while others capture
    // nothing, and both kinds have to fit into one array.
    std::function<void(const mot_object_t &)> check;
};

// Each parameter starts with a byte holding the PLI in its upper two bits and the ParamId in the
// lower six. PLI 0 has no data, 1 has one byte, 2 has four, and 3 is followed by a length. So 0x4A
// 0x07 is PLI 1, ParamId 10, value 7. Rows that test what is kept or overwritten first set the
// field with an earlier parameter of the same header.
TEST_F(DecoderTest, ExtensionParametersAndTheirSlotFields) {
    // Longer than the 100 bytes the slot keeps, and above 127, so that its length needs the
    // two-byte form: 0x80 0x96 is 150.
    const std::vector<uint8_t> name150 = pattern(150, 5);
    const std::vector<uint8_t> label17 = pattern(17, 6);
    const ParamRow rows[] = {
        {"short time, PLI 2: 58000 12:30, seconds and ms keep their values",
         {0xC5, 0x06, 0xB8, 0xA4, 0x0B, 0x1E, 0xB6, 0xA6, 0x85, 0xB8, 0xA4, 0x03, 0x1E},
         [](const mot_object_t &s) {
             // 0xB8A4031E splits into the validity bit, 17 bits of date (58000), two bits skipped,
             // the UTC flag 0, five bits of hours (12) and six of minutes (30).
             EXPECT_EQ(s.time_param_id, 5);
             EXPECT_EQ(s.time.mjd, 58000u);
             EXPECT_EQ(s.time.hours, 12);
             EXPECT_EQ(s.time.minutes, 30);
             EXPECT_EQ(s.time.seconds, 45) << "from the long form before";
             EXPECT_EQ(s.time.milliseconds, 678);
         }},
        {"long time, PLI 3 length 6: 12:30:45.678",
         {0xC5, 0x06, 0xB8, 0xA4, 0x0B, 0x1E, 0xB6, 0xA6},
         [](const mot_object_t &s) {
             // 0x0B instead of 0x03 in the third byte sets the UTC flag. The two extra bytes
             // 0xB6A6 then give six bits of seconds, 101101 = 45, and ten of milliseconds,
             // 1010100110 = 678.
             EXPECT_EQ(s.time.mjd, 58000u);
             EXPECT_EQ(s.time.hours, 12);
             EXPECT_EQ(s.time.minutes, 30);
             EXPECT_EQ(s.time.seconds, 45);
             EXPECT_EQ(s.time.milliseconds, 678);
         }},
        {"UTC flag 1 with PLI 2 is the short form",
         {0xC5, 0x06, 0xB8, 0xA4, 0x0B, 0x1E, 0xB6, 0xA6, 0x85, 0xB8, 0xA4, 0x0B, 0x1F},
         [](const mot_object_t &s) {
             // The flag alone does not select the long form. Taken with the rows on PLI 3, seconds
             // and milliseconds are written when the flag is 1 and the PLI is 3, and otherwise
             // keep their values.
             EXPECT_EQ(s.time.minutes, 31);
             EXPECT_EQ(s.time.seconds, 45) << "kept from the long form before";
             EXPECT_EQ(s.time.milliseconds, 678);
         }},
        {"ParamId 4 after ParamId 5: the last time parameter stays",
         {0xC5, 0x06, 0xB8, 0xA4, 0x0B, 0x1E, 0xB6, 0xA6, 0xC4, 0x06, 0xB8, 0xA4, 0x4B, 0x5F, 0x04, 0x01},
         [](const mot_object_t &s) {
             // The parameters share one time field, so the later one replaces both the id and the
             // value. 0x4B has its second-highest bit set, which is the lowest bit of the date and
             // makes it 58001.
             EXPECT_EQ(s.time_param_id, 4);
             EXPECT_EQ(s.time.mjd, 58001u);
             EXPECT_EQ(s.time.hours, 13);
             EXPECT_EQ(s.time.minutes, 31);
             EXPECT_EQ(s.time.seconds, 1);
             EXPECT_EQ(s.time.milliseconds, 1);
         }},
        {"validity 0 after a date: every byte of time 0xFF",
         {0x85, 0xB8, 0xA4, 0x03, 0x1E, 0x82, 0x00, 0x00, 0x00, 0x00},
         [](const mot_object_t &s) {
             EXPECT_EQ(s.time_param_id, 2);
             // The date set just before makes sure the 0xFF bytes are really written here and are
             // not left from the slot's setup.
             EXPECT_EQ(bytes_of(reinterpret_cast<const uint8_t *>(&s.time), sizeof s.time), all_ff_time());
         }},
        {"time of 2 bytes: the rest reads as zeros",
         {0xC5, 0x06, 0xB8, 0xA4, 0x0B, 0x1E, 0xB6, 0xA6, 0xC3, 0x02, 0xB8, 0xA4},
         [](const mot_object_t &s) {
             // The two missing bytes read as zero, and with them the UTC flag. That is what makes
             // this the short form despite PLI 3, so the seconds survive. The date still comes out
             // right because its two lowest bits, which lie in the third byte, are zero for 58000.
             EXPECT_EQ(s.time_param_id, 3);
             EXPECT_EQ(s.time.mjd, 58000u);
             EXPECT_EQ(s.time.hours, 0);
             EXPECT_EQ(s.time.minutes, 0);
             EXPECT_EQ(s.time.seconds, 45) << "short form: kept";
         }},
        {"long form announced in 4 bytes: seconds and ms read as zeros",
         {0xC5, 0x06, 0xB8, 0xA4, 0x0B, 0x1E, 0xB6, 0xA6, 0xC5, 0x04, 0xB8, 0xA4, 0x0B, 0x1F},
         [](const mot_object_t &s) {
             // PLI 3 with the UTC flag set is the long form even though the announced data stops
             // before the seconds. They are therefore overwritten with zero and not kept.
             EXPECT_EQ(s.time.minutes, 31);
             EXPECT_EQ(s.time.seconds, 0);
             EXPECT_EQ(s.time.milliseconds, 0);
         }},
        {"time without data (PLI 0): validity reads as 0, now",
         {0x85, 0xB8, 0xA4, 0x03, 0x1E, 0x05},
         [](const mot_object_t &s) { EXPECT_EQ(s.time.mjd, 0xFFFFFFFFu); }},
        {"ContentName of 150 bytes, two length bytes: 100 kept, next parameter 153 bytes on",
         cat({{0xCC, 0x80, 0x96}, name150, {0x4A, 0x07}}),
         [name150](const mot_object_t &s) {
             EXPECT_EQ(bytes_of(s.content_name, 100), slice(name150, 0, 100));
             EXPECT_EQ(s.content_name[100], 0);
             EXPECT_EQ(s.content_name[101], 0);
             // The priority parameter directly follows the name, so it is found only if the parser
             // steps over all 150 data bytes and not just the 100 it stores: 1 + 2 + 150 = 153.
             EXPECT_EQ(s.priority, 7);
         }},
        {"a shorter ContentName leaves the tail of a longer one",
         {0xCC, 0x04, 0x00, 'a', 'b', 'c', 0xCC, 0x02, 0x00, 'x'},
         [](const mot_object_t &s) {
             // Two bytes are written over the four of the first name, with nothing cleared behind
             // them, so 'b' and 'c' stay.
             EXPECT_EQ(bytes_of(s.content_name, 5), (std::vector<uint8_t>{0, 'x', 'b', 'c', 0}));
         }},
        {"priority, PLI 1", {0x4A, 0x07}, [](const mot_object_t &s) { EXPECT_EQ(s.priority, 7); }},
        {"priority, PLI 2: first kept byte, nothing beyond the field",
         cat({{0xCB, 0x11}, label17, {0x8A, 0x00, 0x00, 0x00, 0x07}}),
         [label17](const mot_object_t &s) {
             // The four data bytes are taken as a host-order number, of which the one-byte field
             // receives the first byte in memory. That is 7 on a little-endian host and 0 on a
             // big-endian one, so the expected value is computed the same way.
             uint32_t host = 7;
             EXPECT_EQ(s.priority, *reinterpret_cast<const uint8_t *>(&host));
             // The label was set before the priority. It must be intact, which shows that the
             // other three bytes of the number did not spill into it.
             EXPECT_EQ(bytes_of(s.label, 16), slice(label17, 1, 16));
         }},
        {"priority, PLI 0: nothing written",
         {0x4A, 0x07, 0x0A},
         [](const mot_object_t &s) { EXPECT_EQ(s.priority, 7); }},
        {"label: the 16 bytes after the character set byte", cat({{0xCB, 0x11}, label17}),
         [label17](const mot_object_t &s) { EXPECT_EQ(bytes_of(s.label, 16), slice(label17, 1, 16)); }},
        {"label of 5 data bytes: the rest of the field zeros",
         cat({{0xCB, 0x11}, label17, {0xCB, 0x05, 0x00, 'a', 'b', 'c', 'd'}}),
         [](const mot_object_t &s) {
             // Of the five data bytes the first is the character set and four are text. The full
             // label set earlier must be wiped, unlike the tail of a content name.
             std::vector<uint8_t> expected(16, 0);
             std::memcpy(expected.data(), "abcd", 4);
             EXPECT_EQ(bytes_of(s.label, 16), expected);
         }},
        {"version and retransmission distance, PLI 2: host-order numbers",
         {0x86, 0x01, 0x02, 0x03, 0x04, 0x87, 0x00, 0x00, 0x01, 0x00},
         [](const mot_object_t &s) {
             // Copied out with memcpy because the slot keeps both as byte arrays. The bytes 00 00
             // 01 00 must read as 256 on any host.
             uint32_t version = 0, distance = 0;
             std::memcpy(&version, s.version, 4);
             std::memcpy(&distance, s.retransmission_distance, 4);
             EXPECT_EQ(version, 0x01020304u);
             EXPECT_EQ(distance, 256u);
         }},
        {"version, PLI 1: one byte written, the rest kept",
         {0x86, 0x01, 0x02, 0x03, 0x04, 0x46, 0xAB},
         [](const mot_object_t &s) {
             // Starts from the host-order image of the first value, as PLI 2 left it, and changes
             // its first byte in memory. On a little-endian host the result reads as 0x010203AB.
             uint32_t before = 0x01020304;
             std::vector<uint8_t> expected = bytes_of(reinterpret_cast<const uint8_t *>(&before), 4);
             expected[0] = 0xAB;
             EXPECT_EQ(bytes_of(s.version, 4), expected);
         }},
        {"version, PLI 3 of 6 bytes: the first 4",
         {0xC6, 0x06, 1, 2, 3, 4, 5, 6},
         [](const mot_object_t &s) {
             // With PLI 3 the bytes are stored in the order received, without the conversion to
             // host order that PLI 2 applies.
             EXPECT_EQ(bytes_of(s.version, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
         }},
        {"group reference: 4 bytes at 144, 2 at 148",
         {0xC8, 0x06, 1, 2, 3, 4, 5, 6},
         [](const mot_object_t &s) {
             EXPECT_EQ(bytes_of(s.group_reference, 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
             // The byte right behind the six of the group reference must not be touched.
             EXPECT_EQ(s.reserved_150[0], 0);
         }},
        {"group reference of 3 bytes: the rest zeros",
         {0xC8, 0x06, 1, 2, 3, 4, 5, 6, 0xC8, 0x03, 7, 8, 9},
         [](const mot_object_t &s) {
             // The shorter value replaces all six bytes: 4, 5 and 6 from the first parameter may
             // not remain behind 7, 8 and 9.
             EXPECT_EQ(bytes_of(s.group_reference, 6), (std::vector<uint8_t>{7, 8, 9, 0, 0, 0}));
         }},
        {"ignored ParamIds 0, 1, 9, 13, 63",
         {0x40, 0x01, 0x81, 1, 2, 3, 4, 0xC9, 0x02, 1, 2, 0x4D, 0x05, 0x3F},
         [](const mot_object_t &s) {
             // The row uses each PLI, so an ignored parameter must still be stepped over by its
             // own length. A wrong step would take data bytes for parameters and could change the
             // slot.
             mot_object_t expected;
             std::memset(&expected, 0, sizeof expected);
             expected.transport_id = s.transport_id;
             expected.time.mjd = 0xFFFFFFFF;
             expected.header_core = s.header_core;
             // From content_name on: header_core's padding bytes carry no value.
             EXPECT_EQ(
                 std::memcmp(s.content_name, expected.content_name, sizeof s - offsetof(mot_object_t, content_name)),
                 0);
         }},
        {"a data field past the header ends the parse, earlier parameters stay",
         {0x4A, 0x07, 0xCC, 0x0A, 0x00, 'a', 'b'},
         [](const mot_object_t &s) {
             EXPECT_EQ(s.priority, 7);
             // Ten bytes are announced and three are left. The parameter is dropped as a whole,
             // not cut to what is there.
             EXPECT_EQ(s.content_name[0], 0);
             EXPECT_EQ(s.content_name[1], 0);
         }},
        {"a length byte past the header ends the parse",
         {0x4A, 0x07, 0xCC},
         [](const mot_object_t &s) { EXPECT_EQ(s.priority, 7); }},
        {"a second length byte past the header ends the parse",
         {0x4A, 0x07, 0xCC, 0x80},
         [](const mot_object_t &s) { EXPECT_EQ(s.priority, 7); }},
        {"PLI 2 running past the header",
         {0x4A, 0x07, 0x86, 1, 2},
         [](const mot_object_t &s) { EXPECT_EQ(bytes_of(s.version, 4), (std::vector<uint8_t>(4, 0))); }},
    };
    // A new transport id for each row gives it a freshly set up slot and a header session of its
    // own, so no row sees the fields of the one before.
    uint16_t id = 300;
    for (const ParamRow &row : rows) {
        // The checks run inside lambdas, where a failure would otherwise show a line but not which
        // row it belongs to.
        SCOPED_TRACE(row.note);
        feed(kHeaderGroup, id, 0, true, mot_header(100, 2, 1, row.params));
        const mot_object_t *slot = slot_of(id);
        ASSERT_NE(slot, nullptr);
        // Establishes that the header was accepted. Without it, rows that expect zeros would also
        // pass for a header that was dropped.
        ASSERT_EQ(slot->header_core.header_size, 7 + row.params.size());
        row.check(*slot);
        ++id;
    }
}

// The size comparison comes after the core is written and before the parameters are read: 5000
// against a kept body of 4000. The parameter 0x4A 0x07 is there to show the difference, since
// parsing it would set the priority to 7.
TEST_F(DecoderTest, AHeaderThatDisagreesWithTheKeptBodyWritesOnlyItsCore) {
    feed(kBodyGroup, 7, 0, true, pattern(4000, 1));
    feed(kHeaderGroup, 7, 0, true, mot_header(5000, 2, 1, {0x4A, 0x07}));
    const mot_object_t *slot = slot_of(7);
    EXPECT_EQ(slot->header_core.body_size, 5000u);
    EXPECT_EQ(slot->priority, 0) << "the extension is not parsed";
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(DecoderTest, ATimedObjectIsHeldUntilAHeaderUpdateSaysNow) {
    const std::vector<uint8_t> body = pattern(300, 4);
    // The date 58000 with validity 1 puts a real mjd into the slot, and delivery needs the
    // all-ones "now". Sizes and content type already match, so time is the one thing holding the
    // object back.
    feed(kHeaderGroup, 7, 0, true, mot_header(300, 2, 1, {0x85, 0xB8, 0xA4, 0x03, 0x1E}));
    feed(kBodyGroup, 7, 0, true, body);
    EXPECT_TRUE(deliveries.empty()) << "held back by its trigger time";
    EXPECT_EQ(slot_of(7)->time.mjd, 58000u);

    // A header update (type 5, subtype 0, BodySize 0) replaces header
    // segment 0 and keeps the core it refers to.
    feed(kHeaderGroup, 7, 0, true, mot_header(0, 5, 0, {0x85, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(slot_of(7)->header_core.body_size, 300u) << "a header update leaves the core";
    EXPECT_EQ(slot_of(7)->header_core.content_type, 2);
    // The update by itself triggers the delivery: the body kept since the first round is handed
    // over without being sent again.
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].bytes, body);
}

// State 1 means segments are arriving, 2 that the last one is known but some are missing, and 3
// that the series was joined. The rows vary the arrival order, repeat the last segment and add
// segments after a join.
TEST_F(DecoderTest, SessionStatesFollowTheSegmentsOfASeries) {
    struct Step {
        uint16_t number;
        bool last;
        int32_t state_after;
        // Whether this very step ran a join. It differs from state 3, which remains after a join
        // even when a later segment is merely stored.
        bool joined;
    };
    struct Row {
        const char *note;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"0, 1, 2 last", {{0, false, 1, false}, {1, false, 1, false}, {2, true, 3, true}}},
        {"0, 2 last, 1", {{0, false, 1, false}, {2, true, 2, false}, {1, false, 3, true}}},
        {"only 0, last", {{0, true, 3, true}}},
        {"2 last, 0, 1", {{2, true, 2, false}, {0, false, 2, false}, {1, false, 3, true}}},
        {"1 first, not last", {{1, false, 1, false}}},
        {"0, 3 last: incomplete", {{0, false, 1, false}, {3, true, 2, false}}},
        {"last repeated after the join: joined again", {{0, false, 1, false}, {1, true, 3, true}, {1, true, 3, true}}},
        {"not last after the join: stored, nothing started",
         {{0, false, 1, false}, {1, true, 3, true}, {0, false, 3, false}, {2, false, 3, false}}},
        {"joined, a further segment, then the last again joins all three",
         {{0, true, 3, true}, {1, false, 3, false}, {0, true, 3, true}}},
    };
    uint16_t id = 600;
    for (const Row &row : rows) {
        size_t step_no = 0;
        for (const Step &step : row.steps) {
            SCOPED_TRACE(std::string(row.note) + ", step " + std::to_string(step_no++));
            const mot_object_t *before = slot_of(id);
            // A join is recognized by the body pointer changing. This relies on the new buffer
            // being allocated while the old one is still held, since a freed address could be
            // handed out again. Before the first step there may be no slot, hence the null case.
            const uint8_t *body_before = before != nullptr ? before->body : nullptr;
            feed(kBodyGroup, id, step.number, step.last, pattern(50, static_cast<uint8_t>(step.number)));
            const mot_session_t *s = session_of(body_list, id);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->state, step.state_after);
            // Without a header every joined body replaces the slot's copy.
            EXPECT_EQ(slot_of(id)->body != body_before, step.joined);
            if (step.joined) {
                // Each segment has 50 bytes and a repeated number replaces its predecessor. In the
                // final row segments 0 and 1 are stored when the last step joins, so both sizes
                // are 100.
                EXPECT_EQ(slot_of(id)->body_length, s->total_size);
            }
        }
        ++id;
    }
}

TEST_F(DecoderTest, BodySegmentsReachTheSlotInNumberOrder) {
    // The three lengths differ, so a segment copied to the wrong offset shows as well as one in
    // the wrong order. Segment 1 comes after the flagged segment 2 and completes the series.
    feed(kBodyGroup, 7, 0, false, pattern(10, 0));
    feed(kBodyGroup, 7, 2, true, pattern(30, 2));
    feed(kBodyGroup, 7, 1, false, pattern(20, 1));
    const mot_object_t *slot = slot_of(7);
    ASSERT_NE(slot->body, nullptr);
    EXPECT_EQ(bytes_of(slot->body, slot->body_length), cat({pattern(10, 0), pattern(20, 1), pattern(30, 2)}));
}

TEST_F(DecoderTest, AHeaderCompletedByItsFirstSegmentIsDecodedThen) {
    const std::vector<uint8_t> header = header_24();
    // Sends the back part first, flagged last. The cut at offset 10 falls inside the time
    // parameter, which occupies bytes 7 to 11, so neither segment can be decoded alone.
    feed(kHeaderGroup, 7, 1, true, slice(header, 10, 14));
    EXPECT_EQ(slot_of(7)->header_core.header_size, 0);
    feed(kHeaderGroup, 7, 0, false, slice(header, 0, 10));
    EXPECT_EQ(slot_of(7)->header_core.header_size, 24);
    EXPECT_EQ(slot_of(7)->time_param_id, 5);
}

// Random extensions behind a core whose HeaderSize matches: whatever the
// PLIs and lengths say, nothing outside the joined header is read (the
// sanitizer build checks), and the slot keeps its transport id and core.
TEST_F(DecoderTest, RandomExtensionsStayInsideTheHeader) {
    // A fixed seed makes a failing round repeatable. The arithmetic wraps modulo 2^32, which is
    // well defined for unsigned values.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Uses bits 16 to 23, because the lowest bits of such a generator repeat after very short
        // periods.
        return static_cast<uint8_t>(seed >> 16);
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> params(next() % 60);
        for (uint8_t &b : params) b = next();
        // Twenty ids go round over ten slots, so an id has lost its slot and its sessions by the
        // time it returns. Each round thus also runs the takeover of an occupied slot.
        const auto id = static_cast<uint16_t>(1000 + round % 20);
        feed(kHeaderGroup, id, 0, true, mot_header(100, 2, 1, params));
        const mot_object_t *slot = slot_of(id);
        ASSERT_NE(slot, nullptr);
        // Random parameters may end the parse early, but the core was accepted before that and
        // must stay as sent.
        ASSERT_EQ(slot->header_core.header_size, 7 + params.size());
        ASSERT_EQ(slot->header_core.body_size, 100u);
    }
}

// The typical road: a header of transport id 7 in one segment, then five
// body segments of 1,000 bytes, the last flagged.
class RoadTest : public MotTest {
protected:
    const std::vector<uint8_t> body_ = pattern(5000, 42);
    // Carries no parameters, so the time keeps the "now" a new slot starts with and the object is
    // due as soon as both parts are there.
    void header() { feed(kHeaderGroup, 7, 0, true, mot_header(5000, 2, 1)); }
    void body() {
        for (uint16_t n = 0; n < 5; ++n) feed(kBodyGroup, 7, n, n == 4, slice(body_, n * 1000u, 1000));
    }
    void expect_one_delivery() {
        ASSERT_EQ(deliveries.size(), 1u);
        const Delivery &d = deliveries[0];
        // The literal number pins the event value a host receives, so a changed constant would be
        // noticed here.
        EXPECT_EQ(d.event, 402);
        EXPECT_EQ(d.arg1, 0);
        EXPECT_EQ(d.arg2, 0);
        EXPECT_EQ(d.length, 5000);
        // The callback gets the slot's own buffer and not a copy. The recorder copied its bytes
        // during the call, while the last check reads the buffer again afterwards.
        EXPECT_EQ(d.data, slot_of(7)->body);
        EXPECT_EQ(d.bytes, body_);
        EXPECT_EQ(bytes_of(slot_of(7)->body, 5000), body_) << "valid while the slot stands";
    }
};

TEST_F(RoadTest, HeaderBeforeBody) {
    header();
    EXPECT_TRUE(deliveries.empty());
    body();
    expect_one_delivery();
}

// What an image costs: per session its record, per stored segment its record
// and its bytes, all carved from the decoder's arena (each still a request
// the allocator seam can fail), and from the heap only the arena's block and
// the body's join buffer, which the slot keeps as its body; the header is
// joined without one. Either order of header and body.
TEST_F(RoadTest, AnImageAllocatesItsSegmentsAndOneJoinedBody) {
    for (const bool header_first : {true, false}) {
        SCOPED_TRACE(header_first ? "header first" : "body first");
        // Starts over, so the second pass meets neither the sessions nor the delivered mark of the
        // first under the same id 7. The counters are read after it, to leave its own work out of
        // the sums.
        mot_decoder_init(record_delivery);
        deliveries.clear();
        const uint64_t calls = seam::alloc_stats.calls;
        const uint64_t carved = seam::alloc_stats.carved;
        if (header_first) header();
        body();
        if (!header_first) header();
        expect_one_delivery();
        const uint64_t carves = seam::alloc_stats.carved - carved;
        // Two sessions, and six segments (one of the header, five of the body) with a record and a
        // byte block each: 2 + 12 = 14.
        EXPECT_EQ(carves, 2u + 2u * 6u) << "sessions, segment records and their bytes";
        // calls includes the carved requests, so they are subtracted to leave the two that went to
        // the heap.
        EXPECT_EQ(seam::alloc_stats.calls - calls - carves, 1u + 1u) << "the arena's block and the joined body";
    }
}

TEST_F(RoadTest, BodyBeforeHeader) {
    body();
    EXPECT_TRUE(deliveries.empty());
    header();
    expect_one_delivery();
}

TEST_F(RoadTest, ARepeatedLastSegmentAfterDeliveryIsJoinedAgainButNotDelivered) {
    header();
    body();
    ASSERT_EQ(deliveries.size(), 1u);
    const uint64_t calls = seam::alloc_stats.calls;
    feed(kBodyGroup, 7, 4, true, slice(body_, 4000, 1000));
    // Carved requests count as calls too, so a total of one also shows that storing segment 4
    // again with the same length asked for no new record or byte block.
    EXPECT_EQ(seam::alloc_stats.calls - calls, 1u) << "one join buffer, no body copy";
    EXPECT_EQ(session_of(body_list, 7)->state, MOT_SESSION_JOINED);
    // Sending the whole object once more must not deliver it either, because the slot still
    // carries its delivered mark.
    header();
    body();
    EXPECT_EQ(deliveries.size(), 1u);
}

// Subtype 3 makes the content type 1027 and not the 1025 that delivery requires. The body is
// nevertheless joined and kept in the slot.
TEST_F(RoadTest, NotAJpegIsNeverDelivered) {
    feed(kHeaderGroup, 7, 0, true, mot_header(5000, 2, 3));  // PNG
    body();
    EXPECT_TRUE(deliveries.empty());
    EXPECT_NE(slot_of(7)->body, nullptr);
}

}  // namespace
}  // namespace korvane::test
