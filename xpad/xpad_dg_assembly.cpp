// MSC data groups carried in X-PAD (EN 300 401, 7.4.5.1): a data group length
// indicator (application type 1) announces the length of the next data group,
// whose bytes follow in fields of types 12 and 13. The indicator is 4 bytes:
// in variable X-PAD one field holds it; in short X-PAD bytes 0-2 follow the
// contents indicator and byte 3 opens the next, CI-less, field (7.4.5.1.3).
#include <algorithm>
#include <cstring>

#include "common/alloc.h"
#include "common/byte_view.h"
#include "common/memory_marks.h"
#include "datagroup/dg_decode.h"
#include "decoder/decoder.h"
#include "xpad/xpad.h"

dgli_t &xpad_dgli = korvane_default_decoder.dg.dgli;
uint16_t &crc_computed = korvane_default_decoder.dg.crc_computed;
xpad_dg_t &xpad_dg = korvane_default_decoder.dg.dg;

namespace {

korvane::ByteView dg_field(int32_t length, const uint8_t *data) {
    return korvane::ByteView(data, length > 0 ? static_cast<size_t>(length) : 0);
}

// Indicator bytes 0 and 1: two reserved bits and the 14-bit length.
void dg_read_length(dg_state_t &s, korvane::ByteView field) {
    s.dgli.rfa = field.at(0) >> 6;
    s.dgli.group_length = static_cast<uint16_t>(((field.at(0) & 0x3F) << 8) | field.at(1));
    const uint8_t covered[2] = {field.at(0), field.at(1)};
    s.crc_computed = static_cast<uint16_t>(crc_16_calc(covered, 16));
}

// The kept buffer's bytes beyond the data group under way are marked
// unusable, as they would lie beyond a buffer of exactly its size.
void dg_mark_in_use(const dg_state_t &s, size_t used) {
    if (s.buffer == nullptr) return;
    korvane::mark_unusable(s.buffer, s.capacity);
    korvane::mark_usable(s.buffer, used);
}

// The data group buffer for the announced size: the decoder's buffer, grown
// when it is shorter. Without it nothing is under way; a buffer that cannot
// grow stays as it was.
void dg_start(dg_state_t &s) {
    s.dg = xpad_dg_t{};
    s.crc_computed = 0;
    const size_t size = s.dgli.group_length;
    if (s.capacity < size) {
        auto *grown = static_cast<uint8_t *>(korvane::mem_alloc(size));
        if (grown == nullptr) {
            dg_mark_in_use(s, 0);
            return;
        }
        if (s.buffer != nullptr) korvane::mark_usable(s.buffer, s.capacity);
        korvane::mem_free(s.buffer);
        s.buffer = grown;
        s.capacity = size;
    }
    dg_mark_in_use(s, size);
    s.dg.dg_buffer = s.buffer;
    s.dg.dg_size = s.dgli.group_length;
}

void dg_decide(korvane_decoder &d) {
    if (d.dg.dgli.crc_field == d.dg.crc_computed && d.dg.dgli.group_length != 0) {
        dg_start(d.dg);
    } else {
        xpad_dg_reset(d);
    }
}

// The announced bytes have all arrived: the group is decoded and dropped.
// Out of line, so that appending to a group under way saves no registers.
[[gnu::noinline]] void dg_complete(korvane_decoder &d) {
    const xpad_dg_t &dg = d.dg.dg;
#if KORVANE_TEST_SEAMS
    if (korvane::seam::dg_spy != nullptr) korvane::seam::dg_spy(dg.dg_buffer, dg.dg_size);
#endif
    dg_decode(d, dg.dg_buffer, dg.dg_size);
    xpad_dg_reset(d);
}

}  // namespace

void xpad_dg_length_indicator(korvane_decoder &d, int32_t length, const uint8_t *data, int mode) {
    const korvane::ByteView field = dg_field(length, data);
    dgli_t &dgli = d.dg.dgli;
    bool &head_pending = d.ext.dgli_head_pending;
    const bool loose = korvane_loose(d.options.flags);
    switch (mode) {
    case DGLI_WHOLE:
        head_pending = false;
        // A whole indicator fills its field exactly.
        if (length != 4) return;
        dg_read_length(d.dg, field);
        dgli.crc_field = static_cast<uint16_t>((field.at(2) << 8) | field.at(3));
        dg_decide(d);
        break;
    case DGLI_HEAD:
        // Loose: an encoder that put label segments between the indicator's
        // first three bytes and its last sends that byte under a new type 1
        // contents indicator; the two parts are joined when they pass the CRC.
        if (loose && head_pending && static_cast<uint16_t>(dgli.crc_field | field.at(0)) == d.dg.crc_computed) {
            head_pending = false;
            dgli.crc_field = static_cast<uint16_t>(dgli.crc_field | field.at(0));
            dg_decide(d);
            break;
        }
        // The CRC's low byte comes with the next field: no decision yet.
        dg_read_length(d.dg, field);
        dgli.crc_field = static_cast<uint16_t>(field.at(2) << 8);
        head_pending = true;
        break;
    case DGLI_TAIL:
        // Loose: the padding after a joined indicator is no second tail.
        if (loose && !head_pending) break;
        head_pending = false;
        dgli.crc_field = static_cast<uint16_t>(dgli.crc_field | field.at(0));
        dg_decide(d);
        break;
    default: break;
    }
}

void xpad_dg_append(korvane_decoder &d, int32_t length, const uint8_t *data) {
    xpad_dg_t &dg = d.dg.dg;
    if (dg.dg_size == 0) return;
    const korvane::ByteView field = dg_field(length, data);
    // Bytes beyond the announced end are dropped; they start nothing.
    const size_t room = static_cast<size_t>(dg.dg_size - dg.dg_offset);
    const size_t take = std::min(field.size(), room);
    // A field is at most one 48-byte subfield: copied inline in fixed-size
    // pieces, so that the path of a group not yet complete makes no call.
    xpad_copy_piece(dg.dg_buffer + dg.dg_offset, field.data(), take);
    dg.dg_offset += static_cast<int32_t>(take);
    if (dg.dg_offset < dg.dg_size) return;
    dg_complete(d);
}

void xpad_dg_filled(korvane_decoder &d, size_t take) {
    xpad_dg_t &dg = d.dg.dg;
    dg.dg_offset += static_cast<int32_t>(take);
    if (dg.dg_size != 0 && dg.dg_offset >= dg.dg_size) dg_complete(d);
}

void xpad_dg_reset(korvane_decoder &d) {
    dg_mark_in_use(d.dg, 0);
    d.dg.dg = xpad_dg_t{};
    d.dg.dgli = dgli_t{};
}

void xpad_dg_release(korvane_decoder &d) {
    xpad_dg_reset(d);
    if (d.dg.buffer != nullptr) korvane::mark_usable(d.dg.buffer, d.dg.capacity);
    korvane::mem_free(d.dg.buffer);
    d.dg.buffer = nullptr;
    d.dg.capacity = 0;
}

void xpad_dg_reset() { xpad_dg_reset(korvane_default_decoder); }
void xpad_dg_release() { xpad_dg_release(korvane_default_decoder); }
