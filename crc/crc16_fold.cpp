// Folding paths of the CRC-16 (see crc16_fold.h). Compiled for their
// instruction sets function by function, so that the rest of the library
// still runs on any x86-64; the choice is made once from the processor's
// feature bits.
#include "crc/crc16_fold.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvane::crc {

namespace {

// Fold distances in bits: one to four 128-bit lanes (the final steps and the
// 128-bit rounds), eight and sixteen lanes (the 256-bit and 512-bit rounds)
// with the offsets at which their registers meet, and 64 bits for the final
// reduction.
constexpr unsigned kFoldDistances[] = {64, 128, 256, 384, 512, 768, 1024, 1536, 2048};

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
static_assert(crc16_xpow_mod(64) == 0xB861);
static_assert(crc16_xpow_mod(128) == 0xAEFC && crc16_xpow_mod(192) == 0x650B);
static_assert(crc16_xpow_mod(256) == 0x8E29 && crc16_xpow_mod(320) == 0x26AA);
static_assert(crc16_xpow_mod(384) == 0xCDE2 && crc16_xpow_mod(448) == 0x2535);
static_assert(crc16_xpow_mod(512) == 0x13FC && crc16_xpow_mod(576) == 0x8832);
static_assert(crc16_xpow_mod(768) == 0x106F && crc16_xpow_mod(832) == 0x0447);
static_assert(crc16_xpow_mod(1024) == 0x36C4 && crc16_xpow_mod(1088) == 0x71C4);
static_assert(crc16_xpow_mod(1536) == 0x2764 && crc16_xpow_mod(1600) == 0xCEAC);
static_assert(crc16_xpow_mod(2048) == 0xFD50 && crc16_xpow_mod(2112) == 0xF17E);

}  // namespace

#if defined(__x86_64__)

namespace {

// Shortest runs for the wide registers, measured against the 128-bit path:
// one 256-bit register beats it from 32 bytes on, one 512-bit register from
// 64 bytes on; four of them take over from 128 and 256 bytes.
constexpr size_t kClmul256MinBytes = 32;
constexpr size_t kClmul512MinBytes = 64;

#define KORVANE_CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))
#define KORVANE_CRC_FOLD256_TARGET __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq")))
#define KORVANE_CRC_FOLD512_TARGET __attribute__((target("pclmul,sse4.1,avx2,avx512f,avx512bw,avx512vl,vpclmulqdq")))

// The pair of multipliers for a fold over d bits: the low quadword takes the
// upper half of a block (x^(d+64) mod P), the high quadword the lower half.
struct FoldPair {
    int64_t upper_half, lower_half;
};

constexpr FoldPair fold_pair(unsigned d) {
    return {static_cast<int64_t>(crc16_xpow_mod(d + 64)), static_cast<int64_t>(crc16_xpow_mod(d))};
}

// Each pair as a constant, so that no compiler works the remainders out at
// run time (clang does, in a plain call).
template <unsigned D>
inline constexpr FoldPair kFold = fold_pair(D);

inline constexpr uint32_t kXPow64 = crc16_xpow_mod(64);

// Byte shuffles for the last r (1..15) bytes of a run: loaded at 16 - r, the
// left shift by r bytes (and, by its top bits, the r low bytes to keep);
// loaded at 32 - r, the right shift by 16 - r bytes.
alignas(16) constexpr uint8_t kTailShuffles[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
};

KORVANE_CRC_FOLD_TARGET inline __m128i multipliers(FoldPair k) { return _mm_set_epi64x(k.lower_half, k.upper_half); }

// Sixteen bytes as one polynomial, the first byte's top bit highest.
KORVANE_CRC_FOLD_TARGET inline __m128i byte_order() {
    return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

KORVANE_CRC_FOLD_TARGET inline __m128i load_block(const uint8_t *p, __m128i order) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), order);
}

// The running register enters as the first sixteen bits of the run.
KORVANE_CRC_FOLD_TARGET inline __m128i start_block(uint32_t reg) {
    return _mm_set_epi64x(static_cast<int64_t>(uint64_t{reg & 0xFFFF} << 48), 0);
}

// acc * x^d + next, reduced to 128 bits without changing its remainder.
KORVANE_CRC_FOLD_TARGET inline __m128i fold(__m128i acc, __m128i k, __m128i next) {
    const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x01);
    const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x10);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// The register over the run so far from the folded value, whose register
