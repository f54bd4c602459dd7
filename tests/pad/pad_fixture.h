// Shared pieces of the PAD intake tests: a recorder of every routing call,
// byte-position access to audio_property, and frames copied into buffers of
// exactly their own length (so AddressSanitizer sees any stray read).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "korvane.h"
#include "pad/xpad_route.h"

namespace korvane::test {

struct RouteCall {
    uint32_t app_type;
    int32_t length;
    int mode;
    std::vector<uint8_t> bytes;  // the length bytes handed on
    long position;               // of the first byte within audio_property; -1 outside it
    bool zero_tail;              // the bytes after the field up to 20 from its start are 0
};

class RouteRecorder {
public:
    RouteRecorder();
    ~RouteRecorder();
    RouteRecorder(const RouteRecorder &) = delete;
    RouteRecorder &operator=(const RouteRecorder &) = delete;

    static std::vector<RouteCall> &calls();
    static void clear() { calls().clear(); }
};

// audio_property as the host reads it: by byte position, little-endian.
const uint8_t *property_bytes();
uint32_t property_u32(size_t position);
bool property_all_zero(size_t from = 0, size_t to = sizeof(audio_property_t));

// A heap copy of exactly frame.size() bytes.
struct ExactFrame {
    explicit ExactFrame(const std::vector<uint8_t> &frame);
    const uint8_t *data() const { return bytes.get(); }
    std::unique_ptr<uint8_t[]> bytes;
};
void feed(const std::vector<uint8_t> &frame);

// Starts every test from a fresh audio_pad_init with the recorder in place
// and ends it with audio_pad_exit.
class PadTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<RouteCall> &calls() { return RouteRecorder::calls(); }
    std::unique_ptr<RouteRecorder> recorder_;
};

}  // namespace korvane::test
