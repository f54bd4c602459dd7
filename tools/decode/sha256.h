// SHA-256 (FIPS 180-4) of a slide body, as the JSON output reports it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tools/common/byte_span.h"

namespace korvane::tool {

std::array<uint8_t, 32> sha256(ByteSpan bytes);
// The digest as 64 lower-case hex digits.
std::string sha256_hex(ByteSpan bytes);

}  // namespace korvane::tool
