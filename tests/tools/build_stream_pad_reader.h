// A reader of build-stream's output written apart from the library: it frames
// the stream by the sync word, checks every Layer II header, its CRC and the
// PAD layout, takes the X-PAD apart (CI lists, CI-less continuations, short
// X-PAD), joins label segments and MSC data groups, checks their CRCs and
// rebuilds labels and MOT objects. Every rule it finds broken is written to
// `faults`, so a test can show what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korvane::test::build_stream {

struct FrameInfo {
    size_t offset = 0;
    int khz = 0;
    int kbps = 0;
    int mode = 0;  // header byte 3 bits 7-6
    size_t length = 0;
    size_t scf_crc = 0;
    int xpad_indicator = 0;
    bool ci_flag = false;
    size_t xpad_length = 0;           // logical X-PAD length of this frame
    std::vector<int> subfield_types;  // application types handed on, in order
};

struct LabelSeen {
    size_t frame = 0;  // frame that completed it
    uint8_t charset = 0;
    bool toggle = false;
    std::vector<uint8_t> bytes;
};

struct CommandSeen {
    size_t frame = 0;
    bool toggle = false;
    int command = 0;
    std::vector<uint8_t> segment;  // the whole segment, CRC included
};

struct MotObjectSeen {
    size_t frame = 0;  // frame that completed the body
    uint16_t transport_id = 0;
    std::vector<uint8_t> header;
    std::vector<uint8_t> body;
    std::vector<uint8_t> content_name;  // charset byte first
    std::vector<uint8_t> trigger_time;  // data field of ParamId 5
    uint32_t body_size = 0;
    int content_type = 0, content_subtype = 0;
};

struct StreamReport {
    std::vector<FrameInfo> frames;
    std::vector<LabelSeen> labels;  // every complete transmission
    std::vector<CommandSeen> commands;
    std::vector<MotObjectSeen> objects;
    std::vector<MotObjectSeen> headers;  // every complete MOT header (header updates too), no body
    size_t segments = 0;
    size_t segments_split = 0;  // segments that spanned two or more fields
    size_t data_groups = 0;
    size_t ci_less_variable_frames = 0;
    size_t ci_less_short_frames = 0;
    bool ends_inside_item = false;  // a stream cut off by its duration
    std::vector<std::string> faults;
};

StreamReport read_stream(const std::vector<uint8_t> &stream);

}  // namespace korvane::test::build_stream
