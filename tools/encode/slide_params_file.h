// build-stream's per-slide parameters: "key = value" settings, from options
// or from a parameter file with one section per slide:
//
//   # the slide's file name (or its path as given to --slides)
//   [pc2-sport.png]
//   category = 9
//   slide-id = 1
//   category-title = Sport results
//   click-through-url = https://example.com/sport
//   trigger-time = 2025-06-01T12:34:56Z
#pragma once

#include <map>
#include <string>

#include "tools/encode/slide_header.h"

namespace korvane::encode {

// Keys: trigger-time (now, none or a UTC time), expire-time, category,
// slide-id, category-title, click-through-url, alternative-location-url,
// subtype (jpeg, png or 0-511: what the header announces), content-name-charset
// (yes or no), update-after (seconds), update-trigger-time, update-category,
// update-slide-id. False with a reason for an unknown key or a bad value.
bool set_slide_param(SlideParams &params, const std::string &key, const std::string &value, std::string &error);

// Reads a parameter file into sections by slide name. False with
// "file:line: reason" on the first error.
bool read_slide_params_file(const std::string &path, std::map<std::string, SlideParams> &out, std::string &error);

}  // namespace korvane::encode
