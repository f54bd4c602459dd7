// The PAD of a DAB+ audio access unit (ETSI TS 102 563, 5.4): a data stream
// element (ISO/IEC 14496-3, 4.4.2.1, id_syn_ele ID_DSE = 4) placed first in
// the AU's raw_data_block(). Its data bytes are the PAD exactly as a Layer II
// frame ends: X-PAD in broadcast (reversed) order, the two F-PAD bytes last.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_view.h"

namespace korvane {

// What aac_pad_element() found.
enum AacPadResult : int {
    kAacPadMalformed = -1,  // the first element is a DSE that runs past the AU
    kAacPadNone = 0,        // no PAD: another element first, or a DSE too short or long for a PAD
    kAacPadFound = 1        // pad holds the element's data bytes
};

// Shortest and longest PAD: the F-PAD alone, and 255 X-PAD bytes with it.
inline constexpr size_t kAacPadMin = 2;
inline constexpr size_t kAacPadMax = 255 + 2;

// Reads the first syntactic element of raw_data_block au: id_syn_ele (3
// bits), and for a DSE element_instance_tag (4), data_byte_align_flag (1),
// count (8), esc_count (8, present when count is 255), byte_alignment()
// relative to the start of the raw_data_block when the flag is set, then
// count + esc_count data bytes. pad is set only with kAacPadFound and views
// bytes of au. Inline: every access unit takes this path.
inline AacPadResult aac_pad_element(ByteView au, ByteView &pad) {
    constexpr unsigned kIdDse = 4;
    if (au.empty()) return kAacPadNone;
    const uint8_t first = au.at(0);
    if ((first >> 5) != kIdDse) return kAacPadNone;
    // Byte 0: id_syn_ele, element_instance_tag, data_byte_align_flag. The
    // element starts the block, so the fields after it end on byte
    // boundaries and the alignment, when asked for, adds no bits.
    size_t at = 1;
    if (!au.contains(at, 1)) return kAacPadMalformed;
    size_t count = au.at(at++);
    if (count == 255) {
        if (!au.contains(at, 1)) return kAacPadMalformed;
        count += au.at(at++);
    }
    if (!au.contains(at, count)) return kAacPadMalformed;
    if (count < kAacPadMin || count > kAacPadMax) return kAacPadNone;
    pad = au.sub(at, count);
    return kAacPadFound;
}

}  // namespace korvane
