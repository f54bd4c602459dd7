// What PAD intake carries from one frame to the next.
#pragma once

#include <cstdint>

#include "korvane.h"

// A variable size X-PAD field without contents indicators is one subfield
// that continues the last subfield of the frame just before, and is exactly
// as long as that frame's whole X-PAD, CI list included (EN 300 401, 7.4.2.2).
struct xpad_continuation_t {
    int32_t length;    // X-PAD bytes of the previous frame, 6 to 196
    uint32_t app_type; // its last subfield's type; 0: nothing to continue
};

struct pad_state_t {
    // Application type of the last short X-PAD contents indicator: the whole
    // CI byte, 255 until one arrives. A short X-PAD field without CI
    // continues it (EN 300 401, 7.4.2.1).
    int32_t last_app_type = 255;
    xpad_continuation_t continuation = {0, 0};
    // The fifth piece of a continued 196-byte X-PAD: records 0 to 3 take 192,
    // so it is 4 bytes long and the zeros behind it in this storage stay.
    xpad_ci_t overflow_piece{};
};

// The default decoder's.
extern int32_t &xpad_last_app_type;
extern xpad_continuation_t &xpad_continuation;

// Type under which a continuing field is handed on: a data group started as
// 2 (label), 12 (MOT) or 14 (MOT CA) continues as 3, 13 or 15 (7.4.3).
constexpr uint32_t xpad_continuation_type(uint32_t app_type) {
    return app_type == 2 || app_type == 12 || app_type == 14 ? app_type + 1 : app_type;
}
