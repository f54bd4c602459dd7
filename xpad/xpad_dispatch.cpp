// The dispatch by application type for the default decoder; the dispatch
// itself is inline in xpad/xpad.h.
#include "decoder/decoder.h"
#include "xpad/xpad.h"

void xpad_app_decode(uint32_t app_type, int32_t length, const uint8_t *data, int mode) {
    xpad_app_decode(korvane_default_decoder, app_type, length, data, mode);
}
