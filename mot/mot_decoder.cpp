// MOT decoder: reassembles MOT headers (data group type 3) and bodies (type 4)
// from their segments (EN 301 234, 5.1) and hands complete ones on.
#include "mot/mot_decoder.h"

#include "common/alloc.h"
#include "common/byte_view.h"
#include "decoder/decoder.h"
#include "mot/mot_header.h"
#include "mot/mot_object_table.h"
#include "mot/mot_segment_store.h"

using korvane::ByteView;

namespace {

constexpr int kMotHeaderGroup = 3;  // EN 301 234, 5.1.2
constexpr int kMotBodyGroup = 4;    // EN 301 234, 5.1.4
// Headers up to this size are joined without an allocation (the slideshow's
// run to a few hundred bytes; TS 101 499, 6.2).
constexpr uint32_t kMotHeaderOnStack = 1024;

mot_session_t *mot_find_session(ordered_list_t *list, uint16_t transport_id) {
    return reinterpret_cast<mot_session_t *>(mot_search_session(list, transport_id));
}

// State after a stored segment; true when the completion test is due.
bool mot_advance_state(mot_session_t &session, bool last) {
    if (last) {
        session.state = MOT_SESSION_LAST_SEEN;
        return true;
    }
    switch (session.state) {
    case MOT_SESSION_LAST_SEEN: return true;  // a missing segment may just have come
    case MOT_SESSION_NEW: session.state = MOT_SESSION_RECEIVING; return false;
    default: return false;
    }
}

}  // namespace

mot_session_t *mot_store_segment(korvane_decoder &d, ordered_list_t *list, uint16_t transport_id,
                                 uint16_t segment_number, uint16_t length, const uint8_t *bytes) {
    mot_take_slot(d, transport_id);
    mot_session_t *session = mot_find_session(list, transport_id);
    if (session == nullptr) {
        mot_insert_session(mot_decoder_memory(d), list, transport_id);
        session = mot_find_session(list, transport_id);
        if (session == nullptr) return nullptr;
    }
    if (!mot_put_segment(mot_decoder_memory(d), session, segment_number, bytes, length).stored) return nullptr;
    return session;
}

void mot_decode(korvane_decoder &d, const uint8_t *data_field, const dg_info_t *info) {
    if (!mot_table_ready(d) || data_field == nullptr || info == nullptr) return;
    // Segmentation header (EN 301 234, 5.1.1): repetition count, segment size.
    // dg_decoder has checked that the segment lies inside the data field.
    const ByteView head(data_field, 2);
    const auto size = static_cast<uint16_t>((head.at(0) & 0x1F) << 8 | head.at(1));
    if (size == 0) return;
    const ByteView segment = ByteView(data_field, 2u + size).sub(2);

    const bool is_body = info->header.type == kMotBodyGroup;
    if (!is_body && info->header.type != kMotHeaderGroup) return;
    ordered_list_t *list = is_body ? d.records.body_list : d.records.header_list;
    const uint16_t transport_id = info->session.transport_id;

    mot_session_t *session =
        mot_store_segment(d, list, transport_id, info->session.segment_number, size, segment.data());
    if (session == nullptr) return;
    if (!mot_advance_state(*session, info->session.last_flag == 1)) return;
    if (mot_check_session(session) != 1) return;

    const uint32_t total = session->total_size;
    if (!is_body && total <= kMotHeaderOnStack) {
        // A header is parsed into the slot and not kept: short ones are
        // joined on the stack.
        uint8_t joined[kMotHeaderOnStack];
        session->state = MOT_SESSION_JOINED;
        mot_concat_segments(session, joined);
        mot_decode_header(d, ByteView(joined, total), transport_id);
        return;
    }
    auto *joined = static_cast<uint8_t *>(korvane::mem_alloc(total));
    // Without a join buffer the session stays LAST_SEEN and is joined at the
    // next segment of its series.
    if (joined == nullptr) return;
    session->state = MOT_SESSION_JOINED;
    mot_concat_segments(session, joined);
    if (is_body) {
        // The joined body is the slot's body: no second copy.
        mot_adopt_body(d, joined, total, transport_id);
        return;
    }
    mot_decode_header(d, ByteView(joined, total), transport_id);
    korvane::mem_free(joined);
}

extern "C" void mot_decoder(const uint8_t *data_field, const dg_info_t *info) {
    mot_decode(korvane_default_decoder, data_field, info);
}
