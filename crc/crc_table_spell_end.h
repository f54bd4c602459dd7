// Ends what crc/crc_table_spell.h began: its macros stay in the file that
// spells the tables.
#undef KORVANE_TABLE_256
#undef KORVANE_T32
#undef KORVANE_T8
