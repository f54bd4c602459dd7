// What a decoder keeps for the events beyond labels and JPEG slides: DL Plus
// and clear display, the slideshow parameters of each object slot, and the
// state of the loose reading (KORVANE_LOOSE_CONTINUATION).
#pragma once

#include "mot/mot_object_table.h"
#include "mot/mot_slide_params.h"
#include "xpad/dlplus_command.h"
#include "xpad/dlplus_tracker.h"

struct dls_events_state_t {
    korvane::DlPlusJoiner joiner;
    korvane::DlPlusTracker tracker;
    // A clear display came: the next label goes to the label event even when
    // it equals the one before (event 400 keeps its own rule).
    bool force_label = false;
};

struct mot_slide_state_t {
    korvane::MotSlideParams params;  // of the slot's object header
    bool reported = false;           // the slide event went out for it
};

struct ext_state_t {
    dls_events_state_t dls;
    mot_slide_state_t slides[kMotSlotCount];
    // Short X-PAD: indicator bytes 0-2 came, byte 3 has not.
    bool dgli_head_pending = false;
};

// Loose reading switched on for this decoder.
inline bool korvane_loose(uint32_t flags) { return (flags & KORVANE_LOOSE_CONTINUATION) != 0; }
