// Internal side of the MOT object table (mot_object_mngr_list).
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvane.h"

constexpr size_t kMotSlotCount = 10;

// The slot holding transport_id among the decoder's slots, taken round robin
// if none does (mot_add_object_mngr_list for any decoder).
mot_object_t *mot_take_slot(korvane_decoder &d, int transport_id);

// Frees the body of slot index (0 to 9), leaves the slot free and removes the
// transport id's sessions from the decoder's header and body lists. Returns
// the transport id the slot held, or -1 if it was free.
int mot_clear_object(korvane_decoder &d, int index);

// Keeps a copy of a just joined body of length bytes in the transport id's
// slot and delivers the object when its header matches. A body whose copy
// cannot be allocated is dropped and the slot stays as it was.
void mot_store_body(korvane_decoder &d, const uint8_t *data, uint32_t length, int transport_id);

// Reports the transport id's object with RESPONSE_MOT_OBJECT (and the slide
// event) once it is a complete JFIF image to be shown now and has not been
// reported.
void mot_deliver_object(korvane_decoder &d, int transport_id);

// False until the first mot_decoder_init: before it the table holds no
// free-slot markers and the session lists have no mode.
bool mot_table_ready(const korvane_decoder &d);

// What mot_decoder_init does, the callback aside: releases what a previous
// run held, frees every slot and empties both lists.
void mot_reset(korvane_decoder &d);
// What mot_decoder_exit does, the callback aside.
void mot_release_all(korvane_decoder &d);

// The default decoder's.
int mot_clear_object(int index);
void mot_store_body(const uint8_t *data, uint32_t length, int transport_id);
void mot_deliver_object(int transport_id);
bool mot_table_ready();
