// Internal side of the MOT decoder.
#pragma once

#include <cstdint>

#include "korvane.h"

// Stores one segment in the transport id's session of list (the decoder's
// header or body list), creating the session if needed; the transport id takes a slot
// first. Returns the session, or null when the session could not be created
// or the segment could not be stored (it is then dropped).
mot_session_t *mot_store_segment(korvane_decoder &d, ordered_list_t *list, uint16_t transport_id,
                                 uint16_t segment_number, uint16_t length, const uint8_t *bytes);

// mot_decoder for a given decoder.
void mot_decode(korvane_decoder &d, const uint8_t *data_field, const dg_info_t *info);
