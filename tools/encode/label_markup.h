// DL Plus tags written into a label line of build-stream's label file:
// "Now playing: {{ITEM.TITLE|Feeling Good}} by {{ITEM.ARTIST|Nina Simone}}".
// The braces go; each tagged part becomes a tag on its characters.
#pragma once

#include <string>
#include <vector>

namespace korvane::encode {

struct LabelTag {
    int content_type = 0;  // 1-127 (TS 102 980, table A.1)
    size_t start = 0;      // first character, from 0
    size_t length = 0;     // characters, at least 1
};

struct MarkedLabel {
    std::string text;  // UTF-8, without the markup
    std::vector<LabelTag> tags;
};

// Reads one line; false with a reason for an unknown content type, an
// unclosed or empty part, or more than four tags. Characters are code points:
// the label's bytes have one character per code point in EBU Latin and UTF-8.
bool parse_label_markup(const std::string &line, MarkedLabel &out, std::string &error);

}  // namespace korvane::encode
