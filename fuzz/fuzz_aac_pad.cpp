// libFuzzer entry of the "aac_pad" harness (aac_pad_harness.h).
#include "fuzz/aac_pad_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return korvane::fuzz::run_aac_pad(data, size);
}
