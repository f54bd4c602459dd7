/*
 * Gives a frame's bit rate from its first three bytes, which must be readable at frame.
 */
#include "pad/frame_header.h"

extern "C" int32_t audio_get_frame_bitrate(const uint8_t *frame) {
    return audio_get_bitrate(audio_read_header(korvane::ByteView(frame, 3)));
}
