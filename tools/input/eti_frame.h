// One ETI(NI) frame (ETSI EN 300 799, 5): the frame characterisation, one
// stream characterisation per sub-channel, the end of header with its CRC,
// the main stream (FIC, then the sub-channels in STC order) and the end of
// frame with the CRC over the main stream.
//
// Every length the header gives is checked against the bytes there are
// before a byte of the main stream is looked at: the views of a parsed frame
// never leave the frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tools/common/byte_span.h"

namespace korvane::tool {

// The two FSYNC values, alternating from frame to frame (EN 300 799, 5.2).
constexpr uint32_t kEtiFsyncEven = 0x073AB6;
constexpr uint32_t kEtiFsyncOdd = 0xF8C549;
// A raw ETI(NI) frame: 6,144 bytes, padded with 0x55 after TIST.
constexpr size_t kEtiFrameBytes = 6144;
// Sub-channel identifiers are 6 bits.
constexpr size_t kEtiMaxStreams = 64;

// One sub-channel of the frame (STC, EN 300 799, 5.3.2).
struct EtiStream {
    uint8_t scid = 0;  // sub-channel identifier
    uint16_t sad = 0;  // start address in capacity units
    uint8_t tpl = 0;   // type and protection level
    uint16_t stl = 0;  // length in 64-bit words
    ByteSpan data;     // the STL x 8 bytes of this frame
};

struct EtiFrame {
    uint8_t err = 0;  // error level; 0xFF: no error
    uint32_t fsync = 0;
    uint8_t fct = 0;    // frame count, modulo 250
    bool ficf = false;  // the FIC is present
    uint8_t nst = 0;    // number of streams
    uint8_t fp = 0;     // frame phase
    uint8_t mid = 0;    // mode: 1 = I, 2 = II, 3 = III, 0 = IV
    uint16_t fl = 0;    // frame length in words after FC, up to EOF
    uint16_t mnsc = 0;
    ByteSpan fic;  // 96 bytes (128 in mode III), or empty
    std::array<EtiStream, kEtiMaxStreams> streams{};
    bool mst_crc_ok = false;
    uint32_t tist = 0;
    ByteSpan bytes;  // the frame from ERR to TIST

    // Where each sub-channel's STC was in the last frame parsed into this
    // one; an entry is trusted only when that STC is in this frame and names it.
    std::array<uint8_t, kEtiMaxStreams> stream_at{};

    // The stream of sub-channel scid in this frame, or nullptr.
    const EtiStream *stream(int scid) const {
        if (scid < 0 || static_cast<size_t>(scid) >= kEtiMaxStreams) return nullptr;
        const size_t i = stream_at[static_cast<size_t>(scid)];
        return i < nst && streams[i].scid == scid ? &streams[i] : nullptr;
    }
};

enum class EtiFrameCheck {
    Ok,
    BadSync,          // no FSYNC at byte 1
    Truncated,        // fewer bytes than the header says
    BadLength,        // NST, FL or an STL that cannot fit the frame
    DuplicateStream,  // an STC naming a sub-channel already named
    HeaderCrc         // the EOH CRC over FC, STC and MNSC is wrong
};

// Bytes a frame of this FC and STC occupies up to and including TIST.
inline size_t eti_frame_used_bytes(uint16_t fl) { return 4 + 4 + 4 * size_t{fl} + 4 + 4; }

// Parses frame (its first byte ERR). Ok also when only the MST CRC fails
// (out.mst_crc_ok tells): the sub-channel data carry their own checks.
EtiFrameCheck parse_eti_frame(ByteSpan frame, EtiFrame &out);

// The CRC of EN 300 799 (as EN 300 401: x^16 + x^12 + x^5 + 1, preset ones,
// inverted), over bytes.
uint16_t eti_crc16(ByteSpan bytes);

}  // namespace korvane::tool
