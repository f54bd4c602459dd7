// Draws the demo slides from generated pixels and writes them as baseline
// JPEG files (320 x 240, 4:2:0), the format a slideshow receiver must show.
//   c++ -std=c++17 -O2 make_demo_images.cpp $(pkg-config --cflags --libs libturbojpeg) -o make_demo_images
//   ./make_demo_images OUTPUT_DIR
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Rgb {
    uint8_t r, g, b;
};

// Limits before converting, because a double outside the range of uint8_t has no defined
// conversion. Fractions are cut off: 254.9 becomes 254.
uint8_t clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A sunset: sky gradient, a sun, rolling hills.
Rgb sunset(int x, int y) {
    const double t = static_cast<double>(y) / kHeight;
    // t runs from 0 at the top towards 1 at the bottom; halfway, at y = 120, the sky is (220, 125,
    // 120).
    Rgb c{clamp(250 - 60 * t), clamp(120 + 60 * t - 100 * t * t), clamp(60 + 120 * t)};
    const double dx = x - 210.0, dy = y - 120.0;
    if (dx * dx + dy * dy < 40.0 * 40.0) c = {255, 225, 120};
    // The edge stays between y = 143 and 197. Hills are drawn after the sun and hide its lower
    // part: at x = 210 they begin near y = 151, while the sun reaches 159.
    const double hill = 170 + 18 * std::sin(x / 37.0) + 9 * std::sin(x / 13.0 + 1.0);
    if (y > hill) c = {clamp(40 + (y - hill) / 2), clamp(90 + (y - hill) / 3), 50};
    return c;
}

// Colour bars in a frame, a grey ramp below.
Rgb bars(int x, int y) {
    static const Rgb kBars[] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                {235, 16, 235},  {235, 16, 16},  {16, 16, 235}};
    // Returning here for the frame also keeps x - 12 within 0 to 295 for the ramp and the bar
    // index below.
    if (x < 12 || x >= kWidth - 12 || y < 12 || y >= kHeight - 12) return {30, 30, 60};
    if (y > 170) {
        const uint8_t v = clamp((x - 12) * 255.0 / (kWidth - 24));
        return {v, v, v};
    }
    // Integer division picks the bar: x = 12 gives 0 and x = 307 gives 2065 / 296 = 6, the last
    // entry.
    return kBars[(x - 12) * 7 / (kWidth - 24)];
}

// Interference rings.
Rgb rings(int x, int y) {
    const double a = std::hypot(x - 100.0, y - 90.0) / 9.0;
    const double b = std::hypot(x - 230.0, y - 160.0) / 11.0;
    const double v = std::sin(a) + std::sin(b);
    // v lies between -2 and 2, so red stays within 8 to 248, while blue can reach 260 and relies
    // on the clamp.
    return {clamp(128 + 60 * v), clamp(90 + 40 * std::cos(a - b)), clamp(160 - 50 * v)};
}

bool write_jpeg(const std::string &path, Rgb (*draw)(int, int), int quality) {
    std::vector<uint8_t> pixels;
    pixels.reserve(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = draw(x, y);
            pixels.insert(pixels.end(), {c.r, c.g, c.b});
        }
    }
    tjhandle handle = tjInitCompress();
    if (!handle) return false;
    // Starting from null with size 0 lets TurboJPEG allocate the output, which is why tjFree
    // releases it.
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    // The pitch of 0 means rows are packed without padding, as the loop above lays them out.
    bool ok = tjCompress2(handle, pixels.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality,
                          TJFLAG_ACCURATEDCT) == 0;
    if (ok) {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ok = f && std::fwrite(jpeg, 1, size, f) == size;
        // fclose stands before ok so that the file is closed even after a short write; its result
        // counts because buffered bytes may only fail here.
        if (f) ok = std::fclose(f) == 0 && ok;
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // The directory must already exist, and the first failure skips the remaining slides but
    // leaves earlier files in place.
    const bool ok = write_jpeg(dir + "/slide1-sunset.jpg", sunset, 80) &&
                    write_jpeg(dir + "/slide2-bars.jpg", bars, 85) && write_jpeg(dir + "/slide3-rings.jpg", rings, 75);
    if (!ok) std::fprintf(stderr, "make_demo_images: cannot write the slides to %s\n", dir.c_str());
    return ok ? 0 : 1;
}
