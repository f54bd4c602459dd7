// Every routine against the plain bitwise registers of crc_reference.h: over
// every prefix length of a pseudo-random block (partial bytes included), over
// every calc/step split, and over the longest counts the arguments allow.
#include "crc_reference.h"
#include "korvane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using korvane::test::LsbCrc16;
using korvane::test::MsbCrc;
using korvane::test::pseudo_random_block;

// The calc functions in bits, each with the reference register it must match.
struct BitCalc {
    const char *name;
    // One shape for all rows: the lambdas capture nothing, so they convert to this pointer, and
    // they fill in the extra argument that crc_30_step and crc_32_calc take.
    unsigned (*calc)(const uint8_t *data, uint16_t bits);
    bool lsb_first;
    // Used by MsbCrc only; LsbCrc16 has its width and polynomial built in, so for an lsb_first row
    // these numbers do not affect the result.
    unsigned width;
    // init is the register before the first bit, and final_xor is applied to the register to get
    // the result. With both all ones, length 0 gives 0.
    uint32_t poly, init, final_xor;
};

// crc_30_step from 0 has the same reference as crc_30_calc: a previous result of 0, inverted, is
// the all-ones start register.
const BitCalc kCalcs[] = {
    {"crc_16_calc", [](const uint8_t *d, uint16_t n) { return crc_16_calc(d, n); }, false, 16, 0x1021, 0xFFFF, 0xFFFF},
    {"crc_16_l_calc", [](const uint8_t *d, uint16_t n) { return crc_16_l_calc(d, n); }, true, 16, 0x8408, 0xFFFF,
     0xFFFF},
    {"crc_30_calc", [](const uint8_t *d, uint16_t n) { return crc_30_calc(d, n); }, false, 30, 0x2030B9C7, 0x3FFFFFFF,
     0x3FFFFFFF},
    {"crc_30_step from 0", [](const uint8_t *d, uint16_t n) { return crc_30_step(0, d, n); }, false, 30, 0x2030B9C7,
     0x3FFFFFFF, 0x3FFFFFFF},
    {"crc_32_calc from all ones", [](const uint8_t *d, uint16_t n) { return crc_32_calc(d, n, 0xFFFFFFFF); }, false, 32,
     0x04C11DB7, 0xFFFFFFFF, 0},
    {"crc_32_calc from 0", [](const uint8_t *d, uint16_t n) { return crc_32_calc(d, n, 0); }, false, 32, 0x04C11DB7, 0,
     0},
    {"crc_32_calc from 0x5A5AC3C3", [](const uint8_t *d, uint16_t n) { return crc_32_calc(d, n, 0x5A5AC3C3); }, false,
     32, 0x04C11DB7, 0x5A5AC3C3, 0},
};

// Walks prefix lengths [from, to] of block, advancing the reference one bit
// at a time; up to exact_upto bits each call gets a heap copy of exactly the
// bytes the length covers, so a read of one byte more is caught.
void check_prefixes(const BitCalc &c, const std::vector<uint8_t> &block, uint32_t from, uint32_t to,
                    uint32_t exact_upto) {
    MsbCrc msb{c.width, c.poly, c.init};
    LsbCrc16 lsb{c.init};
    // Bit 10, for example, lies in block[1]: it is shifted down by 5 when bit 7 comes first, by 2
    // when bit 0 does.
    auto advance = [&](uint32_t bit_index) {
        const uint8_t byte = block[bit_index / 8];
        if (c.lsb_first)
            lsb.bit((byte >> (bit_index % 8)) & 1u);
        else
            msb.bit((byte >> (7 - bit_index % 8)) & 1u);
    };
    for (uint32_t i = 0; i < from; ++i) advance(i);
    // At the start of each round the register holds exactly the first len bits. The counter is 32
    // bits wide because to can be 65,535, which a 16-bit counter could not pass to end the loop.
    for (uint32_t len = from; len <= to; ++len) {
        const uint32_t expected = (c.lsb_first ? lsb.reg : msb.reg) ^ c.final_xor;
        unsigned actual;
        if (len <= exact_upto) {
            // Rounds up to whole bytes: 12 bits take 2 bytes, 0 bits take none and pass a null
            // pointer.
            std::vector<uint8_t> exact(block.begin(), block.begin() + (len + 7) / 8);
            actual = c.calc(exact.empty() ? nullptr : exact.data(), static_cast<uint16_t>(len));
        } else {
            actual = c.calc(block.data(), static_cast<uint16_t>(len));
        }
        // A failed ASSERT leaves this function only, so the caller goes on with the next row of
        // kCalcs.
        ASSERT_EQ(actual, expected) << c.name << " over " << len << " bits";
        // Without the test the last round would read the bit after the final length, which for a
        // block of exactly that many bits lies past its end.
        if (len < to) advance(len);
    }
}

