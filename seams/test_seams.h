// The test seams, all in one place. They exist only in the internal library
// the tests, benchmarks and fuzzers link (korvane_internal, built with
// KORVANE_TEST_SEAMS=1); the shipped libkorvane.so has none of them, and
// library code reaches them only under #if KORVANE_TEST_SEAMS.
#pragma once

#include <cstdint>

#include "korvane.h"

namespace korvane::seam {

// Allocator (common/alloc.h): counts every request, and fails the one whose
// number is fail_at. Per thread: decoders on other threads neither count
// against nor fail the allocations of the thread that looks.
struct AllocStats {
    uint64_t calls = 0;    // allocation requests so far
    uint64_t carved = 0;   // of them, served from a decoder's MOT arena, not the heap
    uint64_t frees = 0;    // non-null frees so far
    int64_t live = 0;      // blocks held now
    uint64_t fail_at = 0;  // when non-zero: the request with this number fails
};
extern thread_local AllocStats alloc_stats;

// Log (common/log.h): when set, receives every line (priority, tag,
// formatted text) before it is written.
using log_spy_t = void (*)(int priority, const char *tag, const char *text);
extern log_spy_t log_spy;

// X-PAD routing (pad/xpad_route.h): when set, sees every call right before
// xpad_app_decode receives it.
using route_spy_t = void (*)(uint32_t app_type, int32_t length, const uint8_t *data, int mode);
extern route_spy_t route_spy;

// X-PAD data groups (xpad/xpad.h): when set, sees every complete data group
// right before the data group parser does.
using dg_spy_t = void (*)(const uint8_t *data, int length);
extern dg_spy_t dg_spy;

// Data group parser to MOT decoder (datagroup/dg_mot_seam.h): when set,
// called right before every hand-off to the MOT decoder with the data group
// given, the data field (from the first byte after the header fields up to
// the CRC) and the parsed record.
using mot_spy_t = void (*)(const uint8_t *group, int group_length, const uint8_t *data_field, int data_field_length,
                           const dg_info_t *info);
extern mot_spy_t mot_spy;

}  // namespace korvane::seam
