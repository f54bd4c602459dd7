#include "pad/pad_state.h"

int32_t xpad_last_app_type = 255;
xpad_continuation_t xpad_continuation = {0, 0};
