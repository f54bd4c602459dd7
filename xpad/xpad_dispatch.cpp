// X-PAD application types, EN 300 401 7.4.3 (Table 11): 1 data group length
// indicator, 2 and 3 dynamic label, 12 and 13 MOT data groups. Every other
// type, user-defined ones included, has no decoder here.
#include "decoder/decoder.h"
#include "xpad/xpad.h"

void xpad_app_decode(korvane_decoder &d, uint32_t app_type, int32_t length, const uint8_t *data, int mode) {
    switch (app_type) {
    case 1:
        xpad_dg_length_indicator(d, length, data, mode);
        break;
    case 2:
        xpad_dls_start(d, length, data);
        break;
    case 3:
        xpad_dls_continue(d, length, data);
        break;
    case 12:
    case 13:
        xpad_dg_append(d, length, data);
        break;
    default:
        break;
    }
}

void xpad_app_decode(uint32_t app_type, int32_t length, const uint8_t *data, int mode) {
    xpad_app_decode(korvane_default_decoder, app_type, length, data, mode);
}
