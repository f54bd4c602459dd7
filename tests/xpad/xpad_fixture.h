// Shared pieces of the X-PAD decoder tests: segment and indicator builders,
// recorders for event 400 and for the data groups handed to dg_decoder, and a
// fixture that starts every test from a fresh decoder state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/alloc.h"
#include "korvane.h"
#include "tools/encode/crc16.h"
#include "tools/encode/data_group.h"
#include "tools/encode/label_segments.h"
#include "xpad/xpad.h"

namespace korvane::test {

using Bytes = std::vector<uint8_t>;

enum FirstLast : int { kIntermediate = 0, kLast = 1, kFirst = 2, kOnly = 3 };

struct Delivery {
    int event;
    int arg1;
    int charset;
    int length;
    Bytes bytes;
    const uint8_t *data;
};

inline std::vector<Delivery> &deliveries() {
    static std::vector<Delivery> d;
    return d;
}

inline int record_delivery(int event, int arg1, int arg2, int length, uint8_t *data) {
    deliveries().push_back(Delivery{event, arg1, arg2, length, Bytes(data, data + (length > 0 ? length : 0)), data});
    return 0;
}

inline std::vector<Bytes> &handed_groups() {
    static std::vector<Bytes> g;
    return g;
}

inline void record_group(const uint8_t *data, int length) { handed_groups().emplace_back(data, data + length); }

inline Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Appends the EN 300 401 CRC-16 over all bytes, high byte first.
inline Bytes with_crc(Bytes b) { return encode::with_crc16(std::move(b)); }

// A message segment: nibble is the character set (first, only) or the
// segment number (intermediate, last).
inline Bytes segment(int first_last, int nibble, const Bytes &chars, int toggle = 0) {
    return encode::label_segment(toggle != 0, (first_last & kFirst) != 0, (first_last & kLast) != 0,
                                 static_cast<uint8_t>(nibble), chars.data(), chars.size());
}

// A DL Plus command segment (command 0010) with its command data; byte 2
// holds the command data's length - 1.
inline Bytes dl_plus_segment(int first_last, const Bytes &command) {
    return encode::label_command(false, (first_last & kFirst) != 0, (first_last & kLast) != 0, 0x2,
                                 static_cast<uint8_t>((command.size() - 1) & 0x0F), command);
}

// A data group length indicator announcing length bytes.
inline Bytes indicator(int length) { return encode::data_group_length_indicator(static_cast<size_t>(length)); }

// Hands one field to the decoder as the extractor does: in zero-filled
// storage with 20 readable bytes past its end.
inline void feed(uint32_t app_type, const Bytes &field, int mode = DGLI_WHOLE) {
    Bytes storage(field.size() + 20, 0);
    if (!field.empty()) std::memcpy(storage.data(), field.data(), field.size());
    xpad_app_decode(app_type, static_cast<int32_t>(field.size()), storage.data(), mode);
}

// Hands a segment over in fields of the given sizes, the first under type 2,
// the others under type 3; bytes past the segment's end are zero padding.
inline void feed_split(const Bytes &whole, const std::vector<size_t> &sizes) {
    size_t pos = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        Bytes piece(sizes[i], 0);
        for (size_t k = 0; k < sizes[i] && pos + k < whole.size(); ++k) piece[k] = whole[pos + k];
        feed(i == 0 ? 2u : 3u, piece);
        pos += sizes[i];
    }
}

// Forgets the label delivered last, which no decoder reset touches.
inline void forget_delivered_label() {
    std::memset(dls_buf, 0, sizeof dls_buf);
    dls_buf_length = 0;
}

class XpadTest : public ::testing::Test {
protected:
    void SetUp() override {
        xpad_dls_reset();
        xpad_dg_release();
        crc_computed = 0;
        forget_delivered_label();
        deliveries().clear();
        handed_groups().clear();
        pad_response_callback_func = record_delivery;
        korvane::seam::dg_spy = record_group;
    }
    void TearDown() override {
        xpad_dg_release();
        xpad_dls_reset();
        pad_response_callback_func = nullptr;
        korvane::seam::dg_spy = nullptr;
        korvane::seam::alloc_stats.fail_at = 0;
    }
};

}  // namespace korvane::test
