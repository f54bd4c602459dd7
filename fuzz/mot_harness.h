// Fuzz harness "mot": the input is a sequence of MOT segments handed to
// mot_decoder between mot_decoder_init and its exit, each with a dg_info_t
// as dg_decoder fills it. The first input byte, when not 0, makes the k-th
// allocation from then on fail (the out-of-memory paths). Then records of
//   control      bit 0: body (type 4) else header (type 3); bit 1: last flag;
//                bit 2: data group type taken from bits 7-4 instead;
//                bits 7-5: repetition count (without bit 2)
//   2 bytes      segment number (15 bits used)
//   2 bytes      transport id
//   2 bytes      segment size (13 bits used), then the segment's bytes
// The segment is put behind a segmentation header that announces exactly
// the bytes present, in a heap buffer of exactly that size.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/alloc.h"
#include "common/byte_view.h"
#include "fuzz/harness_checks.h"

namespace korvane::fuzz {

inline int run_mot(const uint8_t *data, size_t size) {
    const int64_t live_at_start = seam::alloc_stats.live;
    mot_decoder_init(on_mot_event);
    const korvane_events events = checking_events();
    korvane_set_events(&events, nullptr);

    ByteReader in(data, size);
    const uint8_t fail_after = in.u8();
    if (fail_after != 0) seam::alloc_stats.fail_at = seam::alloc_stats.calls + fail_after;
    while (in.remaining() > 0) {
        const uint8_t control = in.u8();
        const uint16_t segment_number = in.u16() & 0x7FFF;
        const uint16_t transport_id = in.u16();
        const size_t wanted = in.u16() & 0x1FFF;
        const ByteView segment = in.take(std::min(wanted, in.remaining()));

        dg_info_t info{};
        info.header.crc_flag = 1;
        info.header.segment_flag = 1;
        info.header.user_access_flag = 1;
        info.header.type = (control & 4) ? control >> 4 : ((control & 1) ? 4 : 3);
        info.session.last_flag = (control >> 1) & 1;
        info.session.segment_number = segment_number;
        info.session.transport_id_flag = 1;
        info.session.length_indicator = 2;
        info.session.transport_id = transport_id;

        const size_t n = segment.size();
        std::unique_ptr<uint8_t[]> field(new uint8_t[n + 2]);
        const uint8_t repetition = (control & 4) ? 0 : control >> 5;
        field[0] = static_cast<uint8_t>((repetition << 5) | (n >> 8));
        field[1] = static_cast<uint8_t>(n);
        if (n > 0) std::memcpy(field.get() + 2, segment.data(), n);
        mot_decoder(field.get(), &info);
        check_mot_state();
    }

    seam::alloc_stats.fail_at = 0;
    korvane_set_events(nullptr, nullptr);
    mot_decoder_exit();
    KORVANE_FUZZ_CHECK(mot_response_callback_func == nullptr);
    KORVANE_FUZZ_CHECK(header_list.count == 0 && body_list.count == 0);
    KORVANE_FUZZ_CHECK(seam::alloc_stats.live == live_at_start);
    return 0;
}

}  // namespace korvane::fuzz
