// Marks parts of a block the library keeps for reuse (the data group buffer,
// the MOT store arena) as unreadable while no data lies there, so that
// AddressSanitizer and Valgrind still catch a read or write beyond what is
// in use, as they would in a block of exactly its size. No code in other
// builds.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_MARKS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_MARKS_ASAN 1
#endif
#endif

#ifdef KORVANE_MARKS_ASAN
#include <sanitizer/asan_interface.h>
#elif defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define KORVANE_MARKS_VALGRIND 1
#endif
#endif

namespace korvane {

inline void mark_unusable(const void *p, size_t n) {
#if defined(KORVANE_MARKS_ASAN)
    ASAN_POISON_MEMORY_REGION(p, n);
#elif defined(KORVANE_MARKS_VALGRIND)
    (void)VALGRIND_MAKE_MEM_NOACCESS(p, n);
#else
    static_cast<void>(p);
    static_cast<void>(n);
#endif
}

// Usable, contents undefined (as fresh from malloc).
inline void mark_usable(const void *p, size_t n) {
#if defined(KORVANE_MARKS_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#elif defined(KORVANE_MARKS_VALGRIND)
    (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#else
    static_cast<void>(p);
    static_cast<void>(n);
#endif
}

// True under AddressSanitizer, which can mark any part of a block: the MOT
// arena then keeps a gap with the size of each carve in front of it, so
// that it can mark a carve unusable again when it is given back.
#if defined(KORVANE_MARKS_ASAN)
inline constexpr bool kMarksEveryPiece = true;
#else
inline constexpr bool kMarksEveryPiece = false;
#endif

}  // namespace korvane
