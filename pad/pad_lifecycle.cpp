// Start and end of PAD decoding.
#include "common/log.h"
#include "decoder/decoder.h"
#include "korvane.h"
#include "pad/pad_extract.h"
#include "pad/pad_state.h"
#include "xpad/dls_events.h"
#include "xpad/xpad.h"

response_callback_t pad_response_callback_func = nullptr;

namespace {

constexpr char kBannerRule[] = "==================================================";
// sizeof counts the terminating null, so 50 characters give 51.
static_assert(sizeof kBannerRule == 51, "fifty equals signs");
constexpr char kBannerName[] = "libkorvane v" KORVANE_VERSION_STRING " (" KORVANE_RELEASE_DATE ")";
constexpr char kLogTag[] = "Korvane";

}  // namespace

void pad_reset(korvane_decoder &d) {
    xpad_dls_reset(d);
    dls_events_reset(d);
    d.ext.dgli_head_pending = false;
    // Until a CI arrives, a short field without CI is routed from 255, not from a type left by
    // earlier input.
    d.pad.last_app_type = 255;
    // Type 0 makes read_continuation return at once, so the first frame after a reset cannot
    // extend a subfield from before it.
    d.pad.continuation = {0, 0};
    xpad_dg_release(d);
}

// Unlike pad_reset, this does not set last_app_type back to 255, so decoding new input needs
// pad_reset first.
void pad_release(korvane_decoder &d) {
    xpad_dg_release(d);
    d.pad.continuation = {0, 0};
}

extern "C" void audio_pad_init(response_callback_t callback) {
    korvane::log_print(korvane::kLogPriorityError, kLogTag, "%s", kBannerRule);
    korvane::log_print(korvane::kLogPriorityError, kLogTag, "%s (REL)", kBannerName);
    korvane::log_print(korvane::kLogPriorityError, kLogTag, "%s", kBannerRule);
    pad_reset(korvane_default_decoder);
    pad_response_callback_func = callback;
}

extern "C" void audio_pad_exit() {
    pad_release(korvane_default_decoder);
    pad_response_callback_func = nullptr;
}
