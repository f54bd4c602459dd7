/*
 * Turns text into HTML byte by byte and filters link URLs. Working on bytes is enough because the
 * five replaced characters are ASCII, and UTF-8 uses no ASCII values inside a longer sequence. The
 * filter accepts or rejects a URL but does not alter it.
 */
#include "tools/report/html_escape.h"

#include <cctype>

namespace korvane::tool {

void html_escape_append(std::string &out, const std::string &text) {
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
}

std::string html_escape(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    html_escape_append(out, text);
    return out;
}

std::optional<std::string> safe_http_url(const std::string &url) {
    size_t scheme = 0;
    std::string lower;
    for (size_t i = 0; i < url.size() && i < 8; ++i)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    if (lower.compare(0, 7, "http://") == 0)
        scheme = 7;
    else if (lower.compare(0, 8, "https://") == 0)
        scheme = 8;
    else
        return std::nullopt;
    // A host must follow: not empty, not a path, query or fragment.
    if (url.size() <= scheme || url[scheme] == '/' || url[scheme] == '?' || url[scheme] == '#' || url[scheme] == '@')
        return std::nullopt;
    for (const char c : url) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Values up to 0x20 include space, tab and newline; bytes from 0x80 up are let through.
        if (u <= 0x20 || u == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`')
            return std::nullopt;
    }
    return url;
}

}  // namespace korvane::tool
