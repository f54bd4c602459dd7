// DL Plus commands (TS 102 980): segments read and joined, the tags command
// parsed, tags placed on the characters of the label in each character set,
// and the rules of when tags are reported for which label.
#include "xpad/dlplus_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvane.h"
#include "xpad/dlplus_tracker.h"

namespace {

using korvane::ByteView;
using Bytes = std::vector<uint8_t>;

// Borrows the bytes and does not copy them. A view of a temporary is good until the end of the
// full expression it stands in, which is enough for a call argument.
ByteView view(const Bytes &b) { return ByteView(b.data(), b.size()); }
Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// crc_16_calc takes its length in bits as a 16-bit number, so b may have at most 8191 bytes. The
// longest segment built here has 18: two header bytes and a field of 16. The CRC is appended high
// byte first.
Bytes with_crc(Bytes b) {
    const unsigned crc = crc_16_calc(b.data(), static_cast<uint16_t>(b.size() * 8));
    b.push_back(static_cast<uint8_t>(crc >> 8));
    b.push_back(static_cast<uint8_t>(crc & 0xFF));
    return b;
}

// The values are the two first/last bits as they stand in a segment header: 2 marks a first
// segment, 1 a last one, and both together, 3, a segment that is the whole command.
enum : int { kIntermediate = 0, kLast = 1, kFirst = 2, kOnly = 3 };

// A DL Plus command segment: toggle, first/last, link, SegNum, field.
Bytes command_segment(int toggle, int first_last, int link, int segnum, const Bytes &field) {
    // 0x10 marks a command and the low four bits, 2, say it is DL Plus. The second byte holds the
    // link bit, three bits of segment number and the field length less one, so a field must have 1
    // to 16 bytes; an empty one would be announced as 16. An only segment with toggle 0, link 0
    // and four bytes begins 0x72, 0x03.
    Bytes b{static_cast<uint8_t>(toggle << 7 | first_last << 5 | 0x10 | 0x2),
            static_cast<uint8_t>(link << 7 | segnum << 4 | ((field.size() - 1) & 0x0F))};
    b.insert(b.end(), field.begin(), field.end());
    return with_crc(b);
}

TEST(DlPlusSegment, TheReferenceVectorReadsAsTwoTags) {
    const Bytes seg{0x72, 0x06, 0x05, 0x01, 0x16, 0x11, 0x04, 0x2D, 0x0C, 0xFF, 0xC7};
    // The vector's CRC is the EN 300 401 CRC of its first nine bytes.
    EXPECT_EQ(with_crc(Bytes(seg.begin(), seg.end() - 2)), seg);
    // 0x72 is toggle 0, first and last set, and the DL Plus command. 0x06 means a field of 7
    // bytes, which leaves the last two of the eleven for the CRC.
    const auto read = korvane::dlplus_read_segment(view(seg));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->toggle);
    EXPECT_TRUE(read->first && read->last);
    EXPECT_FALSE(read->link);
    ASSERT_EQ(read->field.size(), 7u);
    // The field begins with 0x05: bit 2 is item running, and the low two bits, 1, announce two
    // tags. Three bytes follow for each tag: 0x01, 0x16, 0x11 are content type 1, start 22 and
    // length marker 17.
    const auto command = korvane::dlplus_parse_command(read->field);
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->item_toggle);
    EXPECT_TRUE(command->item_running);
    ASSERT_EQ(command->count, 2);
    EXPECT_EQ(command->tags[0].content_type, 1);
    EXPECT_EQ(command->tags[0].start_marker, 22);
    EXPECT_EQ(command->tags[0].length_marker, 17);
    EXPECT_EQ(command->tags[1].content_type, 4);
    EXPECT_EQ(command->tags[1].start_marker, 45);
    EXPECT_EQ(command->tags[1].length_marker, 12);
}

