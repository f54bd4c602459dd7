// The default decoder: the one the exported functions work on. Its records
// are the exported objects, so a host reading them sees what it always saw.
#include <cstring>

#include "decoder/decoder.h"

korvane_decoder korvane_default_decoder(korvane_records_t{&audio_property, dls_buf, mot_object_mngr_list,
                                                          &mngr_list_index, &header_list, &body_list,
                                                          &pad_response_callback_func, &mot_response_callback_func});

void korvane_decoder_set_events(korvane_decoder &d, const korvane_events *events, void *user) {
    d.events = korvane_events{};
    d.user = nullptr;
    if (events == nullptr || events->size < sizeof events->size) return;
    // Members beyond the host's size stay null.
    const size_t size = events->size < sizeof(korvane_events) ? events->size : sizeof(korvane_events);
    std::memcpy(&d.events, events, size);
    d.events.size = size;
    d.user = user;
}

extern "C" void korvane_set_events(const korvane_events *events, void *user) {
    korvane_decoder_set_events(korvane_default_decoder, events, user);
}
