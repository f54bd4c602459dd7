// korvane build-ensemble: writes an ETI(NI) recording of an ensemble from
// sub-channel streams, e.g.
//   korvane build-ensemble --ensemble "Korvane Mux"
//       --service "Alpha Radio:mp2:alpha.mp2" --service "Gamma+:dabplus:gamma.dabp" -o mux.eti
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/commands.h"
#include "tools/encode/ensemble_builder.h"
#include "tools/input/dabplus_probe.h"
#include "tools/input/mp2_framer.h"
#include "tools/text/label_text.h"

namespace korvane::tool {

namespace {

// Exit codes: 0 written, 1 an input or output file failed, 2 bad options.
constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

// CLI11 fills these when it parses the command line, and run() reads them afterwards. Zero in
// frames or duration means not given; run() then falls back to the longest input.
struct Options {
    std::string ensemble;
    std::string eid = "0x4001";
    std::string first_sid = "0x4B01";
    std::vector<std::string> services;
    uint64_t frames = 0;
    double duration = 0;
    std::string form = "raw";
    std::string output;
};

// Prints the message and hands the code back, so that a caller can report and leave in one return
// statement.
int fail(int code, const std::string &message) {
    std::cerr << "korvane build-ensemble: " << message << "\n";
    return code;
}

// Accepts 1 to FFFF, with or without 0x, and leaves out untouched on failure. stoul throws on text
// without digits or a number too large for its type, hence the catch.
bool parse_hex16(const std::string &text, uint16_t &out) {
    try {
        size_t used = 0;
        const unsigned long v = std::stoul(text, &used, 16);
        // stoul stops at the first character that is no hex digit, so "4B0G" would pass as 4B0
        // without the comparison of used with the length.
        if (used != text.size() || v > 0xFFFF || v == 0) return false;
        out = static_cast<uint16_t>(v);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 continue a character: "é" is
// C3 A9 and counts as one.
size_t utf8_characters(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// A FIG 1 label: EBU Latin when every character has a code there, else
// UTF-8; at most 16 bytes. The short label is the first word when it has at
// most 8 characters, else the first 8 characters.
bool encode_label(const std::string &text, FicLabel &label, std::string &problem) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (encode_label_text(text, kCharsetEbuLatin, bytes, error)) {
        label.charset = 0;
    } else if (encode_label_text(text, kCharsetUtf8, bytes, error)) {
        label.charset = 15;
    } else {
        problem = "label \"" + text + "\": " + error;
        return false;
    }
    // The limit applies to encoded bytes, not characters: nine two-byte UTF-8 characters make 18
    // bytes and are refused.
    if (bytes.size() > 16) {
        problem = "label \"" + text + "\" is longer than the 16 bytes of a FIG 1 label";
        return false;
    }
    // Shorter labels are padded with spaces, since the field has a fixed length.
    label.bytes.fill(' ');
    for (size_t i = 0; i < bytes.size(); ++i) label.bytes[i] = bytes[i];
    // EBU Latin takes one byte per character, so the byte count serves there; in UTF-8 the
    // characters have to be counted, because the short label is measured in characters.
    const size_t chars = label.charset == 0 ? bytes.size() : utf8_characters(text);
    const size_t space = text.find(' ');
    size_t short_chars = chars < 8 ? chars : 8;
    if (space != std::string::npos && utf8_characters(text.substr(0, space)) <= 8)
        short_chars = utf8_characters(text.substr(0, space));
    // The shift moves short_chars one-bits into the low 16 bits, starting at the top, so the
    // highest bit stands for the first character. "Alpha Radio" has a first word of 5 characters:
    // 0xFFFF0000 >> 5 is 0x07FFF800, and the cast keeps 0xF800.
    label.short_mask = static_cast<uint16_t>(0xFFFF0000u >> short_chars);
    return true;
}

// An empty file counts as read and gives an empty vector; it is left to the codec checks in
// parse_service() to judge the contents.
bool read_file(const std::string &path, std::vector<uint8_t> &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// "LABEL:CODEC:FILE"; the file name may hold colons.
int parse_service(const std::string &given, EnsembleServicePlan &s) {
    // Only the first two colons separate, so "A:mp2:x:y.mp2" names the file "x:y.mp2", while a
    // label cannot contain a colon. Without a first colon b becomes npos too, and one test covers
    // both cases.
    const size_t a = given.find(':');
    const size_t b = a == std::string::npos ? a : given.find(':', a + 1);
    if (b == std::string::npos) return fail(kExitUsage, "--service \"" + given + "\": expected LABEL:mp2|dabplus:FILE");
    const std::string label = given.substr(0, a), codec = given.substr(a + 1, b - a - 1), path = given.substr(b + 1);
    if (codec != "mp2" && codec != "dabplus")
        return fail(kExitUsage, "--service \"" + given + "\": the codec is mp2 or dabplus, not " + codec);
    std::string problem;
    if (!encode_label(label, s.label, problem)) return fail(kExitUsage, problem);
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!read_file(path, *bytes)) return fail(kExitFile, "cannot read " + path);
    s.dabplus = codec == "dabplus";
    // The bit rate comes from the start of the stream itself, not from an option. A DAB+ rate of 0
    // means no superframe was recognised; it must not get through, as run() divides by the rate.
    if (s.dabplus) {
        s.kbps = dabplus_stream_kbps(ByteSpan(*bytes));
        if (s.kbps == 0) return fail(kExitFile, path + " does not begin with DAB+ superframes");
    } else {
        Mp2Header h;
        if (!mp2_parse_header(ByteSpan(*bytes), h))
            return fail(kExitFile, path + " does not begin with a Layer II frame");
        s.kbps = h.kbps;
    }
    s.stream = std::move(bytes);
    return 0;
}

// Parses and checks the whole plan before a file is opened for writing, so bad options or
// unreadable inputs leave no output behind.
int run(const Options &o) {
    EnsemblePlan plan;
    if (!parse_hex16(o.eid, plan.eid)) return fail(kExitUsage, "--eid must be a 16-bit hex number, not " + o.eid);
    uint16_t sid = 0;
    if (!parse_hex16(o.first_sid, sid)) return fail(kExitUsage, "--first-sid must be a 16-bit hex number");
    std::string problem;
    if (!encode_label(o.ensemble, plan.label, problem)) return fail(kExitUsage, problem);
    plan.form = o.form == "streamed" ? EtiForm::Streamed : o.form == "framed" ? EtiForm::Framed : EtiForm::Raw;
    EnsemblePhase phase;
    uint64_t longest = 0;
    for (const std::string &given : o.services) {
        EnsembleServicePlan s;
        if (int rc = parse_service(given, s)) return rc;
        if (phase.services.size() >= 63) return fail(kExitUsage, "at most 63 services");
        // Services are numbered in the order given: with the default first SId they get 0x4B01,
        // 0x4B02 and so on, and sub-channels 1, 2 up to 63.
        s.sid = sid++;
        s.subchannel_id = static_cast<uint8_t>(phase.services.size() + 1);
        // A 24 ms frame carries 3 bytes per kbit/s, and the division rounds up so that a partial
        // last frame counts. At 128 kbit/s that is 384 bytes, so a stream of 1000 bytes needs
        // (1000 + 383) / 384 = 3 frames.
        const uint64_t frames = (s.stream->size() + 3 * size_t(s.kbps) - 1) / (3 * size_t(s.kbps));
        if (frames > longest) longest = frames;
        phase.services.push_back(std::move(s));
    }
    plan.phases.push_back(std::move(phase));
    // A frame count wins over a duration, which is rounded to the nearest frame: 10 s / 0.024 is
    // 416.67, so 417 frames are written.
    plan.frames = o.frames ? o.frames : o.duration > 0 ? uint64_t(o.duration / 0.024 + 0.5) : longest;
    problem = ensemble_plan_problem(plan);
    if (!problem.empty()) return fail(kExitUsage, problem);

    // Written beside the output and renamed when whole: no half-written file.
    const bool to_stdout = o.output == "-";
    // The temporary file lies in the output's folder, because rename() cannot move a file to
    // another file system; the process number keeps parallel runs apart.
    const std::string temp = o.output + ".part-" + std::to_string(::getpid());
    std::FILE *file = to_stdout ? stdout : std::fopen(temp.c_str(), "wb");
    if (file == nullptr) return fail(kExitFile, "cannot write " + o.output);
    EnsembleStats stats;
    const bool ok = build_ensemble(
        plan, [file](const std::vector<uint8_t> &b) { return std::fwrite(b.data(), 1, b.size(), file) == b.size(); },
        stats);
    // Buffered bytes may fail to reach the disk only here, so the result counts as much as that of
    // the writes. The file is closed even when the build failed.
    const bool closed = to_stdout ? std::fflush(file) == 0 : std::fclose(file) == 0;
    // The order of the tests matters: the rename is reached only after a complete build and a
    // successful close, so an existing output is not replaced by a partial one.
    if (!ok || !closed || (!to_stdout && std::rename(temp.c_str(), o.output.c_str()) != 0)) {
        if (!to_stdout) std::remove(temp.c_str());
        return fail(kExitFile, "cannot write " + o.output);
    }
    // The summary goes to stderr because stdout may be carrying the ensemble itself.
    std::fprintf(
        stderr, "korvane build-ensemble: %llu frames (%.3f s), %zu services, %u of %u capacity units, %s form\n",
        static_cast<unsigned long long>(stats.frames), double(stats.frames) * 0.024,
        plan.phases.front().services.size(), stats.max_capacity_cu, kModeICapacityUnits, eti_form_name(plan.form));
    return 0;
}

}  // namespace

// CLI11 keeps references to the fields of options and writes to them while parsing, after this
// function has returned. The returned runner shares ownership and so keeps them alive until then.
CommandRunner add_build_ensemble_command(CLI::App &app) {
    auto options = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand("build-ensemble", "Write an ETI(NI) ensemble from Layer II and DAB+ streams");
    cmd->add_option("-o,--output", options->output, "ETI file to write (- for standard output)")->required();
    cmd->add_option("--ensemble", options->ensemble, "Ensemble label (at most 16 bytes)")->required();
    cmd->add_option("--service", options->services,
                    "A service: LABEL:mp2:FILE or LABEL:dabplus:FILE (repeatable; SIds and sub-channels in order)")
        ->required();
    cmd->add_option("--eid", options->eid, "Ensemble identifier in hex")->default_val("0x4001");
    cmd->add_option("--first-sid", options->first_sid, "SId of the first service in hex; the others follow")
        ->default_val("0x4B01");
    auto frames = cmd->add_option("--frames", options->frames, "Frames to write (default: the longest input once)");
    cmd->add_option("--duration", options->duration, "Seconds to write instead of --frames")->excludes(frames);
    cmd->add_option("--form", options->form, "File form: raw (6,144-byte frames), streamed or framed")
        ->check(CLI::IsMember({"raw", "streamed", "framed"}))
        ->default_val("raw");
    return [options]() { return run(*options); };
}

}  // namespace korvane::tool
