#include "tools/encode/stream_builder.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "tools/encode/data_group.h"
#include "tools/encode/dlplus_writer.h"
#include "tools/encode/label_segments.h"
#include "tools/encode/mot_writer.h"
#include "tools/text/utf8.h"

namespace korvane::encode {

namespace {

size_t to_frames(double seconds, int frame_ms) {
    const double frames = std::round(seconds * 1000.0 / frame_ms);
    return frames < 1 ? 1 : static_cast<size_t>(frames);
}

// Decides, each time the packer has room, what goes out next: the items
// already queued (a label transmission, or a length indicator with its data
// group, never split), then a label when it is new or due again, then the
// next data group of the slide under way.
class Schedule {
public:
    Schedule(const BuildStreamPlan &plan, BuildStreamStats &stats)
        : plan_(plan), stats_(stats), cycle_(plan.duration_s.has_value()) {
        const int ms = build_stream_unit_ms(plan);
        hold_frames_ = to_frames(plan.label_hold_s, ms);
        repeat_frames_ = to_frames(plan.label_repeat_s, ms);
        interval_frames_ = to_frames(plan.slide_interval_s, ms);
        // A data group holds back the labels while it is on air: keep it to
        // about two seconds of X-PAD (short X-PAD carries 4 bytes a frame).
        const double frames_per_s = 1000.0 / ms;
        const double xpad_per_s = (plan.xpad_kind == XpadKind::Short ? 4.0 : plan.xpad_size) * frames_per_s;
        const auto two_seconds = static_cast<size_t>(2.0 * xpad_per_s);
        segment_bytes_ = two_seconds < 256                    ? 256
                         : two_seconds > kMotBodySegmentBytes ? kMotBodySegmentBytes
                                                              : two_seconds;
    }

    void set_frame(size_t t) { frame_ = t; }

    std::optional<PadItem> next() {
        if (queue_.empty() && !closing_) queue_label();
        if (queue_.empty() && !closing_) queue_data_group();
        if (queue_.empty()) return std::nullopt;
        PadItem item = std::move(queue_.front());
        queue_.pop_front();
        return item;
    }

    // From now on only what is queued goes out.
    void close() { closing_ = true; }
    bool idle() const { return queue_.empty(); }

    // Every label held for its time and every slide sent once.
    bool all_sent_once() const {
        const bool labels_done =
            plan_.labels.empty() || (labels_started_ >= plan_.labels.size() && frame_ >= label_start_ + hold_frames_);
        return labels_done && next_slide_ >= plan_.slides.size() && slide_groups_.empty() && updates_.empty() &&
               queue_.empty();
    }

private:
    // Each label is held from its first transmission on, so that a long data
    // group on air delays a label but never skips it.
    void queue_label() {
        const size_t n = plan_.labels.size();
        if (n == 0) return;
        const bool due_next = labels_started_ == 0 || frame_ >= label_start_ + hold_frames_;
        // Cycling through one label would only resend it.
        const bool more = labels_started_ == 0 || (cycle_ ? n > 1 : labels_started_ < n);
        const bool changed = due_next && more;
        // A repeat waits its time, and while a slide is under way it lets at
        // least one data group go first, so that neither starves the other.
        if (!changed && (frame_ - last_label_frame_ < repeat_frames_ || (slide_pending() && !data_group_sent_))) return;
        data_group_sent_ = false;
        if (changed) {
            // A new message gets the other toggle value, and is preceded by a
            // clear display command with its own toggle (EN 300 401, 7.4.5.2).
            label_toggle_ = labels_started_ ? !label_toggle_ : false;
            command_toggle_ = labels_started_ ? !command_toggle_ : false;
            label_index_ = labels_started_ % n;
            ++labels_started_;
            label_start_ = frame_;
            ++stats_.label_changes;
            if (plan_.clear_display) queue_.push_back(pad_item_label_segment(label_clear_display(command_toggle_)));
            // A new label with tags is a new programme item (TS 102 980, 5.2.1).
            if (!tags().empty()) item_toggle_ = !item_toggle_;
            dlplus_toggle_ = !dlplus_toggle_;
        }
        for (auto &seg : label_segments(plan_.labels[label_index_], plan_.charset, label_toggle_))
            queue_.push_back(pad_item_label_segment(std::move(seg)));
        // The DL Plus command follows the label it belongs to (7.4), linked
        // to it by the label's toggle.
        if (!tags().empty()) {
            const auto command = pad_dlplus_tags_command(item_toggle_, true, tags());
            for (auto &seg : pad_dlplus_segments(command, dlplus_toggle_, label_toggle_))
                queue_.push_back(pad_item_label_segment(std::move(seg)));
            ++stats_.dlplus_commands;
        }
        last_label_frame_ = frame_;
        ++stats_.label_transmissions;
    }

