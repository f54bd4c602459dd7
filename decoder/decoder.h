// One decoder's state: everything the PAD extractor, the label and data
// group assembly and the MOT decoder carry from one call to the next. The
// default decoder's records are the exported objects (audio_property,
// dls_buf, mot_object_mngr_list, ...); a korvane_decoder owns its records.
// Every internal function that keeps state takes the decoder it works for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/decoder_options.h"
#include "decoder/ext_state.h"
#include "korvane.h"
#include "mot/mot_arena.h"
#include "mot/mot_object_table.h"
#include "pad/pad_state.h"
#include "xpad/xpad_state.h"

// The records a host can read by position for the default decoder.
struct korvane_records_t {
    audio_property_t *property;
    uint8_t *dls_buf;     // 130 bytes
    mot_object_t *slots;  // kMotSlotCount
    uint8_t *slot_index;  // slot taken last for a new transport id
    ordered_list_t *header_list;
    ordered_list_t *body_list;
    response_callback_t *pad_callback;  // event 400
    response_callback_t *mot_callback;  // event 402
};

// What the decoder's MOT side keeps beside its slots.
struct mot_state_t {
    bool ready = false;  // false until the first mot_decoder_init (or reset)
    // ContentName bytes each slot's content_name holds, charset byte included.
    uint8_t content_name_length[kMotSlotCount] = {};
    // Records and bytes of the sessions in its header and body lists.
    korvane::MotArena arena;
};

struct korvane_decoder {
    constexpr explicit korvane_decoder(const korvane_records_t &r) : records(r) {}

    korvane_records_t records;
    pad_state_t pad;
    dls_state_t dls;
    dg_state_t dg;
    dg_info_t dg_info{};  // the data group being handed to the MOT decoder
    mot_state_t mot;
    korvane_events events{};  // the host's record, members beyond its size zero
    void *user = nullptr;
    korvane_options_t options;
    ext_state_t ext;      // DL Plus, clear display, slide parameters, loose reading
    int event_depth = 0;  // events running now; the decoder may not be freed then
};

// The decoder the exported functions work on.
extern korvane_decoder korvane_default_decoder;

// Copies the host's events record up to its size (null: none).
void korvane_decoder_set_events(korvane_decoder &d, const korvane_events *events, void *user);

// Calls one of the decoder's events (null: none), counting it as running.
template <typename Record>
void korvane_emit(korvane_decoder &d, void (*event)(void *, const Record *), const Record &record) {
    if (event == nullptr) return;
    ++d.event_depth;
    event(d.user, &record);
    --d.event_depth;
}
