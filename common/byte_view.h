// Bounds-carrying views over broadcast bytes.
//
// Everything that arrives from the air is read through these: a read past the
// end never touches memory outside the view. ByteReader keeps a sticky failure
// flag so that a parser reads a whole structure and checks once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

class ByteView {
public:
    constexpr ByteView() = default;
    constexpr ByteView(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    constexpr const uint8_t *data() const { return data_; }
    constexpr size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }

    // Byte i, or 0 when i lies outside the view.
    constexpr uint8_t at(size_t i) const { return i < size_ ? data_[i] : 0; }

    constexpr bool contains(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }
    // The part [offset, offset + length) clamped to the view.
    constexpr ByteView sub(size_t offset, size_t length) const {
        if (offset > size_) return ByteView(data_ + size_, 0);
        const size_t room = size_ - offset;
        return ByteView(data_ + offset, length < room ? length : room);
    }
    constexpr ByteView sub(size_t offset) const { return sub(offset, size_); }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

class ByteReader {
public:
    constexpr explicit ByteReader(ByteView view) : view_(view) {}
    constexpr ByteReader(const uint8_t *data, size_t size) : view_(data, size) {}

    constexpr uint8_t u8() {
        if (pos_ >= view_.size()) {
            failed_ = true;
            return 0;
        }
        return view_.data()[pos_++];
    }
    constexpr uint16_t u16() {
        const uint16_t hi = u8();
        return static_cast<uint16_t>((hi << 8) | u8());
    }
    // The next n bytes, or an empty view and the failure flag.
    constexpr ByteView take(size_t n) {
        if (!view_.contains(pos_, n)) {
            failed_ = true;
            pos_ = view_.size();
            return ByteView();
        }
        const ByteView out = view_.sub(pos_, n);
        pos_ += n;
        return out;
    }
    constexpr bool skip(size_t n) { return take(n).size() == n; }

    constexpr size_t position() const { return pos_; }
    constexpr size_t remaining() const { return view_.size() - pos_; }
    constexpr bool failed() const { return failed_; }
    constexpr ByteView rest() const { return view_.sub(pos_); }

private:
    ByteView view_;
    size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace korvane
