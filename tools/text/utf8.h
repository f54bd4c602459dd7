// Strict UTF-8 decoding for the texts build-stream sends (labels and
// ContentNames): shortest forms only, no surrogates, nothing above U+10FFFF.
#pragma once

#include <string>
#include <vector>

namespace korvane::tool {

bool pad_utf8_decode(const std::string &text, std::vector<char32_t> &out);

// The longest prefix of text that is at most max_bytes long and ends on a
// character boundary (text must be valid UTF-8).
std::string pad_utf8_truncate(const std::string &text, size_t max_bytes);

}  // namespace korvane::tool
