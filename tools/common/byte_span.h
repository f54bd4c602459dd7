// A bounded read-only view over bytes handed to the tool by the library or
// read from the input: every access stays inside the view. It is the tool's
// one byte view (the library keeps its own, common/byte_view.h, behind its C
// interface); sub() past the end gives an empty view with no data pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::tool {

class ByteSpan {
public:
    constexpr ByteSpan() = default;
    constexpr ByteSpan(const uint8_t *data, size_t size) : data_(data), size_(data ? size : 0) {}
    ByteSpan(const std::vector<uint8_t> &bytes)
        : ByteSpan(bytes.data(), bytes.size()) {}  // NOLINT: implicit on purpose

    constexpr const uint8_t *data() const { return data_; }
    constexpr size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    // Byte i, or 0 outside the view.
    constexpr uint8_t at(size_t i) const { return i < size_ ? data_[i] : 0; }
    // The part from offset on, clamped to the view.
    constexpr ByteSpan sub(size_t offset, size_t length = SIZE_MAX) const {
        if (offset >= size_) return ByteSpan();
        const size_t room = size_ - offset;
        return ByteSpan(data_ + offset, length < room ? length : room);
    }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

// Lower-case hex of every byte, two digits each.
std::string hex_string(ByteSpan bytes);
// Appends value in hex, at least digits digits (more when it needs them).
void append_hex(std::string &out, uint32_t value, int digits, bool upper_case = false);

}  // namespace korvane::tool
