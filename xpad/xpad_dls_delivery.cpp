// Hands a finished label to the host when it differs from the one delivered
// last. Length and every byte are compared: a shorter label that begins like
// the last one is a new label, and in UCS-2 most bytes are zero.
#include <cstring>

#include "xpad/xpad.h"

extern "C" {
uint8_t dls_buf[130];
}

int32_t dls_buf_length = 0;

void xpad_dls_deliver(const dls_label_t &label) {
    const int32_t length = label.label_length;
    const size_t bytes = static_cast<size_t>(length);
    if (length == dls_buf_length && std::memcmp(dls_buf, label.label, bytes) == 0) return;
    std::memset(dls_buf, 0, sizeof dls_buf);
    std::memcpy(dls_buf, label.label, bytes);
    dls_buf_length = length;
    if (pad_response_callback_func != nullptr) {
        pad_response_callback_func(RESPONSE_DLS, 0, label.charset, length, dls_buf);
    }
}
