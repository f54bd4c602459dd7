// Internal side of the MOT segment store (header_list / body_list).
#pragma once

#include <cstdint>

#include "korvane.h"

// Outcome of storing one segment in a session.
struct mot_put_outcome_t {
    void *result;  // what mot_add_session returns for it
    bool stored;   // false: an allocation failed and the segment was dropped
};

// mot_add_session with the allocation outcome: a segment whose record or
// bytes cannot be allocated is dropped and the session stays as it was.
mot_put_outcome_t mot_put_segment(mot_session_t *session, uint16_t segment_number, const uint8_t *bytes,
                                  uint16_t length);

// Predicate of mot_search_session: the node's 32-bit key against the
// zero-extended 16-bit key at key (a uint16_t).
int mot_match_key(void *node, void *key);

// Joins the segments 0 .. count-1 of a complete session into out, which holds
// at least total_size bytes; never writes more than total_size bytes.
void mot_concat_segments(mot_session_t *session, uint8_t *out);
