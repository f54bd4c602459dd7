// korvane.hpp - C++ interface over korvane_decoder (korvane.h), header only.
//
//   korvane::Decoder decoder({
//       [](const korvane_label &label) { /* label.bytes, label.length */ },
//       [](const korvane_slide &slide) { /* slide.body, slide.body_length */ },
//   });
//   for (const auto &frame : frames) decoder.feed_frame(frame);
//
// A Decoder owns one korvane_decoder: movable, not copyable. Handlers run
// inside feed_frame(); an exception a handler throws is held while the
// library finishes the frame and rethrown by feed_frame() (the first one, if
// several). Nothing of this header is compiled into the library.
#ifndef KORVANE_HPP
#define KORVANE_HPP

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "korvane.h"

namespace korvane {

class Decoder {
public:
    // The handlers; an empty one is not called.
    struct Events {
        std::function<void(const korvane_label &)> label;
        std::function<void(const korvane_slide &)> slide;
    };

    // A decoder in the state of audio_pad_init + mot_decoder_init. Throws
    // std::bad_alloc when the library cannot allocate it.
    Decoder() : Decoder(Events{}) {}
    explicit Decoder(Events events) : state_(new State{std::move(events), nullptr}) {
        korvane_events record{};
        record.size = sizeof record;
        record.label = &Decoder::on_label;
        record.slide = &Decoder::on_slide;
        handle_ = korvane_decoder_new(&record, state_.get());
        if (handle_ == nullptr) throw std::bad_alloc();
    }
    ~Decoder() { korvane_decoder_free(handle_); }

    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    // A moved-from Decoder holds nothing: feeding it does nothing.
    Decoder(Decoder &&other) noexcept : state_(std::move(other.state_)), handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    Decoder &operator=(Decoder &&other) noexcept {
        if (this != &other) {
            korvane_decoder_free(handle_);
            state_ = std::move(other.state_);
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }

    // One MPEG Audio Layer II frame of which length bytes are readable.
    void feed_frame(const uint8_t *frame, size_t length) {
        korvane_decoder_feed_frame(handle_, frame, length);
        if (state_ != nullptr && state_->thrown != nullptr)
            std::rethrow_exception(std::exchange(state_->thrown, nullptr));
    }
    // Any contiguous range of bytes: std::vector<uint8_t>, std::array, a span.
    template <typename Bytes, typename = std::enable_if_t<sizeof(*std::declval<const Bytes &>().data()) == 1>>
    void feed_frame(const Bytes &frame) {
        feed_frame(reinterpret_cast<const uint8_t *>(frame.data()), static_cast<size_t>(frame.size()));
    }

    // Drops everything under way and every slot (a retune).
    void reset() { korvane_decoder_reset(handle_); }
    // The decoder's view of the frame fed last; null for a moved-from Decoder.
    const audio_property_t *property() const { return korvane_decoder_property(handle_); }
    // The C handle, owned by this Decoder; null for a moved-from one.
    korvane_decoder *get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    struct State {
        Events events;
        std::exception_ptr thrown;
    };

    // No exception crosses the library: it is kept and rethrown afterwards.
    template <typename Record>
    static void call(const std::function<void(const Record &)> &handler, State &state, const Record &record) {
        if (!handler || state.thrown != nullptr) return;
        try {
            handler(record);
        } catch (...) {
            state.thrown = std::current_exception();
        }
    }
    static void on_label(void *user, const korvane_label *label) {
        State &state = *static_cast<State *>(user);
        call(state.events.label, state, *label);
    }
    static void on_slide(void *user, const korvane_slide *slide) {
        State &state = *static_cast<State *>(user);
        call(state.events.slide, state, *slide);
    }

    // On the heap, so that the library's user pointer survives a move.
    std::unique_ptr<State> state_;
    korvane_decoder *handle_ = nullptr;
};

}  // namespace korvane

#endif  // KORVANE_HPP
