#include "tools/encode/xpad_packer.h"

namespace korvane::encode {

namespace {

// The smallest subfield that completes the remaining bytes within cap, or
// else the largest within cap; -1 when none fits.
int subfield_for(size_t remaining, size_t cap) {
    int largest = -1;
    for (size_t i = 0; i < kXpadSubfieldBytes.size(); ++i) {
        if (kXpadSubfieldBytes[i] > cap) break;
        if (kXpadSubfieldBytes[i] >= remaining) return static_cast<int>(i);
        largest = static_cast<int>(i);
    }
    return largest;
}

}  // namespace

namespace {

PadItem pad_item(uint8_t start_type, uint8_t cont_type, std::vector<uint8_t> bytes, size_t max_subfield,
                 bool needs_follower) {
    PadItem item;
    item.start_type = start_type;
    item.cont_type = cont_type;
    item.bytes = std::move(bytes);
    item.max_subfield = max_subfield;
    item.needs_follower = needs_follower;
    return item;
}

}  // namespace

PadItem pad_item_label_segment(std::vector<uint8_t> segment) {
    return pad_item(kAppDlsStart, kAppDlsCont, std::move(segment), 16, false);
}

PadItem pad_item_dgli(std::vector<uint8_t> dgli) { return pad_item(kAppDgli, kAppDgli, std::move(dgli), 4, true); }

PadItem pad_item_mot(std::vector<uint8_t> data_group) {
    return pad_item(kAppMotStart, kAppMotCont, std::move(data_group), 48, false);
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
    if (current_ && last_subfield_continues_ && last_length_ > 0 && current_->bytes.size() - offset_ >= last_length_)
        return continue_without_ci();

    std::vector<XpadSubfield> subfields;
    size_t used = 0;
    bool stop = false;
    bool last_continues = false;  // the last subfield's item goes on
    while (subfields.size() < 4 && !stop && fetch()) {
        XpadSubfield sf;
        if (!take_subfield(subfields.size() + 1, used, sf, stop)) break;
        used += kXpadSubfieldBytes[static_cast<size_t>(sf.length_indicator)];
        subfields.push_back(std::move(sf));
        last_continues = current_.has_value();
    }

    FramePad pad;
    if (subfields.empty()) {
        last_length_ = 0;
        last_subfield_continues_ = false;
        return pad;
    }
    pad.xpad_indicator = 2;
    pad.ci_flag = true;
    pad.xpad = xpad_variable_field(subfields);
    last_length_ = pad.xpad.size();
    last_subfield_continues_ = last_continues;
    return pad;
}

// A CI-less field of the last frame's length that goes on with the item.
FramePad XpadPacker::continue_without_ci() {
    FramePad pad;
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

bool XpadPacker::take_subfield(size_t k, size_t used, XpadSubfield &sf, bool &stop) {
    const PadItem &item = *current_;
    if (capacity_ < xpad_ci_list_bytes(k) + used) return false;
    const size_t budget = capacity_ - xpad_ci_list_bytes(k) - used;
    if (item.needs_follower && offset_ == 0) {
        // Room for this 4-byte field and a following subfield of at least 4.
        if (k >= 4 || budget < 4 || capacity_ < xpad_ci_list_bytes(k + 1) + used + 8) return false;
    }
    const size_t cap = item.max_subfield < budget ? item.max_subfield : budget;
    const size_t remaining = item.bytes.size() - offset_;
    const int li = subfield_for(remaining, cap);
    if (li < 0) return false;
    const size_t length = kXpadSubfieldBytes[static_cast<size_t>(li)];
    const size_t n = length < remaining ? length : remaining;
    sf.app_type = offset_ == 0 ? item.start_type : item.cont_type;
    sf.length_indicator = li;
    sf.data.assign(item.bytes.begin() + static_cast<std::ptrdiff_t>(offset_),
                   item.bytes.begin() + static_cast<std::ptrdiff_t>(offset_ + n));
    offset_ += n;
    if (offset_ == item.bytes.size()) {
        current_.reset();
    } else if (cap == budget) {
        stop = true;  // the item fills this field and goes on in the next
    }
    // Otherwise the item's longest subfield was used: it goes on in a
    // subfield of its continuation type in this same field.
    return true;
}

}  // namespace korvane::encode
