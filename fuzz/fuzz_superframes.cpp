// libFuzzer entry of the "superframes" harness (superframes_harness.h).
#include "fuzz/superframes_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return korvane::fuzz::run_superframes(data, size);
}
