/*
 * Binds two global references to the default decoder's own PAD fields.
 */
#include "pad/pad_state.h"

#include "decoder/decoder.h"

int32_t &xpad_last_app_type = korvane_default_decoder.pad.last_app_type;
xpad_continuation_t &xpad_continuation = korvane_default_decoder.pad.continuation;
