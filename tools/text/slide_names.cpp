/*
 * Builds file names for slides, either from numbers or from a received name. The received name is
 * filtered byte by byte, trimmed at both ends, given a JPEG extension and then shortened, in that
 * order, because each step relies on the one before. Shortening and numbering both split the name
 * with extension_start, so the extension survives. Numbering does not apply the length limit
 * again.
 */
#include "tools/text/slide_names.h"

#include <cinttypes>
#include <cstdio>

namespace korvane::tool {

namespace {

bool is_kept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds the case of s alone, so tail must be given in lower case.
bool ends_with_nocase(const std::string &s, const std::string &tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (ascii_lower(s[s.size() - tail.size() + i]) != tail[i]) return false;
    return true;
}

// The extension with its dot, when the name has a short one not at its start.
size_t extension_start(const std::string &name) {
    const size_t dot = name.rfind('.');
    // An extension is at most 8 bytes with its dot. Returning the size otherwise makes the
    // extension part empty, so numbering "cover" with 2 gives "cover-2".
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 8) return name.size();
    return dot;
}

}  // namespace

std::string default_slide_name(uint64_t order, long transport_id) {
    char text[64];
    if (transport_id < 0)
        std::snprintf(text, sizeof text, "%04" PRIu64 ".jpg", order);
    else
        std::snprintf(text, sizeof text, "%04" PRIu64 "-tid%ld.jpg", order, transport_id);
    return text;
}

std::string safe_slide_name(const std::string &content_name) {
    std::string name;
    for (size_t i = 0; i < content_name.size(); ++i) {
        const char c = content_name[i];
        const auto byte = static_cast<uint8_t>(c);
        if ((byte & 0xC0) == 0x80) continue;  // rest of a UTF-8 character already replaced
        char keep = is_kept(c) ? c : '_';
        // Runs of '_' and of '.' shrink to one, but "--" stays. A kept '_' also merges with a
        // replaced character: "a_/b" becomes "a_b".
        if (!name.empty() && (keep == '_' || keep == '.') && name.back() == keep) continue;
        name.push_back(keep);
    }
    size_t first = 0;
    while (first < name.size() && (name[first] == '.' || name[first] == '-' || name[first] == '_')) ++first;
    name.erase(0, first);
    while (!name.empty() && (name.back() == '.' || name.back() == '_' || name.back() == '-')) name.pop_back();
    if (name.empty()) return name;

    if (!ends_with_nocase(name, ".jpg") && !ends_with_nocase(name, ".jpeg")) name += ".jpg";
    if (name.size() > kSlideNameMax) {
        const size_t ext = extension_start(name);
        const std::string tail = name.substr(ext);
        // The name ends in ".jpg" or ".jpeg" here, so the tail is 4 or 5 bytes and the stem gets
        // 60 or 59. It begins with a letter or digit after the trim above, so trimming its end
        // cannot empty it.
        std::string stem = name.substr(0, kSlideNameMax - tail.size());
        // The cut may leave a dot before the extension's: no "..".
        while (!stem.empty() && (stem.back() == '.' || stem.back() == '_' || stem.back() == '-')) stem.pop_back();
        name = stem + tail;
    }
    return name;
}

std::string numbered_slide_name(const std::string &name, unsigned n) {
    const size_t ext = extension_start(name);
    return name.substr(0, ext) + "-" + std::to_string(n) + name.substr(ext);
}

}  // namespace korvane::tool
