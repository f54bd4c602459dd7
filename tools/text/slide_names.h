// File names for received slides.
//
// A MOT ContentName is broadcast input and never chooses a path: only a
// portable subset of characters is kept, there is no separator, no "..",
// no leading dot or dash, and the length is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::tool {

// At most this many bytes, before a counter is added.
constexpr size_t kSlideNameMax = 64;

// "0001-tid7.jpg": the slide's order (from 1) and transport id; "0001.jpg"
// when the transport id is unknown (negative).
std::string default_slide_name(uint64_t order, long transport_id);

// A file name made from a ContentName in UTF-8: letters, digits, '-', '_'
// and single dots are kept, every run of other characters becomes one '_',
// and ".jpg" is added unless the name ends in ".jpg" or ".jpeg". Empty when
// nothing usable is left.
std::string safe_slide_name(const std::string &content_name);

// The n-th alternative of a name that is taken: "cover.jpg" -> "cover-2.jpg".
std::string numbered_slide_name(const std::string &name, unsigned n);

}  // namespace korvane::tool
