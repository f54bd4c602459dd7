// The four exported lookup tables: every entry is the register after one
// byte from zero, by the bitwise registers of crc_reference.h (the library's
// internal tables are pinned by static_asserts in crc/crc_tables.h), and the
// tables are constant-initialised (a host may read them before calling
// anything).
#include "crc_reference.h"
#include "korvane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using korvane::test::LsbCrc16;
using korvane::test::MsbCrc;

uint32_t msb_register_after(uint8_t byte, unsigned width, uint32_t poly) {
    MsbCrc reg{width, poly, 0};
    reg.bits(&byte, 8);
    return reg.reg;
}

TEST(CrcTables, EveryEntryIsTheRegisterAfterItsByte) {
    for (uint32_t i = 0; i < 256; ++i) {
        const auto byte = static_cast<uint8_t>(i);
        LsbCrc16 reflected{0};
        reflected.bits(&byte, 8);
        EXPECT_EQ(crc16_table[i], msb_register_after(byte, 16, 0x1021)) << "crc16_table[" << i << "]";
        EXPECT_EQ(crc_16_l_table[i], reflected.reg) << "crc_16_l_table[" << i << "]";
        EXPECT_EQ(crc30_table[i], msb_register_after(byte, 30, 0x2030B9C7)) << "crc30_table[" << i << "]";
        EXPECT_EQ(crc32_table[i], msb_register_after(byte, 32, 0x04C11DB7)) << "crc32_table[" << i << "]";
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
