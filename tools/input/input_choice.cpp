/*
 * Maps the --format string and the probe's finding to a reader; the probe comes first, and its
 * result feeds both the choice and the audio reader.
 */
#include "tools/input/input_choice.h"

namespace korvane::tool {

InputFormat audio_input_format(const std::string &format) {
    return format == "mp2" ? InputFormat::Mp2 : format == "dabplus" ? InputFormat::DabPlus : InputFormat::Auto;
}

bool audio_only_format(const std::string &format) { return format == "mp2" || format == "dabplus"; }

InputProbe probe_input_file(const std::string &format, InputFile &input) {
    if (audio_only_format(format)) return InputProbe{};
    return probe_input([&input](uint8_t *buf, size_t n) { return input.read(buf, n); });
}

bool reads_as_ensemble(const std::string &format, const InputProbe &probe) {
    return !audio_only_format(format) && (format == "eti" || probe.eti);
}

// The probe's prefix is moved out here, so a probe can feed one reader. The lambda refers to
// input, which must outlive the returned reader.
std::unique_ptr<AudioUnitReader> audio_unit_reader(const std::string &format, InputFile &input, InputProbe &probe) {
    return std::make_unique<AudioUnitReader>(
        audio_input_format(format), probe.reader([&input](uint8_t *buf, size_t n) { return input.read(buf, n); }));
}

}  // namespace korvane::tool
