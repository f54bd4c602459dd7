// Shared pieces of the MOT tests: a fixture that starts and ends the decoder
// around every test and checks that nothing stays allocated, a recorder of
// deliveries, and builders of MOT data fields and headers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/alloc.h"
#include "korvane.h"

namespace korvane::test {

struct Delivery {
    int event, arg1, arg2, length;
    const uint8_t *data;
    std::vector<uint8_t> bytes;
};

inline std::vector<Delivery> deliveries;

inline int record_delivery(int event, int arg1, int arg2, int length, uint8_t *data) {
    deliveries.push_back(
        {event, arg1, arg2, length, data,
         data != nullptr && length > 0 ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>()});
    return 0;
}

enum : int { kHeaderGroup = 3, kBodyGroup = 4 };

// Hands one segment to mot_decoder as dg_decoder would: a data field made of
// the segmentation header (repetition count 0) and the bytes.
inline void feed(int type, uint16_t transport_id, uint16_t segment_number, bool last,
                 const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> field;
    field.push_back(static_cast<uint8_t>((bytes.size() >> 8) & 0x1F));
    field.push_back(static_cast<uint8_t>(bytes.size() & 0xFF));
    field.insert(field.end(), bytes.begin(), bytes.end());
    dg_info_t info{};
    info.header.type = type;
    info.header.segment_flag = 1;
    info.header.user_access_flag = 1;
    info.session.last_flag = last ? 1 : 0;
    info.session.segment_number = segment_number;
    info.session.transport_id_flag = 1;
    info.session.length_indicator = 2;
    info.session.transport_id = transport_id;
    mot_decoder(field.data(), &info);
}

// A MOT header: the 7-byte core (HeaderSize counted from the parameters)
// followed by the parameter bytes.
inline std::vector<uint8_t> mot_header(uint32_t body_size, uint8_t content_type, uint16_t subtype,
                                       const std::vector<uint8_t> &params = {}, int header_size = -1) {
    const uint32_t hs =
        header_size >= 0 ? static_cast<uint32_t>(header_size) : 7u + static_cast<uint32_t>(params.size());
    std::vector<uint8_t> h = {
        static_cast<uint8_t>(body_size >> 20),
        static_cast<uint8_t>(body_size >> 12),
        static_cast<uint8_t>(body_size >> 4),
        static_cast<uint8_t>((body_size & 0x0F) << 4 | (hs >> 9 & 0x0F)),
        static_cast<uint8_t>(hs >> 1),
        static_cast<uint8_t>((hs & 1) << 7 | (content_type & 0x3F) << 1 | (subtype >> 8 & 1)),
        static_cast<uint8_t>(subtype),
    };
    h.insert(h.end(), params.begin(), params.end());
    return h;
}

// Bytes that differ from segment to segment and from position to position.
inline std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8));
    return v;
}

inline std::vector<uint8_t> slice(const std::vector<uint8_t> &v, size_t from, size_t n) {
    return std::vector<uint8_t>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n));
}

inline mot_session_t *session_of(ordered_list_t &list, uint16_t transport_id) {
    return reinterpret_cast<mot_session_t *>(mot_search_session(&list, transport_id));
}

inline mot_object_t *slot_of(int transport_id) {
    for (mot_object_t &slot : mot_object_mngr_list)
        if (slot.transport_id == transport_id) return &slot;
    return nullptr;
}

// Every test starts the decoder with the recorder and ends it; whatever the
// test left in the table must be released by mot_decoder_exit.
class MotTest : public ::testing::Test {
protected:
    void SetUp() override {
        seam::alloc_stats.fail_at = 0;
        mot_decoder_init(record_delivery);
        deliveries.clear();
        live_at_start_ = seam::alloc_stats.live;
    }
    void TearDown() override {
        seam::alloc_stats.fail_at = 0;
        mot_decoder_exit();
        EXPECT_EQ(seam::alloc_stats.live, live_at_start_) << "blocks left after mot_decoder_exit";
    }
    int64_t live_at_start_ = 0;
};

}  // namespace korvane::test
