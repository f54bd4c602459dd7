/*
 * Serialises one ETI frame at the end of a byte buffer, from sync word to time stamp. The sizes
 * are totalled and checked first, because the header states the frame length before the data
 * follows, and a refused frame leaves the buffer untouched. The two CRCs are computed over bytes
 * already appended, so the order of the appends is part of the format.
 */
#include "tools/encode/eti_writer.h"

namespace korvane::tool {

namespace {

void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

uint8_t eti_tpl(bool uep, int option, int level) {
    // Level 3 gives 0x12 for UEP and 0x22 for EEP option 0.
    return static_cast<uint8_t>(uep ? 0x10 | (level - 1) : 0x20 | option << 2 | (level - 1));
}

bool append_eti_frame(const EtiOutFrame &frame, EtiForm form, std::vector<uint8_t> &out) {
    size_t mst_bytes = frame.fic.size();
    for (size_t i = 0; i < frame.stream_count; ++i) {
        if (frame.streams[i].data.size() % 8 != 0) return false;
        mst_bytes += frame.streams[i].data.size();
    }
    // FL counts 4-byte words: one per stream header, one for the end of header, and the main
    // stream. One 384-byte stream with a 96-byte FIC gives 1 + 1 + 480 / 4 = 122.
    const size_t fl = frame.stream_count + 1 + mst_bytes / 4;
    // The FL limit is tested before the cast to 16 bits, so the cast cannot cut off a larger
    // value.
    if (frame.stream_count > kEtiMaxStreams || fl > 0x7FF || eti_frame_used_bytes(uint16_t(fl)) > kEtiFrameBytes)
        return false;
    const size_t used = eti_frame_used_bytes(static_cast<uint16_t>(fl));
    if (form != EtiForm::Raw) {
        out.push_back(static_cast<uint8_t>(used));
        out.push_back(static_cast<uint8_t>(used >> 8));
    }
    // The buffer may already hold earlier frames, so offsets are taken from here.
    const size_t start = out.size();
    out.push_back(0xFF);  // ERR: no error
    const uint32_t fsync = frame.odd ? kEtiFsyncOdd : kEtiFsyncEven;
    out.push_back(static_cast<uint8_t>(fsync >> 16));
    put16(out, static_cast<uint16_t>(fsync));
    // FC: FCT, FICF 1 and NST, FP, MID 1 (mode I), FL.
    out.push_back(static_cast<uint8_t>(frame.cif_count % 250));
    out.push_back(static_cast<uint8_t>(0x80 | frame.stream_count));
    // CIF count 10 with FL 122 gives 2 << 13 | 0x0800 | 0x7A = 0x487A.
    put16(out, static_cast<uint16_t>((frame.cif_count % 8) << 13 | 1 << 11 | fl));
    for (size_t i = 0; i < frame.stream_count; ++i) {
        const EtiOutStream &s = frame.streams[i];
        // The stream length is sent in units of 8 bytes, which is why other sizes are refused
        // above; 384 bytes are sent as 48.
        const size_t stl = s.data.size() / 8;
        out.push_back(static_cast<uint8_t>(s.scid << 2 | (s.sad >> 8)));
        out.push_back(static_cast<uint8_t>(s.sad));
        out.push_back(static_cast<uint8_t>(s.tpl << 2 | (stl >> 8)));
        out.push_back(static_cast<uint8_t>(stl));
    }
    put16(out, 0);  // MNSC
    // The header CRC skips the four bytes of ERR and FSYNC and ends with MNSC.
    put16(out, eti_crc16(ByteSpan(out.data() + start + 4, out.size() - start - 4)));
    const size_t mst = out.size();
    out.insert(out.end(), frame.fic.data(), frame.fic.data() + frame.fic.size());
    for (size_t i = 0; i < frame.stream_count; ++i)
        out.insert(out.end(), frame.streams[i].data.data(),
                   frame.streams[i].data.data() + frame.streams[i].data.size());
    put16(out, eti_crc16(ByteSpan(out.data() + mst, out.size() - mst)));
    put16(out, 0xFFFF);  // EOF RFU
    put16(out, 0xFFFF);  // TIST: none
    put16(out, 0xFFFF);
    // Padding counts from this frame's start; the size check above ensures that the resize never
    // cuts off data.
    if (form == EtiForm::Raw) out.resize(start + kEtiFrameBytes, 0x55);
    return true;
}

std::vector<uint8_t> eti_framed_header(uint32_t frames) {
    return {static_cast<uint8_t>(frames), static_cast<uint8_t>(frames >> 8), static_cast<uint8_t>(frames >> 16),
            static_cast<uint8_t>(frames >> 24)};
}

}  // namespace korvane::tool
