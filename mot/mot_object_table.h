// Internal side of the MOT object table (mot_object_mngr_list).
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvane.h"
#include "mot/mot_slide_params.h"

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
// The same for a body already in a block of its own (from mem_alloc), which
// the slot takes over instead of a copy; a body it does not keep is freed.
void mot_adopt_body(korvane_decoder &d, uint8_t *body, uint32_t length, int transport_id);

// Reports the transport id's complete object: with RESPONSE_MOT_OBJECT once
// when it is a JFIF image to be shown now, and with the slide event once
// when it is a JPEG or PNG image (ContentType 2, subtype 1 or 3) whatever
// its trigger time.
void mot_deliver_object(korvane_decoder &d, int transport_id);

// A header update (ContentType 5, subtype 0; TS 101 499, 6.3) for the
// images of the same ContentName: their TriggerTime and CategoryID/SlideID
// change, and one already reported goes to the slide event again.
void mot_apply_update(korvane_decoder &d, const korvane::MotSlideParams &update);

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
