// The four exported lookup tables: their sample entries, every entry against
// a plain bitwise generation, and constant initialisation (a host may read
// them before calling anything).
#include "korvane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Entry i of a most significant bit first table: i in the top byte of a
// zero register of `width` bits, shifted out eight times against poly.
uint32_t msb_entry(uint32_t i, unsigned width, uint32_t poly) {
    const uint64_t mask = (uint64_t{1} << width) - 1;
    uint64_t reg = uint64_t{i} << (width - 8);
    for (int k = 0; k < 8; ++k) {
        const bool out = (reg >> (width - 1)) & 1u;
        reg = (reg << 1) & mask;
        if (out) reg ^= poly;
    }
    return static_cast<uint32_t>(reg);
}

// Entry i of the reflected table: i in the low byte, shifted right.
uint32_t lsb_entry(uint32_t i) {
    uint32_t reg = i;
    for (int k = 0; k < 8; ++k) {
        const bool out = reg & 1u;
        reg >>= 1;
        if (out) reg ^= 0x8408;
    }
    return reg;
}

TEST(CrcTables, SampleEntries) {
    struct Row {
        const char *note;
        uint32_t actual, expected;
    };
    const Row rows[] = {
        {"crc16_table[0]", crc16_table[0], 0x0000},
        {"crc16_table[1]", crc16_table[1], 0x1021},
        {"crc16_table[2]", crc16_table[2], 0x2042},
        {"crc16_table[0x80]", crc16_table[0x80], 0x9188},
        {"crc16_table[0xFF]", crc16_table[0xFF], 0x1EF0},
        {"crc_16_l_table[0]", crc_16_l_table[0], 0x0000},
        {"crc_16_l_table[1]", crc_16_l_table[1], 0x1189},
        {"crc_16_l_table[0x80]", crc_16_l_table[0x80], 0x8408},
        {"crc_16_l_table[0xFF]", crc_16_l_table[0xFF], 0x0F78},
        {"crc30_table[0]", crc30_table[0], 0x00000000},
        {"crc30_table[1]", crc30_table[1], 0x2030B9C7},
        {"crc30_table[0x80]", crc30_table[0x80], 0x3078D5BD},
        {"crc30_table[0xFF]", crc30_table[0xFF], 0x1FAF66D6},
        {"crc32_table[0]", crc32_table[0], 0x00000000},
        {"crc32_table[1]", crc32_table[1], 0x04C11DB7},
        {"crc32_table[0x80]", crc32_table[0x80], 0x690CE0EE},
        {"crc32_table[0xFF]", crc32_table[0xFF], 0xB1F740B4},
    };
    for (const auto &r : rows) EXPECT_EQ(r.actual, r.expected) << r.note;
}

TEST(CrcTables, EveryEntryEqualsItsBitwiseGeneration) {
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(crc16_table[i], msb_entry(i, 16, 0x1021)) << "crc16_table[" << i << "]";
        EXPECT_EQ(crc_16_l_table[i], lsb_entry(i)) << "crc_16_l_table[" << i << "]";
        EXPECT_EQ(crc30_table[i], msb_entry(i, 30, 0x2030B9C7)) << "crc30_table[" << i << "]";
        EXPECT_EQ(crc30_table[i] >> 30, 0u) << "crc30_table[" << i << "] keeps its upper two bits zero";
        EXPECT_EQ(crc32_table[i], msb_entry(i, 32, 0x04C11DB7)) << "crc32_table[" << i << "]";
    }
}

// A table filled by code at run time would sit in writable memory (.bss);
// a constant-initialised one lies in a read-only mapping from load on.
bool in_read_only_mapping(const void *p) {
    const auto addr = reinterpret_cast<uintptr_t>(p);
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[512];
    bool read_only = false;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long lo = 0, hi = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) != 3) continue;
        if (addr >= lo && addr < hi) {
            read_only = perms[0] == 'r' && perms[1] == '-';
            break;
        }
    }
    std::fclose(maps);
    return read_only;
}

TEST(CrcTables, ConstantInitialisedInReadOnlyMemory) {
    if (FILE *f = std::fopen("/proc/self/maps", "r")) {
        std::fclose(f);
    } else {
        GTEST_SKIP() << "no /proc/self/maps on this target";
    }
    EXPECT_TRUE(in_read_only_mapping(crc16_table));
    EXPECT_TRUE(in_read_only_mapping(crc_16_l_table));
    EXPECT_TRUE(in_read_only_mapping(crc30_table));
    EXPECT_TRUE(in_read_only_mapping(crc32_table));
}

}  // namespace
