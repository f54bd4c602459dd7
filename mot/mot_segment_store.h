// Internal side of the MOT segment store (header_list / body_list).
#pragma once

#include <cstdint>

#include "korvane.h"
#include "mot/mot_arena.h"

// Where the store's records and bytes come from and go back to: new ones
// from held (carve) or from the heap; a freed one back to held when it was
// carved there, else to the heap.
struct mot_store_memory_t {
    korvane::MotArena *held;
    bool carve;
};
// A decoder's own sessions: carved from its arena.
mot_store_memory_t mot_decoder_memory(korvane_decoder &d);
// What the exported functions use: the heap for new records, and the
// default decoder's arena for records of its lists a host gives back.
mot_store_memory_t mot_host_memory();

// mot_insert_element with the given memory.
ordered_list_t *mot_insert_session(const mot_store_memory_t &memory, ordered_list_t *list, uint16_t transport_id);
// mot_remove_element with the given memory.
void mot_remove_session(const mot_store_memory_t &memory, ordered_list_t *list, uint16_t transport_id);
// mot_delete_all_session with the given memory.
void mot_delete_all_segments(const mot_store_memory_t &memory, ordered_list_t *segments);

// Outcome of storing one segment in a session.
struct mot_put_outcome_t {
    void *result;  // what mot_add_session returns for it
    bool stored;   // false: an allocation failed and the segment was dropped
};

// mot_add_session with the allocation outcome: a segment whose record or
// bytes cannot be allocated is dropped and the session stays as it was.
mot_put_outcome_t mot_put_segment(const mot_store_memory_t &memory, mot_session_t *session, uint16_t segment_number,
                                  const uint8_t *bytes, uint16_t length);
// The same with mot_host_memory().
mot_put_outcome_t mot_put_segment(mot_session_t *session, uint16_t segment_number, const uint8_t *bytes,
                                  uint16_t length);

// Predicate of mot_search_session: the node's 32-bit key against the
// zero-extended 16-bit key at key (a uint16_t).
int mot_match_key(void *node, void *key);

// Joins the segments 0 .. count-1 of a complete session into out, which holds
// at least total_size bytes; never writes more than total_size bytes.
void mot_concat_segments(mot_session_t *session, uint8_t *out);
