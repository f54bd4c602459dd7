// A decoder's MOT store arena: the session and segment records of its
// header and body lists, and the segments' bytes, carved from a few large
// blocks instead of one heap allocation each (EN 301 234 objects arrive in
// dozens of segments; a 40 KB image in some forty).
//
// A carve that fails (no block can be had, or the allocator seam fails it)
// returns null like mem_alloc, and the caller drops what it was for. A block
// goes back to the heap as soon as nothing carved from it is held any more,
// except the one carves are taken from, which stays until trim. Requests
// larger than kMotArenaLargest go to the heap directly; mot_arena_free takes
// either kind (and null), so a record may have come from either.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

struct MotArenaBlock;

struct MotArena {
    MotArenaBlock *blocks = nullptr;  // the one carved from first
};

inline constexpr size_t kMotArenaBlockBytes = 64 * 1024;
inline constexpr size_t kMotArenaLargest = 16 * 1024;

// size bytes from arena (null: from the heap); null on failure.
void *mot_arena_alloc(MotArena *arena, size_t size);
// The same, zero-filled.
void *mot_arena_calloc(MotArena *arena, size_t size);
// Gives back p, carved from arena or allocated on the heap; null is ignored.
void mot_arena_free(MotArena *arena, void *p);
// True when p lies in one of the arena's blocks.
bool mot_arena_owns(const MotArena &arena, const void *p);
// Frees every block nothing carved from is held in. After every carve has
// been given back, the arena holds nothing.
void mot_arena_trim(MotArena &arena);

}  // namespace korvane
