// The decode of a whole ensemble: the FIC read frame by frame, one decoder
// per audio service (created when FIG 0/2 first names its primary audio
// component, reset when the service moves to another sub-channel or codec,
// freed when the FIC has not named it for 60 s), each fed the Layer II
// frames or the DAB+ access units of its sub-channel. A decoder starts once FIG 1/1 has named its
// service as well (or after 2 s), and is first handed the frames of the
// last 3 s, so that it decodes from the first frame. Every label and slide
// is reported with the service it belongs to.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/decode/ensemble_lines.h"
#include "tools/decode/frame_history.h"
#include "tools/decode/jpeg_size.h"
#include "tools/decode/service_decoder.h"
#include "tools/decode/slide_folder.h"
#include "tools/ensemble/fic_parser.h"
#include "tools/input/dabplus_subchannel.h"
#include "tools/input/eti_frame.h"
#include "tools/input/mp2_subchannel.h"

namespace korvane::tool {

struct EnsembleDecodeOptions {
    std::vector<std::string> services;  // SIds ("0x4b01", "4B01") or labels; empty: all
    bool json = false;
    bool names = false;
    bool force = false;
    std::string output;     // slides below this folder, one folder per service; empty: none
    bool fic_only = false;  // read the FIC, make no decoder (a listing)
};

// A service not heard of for this many frames (60 s) is freed.
constexpr uint64_t kServiceVanishFrames = 2500;
// ETI frames last 24 ms.
constexpr uint64_t kEtiFrameMs = 24;

struct ServiceTotals {
    ServiceTag tag;
    uint64_t frames = 0;   // Layer II frames or DAB+ access units handed to its decoder
    uint64_t refused = 0;  // of them, frames whose PAD the library did not read
    uint64_t labels = 0;
    uint64_t slides = 0;
    std::string note;  // why it was not decoded, when it was not
};

class EnsembleSession {
public:
    using Emit = std::function<void(const std::string &line)>;

    EnsembleSession(const EnsembleDecodeOptions &options, Emit emit);
    ~EnsembleSession();
    EnsembleSession(const EnsembleSession &) = delete;
    EnsembleSession &operator=(const EnsembleSession &) = delete;

    // One checked ETI frame, index counting from 0.
    void on_frame(const EtiFrame &frame, uint64_t index);

    const Ensemble &ensemble() const { return fic_.ensemble(); }
    const FicCounts &fic_counts() const { return fic_.counts(); }
    // Every service decoded or seen so far: those still on air, then those gone.
    std::vector<ServiceTotals> totals() const;
    uint64_t labels() const { return labels_; }
    uint64_t slides() const { return slides_; }
    // A slide that could not be written; the decode stops.
    const std::string &error() const { return error_; }
    // Decoders alive now (bounded by the services on air), and the services followed.
    size_t decoders() const;
    size_t services_followed() const { return runs_.size(); }

private:
    struct Run;
    void reconcile(uint64_t index);
    bool wanted(const Service &s) const;
    void start(Run &run, const Service &s, const ServiceComponent &c, bool fresh);
    void feed(Run &run, const EtiFrame &frame, uint64_t index);
    size_t label_width() const;
    void label_event(Run &run, const DecodedLabel &label);
    void slide_event(Run &run, const DecodedSlide &slide);

    EnsembleDecodeOptions options_;
    Emit emit_;
    FicParser fic_;
    std::map<uint16_t, std::unique_ptr<Run>> runs_;
    std::vector<ServiceTotals> gone_;
    FrameHistory history_;
    uint64_t generation_ = 0;               // of the FIC when last compared
    bool pending_ = true;                   // a service the FIC names waits for its label: frames are kept
    std::map<uint16_t, uint64_t> waiting_;  // those services, by SId: the frame FIG 0/2 first named them
    JpegProbe jpeg_;
    uint64_t frame_ = 0;
    uint64_t labels_ = 0;
    uint64_t slides_ = 0;
    std::string error_;
};

}  // namespace korvane::tool