// from zero it is: two products by x^64 mod P bring it to 64 bits (the first
// leaves at most 15 bits above the low half, the second none), then one
// round of the slicing tables over those eight bytes.
KORVANE_CRC_FOLD_TARGET inline uint32_t reduce(__m128i acc) {
    const __m128i k64 = _mm_cvtsi32_si128(static_cast<int>(kXPow64));
    const __m128i w = _mm_xor_si128(_mm_clmulepi64_si128(acc, k64, 0x01), _mm_move_epi64(acc));
    const __m128i v = _mm_xor_si128(_mm_clmulepi64_si128(w, k64, 0x01), _mm_move_epi64(w));
    const auto x = static_cast<uint64_t>(_mm_cvtsi128_si64(v));
    const auto &t = kSlices16;
    return t[7][x >> 56] ^ t[6][(x >> 48) & 0xFF] ^ t[5][(x >> 40) & 0xFF] ^ t[4][(x >> 32) & 0xFF] ^
           t[3][(x >> 24) & 0xFF] ^ t[2][(x >> 16) & 0xFF] ^ t[1][(x >> 8) & 0xFF] ^ t[0][x & 0xFF];
}

// Folds the last n (under 64) bytes at p into acc and reduces it: whole
// blocks first, then the last r = n mod 16 bytes T. The run holds at least
// sixteen bytes before p, so its last sixteen bytes come in one load that
// stays inside it; acc * x^(8r) + T is H * x^128 + B, with H the top r bytes
// of acc and B its other bytes followed by T, one more fold.
KORVANE_CRC_FOLD_TARGET inline uint32_t finish(__m128i acc, const uint8_t *p, size_t n, __m128i order) {
    const __m128i k128 = multipliers(kFold<128>);
    for (; n >= 16; n -= 16, p += 16) acc = fold(acc, k128, load_block(p, order));
    if (n > 0) {
        const __m128i last = load_block(p + n - 16, order);
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kTailShuffles + 16 - n));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kTailShuffles + 32 - n));
        const __m128i low = _mm_blendv_epi8(_mm_shuffle_epi8(acc, left), last, left);
        acc = fold(_mm_shuffle_epi8(acc, right), k128, low);
    }
    return reduce(acc);
}

// Runs of at least 16 bytes; four lanes from 64 bytes on.
KORVANE_CRC_FOLD_TARGET uint32_t fold_run_128(uint32_t reg, const uint8_t *p, size_t n) {
    const __m128i order = byte_order();
    __m128i acc = _mm_xor_si128(load_block(p, order), start_block(reg));
    p += 16;
    n -= 16;
    if (n >= 48) {
        __m128i a1 = load_block(p, order);
        __m128i a2 = load_block(p + 16, order);
        __m128i a3 = load_block(p + 32, order);
        p += 48;
        n -= 48;
        // Four independent lanes hide the multiplier's latency; each moves on
        // by 64 bytes a round.
        const __m128i k512 = multipliers(kFold<512>);
        for (; n >= 64; n -= 64, p += 64) {
            acc = fold(acc, k512, load_block(p, order));
            a1 = fold(a1, k512, load_block(p + 16, order));
            a2 = fold(a2, k512, load_block(p + 32, order));
            a3 = fold(a3, k512, load_block(p + 48, order));
        }
        // The four lanes meet: acc * x^384 + a1 * x^256 + a2 * x^128 + a3.
        const __m128i zero = _mm_setzero_si128();
        const __m128i a01 =
            _mm_xor_si128(fold(acc, multipliers(kFold<384>), zero), fold(a1, multipliers(kFold<256>), zero));
        acc = _mm_xor_si128(a01, fold(a2, multipliers(kFold<128>), a3));
    }
    return finish(acc, p, n, order);
}

// The 256-bit registers: two lanes each, one register moving on by 32
// bytes a round, four by 128 bytes from 128 bytes on. Runs of at least
// kClmul256MinBytes.
KORVANE_CRC_FOLD256_TARGET inline __m256i multipliers256(FoldPair k) {
    return _mm256_set_epi64x(k.lower_half, k.upper_half, k.lower_half, k.upper_half);
}

