// What every fuzz harness checks besides the sanitizers: the library's
// callbacks see only bytes that lie in its own buffers, and the state that
// the host may read stays well-formed. A broken check calls the failure
// handler: abort() under a fuzzing engine, a test failure in the suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "korvane.h"

namespace korvane::fuzz {

using failure_handler_t = void (*)(const char *what);

}  // namespace korvane::fuzz

// Present under the sanitizers: writes where their reports go, which stays
// open when libFuzzer's -close_fd_mask closes stderr.
extern "C" void __sanitizer_report_error_summary(const char *summary) __attribute__((weak));

namespace korvane::fuzz {

inline void abort_on_failure(const char *what) {
    char text[512];
    std::snprintf(text, sizeof text, "harness check failed: %s", what);
    if (__sanitizer_report_error_summary != nullptr) {
        __sanitizer_report_error_summary(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
    std::abort();
}

inline failure_handler_t &failure_handler() {
    static failure_handler_t handler = abort_on_failure;
    return handler;
}

#define KORVANE_FUZZ_STR2(x) #x
#define KORVANE_FUZZ_STR(x) KORVANE_FUZZ_STR2(x)
#define KORVANE_FUZZ_CHECK(cond)                                                                               \
    do {                                                                                                       \
        if (!(cond)) ::korvane::fuzz::failure_handler()(#cond " at " __FILE__ ":" KORVANE_FUZZ_STR(__LINE__)); \
    } while (0)

// Reads every byte handed to a callback so that the sanitizers see a read
// that leaves its buffer; the sum keeps the loop from being optimised away.
inline uint32_t touch(const uint8_t *data, int length) {
    uint32_t sum = 0;
    for (int i = 0; i < length; ++i) sum += data[i];
    return sum;
}

struct Deliveries {
    uint32_t labels = 0;
    uint32_t objects = 0;
    uint32_t checksum = 0;
    // Through korvane_events.
    uint32_t label_events = 0;
    uint32_t dlplus = 0;
    uint32_t clears = 0;
    uint32_t slides = 0;
};

inline Deliveries &deliveries() {
    static Deliveries d;
    return d;
}

// Event 400: the label is dls_buf, at most 129 bytes, zero-padded to 130.
inline int on_pad_event(int event, int arg1, int arg2, int length, uint8_t *data) {
    KORVANE_FUZZ_CHECK(event == RESPONSE_DLS);
    KORVANE_FUZZ_CHECK(arg1 == 0);
    KORVANE_FUZZ_CHECK(arg2 >= 0 && arg2 <= 15);
    KORVANE_FUZZ_CHECK(data == dls_buf);
    KORVANE_FUZZ_CHECK(length >= 1 && length <= 129);
    if (data != dls_buf || length < 0 || length > 129) return 0;
    for (int i = length; i < static_cast<int>(sizeof dls_buf); ++i) KORVANE_FUZZ_CHECK(dls_buf[i] == 0);
    ++deliveries().labels;
    deliveries().checksum += touch(data, length);
    return 0;
}

// Event 402: the body of a delivered JFIF slot, exactly body_length bytes.
inline int on_mot_event(int event, int arg1, int arg2, int length, uint8_t *data) {
    KORVANE_FUZZ_CHECK(event == RESPONSE_MOT_OBJECT);
    KORVANE_FUZZ_CHECK(arg1 == 0 && arg2 == 0);
    KORVANE_FUZZ_CHECK(data != nullptr && length > 0);
    const mot_object_t *slot = nullptr;
    for (const mot_object_t &o : mot_object_mngr_list)
        if (o.body == data) slot = &o;
    KORVANE_FUZZ_CHECK(slot != nullptr);
    if (slot == nullptr) return 0;
    KORVANE_FUZZ_CHECK(slot->body_length == static_cast<uint32_t>(length));
    KORVANE_FUZZ_CHECK(slot->delivered == 255);
    KORVANE_FUZZ_CHECK(mot_get_content_type(&slot->header_core) == MOT_CONTENT_JFIF);
    KORVANE_FUZZ_CHECK(slot->header_core.body_size == static_cast<uint32_t>(length));
    ++deliveries().objects;
    deliveries().checksum += touch(data, length);
    return 0;
}

// The events record: every byte an event hands over is read, and the
// records keep their bounds.
inline void touch_text(const uint8_t *data, size_t length, size_t bound) {
    KORVANE_FUZZ_CHECK(length <= bound);
    KORVANE_FUZZ_CHECK(length == 0 || data != nullptr);
    if (data != nullptr) deliveries().checksum += touch(data, static_cast<int>(length));
}

// Events of a decoder whose user is null are counted in deliveries(); those
// of a decoder with a user (a second decoder over the same input) are only
// checked.
template <typename Counter>
inline void count_delivery(void *user, Counter &counter) {
    if (user == nullptr) ++counter;
}

inline korvane_events checking_events() {
    korvane_events e{};
    e.size = sizeof e;
    e.label = [](void *user, const korvane_label *l) {
        KORVANE_FUZZ_CHECK(l->size == sizeof *l && l->length >= 1 && l->charset <= 15 && l->toggle <= 1);
        touch_text(l->bytes, l->length, 129);
        count_delivery(user, deliveries().label_events);
    };
    e.dlplus = [](void *user, const korvane_label *l, const korvane_dlplus *t) {
        KORVANE_FUZZ_CHECK(t->size == sizeof *t && t->count <= 4 && l->length <= 128);
        touch_text(l->bytes, l->length, 128);
        for (uint32_t k = 0; k < t->count && k < 4; ++k) {
            const korvane_dlplus_tag &tag = t->tags[k];
            KORVANE_FUZZ_CHECK(tag.content_type != 0 && tag.content_type <= 127);
            KORVANE_FUZZ_CHECK(static_cast<size_t>(tag.byte_start) + tag.byte_length <= l->length);
            if (static_cast<size_t>(tag.byte_start) + tag.byte_length <= l->length)
                touch_text(l->bytes + tag.byte_start, tag.byte_length, 128);
        }
        count_delivery(user, deliveries().dlplus);
    };
    e.label_clear = [](void *user) { count_delivery(user, deliveries().clears); };
    e.slide = [](void *user, const korvane_slide *s) {
        KORVANE_FUZZ_CHECK(s->size == sizeof *s && s->content_type == 2);
        KORVANE_FUZZ_CHECK(s->content_subtype == 1 || s->content_subtype == 3);
        KORVANE_FUZZ_CHECK(s->body != nullptr && s->body_length > 0);
        touch_text(s->body, s->body_length, 0xFFFFFFF);
        touch_text(s->content_name, s->content_name_length, 128);
        touch_text(s->category_title, s->category_title_length, 128);
        touch_text(s->click_through_url, s->click_through_url_length, 512);
        touch_text(s->alternative_location_url, s->alternative_location_url_length, 512);
        KORVANE_FUZZ_CHECK(s->format <= KORVANE_FORMAT_PNG && s->trigger <= KORVANE_TIME_INVALID &&
                           s->expire <= KORVANE_TIME_INVALID);
        count_delivery(user, deliveries().slides);
    };
    return e;
}

// One ordered list: links agree both ways, keys ascend, count matches. The
// walk is bounded so that a cycle is reported instead of hanging.
inline bool ordered_list_sound(const ordered_list_t &list) {
    uint32_t n = 0;
    const ordered_node_t *prev = nullptr;
    for (const ordered_node_t *node = list.first; node != nullptr; node = node->next) {
        if (++n > list.count) return false;
        if (node->prev != prev) return false;
        if (prev != nullptr && prev->key > node->key) return false;
        prev = node;
    }
    return n == list.count && list.last == prev;
}

// The MOT store and table as the decoder leaves them after every call:
// sessions are distinct, ascending and sound, total_size is the sum of the
// segments, and every session belongs to a transport id that holds a slot
// (else the exit would never free it).
inline void check_mot_state() {
    KORVANE_FUZZ_CHECK(mngr_list_index < 10);
    for (const mot_object_t &o : mot_object_mngr_list) {
        KORVANE_FUZZ_CHECK(o.transport_id >= -1 && o.transport_id <= 0xFFFF);
        KORVANE_FUZZ_CHECK(o.delivered == 0 || o.delivered == 255);
    }
    for (const ordered_list_t *list : {&header_list, &body_list}) {
        KORVANE_FUZZ_CHECK(ordered_list_sound(*list));
        if (!ordered_list_sound(*list)) return;
        const mot_session_t *before = nullptr;
        for (const ordered_node_t *node = list->first; node != nullptr; node = node->next) {
            const auto *session = reinterpret_cast<const mot_session_t *>(node);
            KORVANE_FUZZ_CHECK(node->key == session->transport_id);
            KORVANE_FUZZ_CHECK(before == nullptr || before->transport_id != session->transport_id);
            KORVANE_FUZZ_CHECK(session->state >= MOT_SESSION_NEW && session->state <= MOT_SESSION_JOINED);
            bool has_slot = false;
            for (const mot_object_t &o : mot_object_mngr_list) has_slot |= o.transport_id == session->transport_id;
            KORVANE_FUZZ_CHECK(has_slot);
            KORVANE_FUZZ_CHECK(ordered_list_sound(session->segments));
            if (!ordered_list_sound(session->segments)) continue;
            uint64_t total = 0;
            const mot_segment_t *last = nullptr;
            for (const ordered_node_t *s = session->segments.first; s != nullptr; s = s->next) {
                const auto *segment = reinterpret_cast<const mot_segment_t *>(s);
                KORVANE_FUZZ_CHECK(s->key == segment->segment_number);
                KORVANE_FUZZ_CHECK(last == nullptr || last->segment_number < segment->segment_number);
                KORVANE_FUZZ_CHECK(segment->length == 0 || segment->data != nullptr);
                total += segment->length;
                last = segment;
            }
            KORVANE_FUZZ_CHECK(total == session->total_size);
            before = session;
        }
    }
}

}  // namespace korvane::fuzz
