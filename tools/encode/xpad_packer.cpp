#include "tools/encode/xpad_packer.h"

#include <array>

namespace korvane::tool {

namespace {

// Data subfield lengths by the CI's length indicator (EN 300 401, 7.4.2.2).
constexpr std::array<size_t, 8> kSubfieldBytes = {4, 6, 8, 12, 16, 24, 32, 48};

uint8_t length_indicator(size_t bytes) {
    for (size_t i = 0; i < kSubfieldBytes.size(); ++i)
        if (kSubfieldBytes[i] == bytes) return static_cast<uint8_t>(i);
    return 0;
}

// A CI list of k entries ends with an end marker unless it holds four.
size_t ci_list_bytes(size_t k) { return k < 4 ? k + 1 : 4; }

}  // namespace

PadItem pad_item_label_segment(std::vector<uint8_t> segment) {
    PadItem item;
    item.start_type = kAppDlsStart;
    item.cont_type = kAppDlsCont;
    item.bytes = std::move(segment);
    item.max_subfield = 16;
    return item;
}

PadItem pad_item_dgli(std::vector<uint8_t> dgli) {
    PadItem item;
    item.start_type = kAppDgli;
    item.cont_type = kAppDgli;
    item.bytes = std::move(dgli);
    item.max_subfield = 4;
    item.needs_follower = true;
    return item;
}

PadItem pad_item_mot(std::vector<uint8_t> data_group) {
    PadItem item;
    item.start_type = kAppMotStart;
    item.cont_type = kAppMotCont;
    item.bytes = std::move(data_group);
    return item;
}

XpadPacker::XpadPacker(XpadKind kind, size_t capacity, Source source)
    : kind_(kind), capacity_(kind == XpadKind::Short ? 4 : capacity), source_(std::move(source)) {}

bool XpadPacker::fetch() {
    if (current_) return true;
    current_ = source_();
    offset_ = 0;
    return current_.has_value();
}

FramePad XpadPacker::next_frame() { return kind_ == XpadKind::Short ? next_short() : next_variable(); }

// Short X-PAD (7.4.2.1): a field with CI holds the CI byte and 3 data bytes,
// a CI-less field 4 bytes that continue the application of the frame before.
// An item thus starts with a CI and goes on without; the length indicator
// falls into two frames, its last byte followed by 3 zero bytes (7.4.5.1.3).
FramePad XpadPacker::next_short() {
    FramePad pad;
    const bool continuing = current_.has_value() && offset_ > 0;
    if (!continuing && !fetch()) return pad;
    const PadItem &item = *current_;
    pad.xpad_indicator = 1;
    pad.ci_flag = !continuing;
    size_t room = 4;
    if (pad.ci_flag) {
        pad.xpad.push_back(item.start_type);
        room = 3;
    }
    const size_t n = item.bytes.size() - offset_ < room ? item.bytes.size() - offset_ : room;
    pad.xpad.insert(pad.xpad.end(), item.bytes.begin() + static_cast<std::ptrdiff_t>(offset_),
                    item.bytes.begin() + static_cast<std::ptrdiff_t>(offset_ + n));
    pad.xpad.resize(4, 0);
    offset_ += n;
    if (offset_ == item.bytes.size()) current_.reset();
    return pad;
}

// Variable size X-PAD (7.4.2.2). While the item in the last subfield of the
// previous frame goes on by at least that frame's X-PAD length, the field is
// sent without CIs at that same length. Otherwise a CI list of up to four
// subfields is built, each item taking the smallest subfield that completes
// it (zero padding after its end is allowed, 7.4.5.0) or else the largest
// that fits.
FramePad XpadPacker::next_variable() {
    FramePad pad;
    if (current_ && last_subfield_continues_ && last_length_ > 0 &&
        current_->bytes.size() - offset_ >= last_length_) {
        pad.xpad_indicator = 2;
        pad.ci_flag = false;
        pad.xpad.assign(current_->bytes.begin() + static_cast<std::ptrdiff_t>(offset_),
                        current_->bytes.begin() + static_cast<std::ptrdiff_t>(offset_ + last_length_));
        offset_ += last_length_;
        if (offset_ == current_->bytes.size()) {
            current_.reset();
            last_subfield_continues_ = false;
        }
        return pad;
    }

    struct Subfield {
        uint8_t type;
        size_t length;
        std::vector<uint8_t> data;
    };
    std::vector<Subfield> subfields;
    size_t used = 0;
    bool last_continues = false;
    while (subfields.size() < 4 && fetch()) {
        const PadItem &item = *current_;
        const size_t k = subfields.size() + 1;
        if (capacity_ < ci_list_bytes(k) + used) break;
        const size_t budget = capacity_ - ci_list_bytes(k) - used;
        if (item.needs_follower && offset_ == 0) {
            // Room for this 4-byte field and a following subfield of at least 4.
            if (k >= 4 || budget < 4 || capacity_ < ci_list_bytes(k + 1) + used + 8) break;
        }
        const size_t cap = item.max_subfield < budget ? item.max_subfield : budget;
        const size_t remaining = item.bytes.size() - offset_;
        size_t length = 0;
        for (size_t len : kSubfieldBytes) {
            if (len <= cap && len >= remaining) {
                length = len;
                break;
            }
        }
        if (length == 0) {
            for (size_t len : kSubfieldBytes)
                if (len <= cap) length = len;
        }
        if (length == 0) break;
        const size_t n = length < remaining ? length : remaining;
        Subfield sf{offset_ == 0 ? item.start_type : item.cont_type, length, {}};
        sf.data.assign(item.bytes.begin() + static_cast<std::ptrdiff_t>(offset_),
                       item.bytes.begin() + static_cast<std::ptrdiff_t>(offset_ + n));
        sf.data.resize(length, 0);
        offset_ += n;
        used += length;
        subfields.push_back(std::move(sf));
        last_continues = offset_ < item.bytes.size();
        if (!last_continues) {
            current_.reset();
        } else if (cap == budget) {
            break;  // the item fills this field and goes on in the next
        }
        // Otherwise the item's longest subfield was used: it goes on in a
        // subfield of its continuation type in this same field.
    }

    if (subfields.empty()) {
        last_length_ = 0;
        last_subfield_continues_ = false;
        return pad;
    }
    pad.xpad_indicator = 2;
    pad.ci_flag = true;
    for (const Subfield &sf : subfields)
        pad.xpad.push_back(static_cast<uint8_t>(length_indicator(sf.length) << 5 | sf.type));
    if (subfields.size() < 4) pad.xpad.push_back(0x00);  // end marker
    for (const Subfield &sf : subfields) pad.xpad.insert(pad.xpad.end(), sf.data.begin(), sf.data.end());
    last_length_ = pad.xpad.size();
    last_subfield_continues_ = last_continues;
    return pad;
}

}  // namespace korvane::tool
