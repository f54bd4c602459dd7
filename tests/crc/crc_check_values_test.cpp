// Published check values and the listed corner values of every CRC routine,
// each computed over a buffer of exactly the bytes it may read.
#include "korvane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Checks CRC entry points against fixed results held in one table. A row picks its function with
// this selector, run() turns the row into the matching call, and the first test compares what
// comes back with the row's expected value. Two more tests leave the table aside and call the
// functions directly: one feeds the result for a first part into the call for the second, the
// other shows that bits above the CRC width in a previous result change nothing. The table is
// built once and then only read, so the tests may run in any order.
enum class Fn { Calc16, Step16, Calc16L, Step16L, Calc30, Step30, Calc32 };

struct CheckCase {
    const char *note;
    Fn fn;
    // Holds just enough bytes for length, rounded up for bit counts: 12 bits need 2 bytes. run()
    // does not check this, so a new row must keep the two in step.
    std::vector<uint8_t> bytes;
    uint32_t length;  // bits, or bytes for the two byte-counting step functions
    // Not read for Calc16, Calc16L and Calc30, whose rows put 0 here.
    uint32_t arg;     // previous result of a step function, or the CRC-32 start register
    uint32_t expected;
};

std::vector<uint8_t> ascii(const char *s) {
    std::vector<uint8_t> out;
    for (; *s; ++s) out.push_back(static_cast<uint8_t>(*s));
    return out;
}

// Takes the left side by value and appends to that copy; rows use it to put a CRC behind the block
// it covers.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

unsigned run(const CheckCase &c) {
    // A heap copy of exactly the listed bytes: any read beyond them is caught
    // by AddressSanitizer.
    std::vector<uint8_t> buf(c.bytes);
    // An empty row passes a null pointer, so the length 0 rows also show that nothing is read
    // through it.
    const uint8_t *d = buf.empty() ? nullptr : buf.data();
    // The longest row is 104 bits, so the cast loses nothing here; crc_16_l_step gets the full
    // 32-bit count instead.
    const auto len16 = static_cast<uint16_t>(c.length);
    switch (c.fn) {
    case Fn::Calc16: return crc_16_calc(d, len16);
    case Fn::Step16: return crc_16_step(c.arg, d, len16);
    case Fn::Calc16L: return crc_16_l_calc(d, len16);
    case Fn::Step16L: return crc_16_l_step(c.arg, d, c.length);
    case Fn::Calc30: return crc_30_calc(d, len16);
    case Fn::Step30: return crc_30_step(c.arg, d, len16);
    case Fn::Calc32: return crc_32_calc(d, len16, c.arg);
    }
    // Reached only if fn is none of the enumerators above. No row expects this value, so such a
    // row fails rather than passes by chance.
    return 0xDEADBEEF;
}

const std::vector<CheckCase> &check_cases() {
    static const std::vector<CheckCase> cases = {
        // CRC-16 of EN 300 401 (CRC-16/GENIBUS)
        {"crc16: check value over 123456789", Fn::Calc16, ascii("123456789"), 72, 0, 0xD64E},
        {"crc16: abc", Fn::Calc16, ascii("abc"), 24, 0, 0xAEB5},
        {"crc16: length 0", Fn::Calc16, {}, 0, 0, 0x0000},
        {"crc16: 12 over 12 bits (0x31 and the top nibble of 0x32)", Fn::Calc16, ascii("12"), 12, 0, 0x7630},
        {"crc16: low nibble of the partial byte ignored (0x3F)", Fn::Calc16, {0x31, 0x3F}, 12, 0, 0x7630},
        {"crc16: low nibble of the partial byte ignored (0x30)", Fn::Calc16, {0x31, 0x30}, 12, 0, 0x7630},
        {"crc16: 0x00 0x00 (empty block and its CRC)", Fn::Calc16, {0x00, 0x00}, 16, 0, 0xE2F0},
        {"crc16: block followed by its own CRC", Fn::Calc16, ascii("123456789") + std::vector<uint8_t>{0xD6, 0x4E}, 88,
         0, 0xE2F0},
        {"crc16 step: from 0 over 123456789", Fn::Step16, ascii("123456789"), 9, 0, 0xD64E},
        {"crc16 step: count 0 keeps the low 16 bits", Fn::Step16, {}, 0, 0x1ABCD, 0xABCD},
        {"crc16 step: count 0 from 0xABCD", Fn::Step16, {}, 0, 0xABCD, 0xABCD},

        // Reflected CRC-16 (CRC-16/X-25)
        {"crc16l: check value over 123456789", Fn::Calc16L, ascii("123456789"), 72, 0, 0x906E},
        {"crc16l step: from 0 over 123456789", Fn::Step16L, ascii("123456789"), 9, 0, 0x906E},
        {"crc16l: abc", Fn::Calc16L, ascii("abc"), 24, 0, 0x9E25},
        {"crc16l: 12 over 12 bits (0x31 and the low nibble of 0x32)", Fn::Calc16L, ascii("12"), 12, 0, 0x0A88},
        {"crc16l: high nibble of the partial byte ignored (0xF2)", Fn::Calc16L, {0x31, 0xF2}, 12, 0, 0x0A88},
        {"crc16l: length 0", Fn::Calc16L, {}, 0, 0, 0x0000},
        {"crc16l step: count 0 keeps the low 16 bits", Fn::Step16L, {}, 0, 0x12345, 0x2345},
        {"crc16l: block followed by its own CRC, low byte first", Fn::Calc16L,
         ascii("123456789") + std::vector<uint8_t>{0x6E, 0x90}, 88, 0, 0x0F47},

        // CRC-30/CDMA
        {"crc30: check value over 123456789", Fn::Calc30, ascii("123456789"), 72, 0, 0x04C34ABF},
        {"crc30 step: from 0 over 123456789", Fn::Step30, ascii("123456789"), 72, 0, 0x04C34ABF},
        {"crc30: abc", Fn::Calc30, ascii("abc"), 24, 0, 0x18462CAC},
        {"crc30: 12 over 12 bits (0x31 and the top nibble of 0x32)", Fn::Calc30, ascii("12"), 12, 0, 0x38DFBAA6},
        {"crc30: low nibble of the partial byte ignored (0x3F)", Fn::Calc30, {0x31, 0x3F}, 12, 0, 0x38DFBAA6},
        {"crc30: length 0", Fn::Calc30, {}, 0, 0, 0x00000000},
        {"crc30 step: length 0 keeps the low 30 bits", Fn::Step30, {}, 0, 0xD2345678, 0x12345678},
        {"crc30 step: length 0 from all ones", Fn::Step30, {}, 0, 0xFFFFFFFF, 0x3FFFFFFF},

        // CRC-32 without inversion (CRC-32/MPEG-2 from all ones)
        {"crc32: check value from 0xFFFFFFFF", Fn::Calc32, ascii("123456789"), 72, 0xFFFFFFFF, 0x0376E6E7},
        {"crc32: check value from 0", Fn::Calc32, ascii("123456789"), 72, 0, 0x89A1897F},
        {"crc32: abc", Fn::Calc32, ascii("abc"), 24, 0xFFFFFFFF, 0x9B73448C},
        {"crc32: 12 over 12 bits (0x31 and the top nibble of 0x32)", Fn::Calc32, ascii("12"), 12, 0xFFFFFFFF,
         0xC0362FE6},
        {"crc32: low nibble of the partial byte ignored (0x3F)", Fn::Calc32, {0x31, 0x3F}, 12, 0xFFFFFFFF, 0xC0362FE6},
        {"crc32: length 0 returns the start register", Fn::Calc32, {}, 0, 0x12345678, 0x12345678},
        {"crc32: block followed by its own CRC, high byte first", Fn::Calc32,
         ascii("123456789") + std::vector<uint8_t>{0x03, 0x76, 0xE6, 0xE7}, 104, 0xFFFFFFFF, 0x00000000},
    };
    return cases;
}

