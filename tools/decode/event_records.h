// The library's event records (korvane_label, korvane_dlplus, korvane_slide)
// as the tool's own events, and slide file names by image format.
#pragma once

#include <cstdint>
#include <string>

#include "korvane.h"
#include "tools/decode/events.h"

namespace korvane::tool {

LabelEvent label_event(const korvane_label &label, uint64_t frame, uint64_t time_ms);
DlPlusEvent dlplus_event(const korvane_label &label, const korvane_dlplus &tags, uint64_t frame, uint64_t time_ms);
// All but size, sha256, pixel size and file, which need the body and the folder.
SlideEvent slide_event(const korvane_slide &slide, uint64_t frame, uint64_t time_ms);

// A slide file name (from slide_names.h) with the extension of the body's
// format: a PNG gets ".png" in place of ".jpg" or ".jpeg".
std::string with_format_extension(const std::string &name, uint32_t format);

}  // namespace korvane::tool
