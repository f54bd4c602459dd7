#include "korvane.h"

// Placeholder until the data group parser lands.
extern "C" void dg_decoder(const uint8_t *, int) {}
