// The label events beyond event 400 (korvane_events): the label event under
// the clear display rule, DL Plus tags (TS 102 980) and clear display
// (EN 300 401, 7.4.5.2, command 0001).
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "korvane.h"

struct korvane_decoder;

// A CRC-checked DL command segment (C = 1), prefix to CRC.
void dls_events_command(korvane_decoder &d, korvane::ByteView segment);
// A label just completed, new or repeated; changed: event 400's rule found it
// new (and dls_buf now holds it).
void dls_events_label(korvane_decoder &d, const dls_label_t &label, bool changed);
// Forgets the DL Plus state and the clear display (decoder reset).
void dls_events_reset(korvane_decoder &d);
