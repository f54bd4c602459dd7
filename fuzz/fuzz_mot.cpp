// libFuzzer entry of the "mot" harness (mot_harness.h).
#include "fuzz/mot_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return korvane::fuzz::run_mot(data, size); }
