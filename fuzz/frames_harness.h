// Fuzz harness "frames": the input is cut into audio frames handed to
// audio_gethering_pad between audio_pad_init / mot_decoder_init and their
// exits. Each frame is one selector byte followed by the frame's bytes:
//   selector bit 7     ID bit: 1 for 48 kHz, 0 for 24 kHz
//   selector bits 3-0  bit-rate index (0 and 15 are refused)
//   selector bit 4     0: sampling index 1; 1: sampling index from bits 6-5
// The selector's header goes into bytes 1 and 2 (their other bits come from
// the input), the rest of the input fills exactly L bytes, zero-filled at the
// end of the input, in a heap buffer of exactly L bytes: any read past the
// frame is a sanitizer finding. A refused header gets a buffer of 3 bytes.
// Beside the default decoder, a korvane_decoder gets every frame (and must
// see it exactly as audio_property does), and a second one every frame one
// byte short (and must refuse it).
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/alloc.h"
#include "common/byte_view.h"
#include "fuzz/harness_checks.h"
#include "tools/encode/mp2_writer.h"

namespace korvane::fuzz {

struct FrameChoice {
    uint8_t id;              // ID bit
    uint8_t bitrate_index;   // 0 to 15
    uint8_t sampling_index;  // 0 to 3
    size_t length;           // L, or 3 for a refused header
    bool accepted;
};

inline FrameChoice choose_frame(uint8_t selector) {
    FrameChoice c{};
    c.id = selector >> 7;
    c.bitrate_index = selector & 0x0F;
    c.sampling_index = (selector & 0x10) ? static_cast<uint8_t>((selector >> 5) & 3) : 1;
    c.accepted = c.sampling_index == 1 && c.bitrate_index != 0 && c.bitrate_index != 15;
    if (!c.accepted) {
        c.length = 3;
    } else {
        // The encoder's bit-rate tables, not the library's.
        c.length = c.id ? static_cast<size_t>(3 * encode::kLayer2Kbps48[c.bitrate_index])
                        : static_cast<size_t>(6 * encode::kLayer2Kbps24[c.bitrate_index]);
    }
    return c;
}

// Hands the frame to the library and checks what audio_property says of it.
inline void feed_frame(const FrameChoice &c, const uint8_t *frame) {
    audio_gethering_pad(frame);
    const audio_property_t &p = audio_property;
    if (!c.accepted) {
        static const audio_property_t zero{};
        KORVANE_FUZZ_CHECK(std::memcmp(&p, &zero, sizeof zero) == 0);
        return;
    }
    KORVANE_FUZZ_CHECK(p.frame_length == static_cast<int32_t>(c.length));
    KORVANE_FUZZ_CHECK(p.sampling_rate == (c.id ? 48 : 24));
    KORVANE_FUZZ_CHECK(p.scf_crc_length == 2 || p.scf_crc_length == 4);
}

// The frame to the two korvane_decoders: whole, and one byte short.
inline void feed_decoders(korvane_decoder *whole, korvane_decoder *cut, const FrameChoice &c, const uint8_t *frame) {
    korvane_decoder_feed_frame(whole, frame, c.length);
    KORVANE_FUZZ_CHECK(std::memcmp(korvane_decoder_property(whole), &audio_property, sizeof audio_property) == 0);
    korvane_decoder_feed_frame(cut, frame, c.length - 1);
    static const audio_property_t zero{};
    KORVANE_FUZZ_CHECK(std::memcmp(korvane_decoder_property(cut), &zero, sizeof zero) == 0);
}

inline int run_frames(const uint8_t *data, size_t size) {
    const int64_t live_at_start = seam::alloc_stats.live;
    mot_decoder_init(on_mot_event);
    audio_pad_init(on_pad_event);
    const korvane_events events = checking_events();
    korvane_set_events(&events, nullptr);
    // Checked, not counted: the counts are the default decoder's.
    static int second;
    korvane_decoder *whole = korvane_decoder_new(&events, &second);
    korvane_decoder *cut = korvane_decoder_new(&events, &second);

    ByteReader in(data, size);
    while (in.remaining() > 0) {
        const FrameChoice c = choose_frame(in.u8());
        std::unique_ptr<uint8_t[]> frame(new uint8_t[c.length]);
        const ByteView bytes = in.take(std::min(c.length, in.remaining()));
        std::memset(frame.get(), 0, c.length);
        if (bytes.size() > 0) std::memcpy(frame.get(), bytes.data(), bytes.size());
        frame[1] = static_cast<uint8_t>((frame[1] & ~0x08) | (c.id << 3));
        frame[2] = static_cast<uint8_t>((c.bitrate_index << 4) | (c.sampling_index << 2) | (frame[2] & 0x03));
        feed_frame(c, frame.get());
        check_mot_state();
        feed_decoders(whole, cut, c, frame.get());
    }
    korvane_decoder_free(whole);
    korvane_decoder_free(cut);

    korvane_set_events(nullptr, nullptr);
    audio_pad_exit();
    mot_decoder_exit();
    KORVANE_FUZZ_CHECK(pad_response_callback_func == nullptr && mot_response_callback_func == nullptr);
    KORVANE_FUZZ_CHECK(header_list.count == 0 && body_list.count == 0);
    KORVANE_FUZZ_CHECK(seam::alloc_stats.live == live_at_start);
    return 0;
}

}  // namespace korvane::fuzz
