/*
 * Checks, repairs and creates the Reed-Solomon parity of a superframe in place, using libfec. The
 * constructor sets up one codec that both directions use until the destructor frees it. Each
 * direction gathers an interleaved codeword into a local array, runs the codec there and copies
 * back what changed.
 */
#include "tools/input/superframe_fec.h"

#include <new>

extern "C" {
#include <fec.h>
}

namespace korvane::tool {

namespace {

// Symbol size 8, field generator 0x11D, first consecutive root alpha^0,
// primitive element alpha^1, 10 roots, 135 leading symbols of the 255-symbol
// code left out.
constexpr int kSymbolBits = 8;
constexpr int kFieldPolynomial = 0x11D;
constexpr int kFirstRoot = 0;
constexpr int kPrimitive = 1;
constexpr int kRoots = 10;
constexpr int kShortenedBy = 255 - static_cast<int>(SuperframeRs::kCodewordBytes);

}  // namespace

SuperframeRs::SuperframeRs()
    : codec_(init_rs_char(kSymbolBits, kFieldPolynomial, kFirstRoot, kPrimitive, kRoots, kShortenedBy)) {
    if (codec_ == nullptr) throw std::bad_alloc();
}

SuperframeRs::~SuperframeRs() { free_rs_char(codec_); }

SuperframeRs::Correction SuperframeRs::correct(uint8_t *superframe, size_t s) const {
    Correction result;
    uint8_t codeword[kCodewordBytes];
    for (size_t j = 0; j < s; ++j) {
        // With s = 8, codeword 1 gathers bytes 1, 9, 17 and so on up to 953.
        for (size_t i = 0; i < kCodewordBytes; ++i) codeword[i] = superframe[i * s + j];
        const int fixed = decode_rs_char(codec_, codeword, nullptr, 0);
        // The decoder worked on the copy, so skipping the write-back leaves the superframe's bytes
        // untouched.
        if (fixed < 0) {
            ++result.uncorrectable;
            continue;
        }
        if (fixed == 0) continue;
        for (size_t i = 0; i < kCodewordBytes; ++i) {
            uint8_t &byte = superframe[i * s + j];
            // Counts bytes that really differ, instead of adding up the decoder's own result.
            if (byte != codeword[i]) ++result.corrected_bytes;
            byte = codeword[i];
        }
    }
    return result;
}

void SuperframeRs::encode(uint8_t *superframe, size_t s) const {
    uint8_t codeword[kCodewordBytes];
    for (size_t j = 0; j < s; ++j) {
        for (size_t i = 0; i < kDataBytes; ++i) codeword[i] = superframe[i * s + j];
        encode_rs_char(codec_, codeword, codeword + kDataBytes);
        for (size_t i = kDataBytes; i < kCodewordBytes; ++i) superframe[i * s + j] = codeword[i];
    }
}

}  // namespace korvane::tool
