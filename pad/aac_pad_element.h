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
// bytes of au.
AacPadResult aac_pad_element(ByteView au, ByteView &pad);

}  // namespace korvane
