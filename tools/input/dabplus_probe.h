// The bit rate of a DAB+ sub-channel stream as encoders write it to a file:
// superframes of 120 x s bytes back to back (s = kbit/s / 8), each beginning
// with a Fire code over its next nine bytes (ETSI TS 102 563, 5.2).
#pragma once

#include <cstdint>

#include "tools/common/byte_span.h"

namespace korvane::tool {

// The Fire code of TS 102 563, 5.2: g(x) = (x^11 + 1)(x^5 + x^3 + x^2 + x + 1),
// register preset 0, over bytes.
uint16_t dabplus_fire_code(ByteSpan bytes);

// Whether a superframe header (its Fire code and the nine bytes it covers)
// begins at offset.
bool dabplus_superframe_at(ByteSpan stream, size_t offset);

// kbit/s of the stream: the smallest s (1 to 48) for which superframes begin
// at bytes 0, 120 s and 240 s (as many of them as the stream holds); 0 when
// none does.
int dabplus_stream_kbps(ByteSpan stream);

}  // namespace korvane::tool
