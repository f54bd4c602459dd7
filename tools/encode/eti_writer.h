// Writes ETI(NI) frames (ETSI EN 300 799, 5) as a multiplexer does: ERR
// 0xFF, FSYNC alternating, FC, one STC per sub-channel, EOH with MNSC and
// the header CRC, the main stream (FIC, then the sub-channels), EOF with the
// MST CRC, TIST 0xFFFFFFFF (no time stamp); in the raw form padded to 6,144
// bytes with 0x55, in the streamed and framed forms preceded by the length.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/common/byte_span.h"
#include "tools/input/eti_reader.h"

namespace korvane::tool {

struct EtiOutStream {
    uint8_t scid = 0;
    uint16_t sad = 0;
    uint8_t tpl = 0;
    ByteSpan data;  // a multiple of 8 bytes
};

struct EtiOutFrame {
    uint16_t cif_count = 0;  // FCT is its value modulo 250, FP modulo 8
    bool odd = false;        // FSYNC 0xF8C549 instead of 0x073AB6
    ByteSpan fic;            // 96 bytes (mode I)
    const EtiOutStream *streams = nullptr;
    size_t stream_count = 0;
};

// TPL of a sub-channel: UEP 0x10 | level - 1, EEP 0x20 | option << 2 | level - 1.
uint8_t eti_tpl(bool uep, int option, int level);

// Appends the frame in form to out (the framed form's count is written by
// eti_framed_header); false when the streams do not fit one frame.
bool append_eti_frame(const EtiOutFrame &frame, EtiForm form, std::vector<uint8_t> &out);

// The four bytes that begin a framed file: the frame count, little-endian.
std::vector<uint8_t> eti_framed_header(uint32_t frames);

}  // namespace korvane::tool
