// build-stream: an MP2 stream of silent Layer II frames whose PAD carries
// dynamic labels and a MOT slideshow, as a DAB encoder sends them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/encode/dabplus_writer.h"
#include "tools/encode/label_markup.h"
#include "tools/encode/mp2_writer.h"
#include "tools/encode/slide_header.h"
#include "tools/encode/xpad_packer.h"

namespace korvane::encode {

struct BuildStreamSlide {
    std::string content_name;   // UTF-8
    std::vector<uint8_t> body;  // the JPEG or PNG file
    int subtype = 1;            // ContentSubType by the body: 1 JFIF, 3 PNG
    SlideParams params;         // parameters of its header, and a header update
};

enum class BuildStreamCodec { Mp2, DabPlus };

struct BuildStreamPlan {
    BuildStreamCodec codec = BuildStreamCodec::Mp2;
    Mp2Format format;       // Layer II frames
    DabPlusFormat dabplus;  // DAB+ superframes
    XpadKind xpad_kind = XpadKind::Variable;
    size_t xpad_size = 32;  // variable X-PAD: bytes per frame, CI list included
    uint8_t charset = 15;
    std::vector<std::vector<uint8_t>> labels;  // encoded in charset
    double label_hold_s = 8.0;
    double label_repeat_s = 1.0;  // a label is sent again after this time
    // DL Plus tags of labels[i] (none where absent or empty): each
    // transmission of the label is followed by a DL Plus command.
    std::vector<std::vector<LabelTag>> label_tags;
    bool clear_display = true;  // a clear display command before each new label
    std::vector<BuildStreamSlide> slides;
    double slide_interval_s = 10.0;
    // Without a duration the stream ends once every label has been held for
    // its time and every slide has been sent once; with one, labels and
    // slides start over until it has passed.
    std::optional<double> duration_s;
};

struct BuildStreamStats {
    size_t frames = 0;  // Layer II frames, or DAB+ AUs
    size_t label_changes = 0;
    size_t label_transmissions = 0;
    size_t slides_started = 0;
    size_t data_groups = 0;
    size_t dlplus_commands = 0;
    size_t header_updates = 0;
    bool finished = false;  // everything planned went out
};

// Duration of one frame or AU in ms.
int build_stream_unit_ms(const BuildStreamPlan &plan);

// Why the plan cannot be built (bad combination of rate, bit rate, mode and
// X-PAD size), or an empty string.
std::string build_stream_problem(const BuildStreamPlan &plan);

// Writes the stream through sink, a few frames at a time; stops early when the
// sink returns false. Returns false then.
bool build_stream(const BuildStreamPlan &plan, const std::function<bool(const std::vector<uint8_t> &)> &sink,
                  BuildStreamStats &stats);

}  // namespace korvane::encode
