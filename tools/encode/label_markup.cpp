/*
 * Splits a marked-up line into plain text and tags that point into that text, scanning once from
 * left to right. Positions are counted in the text built so far, not in the input line.
 */
#include "tools/encode/label_markup.h"

#include "tools/text/dlplus_names.h"

namespace korvane::encode {

namespace {

constexpr size_t kMaxTags = 4;

size_t code_points(const std::string &s) {
    size_t n = 0;
    // Skips UTF-8 continuation bytes (10xxxxxx), so the two bytes of "é" count as one character.
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

bool parse_label_markup(const std::string &line, MarkedLabel &out, std::string &error) {
    out = MarkedLabel{};
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t open = line.find("{{", pos);
        if (open == std::string::npos) {
            out.text += line.substr(pos);
            break;
        }
        out.text += line.substr(pos, open - pos);
        const size_t close = line.find("}}", open + 2);
        const size_t bar = line.find('|', open + 2);
        // A bar after the closing braces belongs to later text, so it does not complete this tag.
        if (close == std::string::npos || bar == std::string::npos || bar > close) {
            error = "a DL Plus tag needs the form {{TYPE|text}}";
            return false;
        }
        const std::string type = line.substr(open + 2, bar - open - 2);
        const std::string tagged = line.substr(bar + 1, close - bar - 1);
        const auto code = tool::dlplus_type_code(type);
        if (!code || *code == 0) {
            error = "unknown DL Plus content type '" + type + "'";
            return false;
        }
        if (tagged.empty()) {
            error = "the DL Plus tag " + type + " has no text";
            return false;
        }
        // A fifth tag is an error rather than dropped; the out parameter then still holds the
        // parts read before it.
        if (out.tags.size() == kMaxTags) {
            error = "a label carries at most four DL Plus tags";
            return false;
        }
        // Must come before the text is appended, since start is the length so far. "Now playing:
        // {{ITEM.TITLE|Feeling Good}}" gives start 13 and length 12.
        out.tags.push_back({*code, code_points(out.text), code_points(tagged)});
        out.text += tagged;
        pos = close + 2;
    }
    return true;
}

}  // namespace korvane::encode
