#include "xpad/xpad.h"

// Placeholder until the label and data group decoders land.
void xpad_app_decode(uint32_t, int32_t, const uint8_t *, int) {}
void xpad_dls_reset() {}
void xpad_dg_reset() {}
