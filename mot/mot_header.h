// MOT header decoding (EN 301 234, 6): header core and extension parameters.
#pragma once

#include "common/byte_view.h"
#include "korvane.h"

// The 7-byte header core at the start of header (6.1). header must hold at
// least 7 bytes.
mot_header_core_t mot_decode_header_core(korvane::ByteView header);

// Decodes a joined MOT header into the transport id's slot and offers the
// object for delivery when the slot keeps a body of the announced size.
// Reads nothing outside header, whatever HeaderSize and the PLIs say.
void mot_decode_header(korvane_decoder &d, korvane::ByteView header, int transport_id);
// The same for the default decoder.
void mot_decode_header(korvane::ByteView header, int transport_id);
