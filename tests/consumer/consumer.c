/* Links against the installed library and decodes one frame without X-PAD. */
#include <korvane.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    uint8_t frame[384];
    memset(frame, 0, sizeof frame);
    frame[0] = 0xFF;
    frame[1] = 0xFD;
    frame[2] = 0x84; /* 128 kbit/s, 48 kHz */
    audio_pad_init(NULL);
    audio_gethering_pad(frame);
    audio_pad_exit();
    if (audio_property.frame_length != 384 || audio_get_frame_bitrate(frame) != 128) {
        fprintf(stderr, "unexpected frame properties\n");
        return 1;
    }
    return crc16_table[1] == 0x1021 ? 0 : 1;
}
