// Hands a finished label to the host when it differs from the one delivered
// last. Length and every byte are compared: a shorter label that begins like
// the last one is a new label, and in UCS-2 most bytes are zero.
#include <cstring>

#include "decoder/decoder.h"
#include "xpad/xpad.h"

extern "C" {
uint8_t dls_buf[130];
}

int32_t &dls_buf_length = korvane_default_decoder.dls.delivered_length;

void xpad_dls_deliver(korvane_decoder &d, const dls_label_t &label) {
    const int32_t length = label.label_length;
    const size_t bytes = static_cast<size_t>(length);
    uint8_t *const buf = d.records.dls_buf;
    if (length == d.dls.delivered_length && std::memcmp(buf, label.label, bytes) == 0) return;
    std::memset(buf, 0, sizeof dls_buf);
    std::memcpy(buf, label.label, bytes);
    d.dls.delivered_length = length;
    if (const response_callback_t callback = *d.records.pad_callback)
        callback(RESPONSE_DLS, 0, label.charset, length, buf);
    if (d.events.label != nullptr) {
        korvane_label event{};
        event.size = sizeof event;
        event.charset = static_cast<uint32_t>(label.charset);
        event.bytes = buf;
        event.length = bytes;
        event.toggle = d.dls.segment.toggle;
        korvane_emit(d, d.events.label, event);
    }
}
