// X-PAD application types the decoder reads (EN 300 401, 7.4.3, table 11):
// named once, so that no routing decision is written as a bare number.
#pragma once

#include <cstdint>

enum XpadAppType : uint32_t {
    kXpadEndMarker = 0,          // end of the contents indicator list
    kXpadDgLengthIndicator = 1,  // data group length indicator
    kXpadDlsStart = 2,           // dynamic label segment, start
    kXpadDlsContinue = 3,        // dynamic label segment, continuation
    kXpadMotStart = 12,          // MOT data group, start
    kXpadMotContinue = 13,       // MOT data group, continuation
    kXpadMotCaStart = 14,        // MOT data group with conditional access, start
    kXpadMotCaContinue = 15,     // MOT data group with conditional access, continuation
};
