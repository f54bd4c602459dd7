/*
 * Records what the frame path hands to the router and opens audio_property to the tests byte by
 * byte. PadTest::SetUp runs audio_pad_init and then creates a RouteRecorder, which empties the
 * shared call list and points the route spy at record. From then on feed sends a frame through
 * audio_gethering_pad, and each routed field lands in that list. The list is static and grows
 * across feeds, so a test that looks at one frame alone clears it first.
 */
#include "pad_fixture.h"

#include <algorithm>
#include <cstring>

namespace korvane::test {

namespace {
void record(uint32_t app_type, int32_t length, const uint8_t *data, int mode) {
    RouteCall call{app_type, length, mode, {}, -1, true};
    call.bytes.assign(data, data + length);
    const auto *base = reinterpret_cast<const uint8_t *>(&audio_property);
    if (data >= base && data < base + sizeof audio_property) call.position = static_cast<long>(data - base);
    // A length of 3 checks data[3] to data[19], so 20 bytes must be readable from data; from
    // length 20 on nothing is checked and the flag stays true.
    for (int32_t i = length; i < 20; ++i) call.zero_tail = call.zero_tail && data[i] == 0;
    RouteRecorder::calls().push_back(std::move(call));
}
}  // namespace

RouteRecorder::RouteRecorder() {
    clear();
    seam::route_spy = &record;
}
RouteRecorder::~RouteRecorder() { seam::route_spy = nullptr; }

std::vector<RouteCall> &RouteRecorder::calls() {
    static std::vector<RouteCall> all;
    return all;
}

const uint8_t *property_bytes() { return reinterpret_cast<const uint8_t *>(&audio_property); }

uint32_t property_u32(size_t position) {
    const uint8_t *p = property_bytes() + position;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool property_all_zero(size_t from, size_t to) {
    return std::all_of(property_bytes() + from, property_bytes() + to, [](uint8_t b) { return b == 0; });
}

ExactFrame::ExactFrame(const std::vector<uint8_t> &frame) : bytes(new uint8_t[frame.size()]) {
    std::copy(frame.begin(), frame.end(), bytes.get());
}

void feed(const std::vector<uint8_t> &frame) {
    const ExactFrame exact(frame);
    audio_gethering_pad(exact.data());
}

void PadTest::SetUp() {
    audio_pad_init(nullptr);
    recorder_ = std::make_unique<RouteRecorder>();
}

void PadTest::TearDown() {
    recorder_.reset();
    audio_pad_exit();
}

}  // namespace korvane::test
