// Which reader takes an input, as --format says and as the stream begins:
// ETI(NI) goes to the ensemble decode, anything else to an AudioUnitReader
// (Layer II frames or DAB+ access units). `korvane decode` and `korvane
// report` choose alike through these.
#pragma once

#include <memory>
#include <string>

#include "tools/input/audio_units.h"
#include "tools/input/input_file.h"
#include "tools/input/input_probe.h"

namespace korvane::tool {

// --format: "auto", "mp2", "dabplus" or "eti".
InputFormat audio_input_format(const std::string &format);
// Whether --format names an audio format, so that no ETI probe is made.
bool audio_only_format(const std::string &format);

// The first bytes of input, looked at to tell ETI; nothing read (an empty
// probe) when format names an audio format. The bytes read are handed on by
// the reader made after.
InputProbe probe_input_file(const std::string &format, InputFile &input);
// Whether the input is read as an ensemble.
bool reads_as_ensemble(const std::string &format, const InputProbe &probe);

// The reader of a Layer II or DAB+ input, reading in blocks through input
// (nothing mapped: a shrinking file is a read error), the probe's bytes
// first.
std::unique_ptr<AudioUnitReader> audio_unit_reader(const std::string &format, InputFile &input, InputProbe &probe);

}  // namespace korvane::tool
