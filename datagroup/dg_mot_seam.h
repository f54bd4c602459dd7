// Test seam at the hand-off from the data group parser to the MOT decoder.
#pragma once

#include <cstdint>

#include "korvane.h"

namespace korvane::seam {

// When set, dg_decoder calls it right before every mot_decoder call with the
// data group it was given, the data field (from the first byte after the
// header fields up to the CRC) and the parsed record.
using mot_spy_t = void (*)(const uint8_t *group, int group_length, const uint8_t *data_field,
                           int data_field_length, const dg_info_t *info);
extern mot_spy_t mot_spy;

}  // namespace korvane::seam
