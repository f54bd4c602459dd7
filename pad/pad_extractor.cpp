// PAD at the end of a DAB audio frame (EN 300 401, 7.4): F-PAD in the last two
// bytes, X-PAD in front of the ScF-CRC. Every X-PAD data field is copied into
// the decoder's audio_property in X-PAD order and handed on from there (only
// the fifth piece of a continued full-size X-PAD does not fit and has its own
// storage).
#include <array>
#include <cstring>

#include "decoder/decoder.h"
#include "pad/frame_header.h"
#include "pad/pad_extract.h"
#include "pad/pad_state.h"
#include "pad/xpad_bytes.h"
#include "pad/xpad_route.h"

audio_property_t audio_property;

namespace {

using korvane::ByteView;
using korvane::XpadBytes;

// Data subfield length by CI length indicator (EN 300 401, 7.4.2.2).
constexpr std::array<uint8_t, 8> xpad_length_table = {4, 6, 8, 12, 16, 24, 32, 48};

constexpr size_t kSubfieldBytes = sizeof(xpad_ci_t::subfield);
constexpr size_t kShortDataPosition = offsetof(audio_property_t, ci) + 1;
static_assert(kShortDataPosition + 4 <= offsetof(audio_property_t, ci) + sizeof(xpad_ci_t),
              "short X-PAD data stays in record 0");

uint8_t *property_bytes(audio_property_t &property) { return reinterpret_cast<uint8_t *>(&property); }

// Runs for every frame: cleared in fixed blocks, which the compiler turns
// into straight stores (bench/bench_frame.cpp measures the frame path).
void clear_property(audio_property_t &property) {
    constexpr size_t kBlock = 63;
    static_assert(sizeof(audio_property_t) % kBlock == 0, "whole blocks");
    uint8_t *const bytes = property_bytes(property);
#pragma GCC unroll 4
    for (size_t at = 0; at < sizeof(audio_property_t); at += kBlock) std::memset(&bytes[at], 0, kBlock);
}

// Short X-PAD: four bytes (7.4.2.1). With CI: CI byte at position 12, three
// data bytes at 13 to 15. Without: four data bytes at 13 to 16.
void read_short(korvane_decoder &d, XpadBytes xpad, bool ci_flag) {
    audio_property_t &property = *d.records.property;
    xpad_ci_t &record = property.ci[0];
    if (ci_flag) {
        if (!xpad.copy(1, 3, &property_bytes(property)[kShortDataPosition])) return;
        record.length_indicator = xpad.at(0);
        d.pad.last_app_type = static_cast<int32_t>(xpad_short_ci_type(d.options.flags, xpad.at(0)));
    } else if (!xpad.copy(0, 4, &property_bytes(property)[kShortDataPosition])) {
        return;
    }
    xpad_route(d, kXpadKindShort, ci_flag ? 1 : 0, record);
}

// Variable size X-PAD with a CI list (7.4.2.2): up to four CIs, ended by type 0
// when shorter, then the subfields in CI order.
void read_ci_list(korvane_decoder &d, XpadBytes xpad) {
    audio_property_t &property = *d.records.property;
    size_t k = 0;
    size_t count = 0;
    while (count < 4 && k < xpad.size()) {
        const uint8_t ci = xpad.at(k++);
        xpad_ci_t &record = property.ci[count];
        record.length_indicator = static_cast<uint8_t>(ci >> 5);
        record.app_type = ci & 0x1Fu;
        if (record.app_type == kXpadEndMarker) break;
        ++count;
    }
    uint32_t last_type = 0;
    for (size_t j = 0; j < count; ++j) {
        xpad_ci_t &record = property.ci[j];
        const size_t n = xpad_length_table[record.length_indicator];
        // A subfield cut off by the frame's start is dropped with all after it.
        if (!xpad.copy(k, n, record.subfield)) return;
        xpad_route(d, kXpadKindVariable, static_cast<int32_t>(n), record);
        k += n;
        last_type = record.app_type;
    }
    if (last_type != 0) d.pad.continuation = {static_cast<int32_t>(k), last_type};
}

// A continued MOT data group field: its pieces into the records, and the
// field into the data group under way at once (the same bytes, and the same
// end of the group, as piece by piece).
void continue_data_group(korvane_decoder &d, XpadBytes xpad, size_t total, uint32_t type, uint32_t routed) {
    xpad_ci_t *const records = d.records.property->ci;
    // Up to four whole pieces in records 0 to 3, then the rest: in the next
    // record, or in the fifth piece's own storage after four whole ones.
    const size_t whole = total / kSubfieldBytes;
    const size_t rest = total % kSubfieldBytes;
    // The previous frame's X-PAD is at most four CIs and four whole subfields
    // (196 bytes): never a fifth whole piece, for which there is no record.
    if (whole > 4) return;
    xpad_ci_t &last = whole < 4 ? records[whole] : d.pad.overflow_piece;
    for (size_t piece = 0; piece < whole; ++piece) {
        records[piece].app_type = type;
        xpad.copy_inside(piece * kSubfieldBytes, kSubfieldBytes, records[piece].subfield);
    }
    if (rest != 0) {
        last.app_type = type;
        xpad.copy_inside(whole * kSubfieldBytes, rest, last.subfield);
    }
#if KORVANE_TEST_SEAMS
    if (korvane::seam::route_spy != nullptr) {
        for (size_t piece = 0; piece < whole; ++piece)
            korvane::seam::route_spy(routed, static_cast<int32_t>(kSubfieldBytes), records[piece].subfield, DGLI_WHOLE);
        if (rest != 0) korvane::seam::route_spy(routed, static_cast<int32_t>(rest), last.subfield, DGLI_WHOLE);
    }
#else
    static_cast<void>(routed);
#endif
    size_t take = 0;
    uint8_t *const room = xpad_dg_room(d.dg.dg, total, take);
    if (room == nullptr) return;
    size_t done = 0;
    for (size_t piece = 0; piece < whole && take - done >= kSubfieldBytes; ++piece, done += kSubfieldBytes)
        std::memcpy(room + done, records[piece].subfield, kSubfieldBytes);
    if (done < take) {
        const xpad_ci_t &tail = done / kSubfieldBytes < whole ? records[done / kSubfieldBytes] : last;
        xpad_copy_piece(room + done, tail.subfield, take - done);
    }
    xpad_dg_filled(d, take);
}

// Variable size X-PAD without CI: one subfield continuing the previous frame's
// last one, handed on in pieces that fit a record's subfield.
void read_continuation(korvane_decoder &d, XpadBytes xpad, const xpad_continuation_t &previous) {
    if (previous.app_type == kXpadEndMarker) return;
    const auto total = static_cast<size_t>(previous.length);
    if (!xpad.contains(0, total)) return;
    const uint32_t type = xpad_continuation_type(previous.app_type, d.options.slideshow_app_type);
    // Every piece has the same type: routed once.
    const uint32_t routed = xpad_routed_type(d.options, type);
    if (routed == kXpadMotStart || routed == kXpadMotContinue) {
        continue_data_group(d, xpad, total, type, routed);
    } else {
        xpad_ci_t *const records = d.records.property->ci;
        size_t k = 0;
        for (size_t piece = 0; k < total; ++piece, k += kSubfieldBytes) {
            const size_t n = total - k < kSubfieldBytes ? total - k : kSubfieldBytes;
            xpad_ci_t &record = piece < 4 ? records[piece] : d.pad.overflow_piece;
            record.app_type = type;
            xpad.copy_inside(k, n, record.subfield);
            if (routed != kXpadEndMarker) xpad_hand_on(d, routed, static_cast<int32_t>(n), record.subfield, DGLI_WHOLE);
        }
    }
    d.pad.continuation = previous;
}

// Kept out of line so that a frame without X-PAD takes the short way.
[[gnu::noinline]] void read_xpad(korvane_decoder &d, XpadBytes xpad, const xpad_continuation_t &previous) {
    const audio_property_t &property = *d.records.property;
    const bool ci_flag = property.ci_flag != 0;
    if (property.xpad_indicator == 1)
        read_short(d, xpad, ci_flag);
    else if (ci_flag)
        read_ci_list(d, xpad);
    else
        read_continuation(d, xpad, previous);
}

// Everything after the PAD has been found, whatever carried it: the F-PAD
// (byte L-1 fpad_l1, byte L fpad_l), and the X-PAD in front of it.
inline void read_pad(korvane_decoder &d, XpadBytes xpad, uint8_t fpad_l1, uint8_t fpad_l,
                     const xpad_continuation_t &previous) {
    audio_property_t &property = *d.records.property;
    property.fpad_type = fpad_l1 >> 6;
    if (property.fpad_type != 0) return;
    property.xpad_indicator = (fpad_l1 >> 4) & 3;
    property.ci_flag = (fpad_l >> 1) & 1;
    // Loose: encoders that count only frames carrying X-PAD continue the
    // last subfield across frames without it.
    if (property.xpad_indicator == 0 && d.pad.continue_across_gaps) d.pad.continuation = previous;
    if (property.xpad_indicator == 1 || property.xpad_indicator == 2) read_xpad(d, xpad, previous);
}

}  // namespace

