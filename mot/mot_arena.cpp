// The MOT store arena: bump carving from 64 KiB blocks, each counting the
// carves it still holds.
#include "mot/mot_arena.h"

#include <cstring>

#include "common/alloc.h"
#include "common/memory_marks.h"

namespace korvane {

struct MotArenaBlock {
    MotArenaBlock *next;
    uint32_t used;  // payload bytes carved so far
    uint32_t live;  // carves not yet given back
};

namespace {

constexpr size_t kAlign = 16;
constexpr size_t kHeader = (sizeof(MotArenaBlock) + kAlign - 1) / kAlign * kAlign;
constexpr size_t kPayload = kMotArenaBlockBytes - kHeader;
static_assert(kMotArenaLargest <= kPayload, "a largest carve fits an empty block");

uint8_t *payload(MotArenaBlock *block) { return reinterpret_cast<uint8_t *>(block) + kHeader; }

bool block_holds(const MotArenaBlock *block, const void *p) {
    const auto *start = reinterpret_cast<const uint8_t *>(block) + kHeader;
    const auto *q = static_cast<const uint8_t *>(p);
    // Compared as addresses: p may belong to any allocation.
    const auto at = reinterpret_cast<uintptr_t>(q);
    const auto begin = reinterpret_cast<uintptr_t>(start);
    return at >= begin && at < begin + kPayload;
}

// Under AddressSanitizer a block's payload is unusable but for the carves
// held, each behind a gap that holds its size, so that a read or write past
// a carve's end is caught as past a heap block's.
constexpr size_t kGap = kMarksEveryPiece ? kAlign : 0;

void release_block(MotArenaBlock *block) {
    if (kMarksEveryPiece) mark_usable(block, kMotArenaBlockBytes);
    mem_free(block);
}

void mark_carve(uint8_t *p, size_t size) {
    if (!kMarksEveryPiece) return;
    mark_usable(p - kGap, kGap);
    std::memcpy(p - kGap, &size, sizeof size);
    mark_unusable(p - kGap, kGap);
    mark_usable(p, size);
}

void unmark_carve(uint8_t *p) {
    if (!kMarksEveryPiece) return;
    size_t size = 0;
    mark_usable(p - kGap, kGap);
    std::memcpy(&size, p - kGap, sizeof size);
    mark_unusable(p - kGap, kGap + size);
}

// The block with room for size bytes: the first one, or a new one put first.
MotArenaBlock *block_with_room(MotArena &arena, size_t size) {
    MotArenaBlock *first = arena.blocks;
    if (first != nullptr && first->live == 0) first->used = 0;
    if (first != nullptr && kPayload - first->used >= size) return first;
    auto *block = static_cast<MotArenaBlock *>(mem_alloc(kMotArenaBlockBytes));
    if (block == nullptr) return nullptr;
    block->next = first;
    block->used = 0;
    block->live = 0;
    if (kMarksEveryPiece) mark_unusable(payload(block), kPayload);
    arena.blocks = block;
    return block;
}

// The allocator seam counts a carve as an allocation request and may fail it.
bool carve_allowed() {
#if KORVANE_TEST_SEAMS
    ++seam::alloc_stats.carved;
    return ++seam::alloc_stats.calls != seam::alloc_stats.fail_at;
#else
    return true;
#endif
}

void count_carve_live(int delta) {
#if KORVANE_TEST_SEAMS
    seam::alloc_stats.live += delta;
    if (delta < 0) ++seam::alloc_stats.frees;
#else
    static_cast<void>(delta);
#endif
}

}  // namespace

void *mot_arena_alloc(MotArena *arena, size_t size) {
    if (arena == nullptr || size > kMotArenaLargest) return mem_alloc(size);
    const size_t rounded = ((size == 0 ? 1 : size) + kGap + kAlign - 1) / kAlign * kAlign;
    MotArenaBlock *block = block_with_room(*arena, rounded);
    if (block == nullptr || !carve_allowed()) return nullptr;
    uint8_t *p = payload(block) + block->used + kGap;
    block->used += static_cast<uint32_t>(rounded);
    ++block->live;
    count_carve_live(1);
    mark_carve(p, size);
    return p;
}

void *mot_arena_calloc(MotArena *arena, size_t size) {
    if (arena == nullptr || size > kMotArenaLargest) return mem_calloc(size);
    void *p = mot_arena_alloc(arena, size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

void mot_arena_free(MotArena *arena, void *p) {
    if (p == nullptr) return;
    MotArenaBlock *before = nullptr;
    for (MotArenaBlock *block = arena != nullptr ? arena->blocks : nullptr; block != nullptr;
         before = block, block = block->next) {
        if (!block_holds(block, p)) continue;
        count_carve_live(-1);
        unmark_carve(static_cast<uint8_t *>(p));
        if (--block->live != 0) return;
        // Emptied: the first block is carved from again, any other goes.
        if (before == nullptr) {
            block->used = 0;
            return;
        }
        before->next = block->next;
        release_block(block);
        return;
    }
    mem_free(p);
}

bool mot_arena_owns(const MotArena &arena, const void *p) {
    for (const MotArenaBlock *block = arena.blocks; block != nullptr; block = block->next)
        if (block_holds(block, p)) return true;
    return false;
}

void mot_arena_trim(MotArena &arena) {
    MotArenaBlock **link = &arena.blocks;
    while (*link != nullptr) {
        MotArenaBlock *block = *link;
        if (block->live != 0) {
            link = &block->next;
            continue;
        }
        *link = block->next;
        release_block(block);
    }
}

}  // namespace korvane
