// DL Plus (ETSI TS 102 980): the DL Plus command that dynamic label command
// segments carry (EN 300 401, 7.4.5.2, command 0010), joined over its
// segments, and its tags placed on the characters of the label they belong
// to. Pure functions and value types: the caller keeps the state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/byte_view.h"

namespace korvane {

// DL Command field bytes per segment (field 3 + 1 is at most 16) and
// segments per command (SegNum counts 1 to 7 after the first).
constexpr size_t kDlPlusFieldMax = 16;
constexpr size_t kDlPlusSegmentsMax = 8;
constexpr size_t kDlPlusCommandMax = kDlPlusFieldMax * kDlPlusSegmentsMax;
// NT is two bits: one to four tags (TS 102 980, 7.3).
constexpr size_t kDlPlusTagsMax = 4;
// Longest label: 8 segments of 16 bytes (EN 300 401, 7.4.5.2).
constexpr size_t kDlPlusLabelMax = 128;

// The fields of one DL Plus command segment.
struct DlPlusSegment {
    bool toggle = false;  // command toggle T (commands have their own sequence)
    bool first = false;
    bool last = false;
    bool link = false;   // L: the toggle of the label the command belongs to
    uint8_t segnum = 0;  // 0 for a first segment, else 1 to 7
    ByteView field;      // the DL Command field, inside the segment given
};

// The DL Plus command segment in a CRC-checked DL segment (prefix, field,
// CRC): nothing for a message segment, another command, or a field that
// does not lie inside segment.
std::optional<DlPlusSegment> dlplus_read_segment(ByteView segment);

// Joins the DL Command fields of the segments of one DL Plus command. A
// segment out of order, a toggle change part way or a command longer than
// 128 bytes drops the command under way.
class DlPlusJoiner {
public:
    // The joined command, valid until the next call, when seg completes it.
    std::optional<ByteView> add(const DlPlusSegment &seg);
    // Link bit of the command completed last.
    bool link() const { return link_; }
    void reset() {
        next_ = -1;
        length_ = 0;
    }

private:
    std::array<uint8_t, kDlPlusCommandMax> bytes_{};
    size_t length_ = 0;
    int next_ = -1;  // SegNum the next segment must carry; -1: none under way
    bool toggle_ = false;
    bool link_ = false;
};

// A tag as sent (TS 102 980, 7.3): 7-bit values, markers in characters.
struct DlPlusRawTag {
    uint8_t content_type = 0;
    uint8_t start_marker = 0;
    uint8_t length_marker = 0;  // characters after the first one
};

// A DL Plus tags command (CId 0).
struct DlPlusCommand {
    bool item_toggle = false;
    bool item_running = false;
    uint8_t count = 0;      // whole tags the field holds, at most NT + 1
    uint8_t announced = 0;  // NT + 1
    std::array<DlPlusRawTag, kDlPlusTagsMax> tags{};
};

// The tags command in a joined DL Plus command: nothing for an empty one or
// a reserved CId. Future data after the NT + 1 tags is ignored; tags the
// field lacks (NT counts more than it holds) are left out.
std::optional<DlPlusCommand> dlplus_parse_command(ByteView command);

// A tag placed on the label.
struct DlPlusTag {
    uint8_t content_type = 0;  // 1 to 127 (0, DUMMY, is never placed)
    uint8_t start = 0;         // first character, from 0
    uint8_t length = 0;        // characters; 0 for a delete object (6.2)
    uint8_t byte_start = 0;    // the same span in the label's bytes
    uint8_t byte_length = 0;
};

struct DlPlusTags {
    bool item_toggle = false;
    bool item_running = false;
    uint8_t count = 0;
    uint8_t dropped = 0;  // tags that pointed past the label
    std::array<DlPlusTag, kDlPlusTagsMax> tags{};
};

// Character count of a label in its DAB character set: UCS-2 (6) two bytes
// a character, UTF-8 (15) by code points (a byte of no valid sequence is one
// character), every other set one byte a character.
size_t dlplus_label_characters(ByteView label, int charset);

// Places the command's tags on the label. DUMMY tags (content type 0) are
// left out; a tag whose characters do not all lie inside the label is
// dropped and counted; a delete object (length marker 0 on a space) has
// length 0. Reads nothing outside label.
DlPlusTags dlplus_place_tags(const DlPlusCommand &command, ByteView label, int charset);

}  // namespace korvane
