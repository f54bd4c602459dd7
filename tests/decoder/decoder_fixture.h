// What a korvane_decoder reports, recorded through its events, and what the
// reference streams' manifests say it must report.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvane.h"

namespace korvane::test {

struct SeenLabel {
    int charset = 0;
    std::vector<uint8_t> bytes;
    int toggle = 0;
    bool operator==(const SeenLabel &o) const { return charset == o.charset && bytes == o.bytes; }
};

struct SeenSlide {
    uint32_t transport_id = 0;
    uint32_t content_type = 0;
    uint32_t content_subtype = 0;
    std::string sha256;  // of the body
    size_t size = 0;
    std::string content_name;
    uint32_t content_name_charset = 0;
    bool operator==(const SeenSlide &o) const {
        return transport_id == o.transport_id && content_type == o.content_type &&
               content_subtype == o.content_subtype && sha256 == o.sha256 && size == o.size &&
               content_name == o.content_name && content_name_charset == o.content_name_charset;
    }
};

std::ostream &operator<<(std::ostream &out, const SeenLabel &l);
std::ostream &operator<<(std::ostream &out, const SeenSlide &s);

// Records every event of one decoder.
struct Recorder {
    std::vector<SeenLabel> labels;
    std::vector<SeenSlide> slides;
    // The events record with this recorder's members; size as given.
    static korvane_events events(size_t size = sizeof(korvane_events));
    static void on_label(void *user, const korvane_label *label);
    static void on_slide(void *user, const korvane_slide *slide);
};

// What a reference stream's manifest lists: its labels in order and the
// first delivery of each JFIF slide.
struct StreamExpectation {
    std::string name;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<SeenLabel> labels;
    std::vector<SeenSlide> slides;
};

// The stream and its manifest, or nothing when the shared folder lacks them.
std::optional<StreamExpectation> load_stream(const std::string &name);

// One frame (48 kHz, 128 kbit/s) whose variable X-PAD holds one dynamic
// label segment (EN 300 401, 7.4.5.2) in a 24-byte type 2 subfield: toggle,
// first/last flags, charset (first segment) or segment number, characters.
std::vector<uint8_t> label_segment_frame(int toggle, bool first, bool last, int charset_or_number,
                                         const std::string &text);
// The frames of a whole label of up to 128 bytes, 16 characters a segment.
std::vector<std::vector<uint8_t>> label_frames(int toggle, int charset, const std::string &text);

// Feeds every frame, each from a heap block of exactly its size.
void feed_exact(korvane_decoder *d, const std::vector<std::vector<uint8_t>> &frames);
void feed_exact(korvane_decoder *d, const std::vector<uint8_t> &frame, size_t length);

// The reference DAB+ streams; their StreamExpectation::frames are the AUs.
inline const char *const kDabPlusStreams[] = {"dabp-public-48k", "dabp-public-88k", "dabp-public-categories"};

// The reference streams of Layer II frames.
inline const char *const kLayerTwoStreams[] = {"mono48-short", "mono160-dlplus", "stereo80-sls", "lsf48-sls",
                                               "sls-public-png"};

}  // namespace korvane::test

// Loads a reference stream or skips the test, saying which file is missing.
#define KORVANE_STREAM_OR_SKIP(var, name)                                                       \
    const auto var##_opt = ::korvane::test::load_stream(name);                                  \
    if (!var##_opt) GTEST_SKIP() << "reference stream " << (name) << " or its manifest absent"; \
    const ::korvane::test::StreamExpectation &var = *var##_opt
