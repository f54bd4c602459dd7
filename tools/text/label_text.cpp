/*
 * Encodes in two stages: the text is decoded to code points, which serve the emptiness test and
 * the EBU Latin lookup, and then bytes are written for the charset. UTF-8 output is the input
 * copied unchanged. The size limit comes last, on the encoded bytes, so it covers both charsets.
 */
#include "tools/text/label_text.h"

#include "tools/text/ebu_latin_table.h"
#include "tools/text/utf8.h"

namespace korvane::tool {

namespace {

constexpr size_t kLabelMaxBytes = 128;

// Searches the table backwards, from character to byte. It starts at 1, so byte 0 is not a
// possible result, and the lowest matching byte wins.
bool ebu_latin_byte(char32_t cp, uint8_t &out) {
    for (size_t b = 1; b < kEbuLatin.size(); ++b) {
        if (kEbuLatin[b] == cp) {
            out = static_cast<uint8_t>(b);
            return true;
        }
    }
    return false;
}

std::string code_point_name(char32_t cp) {
    std::string s = "U+";
    append_hex(s, static_cast<uint32_t>(cp), 4, true);
    return s;
}

}  // namespace

bool encode_label_text(const std::string &utf8, uint8_t charset, std::vector<uint8_t> &out, std::string &error) {
    out.clear();
    std::vector<char32_t> code_points;
    if (!utf8_code_points(utf8, code_points)) {
        error = "not valid UTF-8";
        return false;
    }
    if (code_points.empty()) {
        error = "empty label";
        return false;
    }
    if (charset == kCharsetUtf8) {
        out.assign(utf8.begin(), utf8.end());
    } else {
        for (char32_t cp : code_points) {
            uint8_t b = 0;
            if (!ebu_latin_byte(cp, b)) {
                error = "character " + code_point_name(cp) + " has no EBU Latin code (try --charset utf-8)";
                return false;
            }
            out.push_back(b);
        }
    }
    if (out.size() > kLabelMaxBytes) {
        error = std::to_string(out.size()) + " bytes, but a label holds at most 128";
        return false;
    }
    return true;
}

}  // namespace korvane::tool
