#include "tools/input/eti_frame.h"

#include "korvane.h"

namespace korvane::tool {

namespace {

uint32_t be24(ByteSpan b, size_t at) {
    return (uint32_t{b.at(at)} << 16) | (uint32_t{b.at(at + 1)} << 8) | b.at(at + 2);
}
uint16_t be16(ByteSpan b, size_t at) { return static_cast<uint16_t>((b.at(at) << 8) | b.at(at + 1)); }

// FIC words by mode: 24 in modes I, II and IV, 32 in mode III (EN 300 799, 5.3.1).
constexpr size_t fic_words(uint8_t mid) { return mid == 3 ? 32 : 24; }

}  // namespace

uint16_t eti_crc16(ByteSpan bytes) {
    // A frame is at most 6,144 bytes: one call of the library's step.
    return static_cast<uint16_t>(crc_16_step(0, bytes.data(), static_cast<uint16_t>(bytes.size())));
}

EtiFrameCheck parse_eti_frame(ByteSpan frame, EtiFrame &out) {
    if (frame.size() < 12) return EtiFrameCheck::Truncated;
    out.err = frame.at(0);
    out.fsync = be24(frame, 1);
    if (out.fsync != kEtiFsyncEven && out.fsync != kEtiFsyncOdd) return EtiFrameCheck::BadSync;
    out.fct = frame.at(4);
    out.ficf = (frame.at(5) & 0x80) != 0;
    out.nst = frame.at(5) & 0x7F;
    out.fp = static_cast<uint8_t>(frame.at(6) >> 5);
    out.mid = static_cast<uint8_t>((frame.at(6) >> 3) & 0x03);
    out.fl = static_cast<uint16_t>(((frame.at(6) & 0x07) << 8) | frame.at(7));

    // FL counts the STC words, the EOH word and the main stream.
    const size_t fic = out.ficf ? fic_words(out.mid) : 0;
    if (out.nst > kEtiMaxStreams || size_t{out.nst} + 1 + fic > out.fl || eti_frame_used_bytes(out.fl) > kEtiFrameBytes)
        return EtiFrameCheck::BadLength;
    // The header is checked first: its CRC is what makes NST and STL trustworthy.
    const size_t eoh = 8 + 4 * size_t{out.nst};
    if (frame.size() < eoh + 4) return EtiFrameCheck::Truncated;
    out.mnsc = be16(frame, eoh);
    if (eti_crc16(frame.sub(4, eoh + 2 - 4)) != be16(frame, eoh + 2)) return EtiFrameCheck::HeaderCrc;

    const size_t mst = eoh + 4;
    const size_t mst_words = out.fl - out.nst - 1;
    size_t words = fic;
    uint64_t seen = 0;
    // The STCs lie before EOH, whose bytes were found there above.
    const uint8_t *stc = frame.data() + 8;
    for (size_t i = 0; i < out.nst; ++i, stc += 4) {
        EtiStream &s = out.streams[i];
        s.scid = static_cast<uint8_t>(stc[0] >> 2);
        s.sad = static_cast<uint16_t>(((stc[0] & 0x03) << 8) | stc[1]);
        s.tpl = static_cast<uint8_t>(stc[2] >> 2);
        s.stl = static_cast<uint16_t>(((stc[2] & 0x03) << 8) | stc[3]);
        const uint64_t bit = uint64_t{1} << s.scid;
        if ((seen & bit) != 0) return EtiFrameCheck::DuplicateStream;
        seen |= bit;
        out.stream_at[s.scid] = static_cast<uint8_t>(i);
        words += 2 * size_t{s.stl};
        if (words > mst_words) return EtiFrameCheck::BadLength;
    }
    const size_t eof = mst + 4 * mst_words;
    if (frame.size() < eof + 8) return EtiFrameCheck::Truncated;

    out.fic = out.ficf ? frame.sub(mst, 4 * fic) : ByteSpan();
    // The streams fit before EOF (their words were counted against the MST's).
    const uint8_t *data = frame.data() + mst + 4 * fic;
    for (size_t i = 0; i < out.nst; ++i) {
        EtiStream &s = out.streams[i];
        s.data = ByteSpan(data, 8 * size_t{s.stl});
        data += 8 * size_t{s.stl};
    }
    out.mst_crc_ok = eti_crc16(frame.sub(mst, eof - mst)) == be16(frame, eof);
    out.tist = (uint32_t{be16(frame, eof + 4)} << 16) | be16(frame, eof + 6);
    out.bytes = frame.sub(0, eof + 8);
    return EtiFrameCheck::Ok;
}

}  // namespace korvane::tool