TEST(CrcReference, CalcMatchesTheBitwiseRegisterForEveryPrefixLength) {
    const auto block = pseudo_random_block(640, 0xC0FFEE);
    for (const auto &c : kCalcs) check_prefixes(c, block, 0, 640 * 8, 640 * 8);
}

TEST(CrcReference, CalcMatchesTheBitwiseRegisterUpToTheLongestLength) {
    // The bit count is 16-bit: 8,191 whole bytes and 7 bits at most.
    const auto block = pseudo_random_block(8192, 0xBADC0DE);
    // Covers the last 601 lengths, 64,935 to 65,535 bits. With exact_upto 0 the calls read from
    // the block itself, whose 8,192 bytes are just what 65,535 bits need.
    for (const auto &c : kCalcs) check_prefixes(c, block, 65535 - 600, 65535, 0);
}

TEST(CrcReference, ByteStepsMatchTheBitwiseRegisterForEveryPrefix) {
    const auto block = pseudo_random_block(700, 0x1234567);
    MsbCrc msb{16, 0x1021, 0xFFFF};
    LsbCrc16 lsb{0xFFFF};
    // Compares before feeding byte n, so the registers hold n bytes at the check; n = 0 and the
    // full 700 are both included.
    for (uint32_t n = 0; n <= block.size(); ++n) {
        std::vector<uint8_t> exact(block.begin(), block.begin() + n);
        const uint8_t *d = exact.empty() ? nullptr : exact.data();
        ASSERT_EQ(crc_16_step(0, d, static_cast<uint16_t>(n)), msb.reg ^ 0xFFFF) << "crc_16_step, " << n << " bytes";
        ASSERT_EQ(crc_16_l_step(0, d, n), lsb.reg ^ 0xFFFF) << "crc_16_l_step, " << n << " bytes";
        if (n < block.size()) {
            msb.bits(&block[n], 8);
            lsb.bits(&block[n], 8);
        }
    }
}

TEST(CrcReference, ByteStepsCoverTheirWholeCountRange) {
    // crc_16_step counts bytes in 16 bits, crc_16_l_step in 32: a count above
    // 65,535 must not wrap.
    const auto big = pseudo_random_block(70000, 0xFEEDF00D);
    MsbCrc msb{16, 0x1021, 0xFFFF};
    msb.bits(big.data(), 65535 * 8);
    EXPECT_EQ(crc_16_step(0, big.data(), 65535), msb.reg ^ 0xFFFF);
    LsbCrc16 lsb{0xFFFF};
    // Cut to 16 bits, a count of 70,000 would cover just 4,464 bytes, while this register takes
    // them all.
    lsb.bits(big.data(), big.size() * 8);
    EXPECT_EQ(crc_16_l_step(0, big.data(), static_cast<uint32_t>(big.size())), lsb.reg ^ 0xFFFF);
}

TEST(CrcReference, EveryCalcStepSplitOfWholeBytesChains) {
    const auto block = pseudo_random_block(97, 0xA5A5);
    const uint16_t whole_bits = static_cast<uint16_t>(block.size() * 8);
    const unsigned want16 = crc_16_calc(block.data(), whole_bits);
    const unsigned want16l = crc_16_l_calc(block.data(), whole_bits);
    // Both ends are included, so one part is empty at k = 0 and at k = 97, and its call gets a
    // null pointer with count 0.
    for (size_t k = 0; k <= block.size(); ++k) {
        std::vector<uint8_t> a(block.begin(), block.begin() + k), b(block.begin() + k, block.end());
        const uint8_t *pa = a.empty() ? nullptr : a.data();
        const uint8_t *pb = b.empty() ? nullptr : b.data();
        const auto na = static_cast<uint16_t>(a.size()), nb = static_cast<uint16_t>(b.size());
        // The calc function takes bits and the step function bytes, hence 8 * na; that is at most
        // 776, well within 16 bits.
        EXPECT_EQ(crc_16_step(crc_16_calc(pa, static_cast<uint16_t>(8 * na)), pb, nb), want16) << "split at " << k;
        EXPECT_EQ(crc_16_step(crc_16_step(0, pa, na), pb, nb), want16) << "step/step split at " << k;
        EXPECT_EQ(crc_16_l_step(crc_16_l_calc(pa, static_cast<uint16_t>(8 * na)), pb, nb), want16l) << "split at " << k;
        EXPECT_EQ(crc_16_l_step(crc_16_l_step(0, pa, na), pb, nb), want16l) << "step/step split at " << k;
    }
    unsigned c16 = 0, c16l = 0;
    for (const uint8_t byte : block) {
        c16 = crc_16_step(c16, &byte, 1);
        c16l = crc_16_l_step(c16l, &byte, 1);
    }
    EXPECT_EQ(c16, want16) << "crc_16_step one byte at a time";
    EXPECT_EQ(c16l, want16l) << "crc_16_l_step one byte at a time";
}

