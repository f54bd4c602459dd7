#include "tools/decode/jpeg_size.h"

#include <turbojpeg.h>

#include <vector>

namespace korvane::tool {

JpegProbe::JpegProbe() : handle_(tjInitDecompress()) {}

JpegProbe::~JpegProbe() {
    if (handle_ != nullptr) tjDestroy(handle_);
}

std::optional<PixelSize> JpegProbe::size(ByteSpan jpeg) {
    if (handle_ == nullptr || jpeg.empty()) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle_, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                            &subsampling, &colorspace) != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0 || width > kImageSideMax || height > kImageSideMax) return std::nullopt;
    // The smallest scale libturbojpeg offers still reads all entropy-coded
    // data, so that a cut or corrupt image fails; a warning (such as a
    // premature end of data) counts as a failure.
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    tjscalingfactor smallest{1, 1};
    for (int i = 0; factors != nullptr && i < count; ++i)
        if (factors[i].num * smallest.denom < smallest.num * factors[i].denom) smallest = factors[i];
    const int w = TJSCALED(width, smallest), h = TJSCALED(height, smallest);
    // Grey from luminance; four-component images convert only to CMYK.
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const int format = cmyk ? TJPF_CMYK : TJPF_GRAY;
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * (cmyk ? 4 : 1));
    if (tjDecompress2(handle_, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels.data(), w, 0, h, format,
                      TJFLAG_STOPONWARNING) != 0)
        return std::nullopt;
    return PixelSize{width, height};
}

}  // namespace korvane::tool
