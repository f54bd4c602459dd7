// The library's event records (korvane_label, korvane_dlplus, korvane_slide)
// as the tool's own events, and slide file names by image format.
#pragma once

#include <cstdint>
#include <string>

#include "korvane.h"
#include "tools/decode/events.h"
#include "tools/decode/slide_facts.h"

namespace korvane::tool {

LabelEvent label_event(const korvane_label &label, uint64_t frame, uint64_t time_ms);
DlPlusEvent dlplus_event(const korvane_label &label, const korvane_dlplus &tags, uint64_t frame, uint64_t time_ms);
// All but size, sha256, pixel size and file, which need the body and the folder.
SlideEvent slide_event(const korvane_slide &slide, uint64_t frame, uint64_t time_ms);
// All but file: the size, SHA-256 and pixel size from the body, through facts.
SlideEvent slide_event(const korvane_slide &slide, uint64_t frame, uint64_t time_ms, SlideFactsCache &facts);

// Whether a clear display is reported: when it clears a label. Encoders send
// one before their first label too, when nothing is on display.
class LabelDisplay {
public:
    void on_label() { shown_ = true; }
    // True when a label was on display; it no longer is.
    bool clears() {
        const bool was = shown_;
        shown_ = false;
        return was;
    }

private:
    bool shown_ = false;
};

// A slide file name (from slide_names.h) with the extension of the body's
// format: a PNG gets ".png" in place of ".jpg" or ".jpeg".
std::string with_format_extension(const std::string &name, uint32_t format);

// The events of a korvane_decoder whose user is a Session: each calls the
// session's on_label, on_slide, on_dlplus or on_clear (the session makes
// this function its friend when they are private).
template <typename Session>
korvane_events session_events() {
    korvane_events e{};
    e.size = sizeof e;
    e.label = [](void *user, const korvane_label *l) { static_cast<Session *>(user)->on_label(*l); };
    e.slide = [](void *user, const korvane_slide *s) { static_cast<Session *>(user)->on_slide(*s); };
    e.dlplus = [](void *user, const korvane_label *l, const korvane_dlplus *t) {
        static_cast<Session *>(user)->on_dlplus(*l, *t);
    };
    e.label_clear = [](void *user) { static_cast<Session *>(user)->on_clear(); };
    return e;
}

}  // namespace korvane::tool
