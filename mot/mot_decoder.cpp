#include "korvane.h"

// Placeholder until the MOT decoder lands.
extern "C" void mot_decoder(const uint8_t *, const dg_info_t *) {}
