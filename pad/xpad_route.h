// Hands one X-PAD data field to the X-PAD application decoders.
#pragma once

#include <cstdint>

#include "decoder/decoder.h"
#include "korvane.h"
#include "pad/pad_state.h"
#include "seams/test_seams.h"  // route_spy, in the tests' library only
#include "xpad/xpad.h"

enum { kXpadKindShort = 1, kXpadKindVariable = 2 };

// The type a field of app_type is decoded as: a slideshow under another
// application type (FIG 0/13) is read as 12 and 13; then 12 and 13
// themselves carry nothing this decoder reads (kXpadEndMarker: the field is
// dropped, as is a field of the end marker itself).
inline uint32_t xpad_routed_type(const korvane_options_t &options, uint32_t app_type) {
    const uint32_t mot = options.slideshow_app_type;
    if (mot != kXpadMotStart && app_type != kXpadEndMarker) {
        if (app_type == mot || app_type == mot + 1) return app_type - mot + kXpadMotStart;
        if (app_type == kXpadMotStart || app_type == kXpadMotContinue) return kXpadEndMarker;
    }
    return app_type;
}

// Hands one field of a routed type (not kXpadEndMarker) to the decoders.
inline void xpad_hand_on(korvane_decoder &d, uint32_t app_type, int32_t length, const uint8_t *data, int mode) {
#if KORVANE_TEST_SEAMS
    if (korvane::seam::route_spy != nullptr) korvane::seam::route_spy(app_type, length, data, mode);
#endif
    xpad_app_decode(d, app_type, length, data, mode);
}

// kind kXpadKindShort: flag_or_length is the CI flag and record is record 0
// of the decoder's audio_property (CI byte at its first byte, data from its second).
// kind kXpadKindVariable: flag_or_length is the subfield length and record
// holds the subfield under its app_type. Makes at most one xpad_app_decode
// call; none for application type 0. Inline: the extractor calls it once per
// field, with kind known at each call.
inline void xpad_route(korvane_decoder &d, int kind, int32_t flag_or_length, const xpad_ci_t &record) {
    uint32_t app_type = record.app_type;
    int32_t length = flag_or_length;
    const uint8_t *data = record.subfield;
    int mode = DGLI_WHOLE;
    if (kind == kXpadKindShort) {
        // Short X-PAD data begins at the record's second byte (position 13).
        data = &reinterpret_cast<const uint8_t *>(&record)[1];
        if (flag_or_length != 0) {
            // A length indicator (type 1) needs four bytes: three come here,
            // the fourth in the next frame's field without CI (7.4.5.1.3).
            app_type = xpad_short_ci_type(d.options.flags, record.length_indicator);
            length = 3;
            mode = app_type == kXpadDgLengthIndicator ? DGLI_HEAD : DGLI_WHOLE;
        } else {
            const auto last = static_cast<uint32_t>(d.pad.last_app_type);
            app_type = xpad_continuation_type(last, d.options.slideshow_app_type);
            length = 4;
            mode = last == kXpadDgLengthIndicator ? DGLI_TAIL : DGLI_WHOLE;
        }
    }
    app_type = xpad_routed_type(d.options, app_type);
    if (app_type == kXpadEndMarker) return;
    xpad_hand_on(d, app_type, length, data, mode);
}
