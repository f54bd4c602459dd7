// Internal side of the MOT object table (mot_object_mngr_list).
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvane.h"

constexpr size_t kMotSlotCount = 10;

// Frees the body of slot index (0 to 9), leaves the slot free and removes the
// transport id's sessions from header_list and body_list. Returns the
// transport id the slot held, or -1 if it was free.
int mot_clear_object(int index);

// Keeps a copy of a just joined body of length bytes in the transport id's
// slot and delivers the object when its header matches. A body whose copy
// cannot be allocated is dropped and the slot stays as it was.
void mot_store_body(const uint8_t *data, uint32_t length, int transport_id);

// Reports the transport id's object with RESPONSE_MOT_OBJECT once it is a
// complete JFIF image to be shown now and has not been reported.
void mot_deliver_object(int transport_id);

// False until the first mot_decoder_init: before it the table holds no
// free-slot markers and the session lists have no mode.
bool mot_table_ready();