    void queue_data_group() {
        const size_t n = plan_.slides.size();
        if (slide_groups_.empty() && n > 0 && (cycle_ || next_slide_ < n) && frame_ >= next_slide_ * interval_frames_) {
            const size_t index = next_slide_ % n;
            const BuildStreamSlide &slide = plan_.slides[index];
            // A slide sent again keeps its transport id and header.
            const auto tid = static_cast<uint16_t>(index + 1);
            const auto header = pad_slide_header(static_cast<uint32_t>(slide.body.size()), slide.subtype,
                                                 tool::utf8_truncate(slide.content_name, 96), slide.params);
            for (auto &dg : writer_.object(tid, header, slide.body, segment_bytes_))
                slide_groups_.push_back(std::move(dg));
            if (slide.params.update_after_s) {
                // Its own transport id: an update is linked by ContentName (EN 301 234, 7.1.3).
                const auto update = pad_slide_header_update(slide.content_name, slide.params);
                const size_t due = frame_ + to_frames(*slide.params.update_after_s, mp2_frame_ms(plan_.format));
                updates_.push_back({due, static_cast<uint16_t>(0x8000 + index), update});
                std::stable_sort(updates_.begin(), updates_.end(),
                                 [](const Update &a, const Update &b) { return a.due < b.due; });
            }
            ++next_slide_;
            ++stats_.slides_started;
        }
        if (slide_groups_.empty() && !updates_.empty() && frame_ >= updates_.front().due) {
            const Update &u = updates_.front();
            slide_groups_.push_back(writer_.data_group(3, u.transport_id, 0, true, u.header.data(), u.header.size()));
            updates_.pop_front();
            ++stats_.header_updates;
        }
        if (slide_groups_.empty()) return;
        std::vector<uint8_t> dg = std::move(slide_groups_.front());
        slide_groups_.pop_front();
        data_group_sent_ = true;
        queue_.push_back(pad_item_dgli(data_group_length_indicator(dg.size())));
        queue_.push_back(pad_item_mot(std::move(dg)));
        ++stats_.data_groups;
    }

    const std::vector<LabelTag> &tags() const {
        static const std::vector<LabelTag> kNone;
        return label_index_ < plan_.label_tags.size() ? plan_.label_tags[label_index_] : kNone;
    }

    bool slide_pending() const {
        const size_t n = plan_.slides.size();
        return !slide_groups_.empty() || (!updates_.empty() && frame_ >= updates_.front().due) ||
               (n > 0 && (cycle_ || next_slide_ < n) && frame_ >= next_slide_ * interval_frames_);
    }

