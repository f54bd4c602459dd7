// The MOT store arena on an arena of the test's own: carves come from one
// block until it is full, a block goes back to the heap once nothing carved
// from it is held (the first one at trim), large requests go to the heap,
// and a carve the allocator seam fails changes nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "common/alloc.h"
#include "mot/mot_arena.h"

namespace korvane::test {
namespace {

class ArenaTest : public ::testing::Test {
protected:
    void SetUp() override {
        seam::alloc_stats.fail_at = 0;
        live_ = seam::alloc_stats.live;
    }
    void TearDown() override {
        seam::alloc_stats.fail_at = 0;
        for (void *p : held_) mot_arena_free(&arena_, p);
        mot_arena_trim(arena_);
        EXPECT_EQ(arena_.blocks, nullptr);
        EXPECT_EQ(seam::alloc_stats.live, live_) << "blocks left after every carve was given back";
    }
    // Heap allocations (not carves) since the counter was read.
    static uint64_t heap_since(uint64_t calls, uint64_t carved) {
        return (seam::alloc_stats.calls - calls) - (seam::alloc_stats.carved - carved);
    }
    void *carve(size_t size) {
        void *p = mot_arena_alloc(&arena_, size);
        if (p != nullptr) held_.push_back(p);
        return p;
    }
    void give_back(void *p) {
        mot_arena_free(&arena_, p);
        for (auto it = held_.begin(); it != held_.end(); ++it)
            if (*it == p) {
                held_.erase(it);
                break;
            }
    }
    MotArena arena_;
    std::vector<void *> held_;
    int64_t live_ = 0;
};

TEST_F(ArenaTest, CarvesShareOneBlockAndKeepTheirBytes) {
    const uint64_t calls = seam::alloc_stats.calls, carved = seam::alloc_stats.carved;
    std::vector<uint8_t *> pieces;
    for (size_t n : {1u, 40u, 1013u, 7u, 0u, 4096u}) {
        auto *p = static_cast<uint8_t *>(carve(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << "aligned for any record";
        EXPECT_TRUE(mot_arena_owns(arena_, p));
        std::memset(p, static_cast<int>(n & 0xFF), n);
        pieces.push_back(p);
    }
    EXPECT_EQ(seam::alloc_stats.carved - carved, 6u);
    EXPECT_EQ(heap_since(calls, carved), 1u) << "one block";
    // No carve overlaps another: each still holds its own filling.
    size_t i = 0;
    for (size_t n : {1u, 40u, 1013u, 7u, 0u, 4096u}) {
        for (size_t k = 0; k < n; ++k) ASSERT_EQ(pieces[i][k], static_cast<uint8_t>(n & 0xFF));
        ++i;
    }
    auto *zeroed = static_cast<uint8_t *>(mot_arena_calloc(&arena_, 100));
    ASSERT_NE(zeroed, nullptr);
    held_.push_back(zeroed);
    for (size_t k = 0; k < 100; ++k) EXPECT_EQ(zeroed[k], 0);
}

TEST_F(ArenaTest, AFullBlockGivesWayToANewOneAndGoesWhenEmptied) {
    const uint64_t calls = seam::alloc_stats.calls, carved = seam::alloc_stats.carved;
    std::vector<void *> first;
    // Carves of 4 KiB until a second block is needed.
    while (heap_since(calls, carved) < 2) first.push_back(carve(4096));
    void *in_second = first.back();
    first.pop_back();
    const int64_t with_two = seam::alloc_stats.live;
    for (void *p : first) give_back(p);
    EXPECT_EQ(seam::alloc_stats.live, with_two - static_cast<int64_t>(first.size()) - 1)
        << "the emptied first block went back to the heap";
    EXPECT_FALSE(mot_arena_owns(arena_, first.front()));
    EXPECT_TRUE(mot_arena_owns(arena_, in_second));
    // The block carved from is kept when emptied and carved from again.
    give_back(in_second);
    const uint64_t before = seam::alloc_stats.calls, before_carved = seam::alloc_stats.carved;
    ASSERT_NE(carve(64), nullptr);
    EXPECT_EQ(heap_since(before, before_carved), 0u);
}

TEST_F(ArenaTest, LargeRequestsAndForeignBlocksGoToTheHeap) {
    const uint64_t calls = seam::alloc_stats.calls, carved = seam::alloc_stats.carved;
    void *large = carve(kMotArenaLargest + 1);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(mot_arena_owns(arena_, large));
    EXPECT_EQ(seam::alloc_stats.carved - carved, 0u);
    EXPECT_EQ(heap_since(calls, carved), 1u);
    // A block from the heap given back through the arena is freed.
    void *heap = mem_alloc(10);
    mot_arena_free(&arena_, heap);
    mot_arena_free(&arena_, nullptr);
    // Without an arena everything comes from the heap.
    void *plain = mot_arena_alloc(nullptr, 10);
    ASSERT_NE(plain, nullptr);
    mot_arena_free(nullptr, plain);
}

TEST_F(ArenaTest, AFailedCarveOrBlockChangesNothing) {
    // The first request of an empty arena is its block: failed, the arena
    // stays empty.
    seam::alloc_stats.fail_at = seam::alloc_stats.calls + 1;
    EXPECT_EQ(mot_arena_alloc(&arena_, 100), nullptr);
    EXPECT_EQ(arena_.blocks, nullptr);
    EXPECT_EQ(seam::alloc_stats.live, live_);
    // Then the carve after a block that could be had.
    seam::alloc_stats.fail_at = seam::alloc_stats.calls + 2;
    EXPECT_EQ(mot_arena_alloc(&arena_, 100), nullptr);
    ASSERT_NE(arena_.blocks, nullptr);
    EXPECT_EQ(seam::alloc_stats.live, live_ + 1) << "the block, nothing carved";
    // A carve that fails in a block in use leaves the other carves as they were.
    auto *kept = static_cast<uint8_t *>(carve(100));
    ASSERT_NE(kept, nullptr);
    std::memset(kept, 0x5A, 100);
    const int64_t live = seam::alloc_stats.live;
    seam::alloc_stats.fail_at = seam::alloc_stats.calls + 1;
    EXPECT_EQ(mot_arena_alloc(&arena_, 100), nullptr);
    EXPECT_EQ(seam::alloc_stats.live, live);
    seam::alloc_stats.fail_at = 0;
    auto *next = static_cast<uint8_t *>(carve(100));
    ASSERT_NE(next, nullptr) << "the next request is served";
    std::memset(next, 0xA5, 100);
    for (size_t k = 0; k < 100; ++k) ASSERT_EQ(kept[k], 0x5A);
}

}  // namespace
}  // namespace korvane::test
