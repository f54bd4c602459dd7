// MOT object table: ten slots holding the header fields and the body of the
// objects being received, taken round robin for new transport ids.
#include "mot/mot_object_table.h"

#include <cstring>

#include "common/alloc.h"
#include "decoder/decoder.h"
#include "mot/mot_segment_store.h"

using korvane::mem_alloc;
using korvane::mem_free;

mot_object_t mot_object_mngr_list[kMotSlotCount]{};
uint8_t mngr_list_index = 0;
response_callback_t mot_response_callback_func = nullptr;

namespace {

constexpr uint8_t kMotDelivered = 255;
constexpr uint32_t kMotTimeNow = 0xFFFFFFFFu;

void mot_reset_slot(mot_object_t &slot) {
    std::memset(&slot, 0, sizeof slot);
    slot.transport_id = -1;
    // No time parameter counts as "now" (TS 101 499, 6.2.4).
    slot.time.mjd = kMotTimeNow;
}

uint8_t *mot_copy_body(const uint8_t *data, uint32_t length) {
    auto *copy = static_cast<uint8_t *>(mem_alloc(length));
    if (copy != nullptr && length != 0) std::memcpy(copy, data, length);
    return copy;
}

// The slide event for a slot's object, with its slideshow parameters.
void mot_emit_slide(korvane_decoder &d, const mot_object_t &slot, size_t index) {
    const korvane::MotSlideParams &p = d.ext.slides[index].params;
    korvane_slide slide{};
    slide.size = sizeof slide;
    slide.transport_id = static_cast<uint32_t>(slot.transport_id) & 0xFFFFu;
    slide.content_type = slot.header_core.content_type;
    slide.content_subtype = slot.header_core.content_subtype;
    slide.body = slot.body;
    slide.body_length = slot.body_length;
    // ContentName (EN 301 234, 6.2.2.1.1): the characters after the charset
    // byte, or under the loose reading all of them without one.
    if (p.content_name.present) {
        slide.content_name = p.content_name.bytes.data();
        slide.content_name_length = p.content_name.length;
        slide.content_name_charset = p.content_name_charset;
        slide.content_name_charset_byte = p.content_name_charset_byte ? 1u : 0u;
    }
    slide.format = static_cast<uint32_t>(korvane::mot_image_format(korvane::ByteView(slot.body, slot.body_length)));
    slide.trigger = static_cast<uint32_t>(p.trigger.kind);
    slide.trigger_time_ms = p.trigger.unix_ms;
    slide.expire = static_cast<uint32_t>(p.expire.kind);
    slide.expire_time_ms = p.expire.unix_ms;
    slide.has_category = p.has_category ? 1u : 0u;
    slide.category_id = p.category_id;
    slide.slide_id = p.slide_id;
    if (p.category_title.present) {
        slide.category_title = p.category_title.bytes.data();
        slide.category_title_length = p.category_title.length;
    }
    if (p.click_through_url.present) {
        slide.click_through_url = p.click_through_url.bytes.data();
        slide.click_through_url_length = p.click_through_url.length;
    }
    if (p.alternative_location_url.present) {
        slide.alternative_location_url = p.alternative_location_url.bytes.data();
        slide.alternative_location_url_length = p.alternative_location_url.length;
    }
    korvane_emit(d, d.events.slide, slide);
}

// A slideshow image (TS 101 499, 6.2.3): ContentType 2 with subtype 1 (JFIF)
// or 3 (PNG).
bool mot_is_slide_image(const mot_header_core_t &core) {
    return core.content_type == 2 && (core.content_subtype == 1 || core.content_subtype == 3);
}

}  // namespace

bool mot_table_ready(const korvane_decoder &d) { return d.mot.ready; }

mot_object_t *mot_take_slot(korvane_decoder &d, int transport_id) {
    mot_object_t *const slots = d.records.slots;
    for (size_t i = 0; i < kMotSlotCount; ++i)
        if (slots[i].transport_id == transport_id) return &slots[i];
    // Strictly in turn, free or not: a transport id keeps its slot until ten
    // further new ids have come.
    uint8_t &index = *d.records.slot_index;
    index = static_cast<uint8_t>((index + 1) % kMotSlotCount);
    mot_clear_object(d, index);
    mot_object_t &slot = slots[index];
    slot.transport_id = transport_id;
    return &slot;
}

extern "C" mot_object_t *mot_add_object_mngr_list(int transport_id) {
    return mot_take_slot(korvane_default_decoder, transport_id);
}

int mot_clear_object(korvane_decoder &d, int index) {
    mot_object_t &slot = d.records.slots[index];
    const int32_t transport_id = slot.transport_id;
    if (transport_id == -1) return -1;
    mem_free(slot.body);
    mot_reset_slot(slot);
    d.mot.content_name_length[index] = 0;
    d.ext.slides[index] = mot_slide_state_t{};
    const mot_store_memory_t memory = mot_decoder_memory(d);
    mot_remove_session(memory, d.records.header_list, static_cast<uint16_t>(transport_id));
    mot_remove_session(memory, d.records.body_list, static_cast<uint16_t>(transport_id));
    return transport_id;
}

