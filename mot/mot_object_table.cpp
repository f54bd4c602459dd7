// MOT object table: ten slots holding the header fields and the body of the
// objects being received, taken round robin for new transport ids.
#include "mot/mot_object_table.h"

#include <cstring>

#include "common/alloc.h"

using korvane::mem_alloc;
using korvane::mem_free;

mot_object_t mot_object_mngr_list[kMotSlotCount]{};
uint8_t mngr_list_index = 0;
response_callback_t mot_response_callback_func = nullptr;

namespace {

bool mot_initialised = false;

constexpr uint8_t kMotDelivered = 255;
constexpr uint32_t kMotTimeNow = 0xFFFFFFFFu;

void mot_reset_slot(mot_object_t &slot) {
    std::memset(&slot, 0, sizeof slot);
    slot.transport_id = -1;
    // No time parameter counts as "now" (TS 101 499, 6.2.4).
    slot.time.mjd = kMotTimeNow;
}

void mot_release_all() {
    for (size_t i = 0; i < kMotSlotCount; ++i) mot_clear_object(static_cast<int>(i));
}

uint8_t *mot_copy_body(const uint8_t *data, uint32_t length) {
    auto *copy = static_cast<uint8_t *>(mem_alloc(length));
    if (copy != nullptr && length != 0) std::memcpy(copy, data, length);
    return copy;
}

}  // namespace

bool mot_table_ready() { return mot_initialised; }

extern "C" mot_object_t *mot_add_object_mngr_list(int transport_id) {
    for (mot_object_t &slot : mot_object_mngr_list)
        if (slot.transport_id == transport_id) return &slot;
    // Strictly in turn, free or not: a transport id keeps its slot until ten
    // further new ids have come.
    mngr_list_index = static_cast<uint8_t>((mngr_list_index + 1) % kMotSlotCount);
    mot_clear_object(mngr_list_index);
    mot_object_t &slot = mot_object_mngr_list[mngr_list_index];
    slot.transport_id = transport_id;
    return &slot;
}

int mot_clear_object(int index) {
    mot_object_t &slot = mot_object_mngr_list[index];
    const int32_t transport_id = slot.transport_id;
    if (transport_id == -1) return -1;
    mem_free(slot.body);
    mot_reset_slot(slot);
    mot_remove_element(&header_list, static_cast<uint16_t>(transport_id));
    mot_remove_element(&body_list, static_cast<uint16_t>(transport_id));
    return transport_id;
}

void mot_store_body(const uint8_t *data, uint32_t length, int transport_id) {
    mot_object_t *slot = mot_add_object_mngr_list(transport_id);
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
    mot_deliver_object(transport_id);
}

void mot_deliver_object(int transport_id) {
    mot_object_t *slot = mot_add_object_mngr_list(transport_id);
    if (slot->body == nullptr) return;
    if (slot->header_core.header_size == 0) return;
    if (slot->header_core.body_size == 0) return;
    if (slot->delivered != 0) return;
    if (slot->time.mjd != kMotTimeNow) return;  // a trigger time is waited for, never reached here
    if (mot_get_content_type(&slot->header_core) != MOT_CONTENT_JFIF) return;
    slot->delivered = kMotDelivered;
    if (mot_response_callback_func != nullptr)
        mot_response_callback_func(RESPONSE_MOT_OBJECT, 0, 0, static_cast<int>(slot->body_length), slot->body);
}

extern "C" int mot_get_content_type(const mot_header_core_t *core) {
    return (core->content_type << 9) | (core->content_subtype & 0x1FF);
}

extern "C" void mot_decoder_init(response_callback_t callback) {
    // A restart without mot_decoder_exit releases what the first run held.
    if (mot_initialised) mot_release_all();
    for (mot_object_t &slot : mot_object_mngr_list) mot_reset_slot(slot);
    mot_list_init(&header_list);
    mot_list_init(&body_list);
    mot_response_callback_func = callback;
    mot_initialised = true;
}

extern "C" void mot_decoder_exit(void) {
    mot_release_all();
    mot_response_callback_func = nullptr;
}
