// Internal side of the MOT decoder.
#pragma once

#include <cstdint>

#include "korvane.h"

// Stores one segment in the transport id's session of list (header_list or
// body_list), creating the session if needed; the transport id takes a slot
// first. Returns the session, or null when the session could not be created
// or the segment could not be stored (it is then dropped).
mot_session_t *mot_store_segment(ordered_list_t *list, uint16_t transport_id, uint16_t segment_number,
                                 uint16_t length, const uint8_t *bytes);
