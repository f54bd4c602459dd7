// libFuzzer entry of the "frames" harness (frames_harness.h).
#include "fuzz/frames_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return korvane::fuzz::run_frames(data, size);
}
