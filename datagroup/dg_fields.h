// Bounded readers for the three header fields of an MSC data group
// (EN 300 401, 5.3.3). Each reads its field from the reader's position and
// returns false, writing nothing, when the field does not lie wholly inside
// the view; otherwise it writes exactly the record fields it owns.
#pragma once

#include "common/byte_view.h"
#include "korvane.h"

namespace korvane {

// Data group header: 2 bytes, 4 with the extension field.
bool dg_read_header(ByteReader &reader, dg_header_t &out);
// Session header: last flag and 15-bit segment number, 2 bytes.
bool dg_read_session(ByteReader &reader, dg_session_t &out);
// User access field: 1 + length indicator bytes.
bool dg_read_userfield(ByteReader &reader, dg_session_t &out);

// Largest possible field sizes, for the exported parsers that get no length.
inline constexpr size_t kDgHeaderMaxSize = 4;
inline constexpr size_t kDgSessionSize = 2;
inline constexpr size_t kDgUserfieldMaxSize = 16;

}  // namespace korvane
