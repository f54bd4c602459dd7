// The reference streams with what they carry (their manifests: labels by bytes
// and character set, slides by body digest), and a run of a decoder over
// Layer II frames or DAB+ access units that collects what it delivers.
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

// How a stream carries its PAD: in Layer II frames (audio_gethering_pad,
// korvane_decoder_feed_frame) or in DAB+ access units
// (korvane_feed_aac_access_unit, korvane_decoder_feed_aac_access_unit).
enum class Carriage { LayerII, DabPlus };
const char *carriage_name(Carriage carriage);

struct ReferenceStream {
    std::string name;
    Carriage carriage = Carriage::LayerII;
    std::vector<Frame> frames;  // Layer II frames, or the AUs without their CRC
    StreamShape shape;          // Layer II only: an AU's PAD is found in the AU
    std::set<LabelKey> sent_labels;
    std::set<std::string> sent_slides;       // SHA-256 of the bodies, hex
    std::set<std::string> sent_jpeg_slides;  // those of them that are JPEG
};

// The reference streams present in the shared folder, read once (a DAB+
// stream split into its AUs by the test support's own superframe reader).
const std::vector<ReferenceStream> &reference_streams();
// The names looked for, present or not.
const std::vector<std::string> &reference_stream_names();

// The stream damaged as its carriage is.
std::vector<Frame> damage_stream(const ReferenceStream &stream, const Damage &damage, uint64_t seed);

// The default decoder (audio_pad_init, audio_gethering_pad, events 400 and
// 402) and a korvane_decoder of its own.
enum class DecoderKind { Default, Object };
const char *decoder_name(DecoderKind kind);

struct Delivered {
    std::vector<LabelKey> labels;
    std::vector<std::string> slides;  // SHA-256 of each body delivered, hex
    int64_t live_after = 0;           // blocks the library still held after its exit
};

// Feeds the frames (AUs), one exactly sized buffer each, through a freshly
// started decoder of that kind and ends it again.
Delivered receive(DecoderKind kind, Carriage carriage, const std::vector<Frame> &frames);

// Deliveries that the stream carries, and those it never carried.
struct Tally {
    long labels = 0;
    long slides = 0;
    long jpeg_slides = 0;  // of slides: the JPEG ones, all that event 402 reports
    long foreign_labels = 0;
    long foreign_slides = 0;
    std::vector<std::string> foreign;  // one line each: what it was
};
Tally tally(const Delivered &delivered, const ReferenceStream &stream);

}  // namespace korvane::test
