// Broadcast text into HTML. Everything a station sends (labels, names,
// titles, links) passes through here: it can show only as text.
#pragma once

#include <optional>
#include <string>

namespace korvane::tool {

// Appends text with & < > " ' as character references: safe in element
// content and in quoted attribute values. text must be valid UTF-8 without
// control characters (what the tool's conversions make).
void html_escape_append(std::string &out, const std::string &text);
std::string html_escape(const std::string &text);

// A link from the broadcast as it may appear in href: only an absolute
// http or https URL (scheme case-insensitive) with a host, without spaces,
// control characters, quotes or angle brackets. Nothing for anything else
// (javascript:, data:, relative or protocol-relative links, ...). The
// result still goes through html_escape (for its &).
std::optional<std::string> safe_http_url(const std::string &url);

}  // namespace korvane::tool
