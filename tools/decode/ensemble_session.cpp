#include "tools/decode/ensemble_session.h"

#include <algorithm>

#include "tools/decode/ensemble_session_workers.h"
#include "tools/decode/event_records.h"
#include "tools/text/slide_names.h"

namespace korvane::tool {

namespace {

// The FIC is compared with the running decoders in every frame of the
// first 2 s (while it names the services), then every 12 frames (0.3 s).
constexpr uint64_t kReconcileFrames = 12;
constexpr uint64_t kNamingFrames = 84;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_nocase(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

struct EnsembleSession::Run final : ServiceDecoderSink {
    EnsembleSession &session;
    // What every frame looks at first, together at the start.
    uint8_t subchannel = 0;  // = totals.tag.subchannel
    uint8_t ascty = 0;
    std::unique_ptr<ServiceDecoder> decoder;
    Mp2Subchannel framer;
    DabPlusSubchannel dabplus;
    ServiceTotals totals;
    int app_type = 12;
    SlideFolder folder;
    bool folder_tried = false;
    LabelDisplay display;
    // service_json() of the tag, made again only when the tag changes.
    ServiceTag json_of;
    std::string json;

    const std::string &tag_json() {
        const ServiceTag &t = totals.tag;
        if (json.empty() || json_of.sid != t.sid || json_of.label != t.label || json_of.subchannel != t.subchannel ||
            json_of.codec != t.codec) {
            json_of = t;
            json = service_json(t);
        }
        return json;
    }

    // While its decoder is fed kept frames on a worker thread: what it
    // delivers, in order, each item with the frame it came in, to be
    // replayed on the session's thread (flush()).
    enum class Kind : uint8_t { Unit, Label, Slide, DlPlus, Clear };
    struct Item {
        uint64_t frame;
        Kind kind;
        bool refused;     // Unit
        int charset;      // Label
        size_t at, size;  // Label: its bytes in bytes; Slide: in slides, the body's size; DlPlus: in dlplus
    };
    bool keeping = false;
    uint64_t kept_frame = 0;
    std::vector<Item> items;
    uint64_t kept_units = 0, kept_refused = 0;  // the Unit items'
    bool kept_events = false;                   // an item other than a Unit
    std::vector<uint8_t> bytes;
    std::vector<DecodedSlide> slides;  // each body's bytes in bytes, from slide_at
    std::vector<size_t> slide_at;
    std::vector<DlPlusEvent> dlplus;

    void forget_kept() {
        items.clear();
        kept_units = kept_refused = 0;
        kept_events = false;
        bytes.clear();
        slides.clear();
        slide_at.clear();
        dlplus.clear();
    }

    explicit Run(EnsembleSession &s) : session(s) {}
    void on_label(const DecodedLabel &label) override {
        if (!keeping) {
            session.label_event(*this, label);
            return;
        }
        items.push_back(Item{kept_frame, Kind::Label, false, label.charset, bytes.size(), label.bytes.size()});
        kept_events = true;
        bytes.insert(bytes.end(), label.bytes.data(), label.bytes.data() + label.bytes.size());
    }
    void on_slide(const DecodedSlide &slide) override {
        if (!keeping) {
            session.slide_event(*this, slide);
            return;
        }
        items.push_back(Item{kept_frame, Kind::Slide, false, 0, slides.size(), slide.body.size()});
        kept_events = true;
        slides.push_back(slide);
        slides.back().body = ByteSpan();
        slide_at.push_back(bytes.size());
        bytes.insert(bytes.end(), slide.body.data(), slide.body.data() + slide.body.size());
    }
    void on_dlplus(const DlPlusEvent &tags) override {
        if (!keeping) {
            session.dlplus_event(*this, tags);
            return;
        }
        items.push_back(Item{kept_frame, Kind::DlPlus, false, 0, dlplus.size(), 0});
        kept_events = true;
        dlplus.push_back(tags);
    }
    void on_clear() override {
        if (keeping) {
            items.push_back(Item{kept_frame, Kind::Clear, false, 0, 0, 0});
            kept_events = true;
        } else
            session.clear_event(*this);
    }
};

EnsembleSession::EnsembleSession(const EnsembleDecodeOptions &options, Emit emit, EnsembleObserver *observer)
    : options_(options), emit_(std::move(emit)), observer_(observer) {}

EnsembleSession::~EnsembleSession() = default;

bool EnsembleSession::wanted(const Service &s) const {
    if (options_.services.empty()) return true;
    for (const std::string &want : options_.services) {
        std::string hex = want;
        if (hex.size() > 2 && hex[0] == '0' && lower(hex[1]) == 'x') hex = hex.substr(2);
        if (!hex.empty() && hex.size() <= 4 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos &&
            std::stoul(hex, nullptr, 16) == s.sid)
            return true;
        if (same_nocase(want, s.label.text())) return true;
    }
    return false;
}

void EnsembleSession::start(Run &run, const Service &s, const ServiceComponent &c, bool fresh) {
    run.decoder.reset();
    run.framer.reset();
    run.dabplus.reset();
    run.ascty = c.ascty;
    run.app_type = s.slideshow_app_type >= 0 ? s.slideshow_app_type : 12;
    run.totals.tag.subchannel = c.subchannel;
    run.subchannel = c.subchannel;
    run.totals.tag.codec = codec_name(c.ascty);
    run.totals.note.clear();
    if (options_.fic_only) return;
    if (c.ascty != 0 && c.ascty != 63) {
        run.totals.note = "audio service component type " + std::to_string(c.ascty) + " is not read";
        return;
    }
    if (!ServiceDecoder::supports_app_type(run.app_type)) {
        run.totals.note = "slideshow application type " + std::to_string(run.app_type) + " not supported";
        return;
    }
    run.decoder = ServiceDecoder::create(run, run.app_type);
    if (!run.decoder) {
        run.totals.note = "no memory for a decoder";
        return;
    }
    if (fresh) {
        const uint64_t now = frame_;
        history_.replay([&](const EtiFrame &f, uint64_t i) { feed(run, f, i); });
        frame_ = now;
    }
}

bool EnsembleSession::reconcile_due(uint64_t index, bool fic_moved) {
    Ensemble &e = fic_.ensemble();
    const uint64_t erasures = e.erasures;
    if (index > kServiceVanishFrames) e.forget_older_than(index - kServiceVanishFrames);
    // Nothing named, changed or dropped since the last look, and no service
    // waiting for its label: the decoders are as they should be.
    return fic_moved || pending_ || e.erasures != erasures || !reconciled_;
}

void EnsembleSession::reconcile(uint64_t index) {
    Ensemble &e = fic_.ensemble();
    reconciled_ = true;
    // Services gone from the FIC: their decoders are freed, their counts kept.
    for (auto it = runs_.begin(); it != runs_.end();) {
        const auto s = e.services.find(it->first);
        if (s != e.services.end() && s->second.primary_audio() != nullptr && wanted(s->second)) {
            ++it;
            continue;
        }
        gone_.push_back(it->second->totals);
        if (gone_.size() > kMaxServices) gone_.erase(gone_.begin());  // bounded on a pipe that runs for days
        it = runs_.erase(it);
    }
    for (auto it = waiting_.begin(); it != waiting_.end();)
        it = e.services.count(it->first) ? std::next(it) : waiting_.erase(it);
    bool pending = false;
    for (const auto &entry : e.services) {
        const Service &s = entry.second;
        const ServiceComponent *c = s.primary_audio();
        if (c == nullptr) continue;
        if (!s.label.present && runs_.count(s.sid) == 0) {
            // Not yet: its label is still to come (for at most 2 s), and
            // with it whether --service names it.
            const uint64_t since = waiting_.emplace(s.sid, index).first->second;
            if (index - since < kNamingFrames) {
                pending = true;
                continue;
            }
        }
        if (!wanted(s)) continue;
        auto &slot = runs_[s.sid];
        const bool fresh = !slot;
        if (fresh) waiting_.erase(s.sid);
        if (fresh) {
            slot = std::make_unique<Run>(*this);
            slot->totals.tag.sid = s.sid;
        }
        Run &run = *slot;
        // Until FIG 1/1 names it, a service shows as its SId.
        run.totals.tag.label = s.label.present ? s.label.text() : sid_hex(s.sid);
        const int app_type = s.slideshow_app_type >= 0 ? s.slideshow_app_type : 12;
        if (fresh || run.totals.tag.subchannel != c->subchannel || run.ascty != c->ascty || run.app_type != app_type)
            start(run, s, *c, fresh);
    }
    feeding_.clear();
    for (auto &entry : runs_)
        if (entry.second->decoder) feeding_.push_back(entry.second.get());
    fit_workers();
    // Frames are kept only while a decoder may still start from them; once
    // none waits, what was kept is stale.
    if (pending_ && !pending) history_.clear();
    pending_ = pending;
}

void EnsembleSession::feed(Run &run, const EtiFrame &frame, uint64_t index) {
    const EtiStream *st = frame.stream(run.subchannel);
    if (st == nullptr) return;
    frame_ = index;
    if (run.ascty == 63) {
        // DAB+: the AUs of a superframe when its fifth slice has come.
        run.dabplus.push(st->data, [&](ByteSpan au) {
            if (!error_.empty()) return;
            const bool refused = !run.decoder->feed_access_unit(au);
            if (refused) ++run.totals.refused;
            ++run.totals.frames;
            unit_fed(run, refused);
        });
        return;
    }
    run.framer.push(st->data);
    for (ByteSpan f = run.framer.next(); !f.empty(); f = run.framer.next()) {
        run.decoder->feed_frame(f);
        ++run.totals.frames;
        const bool refused = run.decoder->refused_last();
        if (refused) ++run.totals.refused;
        unit_fed(run, refused);
        if (!error_.empty()) return;
    }
}

void EnsembleSession::on_frame(const EtiFrame &frame, uint64_t index) {
    fic_.feed(frame.fic, index);
    // At once when the FIC changed the ensemble (a reconfiguration takes effect
    // in the frame that signals it), else every 0.3 s for services gone.
    const bool moved = fic_.generation() != generation_;
    if (index < kNamingFrames || pending_ || moved || index % kReconcileFrames == 0) {
        generation_ = fic_.generation();
        if (reconcile_due(index, moved)) {
            // The decoders change once every frame before this one is decoded.
            if (!kept_.empty() || decoding_) {
                flush();
                if (!error_.empty()) return;
            }
            frame_ = index;
            reconcile(index);
            if (!error_.empty()) error_frame_ = index;
        }
    }
    if (workers_ && observer_ == nullptr && feeding_.size() > 1 && error_.empty()) {
        kept_.push_back(Kept{&frame, index, fic_.counts()});
    } else {
        flush();
        frame_ = index;
        for (Run *run : feeding_)
            if (error_.empty()) feed(*run, frame, index);
        if (!error_.empty()) error_frame_ = index;
    }
    if (pending_) history_.keep(frame, index);
}

void EnsembleSession::set_threads(size_t threads) {
    flush();
    threads_ = threads;
    fit_workers();
}

void EnsembleSession::set_batched(bool batched) {
    flush();
    batched_ = batched;
    fit_workers();
}

size_t EnsembleSession::worker_threads() const { return workers_ ? workers_->threads() : 1; }

void EnsembleSession::fit_workers() {
    // A thread beyond one per service would only wait for work: its spinning
    // takes a core from the threads that read and decode (an hour of 4
    // services on 6 threads cost a fifth more CPU time than on 4), its
    // wake-ups the caller's time.
    const size_t threads = std::min(threads_, std::max<size_t>(feeding_.size(), 1));
    // Batched on one thread: a pool without helpers, which runs the
    // services one after the other on the caller's thread.
    const bool pool = threads > 1 || batched_;
    if (pool == (workers_ != nullptr) && threads == worker_threads()) return;
    const std::lock_guard<std::mutex> lock(help_mutex_);
    workers_.reset();
    if (!pool) return;
    workers_ = std::make_unique<EnsembleWorkers>(threads);
    if (help_on_run_) workers_->accept_outside_help(help_on_run_);
}

void EnsembleSession::accept_help(std::function<void()> on_run) {
    flush();
    help_on_run_ = std::move(on_run);
    const std::lock_guard<std::mutex> lock(help_mutex_);
    if (workers_) workers_->accept_outside_help(help_on_run_);
}

bool EnsembleSession::help() {
    // Never waits: while the caller replaces the pool (between batches) there is nothing to take.
    const std::unique_lock<std::mutex> lock(help_mutex_, std::try_to_lock);
    return lock.owns_lock() && workers_ && workers_->help_from_outside();
}

void EnsembleSession::feed_kept(Run &run, const EtiFrame &frame, uint64_t index) {
    const EtiStream *st = frame.stream(run.subchannel);
    if (st == nullptr) return;
    run.kept_frame = index;
    using Item = Run::Item;
    if (run.ascty == 63) {
        run.dabplus.push(st->data, [&](ByteSpan au) {
            const bool refused = !run.decoder->feed_access_unit(au);
            run.items.push_back(Item{index, Run::Kind::Unit, refused, 0, 0, 0});
            ++run.kept_units;
            run.kept_refused += refused;
        });
        return;
    }
    run.framer.push(st->data);
    for (ByteSpan f = run.framer.next(); !f.empty(); f = run.framer.next()) {
        run.decoder->feed_frame(f);
        const bool refused = run.decoder->refused_last();
        run.items.push_back(Item{index, Run::Kind::Unit, refused, 0, 0, 0});
        ++run.kept_units;
        run.kept_refused += refused;
    }
}

bool EnsembleSession::replay(Run &run, size_t &cursor, uint64_t index) {
    using Kind = Run::Kind;
    frame_ = index;
    for (; cursor < run.items.size() && run.items[cursor].frame == index; ++cursor) {
        const Run::Item &it = run.items[cursor];
        switch (it.kind) {
        case Kind::Unit:
            // Counted by flush(); unit_fed() tells only an observer, and
            // there is none with threads. On one thread nothing more is fed
            // once a slide could not be written.
            if (!error_.empty()) return false;
            break;
        case Kind::Label:
            label_event(run, DecodedLabel{it.charset, ByteSpan(run.bytes.data() + it.at, it.size)});
            break;
        case Kind::Slide: {
            DecodedSlide &slide = run.slides[it.at];
            slide.body = ByteSpan(run.bytes.data() + run.slide_at[it.at], it.size);
            slide_event(run, slide);
            break;
        }
        case Kind::DlPlus: dlplus_event(run, run.dlplus[it.at]); break;
        case Kind::Clear: clear_event(run); break;
        }
    }
    return true;
}

void EnsembleSession::flush() {
    finish_decode();
    if (!error_.empty()) kept_.clear();  // nothing after the stop is decoded
    if (kept_.empty()) return;
    start_decode();
    finish_decode();
}

void EnsembleSession::hand_off() {
    if (!pipelined_) {
        flush();
        return;
    }
    finish_decode();
    if (!error_.empty()) kept_.clear();
    if (!kept_.empty()) start_decode();
}

void EnsembleSession::start_decode() {
    inflight_kept_.swap(kept_);
    kept_.clear();
    inflight_runs_ = feeding_;
    decoding_ = true;
    workers_->start(inflight_runs_.size(), [this](size_t i) {
        Run &run = *inflight_runs_[i];
        run.keeping = true;
        for (const Kept &k : inflight_kept_) feed_kept(run, *k.frame, k.index);
        run.keeping = false;
    });
}

void EnsembleSession::finish_decode() {
    if (!decoding_) return;
    workers_->wait();
    decoding_ = false;
    // Delivered by frame, then service: only the (frame, service) pairs with
    // an event need walking in that order (events are few, units many), and
    // the units are counted after.
    using Item = Run::Item;
    using Kind = Run::Kind;
    replay_order_.clear();
    for (size_t i = 0; i < inflight_runs_.size(); ++i) {
        const Run &run = *inflight_runs_[i];
        if (!run.kept_events) continue;
        uint64_t last = UINT64_MAX;
        for (const Item &it : run.items)
            if (it.kind != Kind::Unit && it.frame != last) {
                replay_order_.emplace_back(it.frame, i);
                last = it.frame;
            }
    }
    std::sort(replay_order_.begin(), replay_order_.end());
    cursors_.assign(inflight_runs_.size(), 0);
    bool stopped = false;
    uint64_t stop_frame = 0;
    size_t stop_run = 0;
    auto walk = [&](uint64_t frame, size_t i) {
        Run &run = *inflight_runs_[i];
        size_t &cursor = cursors_[i];
        while (cursor < run.items.size() && run.items[cursor].frame < frame) ++cursor;
        if (replay(run, cursor, frame)) return true;
        stopped = true;
        stop_frame = frame;
        stop_run = i;
        return false;
    };
    // A slide that cannot be written stops the walk at the unit that
    // delivered it (every event comes while a unit is fed, its Unit item
    // after it): where one thread stops.
    for (const auto &[frame, i] : replay_order_)
        if (!walk(frame, i)) break;
    for (size_t j = 0; j < inflight_runs_.size(); ++j) {
        Run &run = *inflight_runs_[j];
        if (!stopped) {
            run.totals.frames += run.kept_units;
            run.totals.refused += run.kept_refused;
            continue;
        }
        // What one thread had fed when it stopped: the frames before the
        // stop, the stop frame of the services before, and of the one that
        // stopped, up to the unit it stopped at.
        for (size_t c = 0; c < run.items.size(); ++c) {
            const Item &it = run.items[c];
            const bool fed = it.frame < stop_frame ||
                             (it.frame == stop_frame && (j < stop_run || (j == stop_run && c <= cursors_[j])));
            if (!fed) break;
            if (it.kind != Kind::Unit) continue;
            ++run.totals.frames;
            run.totals.refused += it.refused;
        }
    }
    if (stopped) {
        const auto k = std::find_if(inflight_kept_.begin(), inflight_kept_.end(),
                                    [&](const Kept &x) { return x.index == stop_frame; });
        error_frame_ = stop_frame;
        error_counts_ = k != inflight_kept_.end() ? k->fic : fic_.counts();
        error_counts_kept_ = true;
        frame_ = stop_frame;
    } else {
        frame_ = inflight_kept_.back().index;
    }
    for (Run *run : inflight_runs_) run->forget_kept();
    inflight_kept_.clear();
}

size_t EnsembleSession::label_width() const {
    size_t w = 0;
    for (const auto &entry : runs_) w = std::max(w, display_width(entry.second->totals.tag.label));
    return w;
}

void EnsembleSession::label_event(Run &run, const DecodedLabel &label) {
    LabelEvent ev;
    ev.frame = frame_;
    ev.time_ms = frame_ * kEtiFrameMs;
    ev.charset = label.charset;
    ev.bytes.assign(label.bytes.data(), label.bytes.data() + label.bytes.size());
    ++run.totals.labels;
    ++labels_;
    run.display.on_label();
    if (observer_ != nullptr) observer_->on_label(run.totals.tag, ev);
    if (emit_)
        emit_(options_.json ? with_service_json(label_json(ev), run.tag_json())
                            : with_service_label(label_line(ev), run.totals.tag.label, label_width()));
}

void EnsembleSession::slide_event(Run &run, const DecodedSlide &slide) {
    if (!error_.empty()) return;
    SlideEvent ev = slide.parameters;
    ev.frame = frame_;
    ev.time_ms = frame_ * kEtiFrameMs;
    ev.size = slide.body.size();
    ev.transport_id = slide.transport_id;
    ev.content_name = slide.content_name;
    if (!options_.output.empty()) {
        if (!run.folder.is_open()) {
            const std::string path =
                options_.output + "/" + service_folder_name(run.totals.tag.sid, run.totals.tag.label);
            if (!run.folder.open(path, options_.force, error_)) return;
        }
        std::string file = options_.names && ev.content_name ? safe_slide_name(*ev.content_name) : "";
        if (file.empty()) file = default_slide_name(run.totals.slides + 1, ev.transport_id);
        std::string path;
        if (!run.folder.write(file, slide.body, path, error_)) return;
        ev.file = path;
    }
    const SlideFacts &facts = slide_facts_.facts(slide.body);
    ev.sha256 = facts.sha256;
    if (facts.pixels) {
        ev.width = facts.pixels->width;
        ev.height = facts.pixels->height;
    }
    ++run.totals.slides;
    ++slides_;
    if (observer_ != nullptr) observer_->on_slide(run.totals.tag, ev, slide.body);
    if (emit_)
        emit_(options_.json ? with_service_json(slide_json(ev), run.tag_json())
                            : with_service_label(slide_line(ev), run.totals.tag.label, label_width()));
}

void EnsembleSession::dlplus_event(Run &run, const DlPlusEvent &tags) {
    if (observer_ == nullptr) return;
    DlPlusEvent ev = tags;
    ev.frame = ev.label.frame = frame_;
    ev.time_ms = ev.label.time_ms = frame_ * kEtiFrameMs;
    observer_->on_dlplus(run.totals.tag, ev);
}

void EnsembleSession::clear_event(Run &run) {
    if (!run.display.clears() || observer_ == nullptr) return;
    observer_->on_clear(run.totals.tag, ClearEvent{frame_, frame_ * kEtiFrameMs});
}

void EnsembleSession::unit_fed(Run &run, bool refused) {
    if (observer_ != nullptr) observer_->on_unit(run.totals.tag, frame_ * kEtiFrameMs, refused);
}

std::vector<ServiceTotals> EnsembleSession::totals() const {
    std::vector<ServiceTotals> all;
    for (const auto &entry : runs_) all.push_back(entry.second->totals);
    all.insert(all.end(), gone_.begin(), gone_.end());
    return all;
}

size_t EnsembleSession::decoders() const {
    size_t n = 0;
    for (const auto &entry : runs_) n += entry.second->decoder != nullptr;
    return n;
}

}  // namespace korvane::tool