void mot_adopt_body(korvane_decoder &d, uint8_t *body, uint32_t length, int transport_id) {
    mot_object_t *slot = mot_take_slot(d, transport_id);
    if (slot->delivered == kMotDelivered) {
        mem_free(body);
        return;
    }
    if (slot->header_core.body_size == 0) {
        // No header yet: keep the body until one arrives.
        mem_free(slot->body);
        slot->body = body;
        slot->body_length = length;
        return;
    }
    if (slot->header_core.body_size != length) {
        // EN 301 234, 6.1: a body of another size than BodySize is discarded.
        mem_free(slot->body);
        slot->body = nullptr;
        mem_free(body);
        return;
    }
    mem_free(slot->body);
    slot->body = body;
    slot->body_length = slot->header_core.body_size;
    mot_deliver_object(d, transport_id);
}

void mot_store_body(korvane_decoder &d, const uint8_t *data, uint32_t length, int transport_id) {
    // Copied only where the slot would keep the bytes.
    mot_object_t *slot = mot_take_slot(d, transport_id);
    if (slot->delivered == kMotDelivered) return;
    if (slot->header_core.body_size != 0 && slot->header_core.body_size != length) {
        // EN 301 234, 6.1: a body of another size than BodySize is discarded.
        mem_free(slot->body);
        slot->body = nullptr;
        return;
    }
    uint8_t *copy = mot_copy_body(data, length);
    if (copy == nullptr) return;
    mot_adopt_body(d, copy, length, transport_id);
}

void mot_deliver_object(korvane_decoder &d, int transport_id) {
    mot_object_t *slot = mot_take_slot(d, transport_id);
    if (slot->body == nullptr) return;
    if (slot->header_core.header_size == 0) return;
    if (slot->header_core.body_size == 0) return;
    const auto index = static_cast<size_t>(slot - d.records.slots);
    // Event 402: a JFIF image to be shown now, once.
    if (slot->delivered == 0 && slot->time.mjd == kMotTimeNow &&
        mot_get_content_type(&slot->header_core) == MOT_CONTENT_JFIF) {
        slot->delivered = kMotDelivered;
        if (const response_callback_t callback = *d.records.mot_callback)
            callback(RESPONSE_MOT_OBJECT, 0, 0, static_cast<int>(slot->body_length), slot->body);
    }
    // The slide event: every JPEG or PNG image, whatever its trigger time, once.
    mot_slide_state_t &state = d.ext.slides[index];
    if (state.reported || !mot_is_slide_image(slot->header_core)) return;
    state.reported = true;
    if (d.events.slide != nullptr) mot_emit_slide(d, *slot, index);
}

void mot_apply_update(korvane_decoder &d, const korvane::MotSlideParams &update) {
    for (size_t i = 0; i < kMotSlotCount; ++i) {
        mot_slide_state_t &state = d.ext.slides[i];
        const mot_object_t &slot = d.records.slots[i];
        if (slot.transport_id == -1 || !mot_is_slide_image(slot.header_core)) continue;
        if (!korvane::mot_same_content_name(state.params, update)) continue;
        const korvane::MotSlideParams before = state.params;
        korvane::mot_apply_header_update(state.params, update);
        const bool changed = before.trigger.kind != state.params.trigger.kind ||
                             before.trigger.unix_ms != state.params.trigger.unix_ms ||
                             before.has_category != state.params.has_category ||
                             before.category_id != state.params.category_id || before.slide_id != state.params.slide_id;
        // An image already reported goes out again with its new values.
        if (changed && state.reported && slot.body != nullptr && d.events.slide != nullptr) mot_emit_slide(d, slot, i);
    }
}

extern "C" int mot_get_content_type(const mot_header_core_t *core) {
    return (core->content_type << 9) | (core->content_subtype & 0x1FF);
}

void mot_release_all(korvane_decoder &d) {
    for (size_t i = 0; i < kMotSlotCount; ++i) mot_clear_object(d, static_cast<int>(i));
    // Every session of the decoder's own went with its slot.
    korvane::mot_arena_trim(d.mot.arena);
}

void mot_reset(korvane_decoder &d) {
    // A restart without mot_decoder_exit releases what the first run held.
    if (d.mot.ready) mot_release_all(d);
    for (size_t i = 0; i < kMotSlotCount; ++i) mot_reset_slot(d.records.slots[i]);
    for (uint8_t &length : d.mot.content_name_length) length = 0;
    for (mot_slide_state_t &state : d.ext.slides) state = mot_slide_state_t{};
    mot_list_init(d.records.header_list);
    mot_list_init(d.records.body_list);
    d.mot.ready = true;
}

extern "C" void mot_decoder_init(response_callback_t callback) {
    mot_reset(korvane_default_decoder);
    mot_response_callback_func = callback;
}

extern "C" void mot_decoder_exit(void) {
    mot_release_all(korvane_default_decoder);
    mot_response_callback_func = nullptr;
}

int mot_clear_object(int index) { return mot_clear_object(korvane_default_decoder, index); }
void mot_store_body(const uint8_t *data, uint32_t length, int transport_id) {
    mot_store_body(korvane_default_decoder, data, length, transport_id);
}
void mot_deliver_object(int transport_id) { mot_deliver_object(korvane_default_decoder, transport_id); }
bool mot_table_ready() { return mot_table_ready(korvane_default_decoder); }
