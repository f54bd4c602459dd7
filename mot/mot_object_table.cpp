// MOT object table: ten slots holding the header fields and the body of the
// objects being received, taken round robin for new transport ids.
#include "mot/mot_object_table.h"

#include <cstring>

#include "common/alloc.h"
#include "decoder/decoder.h"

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

// The slide event for a slot just delivered.
void mot_emit_slide(korvane_decoder &d, const mot_object_t &slot, size_t index) {
    korvane_slide slide{};
    slide.size = sizeof slide;
    slide.transport_id = static_cast<uint32_t>(slot.transport_id) & 0xFFFFu;
    slide.content_type = slot.header_core.content_type;
    slide.content_subtype = slot.header_core.content_subtype;
    slide.body = slot.body;
    slide.body_length = slot.body_length;
    // ContentName (EN 301 234, 6.2.2.1.1): charset indicator in bits 7-4 of
    // its first byte, then the characters.
    const size_t name = d.mot.content_name_length[index];
    if (name != 0) {
        slide.content_name_charset = slot.content_name[0] >> 4;
        slide.content_name = &slot.content_name[1];
        slide.content_name_length = name - 1;
    }
    korvane_emit(d, d.events.slide, slide);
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
    mot_remove_element(d.records.header_list, static_cast<uint16_t>(transport_id));
    mot_remove_element(d.records.body_list, static_cast<uint16_t>(transport_id));
    return transport_id;
}

void mot_store_body(korvane_decoder &d, const uint8_t *data, uint32_t length, int transport_id) {
    mot_object_t *slot = mot_take_slot(d, transport_id);
    if (slot->delivered == kMotDelivered) return;
    if (slot->header_core.body_size == 0) {
        // No header yet: keep the body until one arrives.
        uint8_t *copy = mot_copy_body(data, length);
        if (copy == nullptr) return;
        mem_free(slot->body);
        slot->body = copy;
        slot->body_length = length;
        return;
    }
    if (slot->header_core.body_size != length) {
        // EN 301 234, 6.1: a body of another size than BodySize is discarded.
        mem_free(slot->body);
        slot->body = nullptr;
        return;
    }
    uint8_t *copy = mot_copy_body(data, length);
    if (copy == nullptr) return;
    mem_free(slot->body);
    slot->body = copy;
    slot->body_length = slot->header_core.body_size;
    mot_deliver_object(d, transport_id);
}

void mot_deliver_object(korvane_decoder &d, int transport_id) {
    mot_object_t *slot = mot_take_slot(d, transport_id);
    if (slot->body == nullptr) return;
    if (slot->header_core.header_size == 0) return;
    if (slot->header_core.body_size == 0) return;
    if (slot->delivered != 0) return;
    if (slot->time.mjd != kMotTimeNow) return;  // a trigger time is waited for, never reached here
    if (mot_get_content_type(&slot->header_core) != MOT_CONTENT_JFIF) return;
    slot->delivered = kMotDelivered;
    if (const response_callback_t callback = *d.records.mot_callback)
        callback(RESPONSE_MOT_OBJECT, 0, 0, static_cast<int>(slot->body_length), slot->body);
    if (d.events.slide != nullptr) mot_emit_slide(d, *slot, static_cast<size_t>(slot - d.records.slots));
}

extern "C" int mot_get_content_type(const mot_header_core_t *core) {
    return (core->content_type << 9) | (core->content_subtype & 0x1FF);
}

void mot_release_all(korvane_decoder &d) {
    for (size_t i = 0; i < kMotSlotCount; ++i) mot_clear_object(d, static_cast<int>(i));
}

void mot_reset(korvane_decoder &d) {
    // A restart without mot_decoder_exit releases what the first run held.
    if (d.mot.ready) mot_release_all(d);
    for (size_t i = 0; i < kMotSlotCount; ++i) mot_reset_slot(d.records.slots[i]);
    for (uint8_t &length : d.mot.content_name_length) length = 0;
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
