// Spells out the 256 entries of a constexpr table as a brace initialiser, so
// that the exported C arrays are constant-initialised from the tables of
// crc/crc_tables.h. Only for the files that define those arrays, after
// every other include; crc/crc_table_spell_end.h removes the macros again.
#define KORVANE_T8(t, r) t[r], t[r + 1], t[r + 2], t[r + 3], t[r + 4], t[r + 5], t[r + 6], t[r + 7]
#define KORVANE_T32(t, r) KORVANE_T8(t, r), KORVANE_T8(t, r + 8), KORVANE_T8(t, r + 16), KORVANE_T8(t, r + 24)
#define KORVANE_TABLE_256(t)                                                                                \
    {                                                                                                       \
        KORVANE_T32(t, 0), KORVANE_T32(t, 32), KORVANE_T32(t, 64), KORVANE_T32(t, 96), KORVANE_T32(t, 128), \
            KORVANE_T32(t, 160), KORVANE_T32(t, 192), KORVANE_T32(t, 224)                                   \
    }