TEST(DlPlusSegment, OnlyDlPlusCommandSegmentsWithTheirWholeFieldAreRead) {
    const Bytes message{0x20, 0x00, 'A', 0, 0};             // C = 0
    const Bytes clear{0x71, 0x00, 0xD9, 0x98};              // command 0001
    const Bytes reserved{0x73, 0x00, 0x01, 0, 0};           // command 0011
    const Bytes short_field{0x72, 0x05, 0x05, 0x01, 0x16};  // field 3 says 6 bytes, 3 given
    // The last two inputs end before the length byte, so the reader has to check the size before
    // it looks at either header byte.
    for (const Bytes &b : {message, clear, reserved, short_field, Bytes{0x72}, Bytes{}})
        EXPECT_FALSE(korvane::dlplus_read_segment(view(b)));
    // The second byte is 0xB0, link bit and segment number 3 side by side. Reading the number
    // without masking would give 11.
    const Bytes later = command_segment(1, kLast, 1, 3, {0xAA});
    const auto read = korvane::dlplus_read_segment(view(later));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->toggle && read->link && read->last && !read->first);
    EXPECT_EQ(read->segnum, 3);
}

struct JoinCase {
    const char *note;
    std::vector<Bytes> segments;
    // An empty list means that nothing may be completed.
    std::vector<Bytes> joined;  // every command completed, in order
};

class DlPlusJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(DlPlusJoin, JoinsOnlyWholeCommandsInOrder) {
    korvane::DlPlusJoiner joiner;
    std::vector<Bytes> got;
    for (const Bytes &s : GetParam().segments) {
        const auto seg = korvane::dlplus_read_segment(view(s));
        // Each segment must be readable by itself, so that a missing command is the joiner's
        // decision and not a reader's refusal.
        ASSERT_TRUE(seg);
        // The bytes are copied out at once, so the comparison at the end does not depend on the
        // joiner still holding an earlier command.
        if (const auto done = joiner.add(*seg)) got.emplace_back(done->data(), done->data() + done->size());
    }
    EXPECT_EQ(got, GetParam().joined);
}

// The longest field a segment can carry, since the length less one has four bits.
const Bytes kSixteen(16, 0x11);

