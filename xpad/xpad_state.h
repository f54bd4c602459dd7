// What the X-PAD application decoders carry from one field to the next.
#pragma once

#include <cstdint>

#include "korvane.h"

// A dynamic label segment is an X-PAD data group (EN 300 401, 7.4.5.0): it
// starts in a type 2 field and continues in type 3 fields until complete.
// Longest segment: 2 prefix bytes, 16 characters (or DL Plus command bytes)
// and the CRC.
constexpr int32_t kDlsSegmentMax = 20;

struct xpad_dls_assembly_t {
    int32_t under_way;              // 1 while a segment is being collected
    int32_t filled;                 // bytes collected, 0 to kDlsSegmentMax
    uint8_t bytes[kDlsSegmentMax];  // the segment's bytes so far
};

// Dynamic label (application types 2 and 3).
struct dls_state_t {
    dls_segment_t segment{};         // the segment decoded last
    dls_label_t label{};             // the label under way
    xpad_dls_assembly_t assembly{};  // the segment under way
    // Length of the label in dls_buf; lives as long as dls_buf, no reset touches it.
    int32_t delivered_length = 0;
};

// X-PAD data groups (application types 1, 12 and 13).
struct dg_state_t {
    dgli_t dgli{};  // the length indicator received last
    // CRC over the length indicator's first two bytes; set to 0 when an
    // indicator passes, untouched by a data group reset.
    uint16_t crc_computed = 0;
    xpad_dg_t dg{};  // the data group under way
};
