// Base64 (RFC 4648, with padding) for data: URIs and the page's script
// digests.
#pragma once

#include <string>

#include "tools/common/byte_span.h"

namespace korvane::tool {

void base64_append(std::string &out, ByteSpan bytes);
std::string base64(ByteSpan bytes);

}  // namespace korvane::tool
