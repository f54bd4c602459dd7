// What the X-PAD application decoders carry from one field to the next.
#pragma once

#include <cstddef>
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

// The segments of the message under way by number, from whichever
// repetition each arrived in (kOptionLabelAnyRepetition).
struct dls_store_t {
    uint8_t held = 0;     // bit n: segment n is held
    int8_t last = -1;     // number of the last segment, -1 until it is held
    uint8_t toggle = 0;   // toggle bit T of every segment held
    uint8_t charset = 0;  // character set of segment 0
    uint8_t length[8] = {};
    uint8_t bytes[8][16] = {};
};

// Dynamic label (application types 2 and 3).
struct dls_state_t {
    dls_segment_t segment{};         // the segment decoded last
    dls_label_t label{};             // the label under way
    uint8_t label_toggle = 0;        // toggle bit T of its first segment
    xpad_dls_assembly_t assembly{};  // the segment under way
    dls_store_t store{};             // with kOptionLabelAnyRepetition, instead of label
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
    // The decoder's data group buffer, kept from one data group to the next
    // and grown when a longer one is announced: dg.dg_buffer is this buffer
    // while a data group is under way, null otherwise.
    uint8_t *buffer = nullptr;
    size_t capacity = 0;  // bytes at buffer
};
