// korvane decode of an ETI(NI) input: every audio service of the ensemble
// (or those --service names), or with --list-services the ensemble itself.
#pragma once

#include <string>
#include <vector>

#include "tools/common/byte_span.h"
#include "tools/decode/ensemble_session.h"
#include "tools/input/input_probe.h"

namespace korvane::tool {

struct EnsembleCliOptions {
    std::string input_name;  // for messages: "'file.eti'" or "standard input"
    bool list_services = false;
    EnsembleDecodeOptions decode;
};

// Decodes from mapped (a regular file) or else from fd through probe's
// reader; returns the exit code of `korvane decode`.
int run_ensemble_decode(const EnsembleCliOptions &options, int fd, ByteSpan mapped, InputProbe &probe);

}  // namespace korvane::tool
