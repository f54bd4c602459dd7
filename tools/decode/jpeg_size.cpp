#include "tools/decode/jpeg_size.h"

#include <turbojpeg.h>

namespace korvane::tool {

JpegProbe::JpegProbe() : handle_(tjInitDecompress()) {}

JpegProbe::~JpegProbe() {
    if (handle_ != nullptr) tjDestroy(handle_);
}

std::optional<PixelSize> JpegProbe::size(ByteSpan jpeg) {
    if (handle_ == nullptr || jpeg.empty()) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle_, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                            &colorspace) != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0) return std::nullopt;
    return PixelSize{width, height};
}

}  // namespace korvane::tool
