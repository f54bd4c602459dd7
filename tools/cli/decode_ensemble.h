// korvane decode of an ETI(NI) input: every audio service of the ensemble
// (or those --service names), or with --list-services the ensemble itself.
#pragma once

#include <string>
#include <vector>

#include "tools/common/byte_span.h"
#include "tools/decode/ensemble_session.h"
#include "tools/input/input_file.h"
#include "tools/input/input_probe.h"

namespace korvane::tool {

struct EnsembleCliOptions {
    std::string input_name;  // for messages: "'file.eti'" or "standard input"
    bool list_services = false;
    EnsembleDecodeOptions decode;
    // The threads the services are decoded on, the calling one among them,
    // with a reader thread besides when more than 1; 1: everything on the
    // calling thread; 0: from the cores (6 on 12 or more, 4 on 8 or more,
    // else up to 2).
    unsigned threads = 0;
};

// Decodes input: a pipe through probe's reader (the probe's bytes first), a
// regular file from its start; a regular file's output is written in
// blocks, anything else's line by line. Returns the exit code of `korvane decode`.
int run_ensemble_decode(const EnsembleCliOptions &options, const InputFile &input, InputProbe &probe);

}  // namespace korvane::tool
