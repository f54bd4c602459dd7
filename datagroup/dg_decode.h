// Internal side of the MSC data group parser: dg_decoder for a given decoder.
#pragma once

#include "korvane.h"

// Checks the CRC of one complete data group of length bytes, parses its
// headers into the decoder's dg_info and hands its data field to the
// decoder's MOT side.
void dg_decode(korvane_decoder &d, const uint8_t *data, int length);
