// Internal side of the PAD extractor: audio_gethering_pad for a given decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvane.h"

// Decodes the PAD of one frame into the decoder's audio_property and hands
// its X-PAD fields on. available: bytes readable at frame; a frame shorter
// than 4 bytes or than its header's frame length is refused like an
// unsupported header (property cleared, nothing continued, nothing read
// past available).
void pad_feed(korvane_decoder &d, const uint8_t *frame, size_t available);

// What audio_pad_init does, banner and callback aside: forgets the label
// under way, the short X-PAD type, the continuation and the data group.
void pad_reset(korvane_decoder &d);
// What audio_pad_exit does, callback aside.
void pad_release(korvane_decoder &d);
