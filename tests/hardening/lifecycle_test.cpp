// Init, a slideshow road, exit: ten thousand times, and every cycle gives
// back every block it took. Odd cycles stop the road part-way, so that the
// exits find a data group under way and MOT sessions half filled.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/alloc.h"
#include "hardening/slideshow_road.h"
#include "korvane.h"

namespace korvane::test {
namespace {

struct Seen {
    int labels = 0;
    int images = 0;
    std::vector<uint8_t> image;
};
Seen seen;

int on_pad(int, int, int, int, uint8_t *) {
    ++seen.labels;
    return 0;
}

int on_mot(int, int, int, int length, uint8_t *data) {
    ++seen.images;
    seen.image.assign(data, data + length);
    return 0;
}

TEST(Lifecycle, TenThousandCyclesGiveBackEveryBlock) {
    const std::vector<uint8_t> body = road_body(2000, 1);
    // Two labels in turn: dls_buf outlives the exit, so only a changed label
    // is delivered again.
    const Frames roads[2] = {slideshow_road({'C', 'y', 'c', 'l', 'e', ' ', 'A'}, 21, body),
                             slideshow_road({'C', 'y', 'c', 'l', 'e', ' ', 'B'}, 21, body)};
    const int64_t live_at_start = seam::alloc_stats.live;
    for (int cycle = 0; cycle < 10000; ++cycle) {
        const Frames &road = roads[cycle % 2];
        const bool whole = cycle % 2 == 0 || cycle < 2;
        const size_t stop = whole ? road.size() : 1 + static_cast<size_t>(cycle) % (road.size() - 1);
        seen = Seen{};
        mot_decoder_init(on_mot);
        audio_pad_init(on_pad);
        for (size_t i = 0; i < stop; ++i) audio_gethering_pad(road[i].data());
        audio_pad_exit();
        mot_decoder_exit();
        ASSERT_EQ(seam::alloc_stats.live, live_at_start) << "blocks left after cycle " << cycle;
        if (whole) {
            ASSERT_EQ(seen.labels, 1) << "cycle " << cycle;
            ASSERT_EQ(seen.images, 1) << "cycle " << cycle;
            ASSERT_EQ(seen.image, body) << "cycle " << cycle;
        }
    }
}

}  // namespace
}  // namespace korvane::test
