// libFuzzer entry of the "datagroups" harness (datagroups_harness.h).
#include "fuzz/datagroups_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return korvane::fuzz::run_datagroups(data, size);
}
