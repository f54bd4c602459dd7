// The reference streams with what they carry (their manifests: labels by bytes
// and character set, slides by body digest), and a run of a decoder over
// frames that collects what it delivers.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "damage.h"

namespace korvane::test {

// A label as delivered: character set and bytes.
using LabelKey = std::pair<int, std::vector<uint8_t>>;

struct ReferenceStream {
    std::string name;
    std::vector<Frame> frames;
    StreamShape shape;
    std::set<LabelKey> sent_labels;
    std::set<std::string> sent_slides;  // SHA-256 of the bodies, hex
};

// The Layer II reference streams present in the shared folder, read once.
const std::vector<ReferenceStream> &reference_streams();
// The names looked for, present or not.
const std::vector<std::string> &reference_stream_names();

// The default decoder (audio_pad_init, audio_gethering_pad, events 400 and
// 402) and a korvane_decoder of its own.
enum class DecoderKind { Default, Object };
const char *decoder_name(DecoderKind kind);

struct Delivered {
    std::vector<LabelKey> labels;
    std::vector<std::string> slides;  // SHA-256 of each body delivered, hex
    int64_t live_after = 0;           // blocks the library still held after its exit
};

// Feeds the frames, one exactly sized buffer each, through a freshly started
// decoder of that kind and ends it again.
Delivered receive(DecoderKind kind, const std::vector<Frame> &frames);

// Deliveries that the stream carries, and those it never carried.
struct Tally {
    long labels = 0;
    long slides = 0;
    long foreign_labels = 0;
    long foreign_slides = 0;
    std::vector<std::string> foreign;  // one line each: what it was
};
Tally tally(const Delivered &delivered, const ReferenceStream &stream);

}  // namespace korvane::test
