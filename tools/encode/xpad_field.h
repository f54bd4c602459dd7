// X-PAD fields (ETSI EN 300 401, 7.4.2): the application types build-stream
// and the tests send, the data subfield lengths, and the field of variable
// size X-PAD with its contents indicator list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::encode {

// X-PAD application types (EN 300 401, 7.4.3, table 11).
enum XpadApp : uint8_t {
    kAppEndMarker = 0,
    kAppDgli = 1,       // data group length indicator
    kAppDlsStart = 2,   // dynamic label segment, start
    kAppDlsCont = 3,    // dynamic label segment, continuation
    kAppMotStart = 12,  // MOT, start of an MSC data group
    kAppMotCont = 13,   // MOT, continuation of an MSC data group
};

// Data subfield lengths by the CI's length indicator (7.4.2.2, table 10).
inline constexpr std::array<size_t, 8> kXpadSubfieldBytes = {4, 6, 8, 12, 16, 24, 32, 48};

// The length indicator of a subfield of exactly bytes bytes, or -1.
int xpad_length_indicator(size_t bytes);

// The smallest subfield that holds bytes bytes, or -1 above 48.
int xpad_length_indicator_for(size_t bytes);

// A contents indicator of variable size X-PAD: length indicator in bits 7-5,
// application type in bits 4-0.
inline uint8_t xpad_ci(int length_indicator, uint8_t app_type) {
    return static_cast<uint8_t>((length_indicator & 7) << 5 | (app_type & 0x1F));
}

// A CI list of k entries ends with an end marker unless it holds four.
inline size_t xpad_ci_list_bytes(size_t k) { return k < 4 ? k + 1 : 4; }

struct XpadSubfield {
    uint8_t app_type = 0;
    int length_indicator = 0;   // 0 to 7
    std::vector<uint8_t> data;  // zero-filled (or cut) to the subfield length
};

// A variable size X-PAD field in X-PAD order: the CI list (with an end
// marker when it holds fewer than four), then each subfield.
std::vector<uint8_t> xpad_variable_field(const std::vector<XpadSubfield> &subfields);

}  // namespace korvane::encode
