// libFuzzer entry of the "eti" harness (eti_harness.h): the tool's ETI(NI)
// reader and FIC parser.
#include "fuzz/eti_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return korvane::fuzz::run_eti(data, size); }
