// The options a decoder's behaviour chooses from.
#pragma once

#include <cstdint>

#include "pad/xpad_app_type.h"

// Option flags. The default decoder keeps none of them: its behaviour is the
// exported interface's. A korvane_decoder has kDecoderReceiverOptions. The
// low 16 bits are the host's (korvane_decoder_set_options:
// KORVANE_LOOSE_CONTINUATION ...), these lie above them.
enum : uint32_t {
    // Route a short X-PAD contents indicator by its application type, bits
    // 4-0; bits 7-5 are Rfa (EN 300 401, 7.4.2.1). Without it, the whole byte.
    kOptionShortCiTypeBits = 1u << 16,
    // Assemble labels from any repetition, by segment number.
    kOptionLabelAnyRepetition = 1u << 17,
};
constexpr uint32_t kDecoderReceiverOptions = kOptionShortCiTypeBits | kOptionLabelAnyRepetition;

// Per-decoder options that later behaviour chooses from.
struct korvane_options_t {
    uint32_t slideshow_app_type = kXpadMotStart;  // X-PAD application type of MOT data groups (7.4.3)
    uint32_t flags = 0;
};
