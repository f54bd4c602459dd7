// The folding path of the CRC-16 against the bitwise register: every length
// from its threshold across several rounds of four lanes, one lane and the
// last few bytes, from every start offset within sixteen bytes and from
// several start registers; the public functions around the threshold; and
// the multipliers against the register itself.
#include "crc/crc16_fold.h"
#include "crc/crc16_slicing.h"
#include "crc_reference.h"
#include "korvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using korvane::crc::crc16_fold_available;
using korvane::crc::crc16_fold_run;
using korvane::crc::crc16_run;
using korvane::crc::crc16_xpow_mod;
using korvane::crc::kFoldMinBytes;
using korvane::test::MsbCrc;
using korvane::test::pseudo_random_block;

// Start registers: the preset, zero, and two that set the bits which enter
// the first block's upper half.
constexpr uint32_t kStartRegisters[] = {0xFFFF, 0x0000, 0x8001, 0x5AC3};

// Calls f(offset, n, start, data, register) with data at `offset` bytes past a heap buffer's
// start and ending exactly at its end, so one byte read too far is caught by
// AddressSanitizer; the reference register is advanced one byte at a time.
template <typename F>
void for_every_start_and_length(const std::vector<uint8_t> &block, size_t max_len, F f) {
    for (size_t offset = 0; offset < 16; ++offset)
        for (const uint32_t start : kStartRegisters) {
            MsbCrc ref{16, 0x1021, start};
            for (size_t n = 0; n <= max_len; ++n) {
                std::vector<uint8_t> buf(offset + n);
                std::copy(block.begin(), block.begin() + static_cast<ptrdiff_t>(n), buf.begin() + offset);
                const uint8_t *d = buf.empty() ? nullptr : buf.data() + offset;
                f(offset, n, start, d, ref.reg);
                if (::testing::Test::HasFatalFailure()) return;
                if (n < max_len) ref.bits(&block[n], 8);
            }
        }
}

TEST(Crc16Fold, FoldingMatchesTheBitwiseRegisterFromEveryStartOffset) {
    if (!crc16_fold_available()) GTEST_SKIP() << "no carry-less multiplication on this processor";
    // Up to five rounds of four lanes, then up to three single lanes and up
    // to fifteen bytes through the tables: 64 + 4 * 64 + 48 + 15 bytes.
    const auto block = pseudo_random_block(400, 0xF01D);
    for_every_start_and_length(block, 400,
                               [](size_t offset, size_t n, uint32_t start, const uint8_t *d, uint32_t want) {
                                   if (n < kFoldMinBytes) return;
                                   ASSERT_EQ(crc16_fold_run(start, d, n), want)
                                       << n << " bytes at offset " << offset << " from register " << std::hex << start;
                               });
}

TEST(Crc16Fold, FoldingAgreesWithSlicingOverLongRuns) {
    if (!crc16_fold_available()) GTEST_SKIP() << "no carry-less multiplication on this processor";
    // The longest count crc_16_step takes, and lengths that end in each
    // stage of the folding path.
    const auto block = pseudo_random_block(65535 + 15, 0xD0D0);
    static const size_t lengths[] = {64, 127, 1024, 1039, 4096 + 63, 8191, 65535};
    for (const size_t n : lengths)
        for (size_t offset = 0; offset < 16; offset += 5)
            EXPECT_EQ(crc16_fold_run(0xFFFF, block.data() + offset, n), crc16_run(0xFFFF, block.data() + offset, n))
                << n << " bytes at offset " << offset;
}

TEST(Crc16Fold, PublicFunctionsAroundTheThresholdFromEveryStartOffset) {
    // Whichever path this processor takes, both sides of the threshold.
    const auto block = pseudo_random_block(2 * kFoldMinBytes + 16, 0x7E57);
    for_every_start_and_length(
        block, block.size(), [](size_t offset, size_t n, uint32_t start, const uint8_t *d, uint32_t want) {
            ASSERT_EQ(crc_16_step(~start & 0xFFFF, d, static_cast<uint16_t>(n)), ~want & 0xFFFF)
                << "crc_16_step, " << n << " bytes at offset " << offset << " from register " << std::hex << start;
            if (start == 0xFFFF) {
                ASSERT_EQ(crc_16_calc(d, static_cast<uint16_t>(8 * n)), ~want & 0xFFFF)
                    << "crc_16_calc, " << n << " bytes at offset " << offset;
            }
        });
}

TEST(Crc16Fold, MultipliersAreTheRemaindersOfPowersOfX) {
    // From a zero register, a one bit and k - 16 zero bits leave x^k mod P.
    MsbCrc ref{16, 0x1021, 0};
    ref.bit(1);
    for (unsigned k = 16; k <= 640; ++k) {
        ASSERT_EQ(crc16_xpow_mod(k), ref.reg) << "x^" << k;
        ref.bit(0);
    }
}

}  // namespace
