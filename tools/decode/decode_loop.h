// One decode of a Layer II stream, from opening the input to the end of its
// frames, with what the library delivers handed to a sink. `korvane report`
// runs it; `korvane decode` keeps its own loop.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/byte_span.h"
#include "tools/decode/events.h"
#include "tools/input/mp2_framer.h"

namespace korvane::tool {

// An input named on the command line: a file, or "-" for standard input.
// The descriptor is closed when the object goes (standard input is not).
class DecodeInput {
public:
    DecodeInput() = default;
    DecodeInput(const DecodeInput &) = delete;
    DecodeInput &operator=(const DecodeInput &) = delete;
    ~DecodeInput();

    // False with a one-line reason when the input cannot be opened or is a
    // folder.
    bool open(const std::string &path, std::string &error);

    int fd() const { return fd_; }
    bool regular() const { return regular_; }
    uint64_t size() const { return size_; }
    bool from_stdin() const { return from_stdin_; }
    // "standard input" or the path in quotes, for messages.
    const std::string &name() const { return name_; }

private:
    int fd_ = -1;
    bool from_stdin_ = false;
    bool regular_ = false;
    uint64_t size_ = 0;
    std::string name_;
};

// One frame handed to the library.
struct FrameEvent {
    uint64_t index = 0;
    uint64_t time_ms = 0;         // stream time at its start
    uint64_t duration_ms = 0;     // 24 or 48
    bool refused = false;         // the library did not read its PAD
    uint64_t skipped_before = 0;  // input bytes skipped since the frame before
};

class DecodeSink {
public:
    virtual ~DecodeSink() = default;
    // A label or slide, delivered while the frame at.index is decoded.
    virtual void on_label(const LabelEvent &label) = 0;
    // The slide's body is valid only during the call; slide.file is unset.
    virtual void on_slide(const SlideEvent &slide, ByteSpan body) = 0;
    // After the frame's events.
    virtual void on_frame(const FrameEvent &frame) = 0;
    // True ends the decode after the current frame.
    virtual bool stopped() const { return false; }
};

struct DecodeLoopResult {
    FramerStatus status = FramerStatus::End;
    int read_errno = 0;
    DecodeSummary summary;   // seconds: wall time of the loop
    uint64_t length_ms = 0;  // stream time at the end of the last frame
};

// Frames the input (read in blocks),
// decodes each frame's PAD with the library and reports to sink. One decode
// at a time per process: the library's callbacks carry no context.
DecodeLoopResult decode_input(const DecodeInput &input, DecodeSink &sink);

}  // namespace korvane::tool