    const BuildStreamPlan &plan_;
    BuildStreamStats &stats_;
    bool cycle_;
    bool closing_ = false;
    bool data_group_sent_ = false;
    size_t hold_frames_ = 1, repeat_frames_ = 1, interval_frames_ = 1;
    size_t frame_ = 0;
    std::deque<PadItem> queue_;
    size_t labels_started_ = 0;
    size_t label_index_ = 0;
    size_t label_start_ = 0;
    size_t segment_bytes_ = kMotBodySegmentBytes;
    size_t last_label_frame_ = 0;
    bool label_toggle_ = false;
    bool command_toggle_ = false;
    bool dlplus_toggle_ = true;  // the first new label makes it 0
    bool item_toggle_ = true;
    size_t next_slide_ = 0;
    std::deque<std::vector<uint8_t>> slide_groups_;
    struct Update {
        size_t due;  // frame from which it may go out
        uint16_t transport_id;
        std::vector<uint8_t> header;
    };
    std::deque<Update> updates_;
    MotDataGroupWriter writer_;
};

}  // namespace

int build_stream_unit_ms(const BuildStreamPlan &plan) {
    return plan.codec == BuildStreamCodec::DabPlus ? kDabPlusAuMs : mp2_frame_ms(plan.format);
}

std::string build_stream_problem(const BuildStreamPlan &plan) {
    std::string problem;
    size_t room = 0;
    if (plan.codec == BuildStreamCodec::DabPlus) {
        // An AU carries its X-PAD whole: as much room as the largest field.
        const size_t xpad = plan.xpad_kind == XpadKind::Short ? 4 : plan.xpad_size;
        problem = dabplus_format_problem(plan.dabplus, xpad + 2);
        room = kXpadMaxVariable;
    } else {
        problem = mp2_format_problem(plan.format);
        room = mp2_xpad_capacity(plan.format);
    }
    if (!problem.empty()) return problem;
    if (plan.xpad_kind == XpadKind::Short) {
        if (room < 4) return "the frame has no room for short X-PAD";
        return {};
    }
    if (plan.xpad_size < kXpadMinVariable || plan.xpad_size > kXpadMaxVariable)
        return "variable X-PAD size must be between 6 and 196 bytes";
    if (plan.xpad_size > room)
        return "variable X-PAD of " + std::to_string(plan.xpad_size) + " bytes does not fit these frames (at most " +
               std::to_string(room) + ")";
    if (!plan.slides.empty() && plan.xpad_size < kXpadMinForDataGroups)
        return "slides need variable X-PAD of at least 11 bytes (or short X-PAD)";
    return {};
}

bool build_stream(const BuildStreamPlan &plan, const std::function<bool(const std::vector<uint8_t> &)> &sink,
                  BuildStreamStats &stats) {
    stats = BuildStreamStats{};
    Schedule schedule(plan, stats);
    XpadPacker packer(plan.xpad_kind, plan.xpad_size, [&schedule] { return schedule.next(); });
    const bool dabplus = plan.codec == BuildStreamCodec::DabPlus;
    std::optional<DabPlusSuperframeWriter> superframes;
    if (dabplus) superframes.emplace(plan.dabplus);
    // DAB+ AUs go out in whole superframes.
    const size_t unit = dabplus ? kDabPlusAusPerSuperframe : 1;
    // Without a duration the stream ends once everything went out; ten hours
    // is far beyond any plan and only guards against a schedule that stalls.
    size_t limit = to_frames(plan.duration_s ? *plan.duration_s : 36000.0, build_stream_unit_ms(plan));
    limit = (limit + unit - 1) / unit * unit;
    std::vector<uint8_t> chunk;
    constexpr size_t kFramesPerChunk = 256;
    for (size_t t = 0; t < limit; ++t) {
        schedule.set_frame(t);
        if (!plan.duration_s && t > 0 && t % unit == 0 && schedule.all_sent_once()) {
            // Finish the label transmission under way, then stop.
            schedule.close();
            if (schedule.idle() && !packer.busy()) break;
        }
        const FramePad pad = packer.next_frame();
        if (dabplus)
            superframes->add_au(pad, chunk);
        else
            mp2_write_frame(plan.format, pad.xpad, mp2_fpad_byte0(pad.xpad_indicator), mp2_fpad_byte1(pad.ci_flag),
                            chunk);
        ++stats.frames;
        if (stats.frames % kFramesPerChunk == 0) {
            if (!sink(chunk)) return false;
            chunk.clear();
        }
    }
    if (!chunk.empty() && !sink(chunk)) return false;
    stats.finished = plan.duration_s.has_value() || schedule.all_sent_once();
    return true;
}

}  // namespace korvane::encode
