// MOT segment store: the segments of MOT headers and bodies received so far,
// per transport id, until a series is complete (EN 301 234, 5.1).
#include "mot/mot_segment_store.h"

#include <cstring>

#include "common/alloc.h"
#include "decoder/decoder.h"

using korvane::mot_arena_alloc;
using korvane::mot_arena_calloc;
using korvane::mot_arena_free;

ordered_list_t header_list{};
ordered_list_t body_list{};

namespace {

// Every record of the store begins with its link, so a node is its record.
mot_session_t *mot_as_session(ordered_node_t *node) { return reinterpret_cast<mot_session_t *>(node); }
mot_segment_t *mot_as_segment(ordered_node_t *node) { return reinterpret_cast<mot_segment_t *>(node); }

void *mot_new(const mot_store_memory_t &memory, size_t size) {
    return mot_arena_alloc(memory.carve ? memory.held : nullptr, size);
}
void *mot_new_zeroed(const mot_store_memory_t &memory, size_t size) {
    return mot_arena_calloc(memory.carve ? memory.held : nullptr, size);
}
void mot_give_back(const mot_store_memory_t &memory, void *p) { mot_arena_free(memory.held, p); }

void mot_free_segment(const mot_store_memory_t &memory, mot_segment_t *segment) {
    mot_give_back(memory, segment->data);
    mot_give_back(memory, segment);
}

}  // namespace

mot_store_memory_t mot_decoder_memory(korvane_decoder &d) { return {&d.mot.arena, true}; }

// The host's records come from the heap; what it gives back of the default
// decoder's lists goes back to that decoder's arena.
mot_store_memory_t mot_host_memory() { return {&korvane_default_decoder.mot.arena, false}; }

int mot_match_key(void *node, void *key) {
    const uint32_t wanted = *static_cast<const uint16_t *>(key);
    return static_cast<const ordered_node_t *>(node)->key == wanted ? 1 : 0;
}

extern "C" ordered_list_t *mot_list_init(ordered_list_t *head) {
    return ordered_list_init(head, ORDER_ASCENDING, INSERT_BEFORE_EQUAL);
}

// ordered_list_linear_search with mot_match_key, without a call per node.
extern "C" ordered_node_t *mot_search_session(ordered_list_t *list, uint16_t key) {
    if (list->count == 0) return nullptr;
    const uint32_t wanted = key;
    for (ordered_node_t *node = list->first; node != nullptr; node = node->next)
        if (node->key == wanted) return node;
    return nullptr;
}

// One function, two exported names.
extern "C" ordered_node_t *mot_search_element(ordered_list_t *list, uint16_t key)
    __attribute__((alias("mot_search_session")));

ordered_list_t *mot_insert_session(const mot_store_memory_t &memory, ordered_list_t *list, uint16_t transport_id) {
    auto *session = static_cast<mot_session_t *>(mot_new_zeroed(memory, sizeof(mot_session_t)));
    if (session == nullptr) return nullptr;
    session->transport_id = transport_id;
    const uint32_t before = list->count;
    ordered_list_push(list, &session->link, transport_id);
    if (list->count == before) {
        // A list without a valid mode links no second node; an unlinked
        // session could never be found or freed again.
        mot_give_back(memory, session);
        return nullptr;
    }
    mot_list_init(&session->segments);
    session->total_size = 0;
    return &session->segments;
}

extern "C" ordered_list_t *mot_insert_element(ordered_list_t *list, uint16_t transport_id) {
    return mot_insert_session(mot_host_memory(), list, transport_id);
}

mot_put_outcome_t mot_put_segment(const mot_store_memory_t &memory, mot_session_t *session, uint16_t segment_number,
                                  const uint8_t *bytes, uint16_t length) {
    mot_segment_t *segment = mot_as_segment(mot_search_session(&session->segments, segment_number));
    if (segment == nullptr) {
        segment = static_cast<mot_segment_t *>(mot_new_zeroed(memory, sizeof(mot_segment_t)));
        if (segment == nullptr) return {nullptr, false};
        segment->data = static_cast<uint8_t *>(mot_new(memory, length));
        if (segment->data == nullptr) {
            mot_give_back(memory, segment);
            return {nullptr, false};
        }
        if (length != 0) std::memcpy(segment->data, bytes, length);
        segment->length = length;
        segment->segment_number = segment_number;
        const uint32_t before = session->segments.count;
        ordered_list_push(&session->segments, &segment->link, segment_number);
        if (session->segments.count == before) {
            mot_free_segment(memory, segment);
            return {nullptr, false};
        }
        session->total_size += length;
        return {&session->segments, true};
    }
    if (segment->length == length) {
        // A repetition (EN 301 234, 5.1.1: objects are sent cyclically).
        if (length == 0 || std::memcmp(segment->data, bytes, length) == 0) return {nullptr, true};
        std::memcpy(segment->data, bytes, length);
        return {segment->data, true};
    }
    // The new bytes are allocated before the old ones go, so a failure leaves
    // the segment and total_size as they were.
    auto *data = static_cast<uint8_t *>(mot_new(memory, length));
    if (data == nullptr) return {nullptr, false};
    if (length != 0) std::memcpy(data, bytes, length);
    session->total_size = session->total_size - segment->length + length;
    mot_give_back(memory, segment->data);
    segment->data = data;
    segment->length = length;
    return {data, true};
}