void pad_feed(korvane_decoder &d, const uint8_t *frame, size_t available) {
    // Only the frame just before may be continued; anything but a variable
    // size X-PAD read in full leaves nothing to continue. Read before the
    // record is cleared, which the compiler cannot move it across.
    const xpad_continuation_t previous = d.pad.continuation;
    d.pad.continuation = {0, 0};
    audio_property_t &property = *d.records.property;
    clear_property(property);
    if (available < 4) return;

    // Bytes 1 and 2 decide whether the frame is taken; byte 3 (the channel
    // mode) is read only then.
    const ByteView header(frame, 4);
    const audio_frame_dims_t &dims = audio_frame_dims_table[audio_frame_dims_index(header.at(1), header.at(2))];
    if (dims.sampling_rate == 0) return;
    const int32_t length = dims.length;
    if (static_cast<size_t>(length) > available) return;
    const int32_t scf_crc = (header.at(3) >> 6) == 3 ? dims.scf_crc_one_channel : dims.scf_crc_two_channels;
    property.sampling_rate = dims.sampling_rate;
    property.bitrate = dims.bitrate;
    property.frame_length = length;
    property.scf_crc_length = scf_crc;

    const ByteView whole(frame, static_cast<size_t>(length));
    read_pad(d, XpadBytes(whole, static_cast<size_t>(length - 3 - scf_crc)), whole.at(whole.size() - 2),
             whole.at(whole.size() - 1), previous);
}

void pad_feed_pad(korvane_decoder &d, const uint8_t *pad, size_t length) {
    const xpad_continuation_t previous = d.pad.continuation;
    d.pad.continuation = {0, 0};
    clear_property(*d.records.property);
    if (pad == nullptr || length < kPadMinBytes || length > kPadMaxBytes) return;
    // X-PAD byte 0 just in front of the F-PAD; the X-PAD ends at pad[0].
    const ByteView whole(pad, length);
    read_pad(d, XpadBytes(whole, length - 3), whole.at(length - 2), whole.at(length - 1), previous);
}

extern "C" void audio_gethering_pad(const uint8_t *frame) {
    // The caller makes the whole frame readable, as long as its header says.
    pad_feed(korvane_default_decoder, frame, SIZE_MAX);
}
