// Fuzz harness "aac_pad": the input is cut into records handed to
// korvane_feed_aac_access_unit or korvane_feed_pad between audio_pad_init /
// mot_decoder_init and their exits. Each record is one selector byte, one
// length byte (two, big-endian, when selector bit 1 is set), then that many
// bytes (fewer at the end of the input), copied into a heap buffer of
// exactly their size: any read outside it is a sanitizer finding.
//   selector bit 0   0: a DAB+ access unit, 1: a bare PAD
#pragma once

#include <cstring>
#include <memory>

#include "common/alloc.h"
#include "common/byte_view.h"
#include "fuzz/harness_checks.h"

namespace korvane::fuzz {

inline void check_fed_pad_record() {
    // A fed PAD leaves the frame fields 0.
    const audio_property_t &p = audio_property;
    KORVANE_FUZZ_CHECK(p.sampling_rate == 0 && p.bitrate == 0 && p.frame_length == 0 && p.scf_crc_length == 0);
    KORVANE_FUZZ_CHECK(p.fpad_type >= 0 && p.fpad_type <= 3);
    KORVANE_FUZZ_CHECK(p.xpad_indicator >= 0 && p.xpad_indicator <= 3);
}

inline int run_aac_pad(const uint8_t *data, size_t size) {
    const int64_t live_at_start = seam::alloc_stats.live;
    mot_decoder_init(on_mot_event);
    audio_pad_init(on_pad_event);

    ByteReader in(data, size);
    while (in.remaining() > 0) {
        const uint8_t selector = in.u8();
        size_t length = in.u8();
        if (selector & 2) length = length << 8 | in.u8();
        const ByteView bytes = in.take(std::min(length, in.remaining()));
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
        if (bytes.size() > 0) std::memcpy(copy.get(), bytes.data(), bytes.size());
        if (selector & 1) {
            korvane_feed_pad(copy.get(), bytes.size());
            if (bytes.size() < 2 || bytes.size() > 257) {
                static const audio_property_t zero{};
                KORVANE_FUZZ_CHECK(std::memcmp(&audio_property, &zero, sizeof zero) == 0);
            } else {
                check_fed_pad_record();
            }
        } else {
            const int found = korvane_feed_aac_access_unit(copy.get(), bytes.size());
            KORVANE_FUZZ_CHECK(found >= -1 && found <= 1);
            if (found == 1) check_fed_pad_record();
        }
        check_mot_state();
    }

    audio_pad_exit();
    mot_decoder_exit();
    KORVANE_FUZZ_CHECK(header_list.count == 0 && body_list.count == 0);
    KORVANE_FUZZ_CHECK(seam::alloc_stats.live == live_at_start);
    return 0;
}

}  // namespace korvane::fuzz
