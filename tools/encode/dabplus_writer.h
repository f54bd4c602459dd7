// Writes a DAB+ sub-channel stream (ETSI TS 102 563) of silent AAC-LC access
// units (AUs) whose PAD rides in a data stream element first in each AU
// (5.4): superframes of 120 x s bytes with the Fire code, header and AU
// start table, each AU followed by its CRC, and the Reed-Solomon parity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/encode/xpad_packer.h"
#include "tools/input/superframe_fec.h"
#include "tools/input/superframe_header.h"

namespace korvane::tool {

// AAC-LC at 48 kHz without SBR: 6 AUs of 960 samples (20 ms) per superframe.
struct DabPlusFormat {
    int kbps = 96;  // a multiple of 8: s = kbps / 8
    bool stereo = true;
};

inline constexpr size_t kDabPlusAusPerSuperframe = 6;
inline constexpr int kDabPlusAuMs = 20;

// An empty string when the format can be written with PAD of up to
// max_pad_bytes per AU (X-PAD and F-PAD), else why not.
std::string dabplus_format_problem(const DabPlusFormat &format, size_t max_pad_bytes);

// The PAD as a DSE carries it: X-PAD reversed (X-PAD byte k at
// size - 3 - k), then the two F-PAD bytes of FramePad's indicators.
std::vector<uint8_t> dabplus_pad_bytes(const FramePad &pad);

// One silent raw_data_block() of exactly length bytes: the PAD as a data
// stream element, a single channel or channel pair element with no
// spectral data, fill elements, the END element and byte alignment. Empty
// when length is too small for them.
std::vector<uint8_t> dabplus_silent_au(const std::vector<uint8_t> &pad, bool stereo, size_t length);

// The two-byte AudioSpecificConfig of these AUs (ISO/IEC 14496-3, 1.6.2.1):
// AAC-LC, 48 kHz, one or two channels, 960-sample frames.
std::vector<uint8_t> dabplus_audio_specific_config(bool stereo);

class DabPlusSuperframeWriter {
public:
    explicit DabPlusSuperframeWriter(const DabPlusFormat &format);

    // Adds the next AU's PAD; every sixth call appends a whole superframe
    // to out.
    void add_au(const FramePad &pad, std::vector<uint8_t> &out);
    // AUs added since the last superframe went out.
    size_t pending() const { return pads_.size(); }

private:
    DabPlusFormat format_;
    size_t s_;
    SuperframeHeader header_;
    std::vector<std::vector<uint8_t>> pads_;
    SuperframeRs rs_;
};

}  // namespace korvane::tool
