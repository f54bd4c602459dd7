// The folding path of the CRC-16 against the bitwise register: every length
// from its threshold across several rounds of four lanes, one lane and the
// last few bytes, from every start offset within sixteen bytes and from
// several start registers; the public functions around the threshold; and
// the multipliers against the register itself. Then every path this
// processor has (tables, 128-bit, 256-bit and 512-bit folding) the same way
// over every length up to past four rounds of the widest registers, over
// long runs, and with the register carried from call to call.
#include "crc/crc16_fold.h"
#include "crc/crc16_slicing.h"
#include "crc_reference.h"
#include "korvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using korvane::crc::crc16_best_path;
using korvane::crc::crc16_fold_available;
using korvane::crc::crc16_fold_run;
using korvane::crc::crc16_path_available;
using korvane::crc::crc16_path_run;
using korvane::crc::crc16_run;
using korvane::crc::crc16_xpow_mod;
using korvane::crc::Crc16Path;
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
    // Up to the longest fold distance (2,048 bits) and its pair.
    for (unsigned k = 16; k <= 2112; ++k) {
        ASSERT_EQ(crc16_xpow_mod(k), ref.reg) << "x^" << k;
        ref.bit(0);
    }
}

struct PathCase {
    const char *name;
    Crc16Path path;
};

const PathCase kPaths[] = {
    {"slicing", Crc16Path::slicing},
    {"clmul128", Crc16Path::clmul128},
    {"clmul256", Crc16Path::clmul256},
    {"clmul512", Crc16Path::clmul512},
};

void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

class Crc16EveryPath : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override {
        if (!crc16_path_available(GetParam().path))
            GTEST_SKIP() << GetParam().name << " not available on this processor";
    }
    uint32_t run(uint32_t reg, const uint8_t *p, size_t n) const { return crc16_path_run(GetParam().path, reg, p, n); }
};

TEST_P(Crc16EveryPath, MatchesTheBitwiseRegisterForEveryLengthAndStartOffset) {
    // Past four rounds of the 512-bit registers (256 bytes each) with every
    // remainder of 64, 16 and 1 bytes, and below every threshold.
    const auto block = pseudo_random_block(1100, 0xA11F01D);
    for_every_start_and_length(
        block, block.size(), [this](size_t offset, size_t n, uint32_t start, const uint8_t *d, uint32_t want) {
            ASSERT_EQ(run(start, d, n), want) << GetParam().name << ", " << n << " bytes at offset " << offset
                                              << " from register " << std::hex << start;
        });
}

TEST_P(Crc16EveryPath, MatchesTheBitwiseRegisterOverLongRuns) {
    const auto block = pseudo_random_block(65536 + 64, 0x10C0FFEE);
    static const size_t lengths[] = {8191, 8192, 65535, 65536, 65536 + 47};
    for (const size_t n : lengths)
        for (const size_t offset : {0, 1, 8, 15, 17}) {
            std::vector<uint8_t> exact(block.begin() + static_cast<ptrdiff_t>(offset),
                                       block.begin() + static_cast<ptrdiff_t>(offset + n));
            MsbCrc ref{16, 0x1021, 0xFFFF};
            ref.bits(exact.data(), 8 * n);
            EXPECT_EQ(run(0xFFFF, exact.data(), n), ref.reg)
                << GetParam().name << ", " << n << " bytes at offset " << offset;
        }
}

TEST_P(Crc16EveryPath, CarriesTheRegisterFromCallToCall) {
    // A run cut into pieces of pseudo-random sizes, short and long, each
    // piece starting from the register the one before left.
    const auto block = pseudo_random_block(40000, 0x5EED);
    const auto sizes = pseudo_random_block(400, 0xC0DE);
    MsbCrc ref{16, 0x1021, 0xFFFF};
    uint32_t reg = 0xFFFF;
    size_t at = 0;
    for (size_t k = 0; k < sizes.size() && at < block.size(); ++k) {
        // Every fourth piece long enough for the widest rounds.
        const size_t piece = std::min(block.size() - at, size_t{sizes[k]} * (k % 4 == 3 ? 9 : 1));
        reg = run(reg, block.data() + at, piece);
        ref.bits(block.data() + at, 8 * piece);
        ASSERT_EQ(reg, ref.reg) << GetParam().name << ", piece " << k << " of " << piece << " bytes at " << at;
        at += piece;
    }
    EXPECT_EQ(at, block.size());
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc16EveryPath, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

TEST(Crc16Dispatch, TakesTheWidestAvailablePath) {
    const Crc16Path best = crc16_best_path();
    EXPECT_TRUE(crc16_path_available(best));
    for (const auto &c : kPaths) {
        if (static_cast<int>(c.path) > static_cast<int>(best)) {
            EXPECT_FALSE(crc16_path_available(c.path)) << c.name << " available but not taken";
        }
    }
    EXPECT_EQ(crc16_fold_available(), best != Crc16Path::slicing);
}

}  // namespace
