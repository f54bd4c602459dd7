// Entry of the X-PAD application decoders: the PAD extractor hands every X-PAD
// data field here, in X-PAD order, with its application type and mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "korvane.h"
#include "pad/xpad_app_type.h"
#include "seams/test_seams.h"  // dg_spy, in the tests' library only
#include "xpad/xpad_state.h"

// xpad_app_decode (the dispatch by application type) closes this header.
// Forgets the dynamic label under way.
void xpad_dls_reset(korvane_decoder &d);
// Drops the data group under way and the length indicator; the decoder
// keeps its data group buffer for the next one.
void xpad_dg_reset(korvane_decoder &d);
// The same, and gives the data group buffer back.
void xpad_dg_release(korvane_decoder &d);

// The same four for the default decoder (xpad_app_decode as defined below).
void xpad_app_decode(uint32_t app_type, int32_t length, const uint8_t *data, int mode);
void xpad_dls_reset();
void xpad_dg_reset();
void xpad_dg_release();

// ---------------------------------------------------------------------------
// Dynamic label (X-PAD application types 2 and 3)

// Type 2 field: starts a segment, dropping one left incomplete.
void xpad_dls_start(korvane_decoder &d, int32_t length, const uint8_t *data);
// Type 3 field: continues the segment under way, if any.
void xpad_dls_continue(korvane_decoder &d, int32_t length, const uint8_t *data);
// Decodes one segment from its first byte; of the segment's bytes, those at
// or beyond available read as zero.
void xpad_dls_decode_segment(korvane_decoder &d, const uint8_t *segment, int32_t available);
// Whole length of a segment from its two prefix bytes: L + 5 for a message,
// (field 3) + 5 for a DL Plus command, 4 for any other command.
int32_t xpad_dls_segment_size(uint8_t byte0, uint8_t byte1);
// With kOptionLabelAnyRepetition: keeps one checked message segment by its
// number (chars: its characters) and delivers the label once segments 0 to
// the last are all held with one toggle bit.
void xpad_dls_store_segment(korvane_decoder &d, const dls_segment_t &seg, const uint8_t *chars);
// Copies the label to the decoder's dls_buf and reports it, unless it equals
// the label delivered last.
void xpad_dls_deliver(korvane_decoder &d, const dls_label_t &label);

// The default decoder's.
extern dls_segment_t &xpad_dls_segment;
extern dls_label_t &xpad_dls_label;
extern xpad_dls_assembly_t &xpad_dls_assembly;
extern int32_t &dls_buf_length;

// ---------------------------------------------------------------------------
// X-PAD data groups (application types 1, 12 and 13)

// Type 1 field: a data group length indicator, whole or in pieces by mode.
void xpad_dg_length_indicator(korvane_decoder &d, int32_t length, const uint8_t *data, int mode);
inline constexpr size_t kXpadSubfieldBytes = sizeof(xpad_ci_t::subfield);

// n bytes (w <= n <= 2w) as two moves of w bytes that overlap where n is
// less than 2w; both are read before either is written.
template <size_t W>
inline void xpad_copy_overlapping(uint8_t *to, const uint8_t *from, size_t n) {
    uint8_t head[W], tail[W];
    std::memcpy(head, from, W);
    std::memcpy(tail, from + n - W, W);
    std::memcpy(to, head, W);
    std::memcpy(to + n - W, tail, W);
}

// Copies n bytes, at most a whole subfield, as fixed-size moves that
// overlap where n is no multiple of their size; nothing outside to[0..n)
// or from[0..n) is touched. Longer fields are copied whole.
inline void xpad_copy_piece(uint8_t *to, const uint8_t *from, size_t n) {
    if (n == kXpadSubfieldBytes) {
        std::memcpy(to, from, kXpadSubfieldBytes);
    } else if (n > kXpadSubfieldBytes) {
        std::memcpy(to, from, n);
    } else if (n > 32) {
        uint8_t first[16];
        std::memcpy(first, from, 16);
        xpad_copy_overlapping<16>(to + 16, from + 16, n - 16);
        std::memcpy(to, first, 16);
    } else if (n >= 16) {
        xpad_copy_overlapping<16>(to, from, n);
    } else if (n >= 8) {
        xpad_copy_overlapping<8>(to, from, n);
    } else if (n >= 4) {
        xpad_copy_overlapping<4>(to, from, n);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// Type 12 or 13 field: bytes of the data group under way.
void xpad_dg_append(korvane_decoder &d, int32_t length, const uint8_t *data);
// The same for a field the caller writes itself, in two steps: the room
// of the decoder's data group under way (dg.dg) for up to n more bytes (null when no data group is under way; take: how
// many of the n it takes, the rest being dropped), then, once take bytes
// are written there, xpad_dg_filled, which hands the group on when complete.
inline uint8_t *xpad_dg_room(const xpad_dg_t &dg, size_t n, size_t &take) {
    take = 0;
    if (dg.dg_size == 0) return nullptr;
    const auto room = static_cast<size_t>(dg.dg_size - dg.dg_offset);
    take = n < room ? n : room;
    return dg.dg_buffer + dg.dg_offset;
}
void xpad_dg_filled(korvane_decoder &d, size_t take);

// The default decoder's.
extern dgli_t &xpad_dgli;
extern uint16_t &crc_computed;
extern xpad_dg_t &xpad_dg;

// ---------------------------------------------------------------------------
// Dispatch: EN 300 401 7.4.3 (Table 11): 1 data group length indicator, 2 and
// 3 dynamic label, 12 and 13 MOT data groups. Every other type, user-defined
// ones included, has no decoder here. Inline, so that the PAD extractor's loop
// over the fields of a frame calls the application decoder directly.

// mode: DGLI_WHOLE, DGLI_HEAD or DGLI_TAIL (korvane.h). data points into
// zero-filled storage: at least 20 bytes from data are readable.
inline void xpad_app_decode(korvane_decoder &d, uint32_t app_type, int32_t length, const uint8_t *data, int mode) {
    switch (app_type) {
    case kXpadDgLengthIndicator: xpad_dg_length_indicator(d, length, data, mode); break;
    case kXpadDlsStart: xpad_dls_start(d, length, data); break;
    case kXpadDlsContinue: xpad_dls_continue(d, length, data); break;
    case kXpadMotStart:
    case kXpadMotContinue: xpad_dg_append(d, length, data); break;
    default: break;
    }
}
