// Entry of the X-PAD application decoders: the PAD extractor hands every X-PAD
// data field here, in X-PAD order, with its application type and mode.
#pragma once

#include <cstdint>

#include "korvane.h"

// mode: DGLI_WHOLE, DGLI_HEAD or DGLI_TAIL (korvane.h). data points into
// zero-filled storage: at least 20 bytes from data are readable.
void xpad_app_decode(uint32_t app_type, int32_t length, const uint8_t *data, int mode);
// Forgets the dynamic label under way.
void xpad_dls_reset();
// Releases the data group under way.
void xpad_dg_reset();

// ---------------------------------------------------------------------------
// Dynamic label (X-PAD application types 2 and 3)

// A dynamic label segment is an X-PAD data group (EN 300 401, 7.4.5.0): it
// starts in a type 2 field and continues in type 3 fields until complete.
// Longest segment: 2 prefix bytes, 16 characters (or DL Plus command bytes)
// and the CRC.
constexpr int32_t kDlsSegmentMax = 20;

struct xpad_dls_assembly_t {
    int32_t under_way;                 // 1 while a segment is being collected
    int32_t filled;                    // bytes collected, 0 to kDlsSegmentMax
    uint8_t bytes[kDlsSegmentMax];     // the segment's bytes so far
};

// Type 2 field: starts a segment, dropping one left incomplete.
void xpad_dls_start(int32_t length, const uint8_t *data);
// Type 3 field: continues the segment under way, if any.
void xpad_dls_continue(int32_t length, const uint8_t *data);
// Decodes one segment from its first byte; of the segment's bytes, those at
// or beyond available read as zero.
void xpad_dls_decode_segment(const uint8_t *segment, int32_t available);
// Whole length of a segment from its two prefix bytes: L + 5 for a message,
// (field 3) + 5 for a DL Plus command, 4 for any other command.
int32_t xpad_dls_segment_size(uint8_t byte0, uint8_t byte1);
// Copies the label to dls_buf and reports it, unless it equals the label
// delivered last.
void xpad_dls_deliver(const dls_label_t &label);

extern dls_segment_t xpad_dls_segment;
extern dls_label_t xpad_dls_label;
extern xpad_dls_assembly_t xpad_dls_assembly;
// Length of the label in dls_buf; lives as long as dls_buf, no reset touches it.
extern int32_t dls_buf_length;

// ---------------------------------------------------------------------------
// X-PAD data groups (application types 1, 12 and 13)

// Type 1 field: a data group length indicator, whole or in pieces by mode.
void xpad_dg_length_indicator(int32_t length, const uint8_t *data, int mode);
// Type 12 or 13 field: bytes of the data group under way.
void xpad_dg_append(int32_t length, const uint8_t *data);

extern dgli_t xpad_dgli;
// CRC over the length indicator's first two bytes; set to 0 when an indicator
// passes, untouched by xpad_dg_reset.
extern uint16_t crc_computed;
extern xpad_dg_t xpad_dg;

namespace korvane::seam {
// When set, sees every complete data group right before dg_decoder does.
using dg_spy_t = void (*)(const uint8_t *data, int length);
extern dg_spy_t dg_spy;
}  // namespace korvane::seam
