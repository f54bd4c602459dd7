// Builds MSC data groups for the parser tests and records what dg_decoder
// hands to the MOT decoder through the hand-off seam.
#pragma once

#include "datagroup/dg_mot_seam.h"
#include "korvane.h"
#include "tools/encode/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvane::test {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes followed by their CRC (the encoder's, bit by bit and independent
// of the library's tables), high byte first.
inline Bytes with_crc(Bytes b) { return encode::with_crc16(std::move(b)); }

// An MOT segment: segmentation header (repetition count, 13-bit size) and
// `size` bytes of body.
inline Bytes mot_segment(uint16_t size, uint8_t repetition = 0, uint16_t announced = 0xFFFF) {
    const uint16_t a = announced == 0xFFFF ? size : announced;
    Bytes out{static_cast<uint8_t>((repetition << 5) | ((a >> 8) & 0x1F)), static_cast<uint8_t>(a)};
    for (uint16_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(0xC0 ^ i));
    return out;
}

struct MotCall {
    const uint8_t *group;
    int group_length;
    long offset;  // of the data field in the data group
    int data_field_length;
    dg_info_t info;
};

// Installs the seam for one test and keeps every call.
class DgDecoderTest : public ::testing::Test {
protected:
    static std::vector<MotCall> &calls() {
        static std::vector<MotCall> c;
        return c;
    }
    static void spy(const uint8_t *group, int group_length, const uint8_t *data_field, int data_field_length,
                    const dg_info_t *info) {
        calls().push_back({group, group_length, data_field - group, data_field_length, *info});
    }
    void SetUp() override {
        calls().clear();
        korvane::seam::mot_spy = &spy;
    }
    void TearDown() override { korvane::seam::mot_spy = nullptr; }

    // Decodes a heap copy of exactly the group's bytes, so that any read
    // beyond them is caught under AddressSanitizer; returns the calls made.
    static size_t decode(const Bytes &group) { return decode(group, static_cast<int>(group.size())); }
    static size_t decode(const Bytes &group, int length) {
        calls().clear();
        Bytes exact(group);
        dg_decoder(exact.empty() ? nullptr : exact.data(), length);
        for (auto &c : calls()) c.group = nullptr;  // the copy is gone
        return calls().size();
    }
};

}  // namespace korvane::test
