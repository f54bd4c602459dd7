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

// time_ms is the stream time at the end of the frame that completed the
// event: when a listener had it (the first frame ends at 24 or 48 ms).
struct LabelEvent {
    uint64_t frame = 0;    // index of the frame that completed it, from 0
    uint64_t time_ms = 0;  // stream time at the end of that frame
    int charset = 0;       // four-bit DAB character set code
    std::vector<uint8_t> bytes;
};

// A MOT time of the slideshow: "now", a Unix time in milliseconds, or
// "invalid"; nothing when the parameter is absent.
struct SlideTimeValue {
    bool now = false;
    bool invalid = false;
    int64_t unix_ms = 0;
};

struct SlideEvent {
    uint64_t frame = 0;
    uint64_t time_ms = 0;
    long transport_id = -1;                   // -1: no slot held the body
    std::optional<std::string> content_name;  // UTF-8; nothing when absent or not convertible
    uint64_t size = 0;
    std::string sha256;                // 64 hex digits
    std::optional<int> width, height;  // when the body is a whole readable JPEG or PNG
    std::optional<std::string> file;   // as written; nothing without an output folder
    bool save_failed = false;          // the output folder could not take it
    // By the body's signature: "jpeg" or "png", and "image/jpeg" or "image/png".
    std::optional<std::string> format, mime;
    std::optional<SlideTimeValue> trigger_time, expire_time;
    std::optional<int> category, slide_id;
    std::optional<std::string> category_title, click_through_url;  // UTF-8
};

// DL Plus tags of a label (TS 102 980).
struct DlPlusTagEvent {
    int content_type = 0;
    std::optional<std::string> name;  // "ITEM.TITLE"; nothing for a reserved type
    int start = 0, length = 0;        // characters of the label
    std::optional<std::string> text;  // the tagged characters in UTF-8, when the charset converts
};

struct DlPlusEvent {
    uint64_t frame = 0;
    uint64_t time_ms = 0;
    LabelEvent label;  // the label they belong to
    bool item_toggle = false, item_running = false;
    std::vector<DlPlusTagEvent> tags;
};

struct ClearEvent {
    uint64_t frame = 0;
    uint64_t time_ms = 0;
};

struct DecodeSummary {
    uint64_t frames = 0;         // handed to the library (DAB+: AUs)
    uint64_t refused = 0;        // of them, frames whose PAD the library did not read
    uint64_t skipped_bytes = 0;  // input bytes in no frame handed on
    uint64_t labels = 0;
    uint64_t slides = 0;
    double seconds = 0;             // wall time
    uint64_t slides_not_saved = 0;  // of the slides, those the output folder could not take
    uint64_t services = 0;          // 1, and one more at each change of sampling rate
    std::string codec = "mp2";      // "mp2" or "dab+"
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
//  "sha256":..,"width":..,"height":..,"file":..,"format":..,"mime":..,"trigger_time":..,
//  "expire_time":..,"category":..,"slide_id":..,"category_title":..,"click_through_url":..};
// unknown values are null; a time is "now", "invalid" or Unix milliseconds.
std::string slide_json(const SlideEvent &slide);
// {"event":"dlplus","frame":..,"time":..,"item_toggle":..,"item_running":..,"label":..,
//  "tags":[{"content_type":1,"name":"ITEM.TITLE","start":..,"length":..,"text":..},..]}
std::string dlplus_json(const DlPlusEvent &tags);
// {"event":"label_clear","frame":..,"time":..}
std::string clear_json(const ClearEvent &clear);
// {"event":"summary","frames":..,"refused":..,"skipped_bytes":..,"labels":..,"slides":..,
//  "seconds":..,"slides_not_saved":..,"services":..,"codec":..,"superframes":..,"au_crc_errors":..,
//  "rs_corrected_bytes":..,"rs_uncorrectable":..}
std::string summary_json(const DecodeSummary &summary);
// {"event":"error","message":..}: the one-line reason also printed on standard error.
std::string error_json(const std::string &message);

// Text lines for a terminal: the broadcast text with the characters that
// reorder or hide text replaced (terminal_text()).
// "00:00:06.000  Hello"; a label in a character set without a conversion
// shows its code and bytes: "[charset 3] 48656c6c6f".
std::string label_line(const LabelEvent &label);
// "00:00:24.000  slide  slides/0001-tid7.jpg  5000 bytes  cover.jpg"
std::string slide_line(const SlideEvent &slide);
// "00:00:20.000  Now playing: Feeling Good by Nina Simone  [artist: Nina Simone, title: Feeling Good]"
std::string dlplus_line(const DlPlusEvent &tags);
// "00:00:30.000  (display cleared)"
std::string clear_line(const ClearEvent &clear);
// One line for standard error.
std::string summary_line(const DecodeSummary &summary);

}  // namespace korvane::tool