mot_put_outcome_t mot_put_segment(mot_session_t *session, uint16_t segment_number, const uint8_t *bytes,
                                  uint16_t length) {
    return mot_put_segment(mot_host_memory(), session, segment_number, bytes, length);
}

extern "C" void *mot_add_session(mot_session_t *session, uint16_t segment_number, const uint8_t *bytes,
                                 uint16_t length) {
    return mot_put_segment(session, segment_number, bytes, length).result;
}

extern "C" int mot_check_session(mot_session_t *session) {
    if (session->state != MOT_SESSION_LAST_SEEN) return 0;
    const ordered_node_t *last = session->segments.last;
    if (session->segments.count == 0 || last == nullptr) return 0;
    // Distinct ascending numbers: count = highest + 1 exactly when none is missing.
    return session->segments.count == last->key + 1u ? 1 : 0;
}

namespace {

// True when the keys rise strictly from node to node: each key is then the
// only one of its value, and the walk in list order meets them by number.
bool mot_keys_rise(const ordered_list_t &segments) {
    if (segments.count == 0) return false;
    for (const ordered_node_t *node = segments.first; node != nullptr && node->next != nullptr; node = node->next)
        if (node->next->key <= node->key) return false;
    return true;
}

}  // namespace

void mot_concat_segments(mot_session_t *session, uint8_t *out) {
    const uint32_t capacity = session->total_size;
    uint32_t position = 0;
    const auto count = static_cast<uint16_t>(session->segments.count);
    // The store's lists rise strictly, and segment n follows segment n - 1;
    // any other list is searched number by number.
    const bool in_order = mot_keys_rise(session->segments);
    const ordered_node_t *next = in_order ? session->segments.first : nullptr;
    for (uint16_t number = 0; number < count; ++number) {
        const ordered_node_t *node = next;
        if (node == nullptr || node->key != number) node = mot_search_session(&session->segments, number);
        if (in_order && node != nullptr) next = node->next;
        const auto *segment = reinterpret_cast<const mot_segment_t *>(node);
        if (segment == nullptr || segment->data == nullptr) continue;
        if (segment->length > capacity - position) break;
        if (segment->length != 0) std::memcpy(out + position, segment->data, segment->length);
        position += segment->length;
    }
}

extern "C" void mot_delete_session(ordered_list_t *list, uint16_t transport_id, uint16_t segment_number) {
    mot_session_t *session = mot_as_session(mot_search_session(list, transport_id));
    if (session == nullptr) return;
    mot_segment_t *segment = mot_as_segment(mot_search_session(&session->segments, segment_number));
    if (segment == nullptr) return;
    session->total_size -= segment->length;
    ordered_list_pop_item(&session->segments, &segment->link);
    mot_free_segment(mot_host_memory(), segment);
}

void mot_delete_all_segments(const mot_store_memory_t &memory, ordered_list_t *segments) {
    while (segments->count != 0) {
        ordered_node_t *node = ordered_list_pop_back(segments);
        if (node == nullptr) break;
        mot_free_segment(memory, mot_as_segment(node));
    }
}

extern "C" void mot_delete_all_session(ordered_list_t *segments) {
    mot_delete_all_segments(mot_host_memory(), segments);
}

void mot_remove_session(const mot_store_memory_t &memory, ordered_list_t *list, uint16_t transport_id) {
    mot_session_t *session = mot_as_session(mot_search_session(list, transport_id));
    if (session == nullptr) return;
    ordered_list_pop_item(list, &session->link);
    mot_delete_all_segments(memory, &session->segments);
    mot_give_back(memory, session);
}

extern "C" void mot_remove_element(ordered_list_t *list, uint16_t transport_id) {
    mot_remove_session(mot_host_memory(), list, transport_id);
}
