// The options a decoder's behaviour chooses from.
#pragma once

#include <cstdint>

// Option flags. The default decoder keeps none of them: its behaviour is the
// exported interface's. A korvane_decoder has kDecoderReceiverOptions.
enum : uint32_t {
    // Route a short X-PAD contents indicator by its application type, bits
    // 4-0; bits 7-5 are Rfa (EN 300 401, 7.4.2.1). Without it, the whole byte.
    kOptionShortCiTypeBits = 1u << 0,
    // Assemble labels from any repetition, by segment number.
    kOptionLabelAnyRepetition = 1u << 1,
};
constexpr uint32_t kDecoderReceiverOptions = kOptionShortCiTypeBits | kOptionLabelAnyRepetition;

// Per-decoder options that later behaviour chooses from.
struct korvane_options_t {
    uint32_t slideshow_app_type = 12;  // X-PAD application type of MOT data groups (7.4.3)
    uint32_t flags = 0;
};