// A command is joined from a first segment, then numbers rising by one under the same toggle, up
// to the last. A gap, a wrong order or a changed toggle loses the whole command, while a new first
// segment simply starts over. Test names come from the index because the notes contain spaces,
// which test names may not; a case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, DlPlusJoin,
                         ::testing::Values(JoinCase{"only segment",
                                                    {command_segment(0, kOnly, 0, 0, {0x00, 1, 2, 3})},
                                                    {{0x00, 1, 2, 3}}},
                                           JoinCase{"three segments",
                                                    {command_segment(0, kFirst, 0, 0, {0x01, 1, 2}),
                                                     command_segment(0, kIntermediate, 0, 1, {3, 4}),
                                                     command_segment(0, kLast, 0, 2, {5})},
                                                    {{0x01, 1, 2, 3, 4, 5}}},
                                           JoinCase{"a segment number skipped drops the command",
                                                    {command_segment(0, kFirst, 0, 0, {0x01}),
                                                     command_segment(0, kLast, 0, 2, {5})},
                                                    {}},
                                           JoinCase{"segments out of order drop the command",
                                                    {command_segment(0, kFirst, 0, 0, {0x01}),
                                                     command_segment(0, kIntermediate, 0, 2, {3}),
                                                     command_segment(0, kIntermediate, 0, 1, {2}),
                                                     command_segment(0, kLast, 0, 3, {4})},
                                                    {}},
                                           JoinCase{"a later segment without a first is dropped",
                                                    {command_segment(0, kLast, 0, 1, {5})},
                                                    {}},
                                           JoinCase{"a toggle change part way drops the command",
                                                    {command_segment(0, kFirst, 0, 0, {0x01}),
                                                     command_segment(1, kLast, 0, 1, {5})},
                                                    {}},
                                           JoinCase{"a new first segment restarts",
                                                    {command_segment(0, kFirst, 0, 0, {0x01}),
                                                     command_segment(1, kFirst, 0, 0, {0x02}),
                                                     command_segment(1, kLast, 0, 1, {9})},
                                                    {{0x02, 9}}},
                                           JoinCase{"a repeated last segment does not complete again",
                                                    {command_segment(0, kFirst, 0, 0, {0x01}),
                                                     command_segment(0, kLast, 0, 1, {5}),
                                                     command_segment(0, kLast, 0, 1, {5})},
                                                    {{0x01, 5}}},
                                           JoinCase{"eight segments of 16 bytes, the most a command holds",
                                                    [] {
                                                        std::vector<Bytes> s{
                                                            command_segment(0, kFirst, 0, 0, kSixteen)};
                                                        // Segment numbers have three bits, so 7 is the
                                                        // highest. One first segment, six in between and one
                                                        // last give 8 * 16 = 128 bytes.
                                                        for (int n = 1; n < 7; ++n)
                                                            s.push_back(command_segment(0, kIntermediate, 0,
                                                                                        n, kSixteen));
                                                        s.push_back(
                                                            command_segment(0, kLast, 0, 7, kSixteen));
                                                        return s;
                                                    }(),
                                                    {Bytes(128, 0x11)}}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

struct ParseCase {
    const char *note;
    Bytes command;
    bool parsed;
    // Tags found whole in the field, which may be fewer than announced.
    uint8_t count;
    // The number the header claims: its low two bits plus one, so 1 to 4.
    uint8_t announced;
};

class DlPlusParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DlPlusParse, CountsWholeTagsUpToNt) {
    const auto got = korvane::dlplus_parse_command(view(GetParam().command));
    ASSERT_EQ(got.has_value(), GetParam().parsed) << GetParam().note;
    // A refused command has no counts to compare; the zeros in those rows are fillers.
    if (!got) return;
    EXPECT_EQ(got->count, GetParam().count) << GetParam().note;
    EXPECT_EQ(got->announced, GetParam().announced) << GetParam().note;
}