KORVANE_CRC_FOLD256_TARGET inline __m256i load_block256(const uint8_t *p, __m256i order) {
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), order);
}

KORVANE_CRC_FOLD256_TARGET inline __m256i fold256(__m256i acc, __m256i k, __m256i next) {
    const __m256i hi = _mm256_clmulepi64_epi128(acc, k, 0x01);
    const __m256i lo = _mm256_clmulepi64_epi128(acc, k, 0x10);
    return _mm256_xor_si256(_mm256_xor_si256(hi, lo), next);
}

KORVANE_CRC_FOLD256_TARGET uint32_t fold_run_256(uint32_t reg, const uint8_t *p, size_t n) {
    const __m128i order = byte_order();
    const __m256i order256 = _mm256_broadcastsi128_si256(order);
    const __m256i start = _mm256_set_epi64x(0, 0, static_cast<int64_t>(uint64_t{reg & 0xFFFF} << 48), 0);
    __m256i y = _mm256_xor_si256(load_block256(p, order256), start);
    p += 32;
    n -= 32;
    const __m256i k256 = multipliers256(kFold<256>);
    if (n >= 96) {
        __m256i y1 = load_block256(p, order256);
        __m256i y2 = load_block256(p + 32, order256);
        __m256i y3 = load_block256(p + 64, order256);
        p += 96;
        n -= 96;
        const __m256i k1024 = multipliers256(kFold<1024>);
        for (; n >= 128; n -= 128, p += 128) {
            y = fold256(y, k1024, load_block256(p, order256));
            y1 = fold256(y1, k1024, load_block256(p + 32, order256));
            y2 = fold256(y2, k1024, load_block256(p + 64, order256));
            y3 = fold256(y3, k1024, load_block256(p + 96, order256));
        }
        // The registers meet: y * x^768 + y1 * x^512 + y2 * x^256 + y3.
        const __m256i zero = _mm256_setzero_si256();
        const __m256i y01 = _mm256_xor_si256(fold256(y, multipliers256(kFold<768>), zero),
                                             fold256(y1, multipliers256(kFold<512>), zero));
        y = _mm256_xor_si256(y01, fold256(y2, k256, y3));
    }
    for (; n >= 32; n -= 32, p += 32) y = fold256(y, k256, load_block256(p, order256));
    // Its two lanes meet: the first one is 128 bits ahead.
    const __m128i acc = fold(_mm256_castsi256_si128(y), multipliers(kFold<128>), _mm256_extracti128_si256(y, 1));
    return finish(acc, p, n, order);
}

// The 512-bit registers: four lanes each, one register moving on by 64
// bytes a round, four by 256 bytes from 256 bytes on. Runs of at least
// kClmul512MinBytes.
KORVANE_CRC_FOLD512_TARGET inline __m512i multipliers512(FoldPair k) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, multipliers(k));
}

KORVANE_CRC_FOLD512_TARGET inline __m512i load_block512(const uint8_t *p, __m512i order) {
    return _mm512_shuffle_epi8(_mm512_loadu_si512(p), order);
}

KORVANE_CRC_FOLD512_TARGET inline __m512i fold512(__m512i acc, __m512i k, __m512i next) {
    const __m512i hi = _mm512_clmulepi64_epi128(acc, k, 0x01);
    const __m512i lo = _mm512_clmulepi64_epi128(acc, k, 0x10);
    return _mm512_ternarylogic_epi64(hi, lo, next, 0x96);  // hi ^ lo ^ next
}

