// X-PAD bytes run backwards from the byte in front of the ScF-CRC: every run
// copied out of a frame, at every length the word-wise copy treats apart,
// comes out in X-PAD order, and a run reaching past the frame's first byte
// copies nothing. Frames are allocated at exactly their size.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pad/xpad_bytes.h"

namespace korvane::test {
namespace {

TEST(XpadBytes, EveryRunComesOutInXpadOrder) {
    // Up to four words and every tail length, from every origin.
    for (size_t frame_size = 1; frame_size <= 40; ++frame_size) {
        const std::unique_ptr<uint8_t[]> frame(new uint8_t[frame_size]);
        for (size_t i = 0; i < frame_size; ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
        const ByteView view(frame.get(), frame_size);
        for (size_t origin = 0; origin < frame_size; ++origin) {
            const XpadBytes xpad(view, origin);
            ASSERT_EQ(xpad.size(), origin + 1);
            for (size_t first = 0; first <= xpad.size(); ++first) {
                for (size_t count = 0; first + count <= xpad.size() + 2; ++count) {
                    std::vector<uint8_t> out(count + 2, 0xEE);
                    const bool inside = first + count <= xpad.size();
                    ASSERT_EQ(xpad.copy(first, count, out.data()), inside);
                    for (size_t i = 0; i < count; ++i)
                        ASSERT_EQ(out[i], inside ? frame[origin - first - i] : 0xEE)
                            << "frame " << frame_size << ", origin " << origin << ", bytes " << first << "+" << count;
                    ASSERT_EQ(out[count], 0xEE) << "nothing written behind the run";
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvane::test
