// Fuzz harness "superframes": the tool's DAB+ superframe reader, and the
// library behind it. Input: one selector byte, then the stream.
//   selector bits 5-0  s - 1 for the fix-up below (taken modulo 48)
//   selector bit 6     fix-up: every even superframe of 120 x s bytes gets
//                      its Fire code, AU CRCs (by its start table, where it
//                      holds) and Reed-Solomon parity made right, so that
//                      the fuzzer's bytes reach the AUs; odd ones stay raw
//   selector bit 7     read through a reader function in pieces of 1 to 64
//                      bytes instead of as one whole input
// Each AU delivered goes to korvane_feed_aac_access_unit from a heap block
// of exactly its size. Checks: AUs in order, within the superframe's
// length, times as the index says; counters add up.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/alloc.h"
#include "fuzz/harness_checks.h"
#include "tools/input/dabplus_reader.h"

namespace korvane::fuzz {

inline void fix_up_superframe(uint8_t *sf, size_t s, const tool::SuperframeRs &rs) {
    tool::SuperframeHeader h;
    if (tool::superframe_parse_header(tool::ByteSpan(sf, 11), tool::audio_super_frame_bytes(s), h)) {
        for (size_t k = 0; k < h.au_count; ++k) {
            const size_t n = h.au_start[k + 1] - h.au_start[k] - 2;
            const unsigned crc = crc_16_step(0, sf + h.au_start[k], static_cast<uint16_t>(n));
            sf[h.au_start[k] + n] = static_cast<uint8_t>(crc >> 8);
            sf[h.au_start[k] + n + 1] = static_cast<uint8_t>(crc);
        }
    }
    tool::fire_code_write(sf);
    rs.encode(sf, s);
}

inline int run_superframes(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const int64_t live_at_start = seam::alloc_stats.live;
    const uint8_t selector = data[0];
    std::vector<uint8_t> stream(data + 1, data + size);
    if (selector & 0x40) {
        const size_t s = (selector & 0x3F) % 48 + 1;
        const tool::SuperframeRs rs;
        for (size_t at = 0; at + tool::superframe_bytes(s) <= stream.size(); at += 2 * tool::superframe_bytes(s))
            fix_up_superframe(stream.data() + at, s, rs);
    }
    // The stream in a block of exactly its size.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[stream.empty() ? 1 : stream.size()]);
    if (!stream.empty()) std::memcpy(exact.get(), stream.data(), stream.size());
    const tool::ByteSpan whole(exact.get(), stream.size());

    size_t at = 0;
    std::unique_ptr<tool::DabPlusReader> reader;
    if (selector & 0x80) {
        reader = std::make_unique<tool::DabPlusReader>([&](uint8_t *buf, size_t n) -> long {
            size_t piece = 1 + (at * 7 + 3) % 64;
            piece = std::min({piece, n, whole.size() - at});
            if (piece > 0) std::memcpy(buf, whole.data() + at, piece);
            at += piece;
            return static_cast<long>(piece);
        });
    } else {
        reader = std::make_unique<tool::DabPlusReader>(whole);
    }

    mot_decoder_init(on_mot_event);
    audio_pad_init(on_pad_event);
    uint64_t next_index = 0;
    uint64_t delivered = 0;
    const auto sink = [&](const tool::DabPlusAu &au) {
        KORVANE_FUZZ_CHECK(au.index >= next_index);
        KORVANE_FUZZ_CHECK(au.count == 2 || au.count == 3 || au.count == 4 || au.count == 6);
        KORVANE_FUZZ_CHECK(au.position < au.count);
        KORVANE_FUZZ_CHECK(au.data.size() + 2 <= tool::audio_super_frame_bytes(tool::kMaxSubchannelUnits));
        KORVANE_FUZZ_CHECK(au.time_ms == au.superframe * 120 + au.position * 120 / au.count);
        next_index = au.index + 1;
        ++delivered;
        std::unique_ptr<uint8_t[]> copy(new uint8_t[au.data.size() ? au.data.size() : 1]);
        if (!au.data.empty()) std::memcpy(copy.get(), au.data.data(), au.data.size());
        const int found = korvane_feed_aac_access_unit(copy.get(), au.data.size());
        KORVANE_FUZZ_CHECK(found >= -1 && found <= 1);
    };
    tool::DabPlusStatus status;
    while ((status = reader->next(sink)) == tool::DabPlusStatus::Superframe) check_mot_state();
    KORVANE_FUZZ_CHECK(status != tool::DabPlusStatus::ReadError);
    KORVANE_FUZZ_CHECK(delivered == reader->aus());
    KORVANE_FUZZ_CHECK(reader->bytes_consumed() <= whole.size());
    KORVANE_FUZZ_CHECK(reader->superframes() == 0 || reader->subchannel_units() >= 1);
    reader.reset();
    audio_pad_exit();
    mot_decoder_exit();
    KORVANE_FUZZ_CHECK(header_list.count == 0 && body_list.count == 0);
    KORVANE_FUZZ_CHECK(seam::alloc_stats.live == live_at_start);
    return 0;
}

}  // namespace korvane::fuzz
