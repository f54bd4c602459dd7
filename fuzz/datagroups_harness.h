// Fuzz harness "datagroups": the input is a sequence of MSC data groups,
// each handed straight to dg_decoder between mot_decoder_init and its exit.
// A record is a flag byte, a 16-bit length (high byte first) and that many
// bytes (fewer at the end of the input). Flag bit 0 set: the last two bytes
// are overwritten with the right CRC-16, so that the parsers and the MOT
// decoder behind the CRC check are reached; clear: the bytes stand as given.
// Each data group lies in a heap buffer of exactly its length.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/alloc.h"
#include "common/byte_view.h"
#include "fuzz/harness_checks.h"
#include "tools/encode/crc16.h"

namespace korvane::fuzz {

inline int run_datagroups(const uint8_t *data, size_t size) {
    const int64_t live_at_start = seam::alloc_stats.live;
    mot_decoder_init(on_mot_event);

    ByteReader in(data, size);
    while (in.remaining() > 0) {
        const uint8_t flags = in.u8();
        const size_t wanted = in.u16();
        const ByteView bytes = in.take(std::min(wanted, in.remaining()));
        const size_t n = bytes.size();
        std::unique_ptr<uint8_t[]> group(new uint8_t[n]);
        if (n > 0) std::memcpy(group.get(), bytes.data(), n);
        if ((flags & 1) && n >= 2) {
            // The encoder's CRC-16: the harness does not lean on the library's tables.
            const uint16_t crc = encode::crc16(group.get(), n - 2);
            group[n - 2] = static_cast<uint8_t>(crc >> 8);
            group[n - 1] = static_cast<uint8_t>(crc);
        }
        dg_decoder(group.get(), static_cast<int>(n));
        check_mot_state();
    }

    mot_decoder_exit();
    KORVANE_FUZZ_CHECK(header_list.count == 0 && body_list.count == 0);
    KORVANE_FUZZ_CHECK(seam::alloc_stats.live == live_at_start);
    return 0;
}

}  // namespace korvane::fuzz
