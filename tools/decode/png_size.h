// Pixel size of a PNG slide, read with libpng.
#pragma once

#include <optional>

#include "tools/common/byte_span.h"
#include "tools/decode/jpeg_size.h"

namespace korvane::tool {

// The size from IHDR once the whole image decodes: nothing for bytes that are
// no PNG, a truncated or corrupt image, or one whose header claims more than
// kImageSideMax pixels a side.
std::optional<PixelSize> png_pixel_size(ByteSpan png);

}  // namespace korvane::tool
