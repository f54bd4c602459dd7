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
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/decode/ensemble_lines.h"
#include "tools/decode/events.h"
#include "tools/decode/frame_history.h"
#include "tools/decode/service_decoder.h"
#include "tools/decode/slide_facts.h"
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

// What a decode delivers per service, as events (for a report) besides the
// lines. Times are stream times at the end of the ETI frame.
class EnsembleObserver {
public:
    virtual ~EnsembleObserver() = default;
    virtual void on_label(const ServiceTag &service, const LabelEvent &label) = 0;
    virtual void on_dlplus(const ServiceTag &service, const DlPlusEvent &tags) = 0;
    // Only when it clears a label on display.
    virtual void on_clear(const ServiceTag &service, const ClearEvent &clear) = 0;
    // The body is valid only during the call.
    virtual void on_slide(const ServiceTag &service, const SlideEvent &slide, ByteSpan body) = 0;
    // A Layer II frame or DAB+ AU handed to the service's decoder in the ETI
    // frame that starts at time_ms.
    virtual void on_unit(const ServiceTag &service, uint64_t time_ms, bool refused) = 0;
};

class EnsembleWorkers;

class EnsembleSession {
public:
    using Emit = std::function<void(const std::string &line)>;

    // emit may be empty (no lines); observer may be null.
    EnsembleSession(const EnsembleDecodeOptions &options, Emit emit, EnsembleObserver *observer = nullptr);
    ~EnsembleSession();
    EnsembleSession(const EnsembleSession &) = delete;
    EnsembleSession &operator=(const EnsembleSession &) = delete;

    // One checked ETI frame, index counting from 0. With more than one
    // thread (set_threads) or set_batched(true), the frame is kept, its FIC
    // read, and its services decoded by flush(): it must stay valid until then.
    void on_frame(const EtiFrame &frame, uint64_t index);
    // The services' decoding spread over threads (the caller's one of
    // them; 1: none besides it, the default). Not with an observer.
    void set_threads(size_t threads);
    // On one thread too, the frames are kept and decoded by flush(), service
    // after service, each over all the frames kept, as on threads: a
    // service's state stays in cache from one of its frames to the next
    // (frame by frame, 20 services cost a tenth more CPU time). For a
    // caller whose frames stay valid until it flushes (a batch at a time);
    // with an observer, frame by frame still.
    void set_batched(bool batched);
    // Decodes the frames kept, each service on one thread at a time, and
    // delivers their events in the order one thread delivers them (by
    // frame, then service, then as they came). Frames are kept until a
    // change of the FIC calls for the decoders to change (a flush first,
    // so that the change takes effect in the frame it does on one thread)
    // or the caller flushes, e.g. after each read of the input.
    void flush();
    // With threads and set_pipelined(true): the decoding of the frames kept
    // starts and hand_off() returns at once, their events delivered at the
    // next hand_off() or flush() (after the decoding of those before has
    // ended): the caller reads the next frames meanwhile, and must keep the
    // frames handed off valid until then. Else as flush().
    void hand_off();
    void set_pipelined(bool pipelined) { pipelined_ = pipelined; }
    // The frame in which a slide could not be written (error()): no frame
    // after it was decoded.
    uint64_t error_frame() const { return error_frame_; }

    const Ensemble &ensemble() const { return fic_.ensemble(); }
    // The counts of the FIC; after an error, as they stood in error_frame().
    const FicCounts &fic_counts() const {
        return error_.empty() || !error_counts_kept_ ? fic_.counts() : error_counts_;
    }
    // Every service decoded or seen so far: those still on air, then those gone.
    std::vector<ServiceTotals> totals() const;
    uint64_t labels() const { return labels_; }
    uint64_t slides() const { return slides_; }
    // A slide that could not be written; the decode stops.
    const std::string &error() const { return error_; }
    // Decoders alive now (bounded by the services on air), and the services followed.
    size_t decoders() const;
    size_t services_followed() const { return runs_.size(); }
    // The threads the services are decoded on now, the caller's among them.
    size_t worker_threads() const;

