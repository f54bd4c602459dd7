// Hands one X-PAD data field to the X-PAD application decoders.
#pragma once

#include <cstdint>

#include "korvane.h"

enum { XPAD_KIND_SHORT = 1, XPAD_KIND_VARIABLE = 2 };

// kind XPAD_KIND_SHORT: flag_or_length is the CI flag and record is record 0
// of the decoder's audio_property (CI byte at its first byte, data from its second).
// kind XPAD_KIND_VARIABLE: flag_or_length is the subfield length and record
// holds the subfield under its app_type. Makes at most one xpad_app_decode
// call; none for application type 0.
void xpad_route(korvane_decoder &d, int kind, int32_t flag_or_length, const xpad_ci_t &record);

namespace korvane::seam {
// When set, sees every call right before xpad_app_decode receives it.
using route_spy_t = void (*)(uint32_t app_type, int32_t length, const uint8_t *data, int mode);
extern route_spy_t route_spy;
}  // namespace korvane::seam
