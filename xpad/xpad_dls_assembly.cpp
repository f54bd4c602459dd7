// Joins the X-PAD fields of one dynamic label segment. The segment is an
// X-PAD data group (EN 300 401, 7.4.5.0 and 7.4.5.2): it starts in a field of
// application type 2 and, where it does not fit, continues in type 3 fields
// (further variable X-PAD subfields, or CI-less continuation fields) until its
// length is complete. Zero padding may follow its CRC in the last field.
#include <algorithm>
#include <cstring>

#include "common/byte_view.h"
#include "decoder/decoder.h"
#include "xpad/xpad.h"

namespace {

constexpr uint8_t kDlCommandDlPlus = 0x2;  // TS 102 980, 7.1

void dls_collect(korvane_decoder &d, korvane::ByteView field) {
    xpad_dls_assembly_t &a = d.dls.assembly;
    // A segment wholly inside the field that starts it (the usual case) is
    // decoded where it lies, without a copy.
    if (a.filled == 0 && field.size() >= 2) {
        const int32_t whole = xpad_dls_segment_size(field.at(0), field.at(1));
        if (field.contains(0, static_cast<size_t>(whole))) {
            a.under_way = 0;
            xpad_dls_decode_segment(d, field.data(), whole);
            return;
        }
    }
    size_t pos = 0;
    // The two prefix bytes first: they give the segment's whole length.
    while (a.filled < 2 && pos < field.size()) a.bytes[a.filled++] = field.at(pos++);
    if (a.filled < 2) return;
    const int32_t size = xpad_dls_segment_size(a.bytes[0], a.bytes[1]);
    const size_t take = std::min(static_cast<size_t>(size - a.filled), field.size() - pos);
    if (take > 0) std::memcpy(a.bytes + a.filled, field.data() + pos, take);
    a.filled += static_cast<int32_t>(take);
    if (a.filled < size) return;
    // Complete; what follows in this field is padding. The decoder reads the
    // whole segment before it acts, so a reset it makes cannot disturb it.
    a.under_way = 0;
    a.filled = 0;
    xpad_dls_decode_segment(d, a.bytes, size);
}

korvane::ByteView dls_field(int32_t length, const uint8_t *data) {
    return korvane::ByteView(data, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace

int32_t xpad_dls_segment_size(uint8_t byte0, uint8_t byte1) {
    const bool command = (byte0 & 0x10) != 0;
    const uint8_t field1 = byte0 & 0x0F;
    if (!command) return field1 + 5;
    // A DL Plus command carries (field 3) + 1 bytes of command data.
    if (field1 == kDlCommandDlPlus) return (byte1 & 0x0F) + 5;
    return 4;
}

void xpad_dls_start(korvane_decoder &d, int32_t length, const uint8_t *data) {
    // A new segment replaces one left incomplete; the label under way stays.
    d.dls.assembly.under_way = 1;
    d.dls.assembly.filled = 0;
    dls_collect(d, dls_field(length, data));
}

void xpad_dls_continue(korvane_decoder &d, int32_t length, const uint8_t *data) {
    if (d.dls.assembly.under_way == 0) return;
    dls_collect(d, dls_field(length, data));
}
