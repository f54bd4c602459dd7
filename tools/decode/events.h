// What `korvane decode` reports: one record per label and slide and a final
// summary, as a text line or as a JSON Lines object.
//
// The JSON keys are part of the tool's interface: keys may be added, none
// renamed or removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::tool {

struct LabelEvent {
    uint64_t frame = 0;    // index of the frame that completed it, from 0
    uint64_t time_ms = 0;  // stream time of that frame
    int charset = 0;       // four-bit DAB character set code
    std::vector<uint8_t> bytes;
};

struct SlideEvent {
    uint64_t frame = 0;
    uint64_t time_ms = 0;
    long transport_id = -1;                   // -1: no slot held the body
    std::optional<std::string> content_name;  // UTF-8; nothing when absent or not convertible
    uint64_t size = 0;
    std::string sha256;                       // 64 hex digits
    std::optional<int> width, height;         // when the body is a readable JPEG
    std::optional<std::string> file;          // as written; nothing without an output folder
};

struct DecodeSummary {
    uint64_t frames = 0;         // handed to the library (DAB+: AUs)
    uint64_t refused = 0;        // of them, frames whose PAD the library did not read
    uint64_t skipped_bytes = 0;  // input bytes in no frame handed on
    uint64_t labels = 0;
    uint64_t slides = 0;
    double seconds = 0;          // wall time
    std::string codec = "mp2";  // "mp2" or "dab+"
    // DAB+ only (0 for Layer II): superframes taken, AUs that failed their
    // CRC after correction, bytes the Reed-Solomon code corrected and
    // codewords it could not.
    uint64_t superframes = 0;
    uint64_t au_crc_errors = 0;
    uint64_t rs_corrected_bytes = 0;
    uint64_t rs_uncorrectable = 0;
};

// {"event":"label","frame":..,"time":..,"charset":..,"length":..,"hex":..,"text":..}
// text is null for a character set without a conversion.
std::string label_json(const LabelEvent &label);
// {"event":"slide","frame":..,"time":..,"transport_id":..,"content_name":..,"size":..,
//  "sha256":..,"width":..,"height":..,"file":..}; unknown values are null.
std::string slide_json(const SlideEvent &slide);
// {"event":"summary","frames":..,"refused":..,"skipped_bytes":..,"labels":..,"slides":..,"seconds":..,
//  "codec":..,"superframes":..,"au_crc_errors":..,"rs_corrected_bytes":..,"rs_uncorrectable":..}
std::string summary_json(const DecodeSummary &summary);

// "00:00:06.000  Hello"; a label in a character set without a conversion
// shows its code and bytes: "[charset 3] 48656c6c6f".
std::string label_line(const LabelEvent &label);
// "00:00:24.000  slide  slides/0001-tid7.jpg  5000 bytes  cover.jpg"
std::string slide_line(const SlideEvent &slide);
// One line for standard error.
std::string summary_line(const DecodeSummary &summary);

}  // namespace korvane::tool
