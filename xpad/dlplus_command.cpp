/*
 * Takes a DL Plus command from segment to placed tags. dlplus_read_segment picks the fields out of
 * one segment, DlPlusJoiner::add collects them until the last one, dlplus_parse_command reads the
 * raw tags, and dlplus_place_tags turns their character markers into byte spans of a label. The
 * joiner holds the only state that lasts between calls. Markers count characters, so placing
 * depends on the label's charset.
 */
#include "xpad/dlplus_command.h"

#include <cstring>

#include "common/utf8_sequence.h"

namespace korvane {

namespace {

constexpr uint8_t kCommandFlag = 0x10;
constexpr uint8_t kCommandDlPlus = 0x2;  // EN 300 401, 7.4.5.2
constexpr uint8_t kCidTags = 0x0;        // TS 102 980, 7.2
constexpr size_t kTagBytes = 3;

// Bytes taken by the character at i. The result is at least 1, which keeps the loop in char_starts
// moving.
size_t char_step(ByteView label, size_t i, int charset) {
    if (charset == 15) {
        // A byte of no valid sequence counts as one character.
        const size_t n = utf8_sequence_length(label, i);
        return n != 0 ? n : 1;
    }
    if (charset == 6) return 2;
    return 1;
}

// Byte offsets of the characters of label: starts[k] for character k, and
// starts[count] = end of the last whole character.
struct CharStarts {
    std::array<uint8_t, kDlPlusLabelMax + 1> starts{};
    size_t count = 0;
};

CharStarts char_starts(ByteView label, int charset) {
    CharStarts out;
    // With at most 128 bytes and steps of at least 1, count stays within 128, so starts[count] is
    // inside the array and each offset fits a uint8_t.
    const ByteView bytes = label.sub(0, kDlPlusLabelMax);
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t step = char_step(bytes, i, charset);
        if (i + step > bytes.size()) break;  // a UCS-2 label with an odd byte
        out.starts[out.count++] = static_cast<uint8_t>(i);
        i += step;
    }
    out.starts[out.count] = static_cast<uint8_t>(i);
    return out;
}

bool is_space(ByteView label, size_t byte_start, int charset) {
    if (charset == 6) return label.at(byte_start) == 0x00 && label.at(byte_start + 1) == 0x20;
    return label.at(byte_start) == 0x20;
}

}  // namespace

std::optional<DlPlusSegment> dlplus_read_segment(ByteView segment) {
    const uint8_t b0 = segment.at(0), b1 = segment.at(1);
    if (segment.size() < 2 || (b0 & kCommandFlag) == 0 || (b0 & 0x0F) != kCommandDlPlus) return std::nullopt;
    // The low four bits hold the length less one: 0x0 means 1 byte and 0xF means 16, so a field is
    // not empty.
    const size_t length = (b1 & 0x0F) + 1u;
    if (!segment.contains(2, length)) return std::nullopt;
    DlPlusSegment seg;
    seg.toggle = (b0 & 0x80) != 0;
    seg.first = (b0 & 0x40) != 0;
    seg.last = (b0 & 0x20) != 0;
    seg.link = (b1 & 0x80) != 0;
    // A second byte of 0x35 gives segment 3 with 6 field bytes. In a first segment these bits are
    // not read as a number.
    seg.segnum = seg.first ? 0 : static_cast<uint8_t>((b1 >> 4) & 0x7);
    seg.field = segment.sub(2, length);
    return seg;
}

std::optional<ByteView> DlPlusJoiner::add(const DlPlusSegment &seg) {
    // A first segment restarts the joiner whatever was under way, so a repeated command is joined
    // afresh.
    if (seg.first) {
        length_ = 0;
        next_ = 1;
        toggle_ = seg.toggle;
        link_ = seg.link;
    } else if (next_ < 0 || seg.toggle != toggle_ || seg.segnum != next_) {
        reset();  // out of order, or part of another command
        return std::nullopt;
    } else {
        ++next_;
    }
    // length_ does not exceed the array size, so the subtraction cannot wrap.
    if (seg.field.size() > bytes_.size() - length_) {
        reset();
        return std::nullopt;
    }
    std::memcpy(bytes_.data() + length_, seg.field.data(), seg.field.size());
    length_ += seg.field.size();
    if (!seg.last) {
        // A command of eight segments is complete with its eighth.
        if (next_ >= static_cast<int>(kDlPlusSegmentsMax)) reset();
        return std::nullopt;
    }
    // Marks that no command is under way, so a repeat of the last segment is not appended twice.
    // length_ and link_ are left alone, since the returned view and link() still describe this
    // command.
    next_ = -1;
    return ByteView(bytes_.data(), length_);
}

std::optional<DlPlusCommand> dlplus_parse_command(ByteView command) {
    if (command.empty()) return std::nullopt;
    const uint8_t b0 = command.at(0);
    if ((b0 >> 4) != kCidTags) return std::nullopt;  // reserved commands are ignored (7.2)
    DlPlusCommand out;
    out.item_toggle = (b0 & 0x08) != 0;
    out.item_running = (b0 & 0x04) != 0;
    out.announced = static_cast<uint8_t>((b0 & 0x03) + 1);
    for (size_t k = 0; k < out.announced; ++k) {
        // Tags follow the first byte, three bytes each, so they start at 1, 4, 7 and 10.
        const size_t at = 1 + kTagBytes * k;
        if (!command.contains(at, kTagBytes)) break;
        DlPlusRawTag &tag = out.tags[out.count++];
        tag.content_type = command.at(at) & 0x7F;
        tag.start_marker = command.at(at + 1) & 0x7F;
        tag.length_marker = command.at(at + 2) & 0x7F;
    }
    return out;
}

size_t dlplus_label_characters(ByteView label, int charset) { return char_starts(label, charset).count; }

DlPlusTags dlplus_place_tags(const DlPlusCommand &command, ByteView label, int charset) {
    const CharStarts chars = char_starts(label, charset);
    DlPlusTags out;
    out.item_toggle = command.item_toggle;
    out.item_running = command.item_running;
    for (size_t k = 0; k < command.count && k < kDlPlusTagsMax; ++k) {
        const DlPlusRawTag &raw = command.tags[k];
        if (raw.content_type == 0) continue;  // DUMMY (6.1)
        const size_t start = raw.start_marker;
        // The marker leaves out the first character: start 5 with length marker 3 covers
        // characters 5 to 8, so end is 9 and the label needs at least 9 characters.
        const size_t end = start + raw.length_marker + 1u;
        if (end > chars.count) {
            ++out.dropped;
            continue;
        }
        // Indexed by its own count, so skipped and dropped tags leave no gaps.
        DlPlusTag &tag = out.tags[out.count++];
        tag.content_type = raw.content_type;
        tag.start = raw.start_marker;
        // Read after the check of end, which guarantees that the character at start lies whole
        // inside the label.
        tag.byte_start = chars.starts[start];
        // Delete object (6.2): the content type's object is now empty.
        const bool deleted = raw.length_marker == 0 && is_space(label, tag.byte_start, charset);
        tag.length = deleted ? 0 : static_cast<uint8_t>(end - start);
        // If a UTF-8 label begins with a two-byte character, starts is 0, 2 and so on; a tag on
        // that character alone has length 1 and byte_length 2. When end equals count, the extra
        // entry supplies the label's end.
        tag.byte_length = deleted ? 0 : static_cast<uint8_t>(chars.starts[end] - chars.starts[start]);
    }
    return out;
}

}  // namespace korvane
