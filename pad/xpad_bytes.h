// The X-PAD of one frame in X-PAD order. On air the X-PAD runs backwards from
// the byte in front of the ScF-CRC towards the start of the frame
// (EN 300 401, 7.4.2.0): X-PAD byte k lies at frame position L - 3 - S - k.
// The view ends at the frame's first byte, whatever a CI list announces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/byte_view.h"

namespace korvane {

class XpadBytes {
public:
    // frame: the whole frame (L bytes); origin: position of X-PAD byte 0.
    constexpr XpadBytes(ByteView frame, size_t origin)
        : bytes_(frame.data()), size_(origin < frame.size() ? origin + 1 : 0) {}

    constexpr size_t size() const { return size_; }
    constexpr bool contains(size_t first, size_t count) const { return first <= size_ && count <= size_ - first; }
    // X-PAD byte k, or 0 beyond the frame's first byte.
    constexpr uint8_t at(size_t k) const { return k < size_ ? bytes_[size_ - 1 - k] : 0; }

    // Copies X-PAD bytes first to first + count - 1 to out[0..count) when they
    // all lie inside the frame; else copies nothing and returns false.
    bool copy(size_t first, size_t count, uint8_t *out) const {
        if (!contains(first, count)) return false;
        copy_inside(first, count, out);
        return true;
    }

    // The same for a run the caller has checked with contains().
    void copy_inside(size_t first, size_t count, uint8_t *out) const {
        // X-PAD bytes first .. first + count - 1 lie at frame positions end - 1
        // down to end - count. A word at a time, since swapping the bytes of a
        // word read from memory reverses them.
        const uint8_t *const run = bytes_ + (size_ - first - count);
        const uint8_t *const end = run + count;
        if (count == kFullSubfield) {
            // A whole 48-byte subfield, the size of every full piece of a
            // long field: six words without a loop.
            store_reversed_words<kFullSubfield / 8>(end, out);
        } else if (count >= 8 && count < kFullSubfield) {
            // Whole words, at most five, then the rest as the run's first
            // eight bytes, overlapping bytes already written with the same
            // values. Unrolled: a piece is never longer than a subfield.
            store_reversed<uint64_t>(end - 8, out);
            if (count >= 16) store_reversed<uint64_t>(end - 16, &out[8]);
            if (count >= 24) store_reversed<uint64_t>(end - 24, &out[16]);
            if (count >= 32) store_reversed<uint64_t>(end - 32, &out[24]);
            if (count >= 40) store_reversed<uint64_t>(end - 40, &out[32]);
            if (count % 8 != 0) store_reversed<uint64_t>(run, &out[count - 8]);
        } else if (count >= 8) {
            size_t done = 0;
            for (; count - done >= 8; done += 8) store_reversed<uint64_t>(end - done - 8, &out[done]);
            if (done < count) store_reversed<uint64_t>(run, &out[count - 8]);
        } else if (count >= 4) {
            store_reversed<uint32_t>(end - 4, out);
            store_reversed<uint32_t>(run, &out[count - 4]);
        } else {
            for (size_t done = 0; done < count; ++done) out[done] = end[-1 - static_cast<ptrdiff_t>(done)];
        }
    }

private:
    static constexpr size_t kFullSubfield = 48;

    // Copies the 8 * Words bytes in front of end to out in reverse order.
    template <size_t Words>
    static void store_reversed_words(const uint8_t *end, uint8_t *out) {
        if constexpr (Words > 0) {
            store_reversed<uint64_t>(end - 8, out);
            store_reversed_words<Words - 1>(end - 8, out + 8);
        }
    }

    // Copies the sizeof(Word) bytes at from to to in reverse order.
    template <typename Word>
    static void store_reversed(const uint8_t *from, uint8_t *to) {
        Word word;
        std::memcpy(&word, from, sizeof word);
        if constexpr (sizeof(Word) == 8)
            word = __builtin_bswap64(word);
        else
            word = __builtin_bswap32(word);
            // GCC 12 warns here where it inlines a copy of a run it cannot see
            // is at least a word long (the count >= 8 branches ensure it).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
        std::memcpy(to, &word, sizeof word);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    }

    // The frame's first size_ bytes, X-PAD byte 0 the last of them: all of
    // them lie inside the frame, so one check against size_ bounds a read.
    const uint8_t *bytes_;
    size_t size_;
};

}  // namespace korvane
