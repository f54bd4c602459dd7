// The text of a dynamic label as build-stream sends it: a UTF-8 line turned
// into label bytes of charset 0 (the complete EBU Latin repertoire) or 15
// (UTF-8), ETSI TS 101 756, table 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/text/charset.h"

namespace korvane::tool {

// Returns false with a reason for invalid UTF-8, a character EBU Latin
// lacks, an empty label or one over 128 bytes (EN 300 401, 7.4.5.2).
bool encode_label_text(const std::string &utf8, uint8_t charset, std::vector<uint8_t> &out, std::string &error);

}  // namespace korvane::tool
