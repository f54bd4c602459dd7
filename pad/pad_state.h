// What PAD intake carries from one frame to the next.
#pragma once

#include <cstdint>

#include "pad/xpad_app_type.h"

#include "decoder/decoder_options.h"
#include "korvane.h"

// A variable size X-PAD field without contents indicators is one subfield
// that continues the last subfield of the frame just before, and is exactly
// as long as that frame's whole X-PAD, CI list included (EN 300 401, 7.4.2.2).
struct xpad_continuation_t {
    int32_t length;     // X-PAD bytes of the previous frame, 6 to 196
    uint32_t app_type;  // its last subfield's type; 0: nothing to continue
};

struct pad_state_t {
    // Application type of the last short X-PAD contents indicator: the whole
    // CI byte, 255 until one arrives. A short X-PAD field without CI
    // continues it (EN 300 401, 7.4.2.1).
    int32_t last_app_type = 255;
    xpad_continuation_t continuation = {0, 0};
    // KORVANE_LOOSE_CONTINUATION: a frame without X-PAD keeps the
    // continuation (beside it, so that the frame path reads one line).
    bool continue_across_gaps = false;
    // The fifth piece of a continued 196-byte X-PAD: records 0 to 3 take 192,
    // so it is 4 bytes long and the zeros behind it in this storage stay.
    xpad_ci_t overflow_piece{};
};

// The default decoder's.
extern int32_t &xpad_last_app_type;
extern xpad_continuation_t &xpad_continuation;

// The application type a short X-PAD contents indicator byte gives the
// decoder: the whole byte, or bits 4-0 with kOptionShortCiTypeBits
// (decoder/decoder.h).
constexpr uint32_t xpad_short_ci_type(uint32_t option_flags, uint8_t ci) {
    return (option_flags & kOptionShortCiTypeBits) != 0 ? ci & 0x1Fu : ci;
}

// Type under which a continuing field is handed on: a data group started as
// 2 (label), 12 (MOT) or 14 (MOT CA) continues as 3, 13 or 15 (7.4.3).
constexpr uint32_t xpad_continuation_type(uint32_t app_type) {
    return app_type == kXpadDlsStart || app_type == kXpadMotStart || app_type == kXpadMotCaStart ? app_type + 1
                                                                                                 : app_type;
}
// The same for a decoder whose slideshow FIG 0/13 signals under another
// X-PAD application type T: a data group started as T continues as T + 1.
constexpr uint32_t xpad_continuation_type(uint32_t app_type, uint32_t slideshow_type) {
    return app_type == slideshow_type ? app_type + 1 : xpad_continuation_type(app_type);
}