TEST(CrcCheckValues, EveryListedValue) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the note tells
    // which row it was.
    for (const auto &c : check_cases()) EXPECT_EQ(run(c), c.expected) << c.note;
}

// The results must equal the check values for the undivided 123456789. Lengths follow each
// function's own unit: the second part is 5 for the byte-counting steps and 40 for crc_30_step and
// crc_32_calc.
TEST(CrcCheckValues, ChainingOverTheDigitsInTwoParts) {
    const auto a = ascii("1234");
    const auto b = ascii("56789");
    EXPECT_EQ(crc_16_step(crc_16_step(0, a.data(), 4), b.data(), 5), 0xD64Eu);
    EXPECT_EQ(crc_16_step(crc_16_calc(a.data(), 32), b.data(), 5), 0xD64Eu);
    EXPECT_EQ(crc_16_l_step(crc_16_l_step(0, a.data(), 4), b.data(), 5), 0x906Eu);
    EXPECT_EQ(crc_16_l_step(crc_16_l_calc(a.data(), 32), b.data(), 5), 0x906Eu);
    EXPECT_EQ(crc_30_step(crc_30_calc(a.data(), 32), b.data(), 40), 0x04C34ABFu);
    // No separate step function is needed: the CRC-32 result is the bare register, so it serves
    // directly as the start value of the next call.
    EXPECT_EQ(crc_32_calc(b.data(), 40, crc_32_calc(a.data(), 32, 0xFFFFFFFF)), 0x0376E6E7u);
}

TEST(CrcCheckValues, OnlyTheLowBitsOfAPreviousResultCount) {
    const auto d = ascii("123456789");
    struct Row {
        const char *note;
        // The pair agrees in the bits of the CRC width and differs only above it: 0x1ABCD cut to
        // 16 bits is 0xABCD.
        unsigned low, high;
    };
    static const Row rows16[] = {
        {"bit 16 set", 0xABCD, 0x1ABCD},
        {"all upper bits set", 0xABCD, 0xFFFFABCD},
        {"zero with upper bits", 0x0000, 0xFFFF0000},
    };
    for (const auto &r : rows16) {
        EXPECT_EQ(crc_16_step(r.high, d.data(), 9), crc_16_step(r.low, d.data(), 9)) << "crc16 " << r.note;
        EXPECT_EQ(crc_16_l_step(r.high, d.data(), 9), crc_16_l_step(r.low, d.data(), 9)) << "crc16l " << r.note;
    }
    static const Row rows30[] = {
        {"bit 30 set", 0x12345678, 0x52345678},
        {"bits 31 and 30 set", 0x12345678, 0xD2345678},
        {"zero with the two upper bits", 0x00000000, 0xC0000000},
    };
    for (const auto &r : rows30) {
        EXPECT_EQ(crc_30_step(r.high, d.data(), 72), crc_30_step(r.low, d.data(), 72)) << "crc30 " << r.note;
        // 69 bits are 8 whole bytes and 5 bits, so the path for a partial last byte is covered as
        // well.
        EXPECT_EQ(crc_30_step(r.high, d.data(), 69), crc_30_step(r.low, d.data(), 69))
            << "crc30 partial byte " << r.note;
    }
}

}  // namespace