    // Where the frames are decoded batch by batch (set_threads, set_batched):
    // one thread besides (the input's reader thread, while no batch is free
    // for it to read into) may decode services of the batch under way,
    // through help(); on_run is called on the caller's thread as each
    // batch's decoding starts, to wake that thread. Events, counts and the
    // end stay as on one thread. An empty on_run ends it.
    void accept_help(std::function<void()> on_run);
    // On that thread: decodes services of the batch under way until none is
    // left; false when there was none to take.
    bool help();

private:
    struct Run;
    struct Kept {
        const EtiFrame *frame;
        uint64_t index;
        FicCounts fic;  // after its FIC
    };
    // Brings the decoders in line with the FIC; fic_moved: it changed since
    // the last call. due() first: whether it changes anything (it forgets
    // what the FIC has not named for 60 s).
    bool reconcile_due(uint64_t index, bool fic_moved);
    void reconcile(uint64_t index);
    // The worker threads: as set_threads() asked, at most one per service
    // decoded (none beside the caller's for one). Only while nothing is
    // being decoded.
    void fit_workers();
    // On a worker thread: run's decoder fed a kept frame, what it delivers kept with it.
    void feed_kept(Run &run, const EtiFrame &frame, uint64_t index);
    // What run kept, delivered as on one thread; false once error() is set.
    bool replay(Run &run, size_t &cursor, uint64_t index);
    // The frames kept handed to the workers, and, once they are done, their
    // events delivered as on one thread.
    void start_decode();
    void finish_decode();
    bool wanted(const Service &s) const;
    void start(Run &run, const Service &s, const ServiceComponent &c, bool fresh);
    void feed(Run &run, const EtiFrame &frame, uint64_t index);
    size_t label_width() const;
    void label_event(Run &run, const DecodedLabel &label);
    void slide_event(Run &run, const DecodedSlide &slide);
    void dlplus_event(Run &run, const DlPlusEvent &tags);
    void clear_event(Run &run);
    void unit_fed(Run &run, bool refused);

    EnsembleDecodeOptions options_;
    Emit emit_;
    EnsembleObserver *observer_;
    FicParser fic_;
    std::map<uint16_t, std::unique_ptr<Run>> runs_;
    std::vector<Run *> feeding_;  // those of runs_ with a decoder, as reconcile() left them
    std::vector<ServiceTotals> gone_;
    FrameHistory history_;
    uint64_t generation_ = 0;               // of the FIC when last compared
    bool pending_ = true;                   // a service the FIC names waits for its label: frames are kept
    bool reconciled_ = false;               // reconcile() has looked at the FIC once
    std::map<uint16_t, uint64_t> waiting_;  // those services, by SId: the frame FIG 0/2 first named them
    SlideFactsCache slide_facts_;
    uint64_t frame_ = 0;
    size_t threads_ = 1;                        // as set_threads() asked
    std::unique_ptr<EnsembleWorkers> workers_;  // replaced by the caller only under help_mutex_
    std::mutex help_mutex_;                     // held by help() on the thread besides
    std::function<void()> help_on_run_;         // as accept_help() asked
    std::vector<Kept> kept_;
    bool pipelined_ = false;
    bool batched_ = false;              // as set_batched() asked
    bool decoding_ = false;             // start_decode() has handed frames to the workers
    std::vector<Kept> inflight_kept_;   // those frames
    std::vector<Run *> inflight_runs_;  // the decoders they are fed to
    std::vector<size_t> cursors_;
    std::vector<std::pair<uint64_t, size_t>> replay_order_;  // (frame, service) with events, as flush() walks them
    uint64_t error_frame_ = 0;
    FicCounts error_counts_;
    bool error_counts_kept_ = false;
    uint64_t labels_ = 0;
    uint64_t slides_ = 0;
    std::string error_;
};

}  // namespace korvane::tool
