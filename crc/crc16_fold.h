// CRC-16 over long runs by carry-less multiplication. A 16-byte block A
// followed by D more bits stands for A(x) * x^D; splitting A into 64-bit
// halves H and L, A * x^D = H * x^(D+64) + L * x^D, and replacing each power
// by its remainder modulo the polynomial leaves two products of at most 79
// bits that add to the next block. Folding so keeps a 128-bit value whose
// CRC equals that of the whole run; the last few bytes are folded in from
// one overlapping load, and the 128 bits are reduced to 64 by two more
// products and to the register by one round of the slicing tables.
//
// x86-64 only, chosen once at run time from the processor's feature bits:
// 128-bit PCLMULQDQ, or VPCLMULQDQ over 256-bit (AVX2) or 512-bit (AVX-512)
// registers for the longer runs. Other targets and older processors keep
// the slicing path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crc/crc16_slicing.h"
#include "crc/crc_tables.h"

namespace korvane::crc {

// Shortest run that goes the folding way. Shorter runs are cheaper through
// the tables than the set-up and the final reduction (measured: the fold
// draws level at about 25 bytes; 28 leaves a margin and takes the 30-byte
// FIB and header runs).
inline constexpr size_t kFoldMinBytes = 28;

// x^k modulo x^16 + 0x1021, one shift at a time.
constexpr uint32_t crc16_xpow_mod(unsigned k) {
    uint32_t r = 1;
    for (unsigned i = 0; i < k; ++i) {
        r <<= 1;
        if (r & 0x10000u) r ^= 0x10000u | kPoly16;
    }
    return r;
}

// The same remainder from the exported table: from a zero register a run M
// leaves M(x) * x^16 mod P, so the byte 0x01 and (k - 16) / 8 zero bytes
// leave x^k mod P (k at least 16, k - 16 a multiple of eight).
constexpr uint32_t crc16_xpow_mod_by_table(unsigned k) {
    uint32_t reg = kTable16[1];
    for (unsigned j = 16; j < k; j += 8) reg = ((reg << 8) & 0xFFFF) ^ kTable16[reg >> 8];
    return reg;
}

// The ways through a run, slowest first. Each folding path takes the runs
// that are long enough for it and hands shorter ones to the path below.
enum class Crc16Path { slicing, clmul128, clmul256, clmul512 };

// True when this processor (and the system, for the wide registers) can
// take the path; the slicing path is always available.
bool crc16_path_available(Crc16Path path);

// The fastest available path (decided once).
Crc16Path crc16_best_path();

// Advances the running register (not inverted) over n whole bytes by the
// given path, which must be available.
uint32_t crc16_path_run(Crc16Path path, uint32_t reg, const uint8_t *p, size_t n);

// True when this processor can fold at all.
bool crc16_fold_available();

// Advances the running register (not inverted) over n whole bytes by the
// fastest path; runs shorter than kFoldMinBytes, and processors that cannot
// fold, take the slicing path.
uint32_t crc16_fold_run(uint32_t reg, const uint8_t *p, size_t n);

// The register over n whole bytes by whichever path suits the run.
inline uint32_t crc16_bytes(uint32_t reg, const uint8_t *p, size_t n) {
    return n >= kFoldMinBytes ? crc16_fold_run(reg, p, n) : crc16_run(reg, p, n);
}

}  // namespace korvane::crc
