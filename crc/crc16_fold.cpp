// Folding path of the CRC-16 (see crc16_fold.h). Compiled for PCLMULQDQ and
// SSE4.1 function by function, so that the rest of the library still runs on
// any x86-64; the choice is made once from the processor's feature bits.
#include "crc/crc16_fold.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvane::crc {

namespace {

// Fold distances in bits: one lane (16 bytes), and four lanes (64 bytes)
// with the offsets at which the four lanes meet.
constexpr unsigned kFoldDistances[] = {128, 256, 384, 512};

constexpr bool fold_constants_agree() {
    for (const unsigned d : kFoldDistances)
        if (crc16_xpow_mod(d) != crc16_xpow_mod_by_table(d) ||
            crc16_xpow_mod(d + 64) != crc16_xpow_mod_by_table(d + 64))
            return false;
    return true;
}

// Two independent derivations of every multiplier, and their values worked
// out separately from the polynomial.
static_assert(fold_constants_agree());
static_assert(crc16_xpow_mod(16) == kPoly16 && crc16_xpow_mod(15) == 0x8000);
static_assert(crc16_xpow_mod(128) == 0xAEFC && crc16_xpow_mod(192) == 0x650B);
static_assert(crc16_xpow_mod(256) == 0x8E29 && crc16_xpow_mod(320) == 0x26AA);
static_assert(crc16_xpow_mod(384) == 0xCDE2 && crc16_xpow_mod(448) == 0x2535);
static_assert(crc16_xpow_mod(512) == 0x13FC && crc16_xpow_mod(576) == 0x8832);

}  // namespace

#if defined(__x86_64__)

namespace {

#define KORVANE_CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

// The pair of multipliers for a fold over d bits: the low quadword takes the
// upper half of a block (x^(d+64) mod P), the high quadword the lower half.
struct FoldPair {
    int64_t upper_half, lower_half;
};

constexpr FoldPair fold_pair(unsigned d) {
    return {static_cast<int64_t>(crc16_xpow_mod(d + 64)), static_cast<int64_t>(crc16_xpow_mod(d))};
}

KORVANE_CRC_FOLD_TARGET inline __m128i multipliers(FoldPair k) { return _mm_set_epi64x(k.lower_half, k.upper_half); }

// Sixteen bytes as one polynomial, the first byte's top bit highest.
KORVANE_CRC_FOLD_TARGET inline __m128i byte_order() {
    return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

KORVANE_CRC_FOLD_TARGET inline __m128i load_block(const uint8_t *p, __m128i order) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), order);
}

// acc * x^d + next, reduced to 128 bits without changing its remainder.
KORVANE_CRC_FOLD_TARGET inline __m128i fold(__m128i acc, __m128i k, __m128i next) {
    const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x01);
    const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x10);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

KORVANE_CRC_FOLD_TARGET uint32_t fold_run_pclmul(uint32_t reg, const uint8_t *p, size_t n) {
    const __m128i order = byte_order();
    // The running register enters as the first sixteen bits of the run.
    const __m128i start = _mm_set_epi64x(static_cast<int64_t>(uint64_t{reg & 0xFFFF} << 48), 0);
    __m128i a0 = _mm_xor_si128(load_block(p, order), start);
    __m128i a1 = load_block(p + 16, order);
    __m128i a2 = load_block(p + 32, order);
    __m128i a3 = load_block(p + 48, order);
    p += 64;
    n -= 64;

    // Four independent lanes hide the multiplier's latency; each moves on
    // by 64 bytes a round.
    const __m128i k512 = multipliers(fold_pair(512));
    for (; n >= 64; n -= 64, p += 64) {
        a0 = fold(a0, k512, load_block(p, order));
        a1 = fold(a1, k512, load_block(p + 16, order));
        a2 = fold(a2, k512, load_block(p + 32, order));
        a3 = fold(a3, k512, load_block(p + 48, order));
    }

    // The four lanes meet: a0 * x^384 + a1 * x^256 + a2 * x^128 + a3.
    const __m128i k128 = multipliers(fold_pair(128));
    const __m128i zero = _mm_setzero_si128();
    const __m128i a01 =
        _mm_xor_si128(fold(a0, multipliers(fold_pair(384)), zero), fold(a1, multipliers(fold_pair(256)), zero));
    __m128i acc = _mm_xor_si128(a01, fold(a2, k128, a3));
    for (; n >= 16; n -= 16, p += 16) acc = fold(acc, k128, load_block(p, order));

    // The folded value has the run's remainder: its CRC from a zero register
    // is the register over the run so far.
    alignas(16) std::array<uint8_t, 16> last{};
    _mm_store_si128(reinterpret_cast<__m128i *>(last.data()), _mm_shuffle_epi8(acc, order));
    return crc16_run(crc16_run(0, last.data(), last.size()), p, n);
}

#undef KORVANE_CRC_FOLD_TARGET

}  // namespace

bool crc16_fold_available() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return available;
}

uint32_t crc16_fold_run(uint32_t reg, const uint8_t *p, size_t n) {
    if (n < kFoldMinBytes || !crc16_fold_available()) return crc16_run(reg, p, n);
    return fold_run_pclmul(reg, p, n);
}

#else

bool crc16_fold_available() { return false; }

uint32_t crc16_fold_run(uint32_t reg, const uint8_t *p, size_t n) { return crc16_run(reg, p, n); }

#endif

}  // namespace korvane::crc