TEST(CrcReference, EveryCalcStepSplitInBitsChains) {
    // crc_30_step and crc_32_calc continue over bit counts: a's la bits then
    // b's lb bits, b starting at a byte boundary of its own buffer.
    const auto a = pseudo_random_block(20, 0x31337);
    const auto b = pseudo_random_block(20, 0x7331);
    for (uint32_t la = 0; la <= a.size() * 8; ++la) {
        MsbCrc r30{30, 0x2030B9C7, 0x3FFFFFFF}, r32{32, 0x04C11DB7, 0xFFFFFFFF};
        r30.bits(a.data(), la);
        r32.bits(a.data(), la);
        // When la is not a multiple of 8 the unused low bits of a's last byte are skipped, and b's
        // first bit follows directly on bit la - 1.
        const unsigned head30 = crc_30_calc(a.data(), static_cast<uint16_t>(la));
        const unsigned head32 = crc_32_calc(a.data(), static_cast<uint16_t>(la), 0xFFFFFFFF);
        const unsigned head30_step = crc_30_step(0, a.data(), static_cast<uint16_t>(la));
        for (uint32_t lb = 0; lb <= b.size() * 8; ++lb) {
            ASSERT_EQ(crc_30_step(head30, b.data(), static_cast<uint16_t>(lb)), r30.reg ^ 0x3FFFFFFF)
                << "crc_30 split " << la << " + " << lb << " bits";
            ASSERT_EQ(crc_30_step(head30_step, b.data(), static_cast<uint16_t>(lb)), r30.reg ^ 0x3FFFFFFF)
                << "crc_30 step/step split " << la << " + " << lb << " bits";
            // No XOR here: crc_32_calc returns the register as it is, and head32 goes back in as
            // the start value.
            ASSERT_EQ(crc_32_calc(b.data(), static_cast<uint16_t>(lb), head32), r32.reg)
                << "crc_32 split " << la << " + " << lb << " bits";
            if (lb < b.size() * 8) {
                const unsigned bit = (b[lb / 8] >> (7 - lb % 8)) & 1u;
                r30.bit(bit);
                r32.bit(bit);
            }
        }
    }
}

TEST(CrcReference, BlockFollowedByItsOwnCrcLeavesTheResidue) {
    for (size_t n = 0; n <= 64; ++n) {
        auto block = pseudo_random_block(n, static_cast<uint32_t>(0x900D + n));
        const uint16_t bits = static_cast<uint16_t>(8 * n);

        auto with16 = block;
        const unsigned c16 = crc_16_calc(block.data(), bits);
        with16.push_back(static_cast<uint8_t>(c16 >> 8));
        with16.push_back(static_cast<uint8_t>(c16));
        // Because the CRC is sent inverted, the register ends on the same value, 0x1D0F, for every
        // block; inverted this is 0xE2F0.
        EXPECT_EQ(crc_16_calc(with16.data(), static_cast<uint16_t>(bits + 16)), 0xE2F0u) << n << " bytes";

        auto with16l = block;
        const unsigned c16l = crc_16_l_calc(block.data(), bits);
        // Low byte first, as the reflected register takes bit 0 first; in the other order the
        // residue would not come out.
        with16l.push_back(static_cast<uint8_t>(c16l));
        with16l.push_back(static_cast<uint8_t>(c16l >> 8));
        EXPECT_EQ(crc_16_l_calc(with16l.data(), static_cast<uint16_t>(bits + 16)), 0x0F47u) << n << " bytes";

        auto with32 = block;
        const unsigned c32 = crc_32_calc(block.data(), bits, 0xFFFFFFFF);
        for (int s = 24; s >= 0; s -= 8) with32.push_back(static_cast<uint8_t>(c32 >> s));
        // Sent without inversion, the CRC cancels the register, which leaves 0.
        EXPECT_EQ(crc_32_calc(with32.data(), static_cast<uint16_t>(bits + 32), 0xFFFFFFFF), 0u) << n << " bytes";
    }
}

}  // namespace
