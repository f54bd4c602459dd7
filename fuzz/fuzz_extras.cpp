// libFuzzer entry of the "extras" harness (extras_harness.h).
#include "fuzz/extras_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return korvane::fuzz::run_extras(data, size);
}