KORVANE_CRC_FOLD512_TARGET uint32_t fold_run_512(uint32_t reg, const uint8_t *p, size_t n) {
    const __m128i order = byte_order();
    const __m512i order512 = _mm512_maskz_broadcast_i32x4(0xFFFF, order);
    const __m512i start = _mm512_zextsi128_si512(start_block(reg));
    __m512i z = _mm512_xor_si512(load_block512(p, order512), start);
    p += 64;
    n -= 64;
    const __m512i k512 = multipliers512(kFold<512>);
    if (n >= 192) {
        __m512i z1 = load_block512(p, order512);
        __m512i z2 = load_block512(p + 64, order512);
        __m512i z3 = load_block512(p + 128, order512);
        p += 192;
        n -= 192;
        const __m512i k2048 = multipliers512(kFold<2048>);
        for (; n >= 256; n -= 256, p += 256) {
            z = fold512(z, k2048, load_block512(p, order512));
            z1 = fold512(z1, k2048, load_block512(p + 64, order512));
            z2 = fold512(z2, k2048, load_block512(p + 128, order512));
            z3 = fold512(z3, k2048, load_block512(p + 192, order512));
        }
        // The registers meet: z * x^1536 + z1 * x^1024 + z2 * x^512 + z3.
        const __m512i zero = _mm512_setzero_si512();
        const __m512i z01 = _mm512_xor_si512(fold512(z, multipliers512(kFold<1536>), zero),
                                             fold512(z1, multipliers512(kFold<1024>), zero));
        z = _mm512_xor_si512(z01, fold512(z2, k512, z3));
    }
    for (; n >= 64; n -= 64, p += 64) z = fold512(z, k512, load_block512(p, order512));
    // Its four lanes meet, 384, 256, 128 and 0 bits ahead of the last.
    const FoldPair k384 = kFold<384>, k256 = kFold<256>, k128 = kFold<128>;
    const __m512i lanes = _mm512_set_epi64(0, 0, k128.lower_half, k128.upper_half, k256.lower_half, k256.upper_half,
                                           k384.lower_half, k384.upper_half);
    const __m512i last_lane = _mm512_maskz_mov_epi64(0xC0, z);
    const __m512i t = fold512(z, lanes, last_lane);
    const __m256i t256 =
        _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xF, t, 0), _mm512_maskz_extracti64x4_epi64(0xF, t, 1));
    const __m128i acc = _mm_xor_si128(_mm256_castsi256_si128(t256), _mm256_extracti128_si256(t256, 1));
    return finish(acc, p, n, order);
}

#undef KORVANE_CRC_FOLD512_TARGET
#undef KORVANE_CRC_FOLD256_TARGET
#undef KORVANE_CRC_FOLD_TARGET

struct Features {
    bool clmul128, clmul256, clmul512;
};

// __builtin_cpu_supports also checks that the system saves the wide
// registers (XSAVE state), so a feature reported here is usable.
const Features &features() {
    static const Features f = [] {
        __builtin_cpu_init();
        Features r{};
        r.clmul128 = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
        r.clmul256 = r.clmul128 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
        r.clmul512 = r.clmul256 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                     __builtin_cpu_supports("avx512vl");
        return r;
    }();
    return f;
}

}  // namespace

bool crc16_path_available(Crc16Path path) {
    switch (path) {
    case Crc16Path::slicing: return true;
    case Crc16Path::clmul128: return features().clmul128;
    case Crc16Path::clmul256: return features().clmul256;
    case Crc16Path::clmul512: return features().clmul512;
    }
    return false;
}

Crc16Path crc16_best_path() {
    static const Crc16Path best = [] {
        for (const auto path : {Crc16Path::clmul512, Crc16Path::clmul256, Crc16Path::clmul128})
            if (crc16_path_available(path)) return path;
        return Crc16Path::slicing;
    }();
    return best;
}

uint32_t crc16_path_run(Crc16Path path, uint32_t reg, const uint8_t *p, size_t n) {
    if (path == Crc16Path::clmul512 && n >= kClmul512MinBytes) return fold_run_512(reg, p, n);
    if (path == Crc16Path::clmul256 && n >= kClmul256MinBytes) return fold_run_256(reg, p, n);
    if (path != Crc16Path::slicing && n >= kFoldMinBytes) return fold_run_128(reg, p, n);
    return crc16_run(reg, p, n);
}

bool crc16_fold_available() { return crc16_path_available(Crc16Path::clmul128); }

uint32_t crc16_fold_run(uint32_t reg, const uint8_t *p, size_t n) {
    return crc16_path_run(crc16_best_path(), reg, p, n);
}

#else

bool crc16_path_available(Crc16Path path) { return path == Crc16Path::slicing; }

Crc16Path crc16_best_path() { return Crc16Path::slicing; }

uint32_t crc16_path_run(Crc16Path, uint32_t reg, const uint8_t *p, size_t n) { return crc16_run(reg, p, n); }

bool crc16_fold_available() { return false; }

uint32_t crc16_fold_run(uint32_t reg, const uint8_t *p, size_t n) { return crc16_run(reg, p, n); }

#endif

}  // namespace korvane::crc
