/*
 * Turns a FrameShape into the encoder's format and leaves the frame layout to the encoder. Sizes
 * and written frames pass through the same conversion, so a length from frame_bytes fits what
 * make_frame returns. The named variants differ in the F-PAD bytes they pass on; make_frame checks
 * the input before anything is written.
 */
#include "support/frames.h"

#include <stdexcept>

namespace korvane::test {

namespace {

encode::Mp2Format format_of(const FrameShape &s) {
    encode::Mp2Format f;
    f.khz = s.khz;
    f.kbps = s.kbps;
    f.mode = s.mode;
    f.header_crc = false;
    return f;
}

}  // namespace

size_t frame_bytes(const FrameShape &s) { return encode::mp2_frame_bytes(format_of(s)); }

int scf_crc_bytes(const FrameShape &s) { return static_cast<int>(encode::mp2_scf_crc_bytes(format_of(s))); }

std::vector<uint8_t> make_frame(const FrameShape &s, const std::vector<uint8_t> &xpad, uint8_t fpad0, uint8_t fpad1) {
    const encode::Mp2Format f = format_of(s);
    if (encode::mp2_bitrate_index(f) == 0) throw std::invalid_argument("no such Layer II bit rate");
    // X-PAD of exactly the capacity is accepted; one byte more throws.
    if (xpad.size() > encode::mp2_xpad_capacity(f)) throw std::invalid_argument("X-PAD does not fit the frame");
    std::vector<uint8_t> frame;
    encode::mp2_write_frame(f, xpad, fpad0, fpad1, frame);
    return frame;
}

std::vector<uint8_t> variable_xpad_frame(const FrameShape &s, const std::vector<uint8_t> &xpad, bool ci_flag) {
    return make_frame(s, xpad, fpad_byte0(2), fpad_byte1(ci_flag));
}

std::vector<uint8_t> short_xpad_frame(const FrameShape &s, const std::vector<uint8_t> &xpad4, bool ci_flag) {
    return make_frame(s, xpad4, fpad_byte0(1), fpad_byte1(ci_flag));
}

// Zero F-PAD bytes announce no X-PAD, in keeping with the empty field.
std::vector<uint8_t> no_xpad_frame(const FrameShape &s) { return make_frame(s, {}, 0x00, 0x00); }

}  // namespace korvane::test
