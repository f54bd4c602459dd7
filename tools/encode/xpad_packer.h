// Packs X-PAD data groups (dynamic label segments, data group length
// indicators, MSC data groups) into the X-PAD of successive audio frames
// (ETSI EN 300 401, 7.4.2 to 7.4.5), in variable size X-PAD of a fixed
// capacity or in short X-PAD.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tools/encode/xpad_field.h"

namespace korvane::encode {

// One X-PAD data group: it starts in a subfield of start_type and continues in
// subfields of cont_type (or in CI-less continuation fields).
struct PadItem {
    uint8_t start_type = 0;
    uint8_t cont_type = 0;
    std::vector<uint8_t> bytes;
    // Longest subfield used for it (dynamic label segments use at most 16).
    size_t max_subfield = 48;
    // A length indicator must be followed at once by the data group it
    // announces, in the next subfield of the same X-PAD field (7.4.5.1.4).
    bool needs_follower = false;
};

PadItem pad_item_label_segment(std::vector<uint8_t> segment);
PadItem pad_item_dgli(std::vector<uint8_t> dgli);
PadItem pad_item_mot(std::vector<uint8_t> data_group);

enum class XpadKind { Short, Variable };

struct FramePad {
    int xpad_indicator = 0;  // 0 none, 1 short, 2 variable
    bool ci_flag = false;
    std::vector<uint8_t> xpad;  // X-PAD order
};

// The smallest variable X-PAD that carries a length indicator and the start
// of its data group in one field: two CIs, end marker, two 4-byte subfields.
inline constexpr size_t kXpadMinForDataGroups = 11;
// One CI, end marker and a 4-byte subfield.
inline constexpr size_t kXpadMinVariable = 6;
inline constexpr size_t kXpadMaxVariable = 196;

class XpadPacker {
public:
    // Asks for the next item when the packer has room; returns nothing when
    // there is nothing to send now.
    using Source = std::function<std::optional<PadItem>()>;

    XpadPacker(XpadKind kind, size_t capacity, Source source);

    FramePad next_frame();
    // True while an item is partly sent (or held back for the next field).
    bool busy() const { return current_.has_value(); }

private:
    FramePad next_short();
    FramePad next_variable();
    FramePad continue_without_ci();
    // Takes the next subfield of the item under way into a field whose CI
    // list would then hold k entries, with used bytes already taken; false
    // when it does not fit (or the field should end after it: *stop).
    bool take_subfield(size_t k, size_t used, XpadSubfield &out, bool &stop);
    bool fetch();

    XpadKind kind_;
    size_t capacity_;
    Source source_;
    std::optional<PadItem> current_;
    size_t offset_ = 0;
    // Variable X-PAD: length of the last frame's X-PAD field, 0 after a frame
    // without one, and whether its last subfield belongs to current_.
    size_t last_length_ = 0;
    bool last_subfield_continues_ = false;
};

}  // namespace korvane::encode
