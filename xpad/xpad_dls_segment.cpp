// Dynamic label segments (EN 300 401, 7.4.5.2) and the label they build:
// first, intermediate, last or only segment, with segment numbers checked and
// at most 129 label bytes.
#include <array>
#include <cstring>

#include "common/byte_view.h"
#include "decoder/decoder.h"
#include "xpad/dls_events.h"
#include "xpad/xpad.h"

dls_segment_t &xpad_dls_segment = korvane_default_decoder.dls.segment;
dls_label_t &xpad_dls_label = korvane_default_decoder.dls.label;
xpad_dls_assembly_t &xpad_dls_assembly = korvane_default_decoder.dls.assembly;

namespace {

enum : int32_t { kIntermediate = 0, kLast = 1, kFirst = 2, kOnly = 3 };

// The bound on label_length + L: a label holds at most 129 bytes.
constexpr int32_t kLabelBound = 128;

// chars: the segment's characters where they lie in the field, read there
// rather than from seg.seg_data, which was stored just before.
void dls_append(const dls_segment_t &seg, const uint8_t *chars, dls_label_t &label) {
    const int32_t count = seg.length_code + 1;
    std::memcpy(label.label + label.label_length, chars, static_cast<size_t>(count));
    label.label_length += count;
}

// The label under way ends without delivery; nothing but a first segment
// starts the next.
void dls_drop(dls_label_t &label) {
    label = dls_label_t{};
    label.next_segment = -1;
}

}  // namespace

namespace {

// The segment's bytes, prefix to CRC, when its CRC holds (EN 300 401,
// 7.4.5.2). The CRC runs over the segment in one call; a segment given short
// is first gathered into block, which reads as zero beyond the bytes given.
bool dls_segment_checked(korvane::ByteView bytes, size_t size, std::array<uint8_t, kDlsSegmentMax> &block,
                         korvane::ByteView &whole) {
    whole = bytes.sub(0, size);
    if (whole.size() < size) {
        block.fill(0);
        if (!whole.empty()) std::memcpy(block.data(), whole.data(), whole.size());
        whole = korvane::ByteView(block.data(), size);
    }
    const unsigned crc = crc_16_step(0, whole.data(), static_cast<uint16_t>(size - 2));
    const unsigned received = (static_cast<unsigned>(whole.at(size - 2)) << 8) | whole.at(size - 1);
    return received == crc;
}

// The label under way, segment by segment in order of their numbers.
void dls_assemble(korvane_decoder &d, const dls_segment_t &seg, const uint8_t *chars) {
    dls_label_t &label = d.dls.label;
    switch (seg.first_last) {
    case kFirst:
        label.charset = seg.charset_segnum;
        label.label_length = 0;
        dls_append(seg, chars, label);
        label.next_segment = 1;
        d.dls.label_toggle = seg.toggle;
        break;
    case kIntermediate:
    case kLast:
        // All segments of one message carry the same toggle bit; another
        // message inverts it (EN 300 401, 7.4.5.2). A segment of another
        // message is not appended, and the label under way is lost.
        if (seg.toggle != d.dls.label_toggle) {
            dls_drop(label);
            return;
        }
        if (seg.charset_segnum != label.next_segment) return;
        if (label.label_length + seg.length_code > kLabelBound) {
            xpad_dls_reset(d);
            return;
        }
        dls_append(seg, chars, label);
        if (seg.first_last == kIntermediate) {
            ++label.next_segment;
        } else {
            xpad_dls_deliver(d, label);
            label.next_segment = -1;  // finished: a repeated last segment must not extend it
        }
        break;
    case kOnly:
        label.charset = seg.charset_segnum;
        label.label_length = 0;
        dls_append(seg, chars, label);
        xpad_dls_deliver(d, label);
        label.next_segment = -1;  // only a first segment starts the next label
        break;
    default: break;
    }
}

}  // namespace

void xpad_dls_decode_segment(korvane_decoder &d, const uint8_t *segment, int32_t available) {
    const korvane::ByteView bytes(segment, available > 0 ? static_cast<size_t>(available) : 0);
    dls_segment_t &seg = d.dls.segment;
    const uint8_t byte0 = bytes.at(0);
    const uint8_t byte1 = bytes.at(1);
    seg.toggle = byte0 >> 7;
    seg.first_last = (byte0 >> 5) & 0x3;
    seg.command_flag = (byte0 >> 4) & 0x1;
    seg.length_code = byte0 & 0x0F;
    seg.charset_segnum = byte1 >> 4;

    // Between prefix and CRC: the characters, or a command's data bytes.
    const size_t size = static_cast<size_t>(xpad_dls_segment_size(byte0, byte1));  // at most 20
    std::array<uint8_t, kDlsSegmentMax> block;
    korvane::ByteView whole;
    const bool any_repetition = (d.options.flags & kOptionLabelAnyRepetition) != 0;
    if (!dls_segment_checked(bytes, size, block, whole)) {
        // Assembled by number, a damaged segment costs only itself.
        if (!any_repetition) xpad_dls_reset(d);
        return;
    }
    // Commands (clear display, DL Plus) do not touch the label; they go to
    // the events.
    if (seg.command_flag != 0) {
        dls_events_command(d, whole);
        return;
    }
    const uint8_t *const chars = whole.sub(2, size - 4).data();
    std::memcpy(seg.seg_data, chars, size - 4);
    if (any_repetition)
        xpad_dls_store_segment(d, seg, chars);
    else
        dls_assemble(d, seg, chars);
}

void xpad_dls_reset(korvane_decoder &d) {
    d.dls.segment = dls_segment_t{};
    d.dls.label = dls_label_t{};
    d.dls.label_toggle = 0;
    d.dls.assembly = xpad_dls_assembly_t{};
    d.dls.store = dls_store_t{};
}

void xpad_dls_reset() { xpad_dls_reset(korvane_default_decoder); }
