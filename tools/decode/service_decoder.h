// One PAD decoder of the library per audio service of an ensemble, and what
// it delivers, independent of how the library's decoder objects are made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/common/byte_span.h"
#include "tools/decode/events.h"

namespace korvane::tool {

struct DecodedLabel {
    int charset = 0;
    ByteSpan bytes;
};

struct DecodedSlide {
    long transport_id = -1;
    std::optional<std::string> content_name;  // UTF-8, when present and convertible
    ByteSpan body;
    // The MOT slideshow parameters of the record (format, times, category,
    // click-through link); its frame, time, size and digest are unset.
    SlideEvent parameters;
};

class ServiceDecoderSink {
public:
    virtual ~ServiceDecoderSink() = default;
    virtual void on_label(const DecodedLabel &label) = 0;
    virtual void on_slide(const DecodedSlide &slide) = 0;
    // DL Plus tags of the label delivered last (frame and time unset), and
    // a clear display: for the sinks that show them.
    virtual void on_dlplus(const DlPlusEvent &) {}
    virtual void on_clear() {}
};

class ServiceDecoder {
public:
    // A decoder reporting to sink, reading the slideshow from X-PAD
    // application type app_type (12 unless FIG 0/13 says otherwise);
    // nullptr when the library cannot make one.
    static std::unique_ptr<ServiceDecoder> create(ServiceDecoderSink &sink, int app_type);
    // Whether this build decodes the slideshow of application types other than 12.
    static bool supports_app_type(int app_type);

    virtual ~ServiceDecoder() = default;
    // One whole Layer II frame of the service's sub-channel.
    virtual void feed_frame(ByteSpan frame) = 0;
    // One DAB+ access unit that passed its CRC (raw_data_block, no CRC);
    // false when its PAD element runs past it.
    virtual bool feed_access_unit(ByteSpan au) = 0;
    // Whether the library read no PAD of the frame fed last.
    virtual bool refused_last() const = 0;
};

}  // namespace korvane::tool
