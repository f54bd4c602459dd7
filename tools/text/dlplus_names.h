// Names of the DL Plus content types (ETSI TS 102 980, Annex A, table A.1).
#pragma once

#include <optional>
#include <string>

namespace korvane::tool {

// "ITEM.TITLE" for 1, "PRIVATE" for 56-58; nothing for the reserved codes
// 54, 55 and 64-127.
std::optional<std::string> dlplus_type_name(int content_type);
// The code of a name ("ITEM.ARTIST", case as in the table) or of a decimal
// number 0-127; nothing otherwise.
std::optional<int> dlplus_type_code(const std::string &name);

}  // namespace korvane::tool