// Tags take three bytes each after the header byte. In {0x03, 1, 0, 4, 2, 5} the header announces
// four, but five bytes follow: one whole tag and two left over, so count is 1 and announced 4. A
// field too short for one tag still parses, with count 0. A nonzero upper half of the header, as
// in 0x10, or no header at all makes the parse fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, DlPlusParse,
    ::testing::Values(ParseCase{"one tag", {0x0C, 1, 0, 4}, true, 1, 1},
                      ParseCase{"four tags", {0x03, 1, 0, 1, 2, 3, 1, 3, 6, 1, 4, 9, 1, 5}, true, 4, 4},
                      ParseCase{"future data after the tags is ignored", {0x00, 1, 0, 4, 0xEE, 0xEE}, true, 1, 1},
                      ParseCase{"NT counts more tags than the field holds", {0x03, 1, 0, 4, 2, 5}, true, 1, 4},
                      ParseCase{"no whole tag", {0x01, 1}, true, 0, 2},
                      ParseCase{"reserved CId", {0x10, 1, 0, 4}, false, 0, 0}, ParseCase{"empty", {}, false, 0, 0}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// Seven bits of each tag byte count: 0x81 reads as 1, 0x85 as 5 and 0xFF as 127.
TEST(DlPlusParse, ReservedBitsOfTheTagBytesAreMasked) {
    const auto got = korvane::dlplus_parse_command(view({0x00, 0x81, 0x85, 0xFF}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->tags[0].content_type, 1);
    EXPECT_EQ(got->tags[0].start_marker, 5);
    EXPECT_EQ(got->tags[0].length_marker, 127);
}

struct PlaceCase {
    const char *note;
    Bytes label;
    int charset;
    Bytes command;
    std::vector<korvane::DlPlusTag> tags;  // content type, start, length, byte start, byte length
    // Tags that reach past the label's characters. A DUMMY tag, content type 0, is left out
    // without being counted here.
    uint8_t dropped;
};

class DlPlusPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(DlPlusPlace, PlacesTagsOnCharacters) {
    const PlaceCase &c = GetParam();
    const auto command = korvane::dlplus_parse_command(view(c.command));
    ASSERT_TRUE(command);
    const korvane::DlPlusTags got = korvane::dlplus_place_tags(*command, view(c.label), c.charset);
    // Must stop the test on a mismatch, because the loop below indexes the placed tags by the
    // expected count.
    ASSERT_EQ(got.count, c.tags.size()) << c.note;
    for (size_t k = 0; k < c.tags.size(); ++k) {
        SCOPED_TRACE(std::string(c.note) + ", tag " + std::to_string(k));
        EXPECT_EQ(got.tags[k].content_type, c.tags[k].content_type);
        EXPECT_EQ(got.tags[k].start, c.tags[k].start);
        EXPECT_EQ(got.tags[k].length, c.tags[k].length);
        EXPECT_EQ(got.tags[k].byte_start, c.tags[k].byte_start);
        EXPECT_EQ(got.tags[k].byte_length, c.tags[k].byte_length);
    }
    EXPECT_EQ(got.dropped, c.dropped) << c.note;
}

// "Now playing: Feeling Good by Nina Simone", as the reference stream tags it.
const Bytes kNowPlaying = text("Now playing: Feeling Good by Nina Simone");
// "Café · Été by Zoë" in UTF-8: é, · and ë take two bytes.
const Bytes kUtf8 = text("Caf\xC3\xA9 \xC2\xB7 \xC3\x89t\xC3\xA9 by Zo\xC3\xAB");
// High byte first, and that byte is zero, so the argument has to be plain ASCII.
Bytes ucs2(const std::string &ascii) {
    Bytes b;
    for (char ch : ascii) b.insert(b.end(), {0x00, static_cast<uint8_t>(ch)});
    return b;
}

// A length marker is the length less one: markers 13 and 11 give the 12 characters "Feeling Good"
// from character 13. In the UTF-8 label character 7 lies at byte 9, since two earlier characters
// take two bytes each, and its 3 characters span 5 bytes. Counting in bytes fails there: 13 plus 7
// is 20, beyond the 17 characters. In "Short", start 3 with marker 2 would end at 6 of 5 and is
// dropped. Marker 0 means one character, unless that character is a space, which gives length 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DlPlusPlace,
    ::testing::Values(
        PlaceCase{"EBU Latin: title and artist",
                  kNowPlaying,
                  0,
                  {0x0D, 1, 13, 11, 4, 29, 10},
                  {{1, 13, 12, 13, 12}, {4, 29, 11, 29, 11}},
                  0},
        PlaceCase{"UTF-8: markers count code points",
                  kUtf8,
                  15,
                  {0x02, 1, 0, 3, 2, 7, 2, 4, 14, 2},
                  {{1, 0, 4, 0, 5}, {2, 7, 3, 9, 5}, {4, 14, 3, 18, 4}},
                  0},
        PlaceCase{"UCS-2: two bytes a character",
                  ucs2("Title by Artist"),
                  6,
                  {0x01, 1, 0, 4, 4, 9, 5},
                  {{1, 0, 5, 0, 10}, {4, 9, 6, 18, 12}},
                  0},
        PlaceCase{"a tag past the label is dropped, the other kept",
                  text("Short"),
                  0,
                  {0x01, 1, 0, 4, 4, 3, 2},
                  {{1, 0, 5, 0, 5}},
                  1},
        PlaceCase{"a tag that starts past the label is dropped", text("Short"), 0, {0x00, 4, 5, 0}, {}, 1},
        PlaceCase{"UTF-8 markers counted in bytes point past the characters", kUtf8, 15, {0x00, 4, 13, 6}, {}, 1},
        PlaceCase{"DUMMY is not placed", text("Anything"), 0, {0x00, 0, 0, 0}, {}, 0},
        PlaceCase{"delete object: length 0 on a space", text("A B"), 0, {0x00, 4, 1, 0}, {{4, 1, 0, 1, 0}}, 0},
        PlaceCase{"one character that is not a space is kept", text("A B"), 0, {0x00, 4, 2, 0}, {{4, 2, 1, 2, 1}}, 0},
        PlaceCase{"a UCS-2 label with an odd byte ends at its last whole character",
                  [] {
                      Bytes b = ucs2("AB");
                      // Leaves five bytes: two whole characters and half of a third. The tag
                      // starting at character 2 therefore has nothing to stand on and is dropped.
                      b.push_back(0x00);
                      return b;
                  }(),
                  6,
                  {0x01, 1, 0, 1, 4, 2, 0},
                  {{1, 0, 2, 0, 4}},
                  1},
        PlaceCase{"invalid UTF-8 bytes are one character each",
                  Bytes{'A', 0xFF, 0xC3, 'B', 0xE2, 0x82},
                  15,
                  {0x00, 1, 1, 4},
                  {{1, 1, 5, 1, 5}},
                  0}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(DlPlusPlace, CharacterCountsByCharset) {
    // 22 bytes, five of the characters taking two bytes each, so 17 characters.
    EXPECT_EQ(korvane::dlplus_label_characters(view(kUtf8), 15), 17u);
    // In charset 0 each byte is a character, so the same bytes give 22.
    EXPECT_EQ(korvane::dlplus_label_characters(view(kUtf8), 0), kUtf8.size());
    EXPECT_EQ(korvane::dlplus_label_characters(view(ucs2("abc")), 6), 3u);
    // A three-byte sequence cut short, a surrogate and an overlong form are no characters.
    EXPECT_EQ(korvane::dlplus_label_characters(view({0xE2, 0x82}), 15), 2u);
    // Bytes that form no valid sequence count one by one, which keeps each byte of a label inside
    // some character: three here, and two for the overlong form below.
    EXPECT_EQ(korvane::dlplus_label_characters(view({0xED, 0xA0, 0x80}), 15), 3u);
    EXPECT_EQ(korvane::dlplus_label_characters(view({0xC0, 0xAF}), 15), 2u);
    // A complete four-byte sequence is a single character.
    EXPECT_EQ(korvane::dlplus_label_characters(view({0xF0, 0x9F, 0x8E, 0xB5}), 15), 1u);
}

// The tracker: which commands are reported, and for which label.
struct Step {
    // Label and Command use both bytes and bit; Clear uses neither.
    enum Kind { Label, Command, Clear } kind;
    Bytes bytes;
    bool bit = false;   // the label's toggle, or the command's link bit
    // 0 would mean a report with no tags, which differs from no report.
    int reported = -1;  // -1: nothing; else the number of tags reported
};

struct TrackCase {
    const char *note;
    std::vector<Step> steps;
};

class DlPlusTrack : public ::testing::TestWithParam<TrackCase> {};

// Steps run in order against one tracker, so what a step expects depends on those before it. The
// step number in the trace tells repeated steps apart.
TEST_P(DlPlusTrack, ReportsOncePerChangeForTheNamedLabel) {
    korvane::DlPlusTracker tracker;
    int n = 0;
    for (const Step &s : GetParam().steps) {
        SCOPED_TRACE(std::string(GetParam().note) + ", step " + std::to_string(n++));
        std::optional<korvane::DlPlusTags> got;
        // Charset 0 makes characters and bytes the same, so markers can be read straight off the
        // label text.
        if (s.kind == Step::Label) got = tracker.on_label(view(s.bytes), 0, s.bit);
        if (s.kind == Step::Command) got = tracker.on_command(view(s.bytes), s.bit);
        // Clearing returns nothing, so got stays empty and such a step must leave reported at -1.
        if (s.kind == Step::Clear) tracker.on_clear();
        ASSERT_EQ(got.has_value(), s.reported >= 0);
        if (got) {
            EXPECT_EQ(got->count, s.reported);
        }
    }
}

// 15 characters, just long enough for kTags: "Title" is 0 to 4 and "Artist" 9 to 14.
const Bytes kLabelA = text("Title by Artist");
// 13 characters, too short for the second tag of kTags, which needs 15. A command placed on the
// wrong label would therefore not yield two tags.
const Bytes kLabelB = text("Another label");
const Bytes kTags = {0x05, 1, 0, 4, 4, 9, 5};       // IR 1, title and artist
const Bytes kOtherTags = {0x0D, 1, 0, 4, 4, 9, 5};  // IT changed
// Trailing bytes are ignored by the parser, so this carries the same tags as kTags and must not
// pass for a change.
const Bytes kTagsMore = {0x05, 1, 0, 4, 4, 9, 5, 0xEE};

// A command belongs to the label whose toggle equals its link bit. If that label is not there yet,
// the command is kept and reported when it arrives, so the report may come from either call.
// Repeating a label or a command under the same bits reports nothing more. A flipped toggle makes
// a new label even when the text is the same, and the tags are reported anew. After a clear, a
// matching command alone is not enough: the report waits for the next label.
INSTANTIATE_TEST_SUITE_P(
    Cases, DlPlusTrack,
    ::testing::Values(
        TrackCase{"a matching command is reported once",
                  {{Step::Label, kLabelA, true},
                   {Step::Command, kTags, true, 2},
                   {Step::Label, kLabelA, true},
                   {Step::Command, kTags, true},
                   {Step::Command, kTagsMore, true}}},
        TrackCase{
            "changed tags are reported again",
            {{Step::Label, kLabelA, false}, {Step::Command, kTags, false, 2}, {Step::Command, kOtherTags, false, 2}}},
        TrackCase{"a command for the next label waits for it",
                  {{Step::Label, kLabelB, false}, {Step::Command, kTags, true}, {Step::Label, kLabelA, true, 2}}},
        TrackCase{"a link bit that never matches is never reported",
                  {{Step::Label, kLabelB, false},
                   {Step::Command, kTags, true},
                   {Step::Label, kLabelB, false},
                   {Step::Command, kTags, true}}},
        TrackCase{"a command before any label waits",
                  {{Step::Command, kTags, false}, {Step::Label, kLabelA, false, 2}}},
        TrackCase{"a new label ends the old tags; the same command is reported for it",
                  {{Step::Label, kLabelA, false},
                   {Step::Command, kTags, false, 2},
                   {Step::Label, kLabelA, true},
                   {Step::Command, kTags, true, 2}}},
        TrackCase{"after clear display the same label and tags are reported again",
                  {{Step::Label, kLabelA, false},
                   {Step::Command, kTags, false, 2},
                   {Step::Clear, {}},
                   {Step::Command, kTags, false},
                   {Step::Label, kLabelA, false, 2}}},
        TrackCase{"a reserved command changes nothing",
                  {{Step::Label, kLabelA, false},
                   {Step::Command, {0x20, 1, 2, 3}, false},
                   {Step::Command, kTags, false, 2}}}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(DlPlusTrack, ReportedTagsBelongToTheLabelKept) {
    korvane::DlPlusTracker tracker;
    // Sent before any label, so its tags come out of the on_label call below.
    tracker.on_command(view(kTags), true);
    Bytes label = kLabelA;
    const auto got = tracker.on_label(view(label), 0, true);
    // Overwritten in place at the same length, so a tracker that still pointed at these bytes
    // would show a row of x.
    label.assign(label.size(), 'x');  // the tracker keeps its own copy
    ASSERT_TRUE(got);
    const ByteView kept = tracker.label();
    EXPECT_EQ(Bytes(kept.data(), kept.data() + kept.size()), kLabelA);
    // The artist tag starts at character 9, which is also byte 9 in charset 0.
    EXPECT_EQ(got->tags[1].byte_start, 9);
}

}  // namespace
