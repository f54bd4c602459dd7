// Every allocation on one complete road is made to fail in turn: no crash,
// no leak after mot_decoder_exit, and a second pass of the same data groups
// still yields exactly one delivery with the right bytes.
#include <gtest/gtest.h>

#include <vector>

#include "common/alloc.h"
#include "korvane.h"
#include "mot_fixture.h"

namespace korvane::test {
namespace {

const std::vector<uint8_t> kBody = pattern(2500, 9);

// Header in two segments (the last first), body in three, one of them first
// sent with other bytes and another length, then corrected.
void road() {
    const std::vector<uint8_t> header = mot_header(2500, 2, 1, {0x85, 0, 0, 0, 0, 0xCC, 0x05, 0, 'a', '.', 'j', 'p'});
    feed(kHeaderGroup, 7, 1, true, slice(header, 10, header.size() - 10));
    feed(kBodyGroup, 7, 0, false, slice(kBody, 0, 1000));
    feed(kBodyGroup, 7, 1, false, pattern(700, 1));
    feed(kBodyGroup, 7, 1, false, slice(kBody, 1000, 1000));
    feed(kHeaderGroup, 7, 0, false, slice(header, 0, 10));
    feed(kBodyGroup, 7, 2, true, slice(kBody, 2000, 500));
}

uint64_t allocations_of_one_road() {
    mot_decoder_init(record_delivery);
    const uint64_t before = seam::alloc_stats.calls;
    road();
    const uint64_t n = seam::alloc_stats.calls - before;
    mot_decoder_exit();
    return n;
}

TEST(MotAllocationFailure, EveryAllocationOfTheRoadMayFail) {
    seam::alloc_stats.fail_at = 0;
    const int64_t live_at_start = seam::alloc_stats.live;
    const uint64_t total = allocations_of_one_road();
    ASSERT_GE(total, 14u) << "sessions, segments, their bytes, join buffers and the body copy";

    for (uint64_t n = 1; n <= total; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) + " fails");
        mot_decoder_init(record_delivery);
        deliveries.clear();
        const uint64_t start = seam::alloc_stats.calls;
        seam::alloc_stats.fail_at = start + n;
        road();
        ASSERT_GE(seam::alloc_stats.calls, start + n) << "the failure was reached";
        seam::alloc_stats.fail_at = 0;
        ASSERT_LE(deliveries.size(), 1u);
        road();
        ASSERT_EQ(deliveries.size(), 1u) << "the repetition completes what the failure dropped";
        EXPECT_EQ(deliveries[0].length, 2500);
        EXPECT_EQ(deliveries[0].bytes, kBody);
        const mot_object_t *slot = slot_of(7);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->delivered, 255);
        EXPECT_EQ(slot->content_name[1], 'a');
        mot_decoder_exit();
        EXPECT_EQ(seam::alloc_stats.live, live_at_start);
    }
}

}  // namespace
}  // namespace korvane::test
