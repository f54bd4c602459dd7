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

// The PAD of one audio frame or access unit as it is carried, found by the
// caller: X-PAD in broadcast order (X-PAD byte k at pad[length - 3 - k]),
// the two F-PAD bytes last. From there the same as pad_feed: audio_property
// gets the PAD fields and 0 in the frame fields (sampling_rate, bitrate,
// frame_length, scf_crc_length). A length outside kPadMinBytes to
// kPadMaxBytes (or a null pad) is refused like an unsupported frame header:
// property cleared, nothing continued, nothing read.
inline constexpr size_t kPadMinBytes = 2;
inline constexpr size_t kPadMaxBytes = 255 + 2;
void pad_feed_pad(korvane_decoder &d, const uint8_t *pad, size_t length);

// What audio_pad_init does, banner and callback aside: forgets the label
// under way, the short X-PAD type, the continuation and the data group.
void pad_reset(korvane_decoder &d);
// What audio_pad_exit does, callback aside.
void pad_release(korvane_decoder &d);
