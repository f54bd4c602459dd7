// Entry of the X-PAD application decoders: the PAD extractor hands every X-PAD
// data field here, in X-PAD order, with its application type and mode.
#pragma once

#include <cstdint>

// mode: DGLI_WHOLE, DGLI_HEAD or DGLI_TAIL (korvane.h). data points into
// zero-filled storage: at least 20 bytes from data are readable.
void xpad_app_decode(uint32_t app_type, int32_t length, const uint8_t *data, int mode);
// Forgets the dynamic label under way.
void xpad_dls_reset();
// Releases the data group under way.
void xpad_dg_reset();
