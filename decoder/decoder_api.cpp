// korvane_decoder: a decoder with records of its own, made and freed through
// the allocator seam in one block.
#include <cassert>
#include <new>

#include "common/alloc.h"
#include "decoder/decoder.h"
#include "mot/mot_object_table.h"
#include "pad/pad_extract.h"

namespace {

// What the default decoder keeps in the exported objects.
struct owned_records_t {
    audio_property_t property{};
    uint8_t dls_buf[sizeof ::dls_buf]{};
    mot_object_t slots[kMotSlotCount]{};
    uint8_t slot_index = 0;
    ordered_list_t header_list{};
    ordered_list_t body_list{};
    // A korvane_decoder reports through its events only.
    response_callback_t pad_callback = nullptr;
    response_callback_t mot_callback = nullptr;
};

struct decoder_block_t {
    decoder_block_t()
        : decoder(korvane_records_t{&own.property, own.dls_buf, own.slots, &own.slot_index, &own.header_list,
                                    &own.body_list, &own.pad_callback, &own.mot_callback}) {}
    owned_records_t own;
    korvane_decoder decoder;
};

// The decoder is the block's second member; the block is found from it.
decoder_block_t *block_of(korvane_decoder *d) {
    return reinterpret_cast<decoder_block_t *>(reinterpret_cast<unsigned char *>(d) -
                                               offsetof(decoder_block_t, decoder));
}

void decoder_reset(korvane_decoder &d) {
    pad_reset(d);
    mot_reset(d);
}

}  // namespace

extern "C" korvane_decoder *korvane_decoder_new(const korvane_events *events, void *user) {
    void *memory = korvane::mem_alloc(sizeof(decoder_block_t));
    if (memory == nullptr) return nullptr;
    auto *block = new (memory) decoder_block_t();
    korvane_decoder &d = block->decoder;
    d.options.flags = kDecoderReceiverOptions;
    korvane_decoder_set_events(d, events, user);
    decoder_reset(d);
    return &d;
}

extern "C" void korvane_decoder_free(korvane_decoder *d) {
    if (d == nullptr) return;
    // Freeing a decoder from inside one of its own events is not allowed.
    assert(d->event_depth == 0);
    pad_release(*d);
    mot_release_all(*d);
    decoder_block_t *block = block_of(d);
    block->~decoder_block_t();
    korvane::mem_free(block);
}

extern "C" void korvane_decoder_feed_frame(korvane_decoder *d, const uint8_t *frame, size_t length) {
    if (d == nullptr || frame == nullptr) return;
    pad_feed(*d, frame, length);
}

extern "C" void korvane_decoder_reset(korvane_decoder *d) {
    if (d == nullptr) return;
    decoder_reset(*d);
}

extern "C" const audio_property_t *korvane_decoder_property(const korvane_decoder *d) {
    return d == nullptr ? nullptr : d->records.property;
}

extern "C" void korvane_decoder_set_options(korvane_decoder *d, uint32_t flags) {
    if (d == nullptr) return;
    // The host's flags beside the receiver options every korvane_decoder has.
    d->options.flags = (d->options.flags & kDecoderReceiverOptions) | (flags & KORVANE_LOOSE_CONTINUATION);
    d->pad.continue_across_gaps = korvane_loose(d->options.flags);
}

extern "C" int korvane_decoder_set_slideshow_app_type(korvane_decoder *d, uint32_t type) {
    if (d == nullptr || type < 4 || type > 30) return -1;
    d->options.slideshow_app_type = type;
    return 0;
}
