// The two codes that protect a DAB+ superframe (ETSI TS 102 563): the Fire
// code that frames it (5.2) and the Reed-Solomon code over the whole of it
// (6). Shared by the superframe reader and the DAB+ stream writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tools/common/byte_span.h"

namespace korvane::tool {

// Fire code G(x) = x^16 + x^14 + x^13 + x^12 + x^11 + x^5 + x^3 + x^2 + x + 1,
// register preset to 0, no inversion, most significant bit first.
inline constexpr uint16_t kFirePolynomial = 0x782F;
// The superframe's first two bytes check the nine that follow.
inline constexpr size_t kFireCheckedBytes = 9;
inline constexpr size_t kFireSpan = 2 + kFireCheckedBytes;

inline constexpr std::array<uint16_t, 256> kFireTable = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reg = i << 8;
        for (int k = 0; k < 8; ++k) reg = (reg & 0x8000u) ? (reg << 1) ^ kFirePolynomial : reg << 1;
        table[i] = static_cast<uint16_t>(reg);
    }
    return table;
}();

// The Fire code of the nine bytes at data.
constexpr uint16_t fire_code(const uint8_t *data) {
    unsigned reg = 0;
    for (size_t i = 0; i < kFireCheckedBytes; ++i)
        reg = ((reg << 8) & 0xFFFFu) ^ kFireTable[((reg >> 8) ^ data[i]) & 0xFFu];
    return static_cast<uint16_t>(reg);
}

// Whether the first kFireSpan bytes of bytes pass the Fire code; false when
// there are fewer.
constexpr bool fire_code_ok(ByteSpan bytes) {
    if (bytes.size() < kFireSpan) return false;
    return fire_code(bytes.data() + 2) == (bytes.at(0) << 8 | bytes.at(1));
}

// Writes the Fire code of bytes 2 to 10 of superframe into bytes 0 and 1.
inline void fire_code_write(uint8_t *superframe) {
    const uint16_t fire = fire_code(superframe + 2);
    superframe[0] = static_cast<uint8_t>(fire >> 8);
    superframe[1] = static_cast<uint8_t>(fire & 0xFF);
}

// RS(120, 110), shortened from RS(255, 245) over GF(2^8) with x^8 + x^4 +
// x^3 + x^2 + 1, first root alpha^0, virtually interleaved: of a superframe
// of 120 x s bytes, codeword j (0 <= j < s) takes bytes j, s + j, ...,
// 119 s + j; its last 10 bytes are the parity.
class SuperframeRs {
public:
    static constexpr size_t kCodewordBytes = 120;
    static constexpr size_t kDataBytes = 110;

    SuperframeRs();
    SuperframeRs(const SuperframeRs &) = delete;
    SuperframeRs &operator=(const SuperframeRs &) = delete;
    ~SuperframeRs();

    struct Correction {
        size_t corrected_bytes = 0;
        size_t uncorrectable = 0;  // codewords with more errors than the code corrects
    };
    // Corrects superframe (120 x s bytes) in place; a codeword it cannot
    // correct is left as it was.
    Correction correct(uint8_t *superframe, size_t s) const;
    // Writes the parity of the first 110 x s bytes into the last 10 x s.
    void encode(uint8_t *superframe, size_t s) const;

private:
    void *codec_;
};

}  // namespace korvane::tool
