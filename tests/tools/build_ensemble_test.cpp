// build-ensemble: what it writes reads back through the ETI reader and the
// FIC parser as planned, in all three forms; it carries the inputs exactly
// where the reference multiplexer carries them; ensembles the reference does
// not cover (20 services, hostile labels, a reconfiguration, a service that
// appears late) are followed; the command's errors are one line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/streams.h"
#include "support/tool_fixture.h"
#include "support/tool_process.h"
#include "tools/encode/ensemble_builder.h"
#include "tools/ensemble/fic_parser.h"
#include "tools/input/dabplus_probe.h"
#include "tools/input/eti_reader.h"

namespace korvane::tool {
namespace {

using Bytes = std::vector<uint8_t>;
using Json = nlohmann::json;

// Pads with spaces to the fixed 16 bytes and cuts longer text. The mask has one bit for a
// character, the highest for the first, so the default 0xFF00 makes the first eight the short
// label.
FicLabel label_of(const std::string &text, uint16_t mask = 0xFF00) {
    FicLabel l;
    l.bytes.fill(' ');
    for (size_t i = 0; i < text.size() && i < 16; ++i) l.bytes[i] = uint8_t(text[i]);
    l.short_mask = mask;
    return l;
}

// Steps of 7 run through all 256 byte values before repeating, so bytes that are lost, doubled or
// shifted show up in a comparison. The seed tells one service's stream from another's.
std::shared_ptr<const Bytes> counter_stream(size_t n, uint8_t seed) {
    auto b = std::make_shared<Bytes>(n);
    for (size_t i = 0; i < n; ++i) (*b)[i] = uint8_t(i * 7 + seed);
    return b;
}

// Builds in memory and checks the builder's own counts against what arrived. The checks are EXPECT
// because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
Bytes build(const EnsemblePlan &plan) {
    EXPECT_EQ(ensemble_plan_problem(plan), "");
    Bytes out;
    EnsembleStats stats;
    EXPECT_TRUE(build_ensemble(
        plan,
        [&](const Bytes &b) {
            out.insert(out.end(), b.begin(), b.end());
            return true;
        },
        stats));
    EXPECT_EQ(stats.frames, plan.frames);
    EXPECT_EQ(stats.bytes, out.size());
    return out;
}

// The ensemble after each frame read back, and the sub-channel bytes.
struct ReadBack {
    // Stays Unknown until read_back takes over what the reader detected.
    EtiForm form = EtiForm::Unknown;
    EtiCounts counts;
    FicCounts fic;
    std::vector<Ensemble> after;   // after frame i
    // The bytes of all frames joined in order, so a sub-channel can be compared with its input as
    // one run.
    std::map<int, Bytes> carried;  // by sub-channel
};

// Takes the bytes through the ETI reader and feeds the FIC of each frame to one parser, which
// builds up the ensemble as a receiver would. Without keep_every_frame, after holds just the final
// state, so after.back() is the end of the stream in both cases.
ReadBack read_back(const Bytes &bytes, bool keep_every_frame) {
    ReadBack r;
    EtiReader reader{ByteSpan(bytes)};
    FicParser fic;
    uint64_t frame = 0;
    while (reader.next() == EtiStatus::Frame) {
        const EtiFrame &f = reader.frame();
        fic.feed(f.fic, frame++);
        for (size_t i = 0; i < f.nst; ++i) {
            Bytes &c = r.carried[f.streams[i].scid];
            c.insert(c.end(), f.streams[i].data.data(), f.streams[i].data.data() + f.streams[i].data.size());
        }
        // Kept after this frame's FIC was fed, so after[i] shows what a receiver knows once frames
        // 0 to i have come in.
        if (keep_every_frame) r.after.push_back(fic.ensemble());
    }
    if (!keep_every_frame) r.after.push_back(fic.ensemble());
    r.form = reader.form();
    r.counts = reader.counts();
    r.fic = fic.counts();
    return r;
}

// The parameter is the ETI form to write, which the reader must then detect by itself.
class BuildEnsembleForms : public ::testing::TestWithParam<EtiForm> {};

// Builds an ensemble from the manifest's services and checks both what is signalled and what is
// carried against that manifest.
TEST_P(BuildEnsembleForms, ReferenceInputsReadBackAsTheManifestLists) {
    KORVANE_SHARED_OR_SKIP(manifest_path, "streams/eti-public.json");
    const Json manifest = Json::parse(test::read_text(manifest_path));
    EnsemblePlan plan;
    plan.eid = 0x4FE2;
    // 0xEE00 is 1110 1110 in its upper byte: it takes characters 0 to 2 and 4 to 6 and passes over
    // the space and the "l", which gives the "PADPub" checked below.
    plan.label = label_of("PAD Public Mux", 0xEE00);
    plan.frames = 500;
    plan.form = GetParam();
    EnsemblePhase phase;
    for (const Json &s : manifest["services"]) {
        KORVANE_SHARED_OR_SKIP(input, "streams/" + s["input_file"].get<std::string>());
        EnsembleServicePlan p;
        // The manifest spells the SId as hexadecimal text.
        p.sid = uint16_t(std::stoul(s["sid"].get<std::string>(), nullptr, 16));
        p.label = label_of(s["label"]);
        // ASCTy 63 is the audio type that signals DAB+.
        p.dabplus = s["ascty"] == 63;
        p.kbps = s["bitrate_kbps"];
        p.subchannel_id = s["subchannel_id"];
        p.stream = std::make_shared<Bytes>(test::read_file(input));
        phase.services.push_back(p);
    }
    // The plan gets a copy; phase stays usable for looking up SIds and inputs below.
    plan.phases.push_back(phase);
    const Bytes bytes = build(plan);
    const ReadBack r = read_back(bytes, false);
    EXPECT_EQ(r.form, GetParam());
    EXPECT_EQ(r.counts.frames, 500u);
    // The counters cannot cancel each other out, so a sum of 0 means that all of them are 0.
    EXPECT_EQ(r.counts.header_crc + r.counts.mst_crc + r.counts.sync_losses + r.counts.bad_structure, 0u);
    EXPECT_EQ(r.fic.fib_crc_errors + r.fic.figs_malformed, 0u);
    const Ensemble &e = r.after.back();
    EXPECT_EQ(e.eid, 0x4FE2);
    EXPECT_EQ(e.label.text(), "PAD Public Mux");
    EXPECT_EQ(e.label.short_text(), "PADPub");
    // Must stop here on a mismatch, since the loop below relies on four services.
    ASSERT_EQ(e.services.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Json &want = manifest["services"][i];
        const Service &s = e.services.at(phase.services[i].sid);
        EXPECT_EQ(s.label.text(), want["label"]);
        // The plan sets no application type for these services, so 12 is its default coming back.
        EXPECT_EQ(s.slideshow_app_type, 12);
        ASSERT_NE(s.primary_audio(), nullptr);
        EXPECT_EQ(s.primary_audio()->ascty, want["ascty"]);
        const Subchannel &sc = e.subchannels.at(s.primary_audio()->subchannel);
        // The plan names no start address: the builder places the sub-channels, and must place
        // them as the reference did.
        EXPECT_EQ(sc.start_cu, want["start_address_cu"]);
        EXPECT_EQ(sc.size_cu, want["size_cu"]);
        EXPECT_EQ(sc.protection(), want["protection"]);
        EXPECT_EQ(sc.kbps, want["bitrate_kbps"]);
        // The input from its byte 0, bytes_per_frame bytes per frame.
        const Bytes &input = *phase.services[i].stream;
        const Bytes &carried = r.carried.at(want["subchannel_id"].get<int>());
        // Compared first because std::equal goes by the length of carried alone. A frame is 24 ms,
        // so a 48 kbit/s service has 144 bytes per frame and 72,000 in 500 frames.
        ASSERT_EQ(carried.size(), 500u * want["bytes_per_frame"].get<size_t>());
        EXPECT_TRUE(std::equal(carried.begin(), carried.end(), input.begin()));
    }
}

// Runs the suite once for each of the three forms, with the form's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Forms, BuildEnsembleForms, ::testing::Values(EtiForm::Raw, EtiForm::Streamed, EtiForm::Framed),
                         [](const auto &info) { return std::string(eti_form_name(info.param)); });

// Follows one ensemble through three phases of 100, 100 and 200 frames, looking at the state just
// before each change and at the end.
TEST(BuildEnsemble, TwentyHostileServicesReconfiguredAndOneLate) {
    EnsemblePlan plan;
    plan.eid = 0x4001;
    plan.label = label_of("Korvane Mux");
    plan.frames = 400;
    EnsemblePhase first;
    for (int i = 0; i < 20; ++i) {
        EnsembleServicePlan s;
        s.sid = uint16_t(0x4B01 + i);
        // Control characters and escape sequences in every other label.
        s.label = label_of(i % 2 ? "S" + std::to_string(i) + "\x1b[31m\x07\x0d" : "Service " + std::to_string(i));
        // Services 0, 3, 6 and so on up to 18 are DAB+, the others Layer II.
        s.dabplus = i % 3 == 0;
        s.kbps = 32;
        s.subchannel_id = uint8_t(i + 1);
        // Lengths and seeds differ, so no two services carry the same bytes.
        s.stream = counter_stream(5000 + size_t(i), uint8_t(i));
        first.services.push_back(s);
    }
    // From frame 100: service 0x4B01 relabelled and moved to sub-channel 40
    // at 64 kbit/s; from frame 200: a 21st service appears.
    EnsemblePhase second = first;
    second.from_frame = 100;
    second.services[0].label = label_of("Renamed");
    second.services[0].subchannel_id = 40;
    second.services[0].kbps = 64;
    // Copied from second, not first, so the new name and the move stay in force.
    EnsemblePhase third = second;
    third.from_frame = 200;
    // Takes over the rate, codec and input of the second service; what must be its own is set
    // below.
    EnsembleServicePlan late = first.services[1];
    late.sid = 0x4C00;
    late.label = label_of("Late Arrival");
    late.subchannel_id = 50;
    late.xpad_app_type = 13;
    third.services.push_back(late);
    plan.phases = {first, second, third};
    const Bytes bytes = build(plan);
    const ReadBack r = read_back(bytes, true);
    // The checks below index single frames, so all 400 must be there.
    ASSERT_EQ(r.after.size(), 400u);
    EXPECT_EQ(r.counts.header_crc + r.counts.mst_crc + r.fic.fib_crc_errors + r.fic.figs_malformed, 0u);

    // Within 2 s (83 frames) all 20 services are named completely.
    EXPECT_TRUE(r.after[82].complete());
    // Index 82 is the state after the 83rd frame: 83 x 24 ms = 1,992 ms.
    EXPECT_EQ(r.after[82].services.size(), 20u);
    // The odd services were sent with 0x1B, 0x07 and 0x0D in their labels; text() must not pass
    // them on. The cast matters where char is signed: bytes from 0x80 up would be negative and
    // count as control characters.
    for (const auto &entry : r.after[82].services)
        for (char c : entry.second.label.text())
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << entry.second.label.text();
    // Frame 99 is the last of the first phase, so neither the new name nor the late service may
    // show yet.
    EXPECT_EQ(r.after[99].services.at(0x4B01).label.text(), "Service 0");
    EXPECT_EQ(r.after[99].services.count(0x4C00), 0u);

    // Frame 199 is the last of the second phase; the parser has had 100 frames, or 2.4 s, to
    // follow the change.
    const Ensemble &moved = r.after[199];
    const Service &s = moved.services.at(0x4B01);
    EXPECT_EQ(s.label.text(), "Renamed");
    EXPECT_EQ(s.primary_audio()->subchannel, 40);
    EXPECT_EQ(moved.subchannels.at(40).kbps, 64);

    const Ensemble &last = r.after.back();
    ASSERT_EQ(last.services.count(0x4C00), 1u);
    EXPECT_EQ(last.services.at(0x4C00).label.text(), "Late Arrival");
    EXPECT_EQ(last.services.at(0x4C00).slideshow_app_type, 13);
    // Service 0x4B01's input went on where it was across the move: 100
    // frames at 96 bytes, then 300 at 192, its 5,000 bytes looped.
    Bytes want;
    // That is 9,600 + 57,600 = 67,200 bytes. The move comes at byte 9,600, which is byte 4,600 of
    // the second pass through the input, so starting the input again at the move would show.
    for (size_t i = 0; i < 100 * 96 + 300 * 192; ++i) want.push_back(uint8_t((i % 5000) * 7));
    // Sub-channel 1 carried this service until the move and 40 from then on. No other service uses
    // either, so the two joined are its whole stream.
    Bytes got = r.carried.at(1);
    got.insert(got.end(), r.carried.at(40).begin(), r.carried.at(40).end());
    EXPECT_TRUE(got == want);
}

// Starts from one service and breaks a single rule in most rows, so that the problem reported can
// be told from the others.
TEST(BuildEnsemble, PlansThatCannotBeWritten) {
    EnsembleServicePlan s;
    s.sid = 0x4B01;
    s.kbps = 384;
    s.subchannel_id = 1;
    s.stream = counter_stream(100, 0);
    struct Row {
        const char *name;
        EnsemblePlan plan;
        const char *problem_part;
    };
    // Wraps the services into a plan of 10 frames with one phase. A from other than 0 leaves the
    // first frames without a phase.
    auto with = [&](std::vector<EnsembleServicePlan> services, uint64_t from = 0) {
        EnsemblePlan p;
        p.frames = 10;
        p.phases.push_back({from, std::move(services)});
        return p;
    };
    // Keeps the sub-channel of s under another SId. The row {s, s} repeats both, and there the
    // problem must name the SId.
    EnsembleServicePlan other = s;
    other.sid = 0x4B02;
    EnsembleServicePlan odd_rate = s;
    // DAB+ sub-channels come in steps of 8 kbit/s, which 36 is not.
    odd_rate.kbps = 36;
    odd_rate.dabplus = true;
    std::vector<EnsembleServicePlan> many;
    // The SIds and sub-channels are distinct here, so what is left to object to is the space that
    // four times 384 kbit/s takes up.
    for (int i = 0; i < 4; ++i) {
        EnsembleServicePlan m = s;
        m.sid = uint16_t(0x4B01 + i);
        m.subchannel_id = uint8_t(i + 1);
        many.push_back(m);
    }
    const Row rows[] = {
        {"same sub-channel twice", with({s, other}), "distinct"},
        {"same SId twice", with({s, s}), "same SId"},
        {"no sub-channel rate", with({odd_rate}), "no sub-channel rate"},
        {"over capacity", with(many), "capacity units"},
        {"first phase late", with({s}, 5), "frame 0"},
        {"nothing", with({}), "no service"},
    };
    for (const Row &row : rows) {
        // Looks for a part of the message, so its other words can change without breaking the
        // test.
        const std::string problem = ensemble_plan_problem(row.plan);
        EXPECT_NE(problem.find(row.problem_part), std::string::npos) << row.name << ": " << problem;
    }
}

class BuildEnsembleCli : public test::ToolTest {};

// Gives the command the inputs of the reference ensemble and compares the file with the
// reference's first 300 frames.
TEST_F(BuildEnsembleCli, WritesWhatTheReferenceMultiplexerCarries) {
    KORVANE_SHARED_OR_SKIP(ref, "streams/eti-public.eti");
    const std::string s = std::string(KORVANE_SHARED_DIR) + "/streams/";
    const std::string out = root_ + "/build-ensemble-cli.eti";
    const auto r = test::run_tool({"build-ensemble", "--ensemble", "PAD Public Mux", "--eid", "0x4fe2", "--service",
                                   "Echo Radio:mp2:" + s + "stereo80-sls.mp2", "--service",
                                   "Foxtrot FM:mp2:" + s + "mono160-dlplus.mp2", "--service",
                                   "Golf+:dabplus:" + s + "dabp-public-48k.dabp", "--service",
                                   "Hotel Plus:dabplus:" + s + "dabp-public-88k.dabp", "--frames", "300", "-o", out});
    // On failure the tool's own error text is shown, since there would be no file to compare.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Bytes mine = test::read_file(out);
    const Bytes theirs = test::read_file(ref);
    ASSERT_EQ(mine.size(), 300 * kEtiFrameBytes);
    // Frame by frame the same layout: ERR, FSYNC, NST and FL, every STC, the
    // sub-channel bytes, EOF's RFU and TIST, the padding. FCT, FP, MNSC,
    // the FIC and the CRCs over them are the multiplexer's own.
    for (size_t f = 0; f < 300; ++f) {
        // Frames have a fixed size, so frame f starts at f times that size in both files. The
        // reference must hold at least 300 frames.
        const uint8_t *a = &mine[f * kEtiFrameBytes], *b = &theirs[f * kEtiFrameBytes];
        ASSERT_EQ(Bytes(a, a + 4), Bytes(b, b + 4)) << "frame " << f;
        ASSERT_EQ(a[5], b[5]);
        // The upper three bits are FP, which may differ; the mask keeps the others, among them the
        // high bits of FL.
        ASSERT_EQ(a[6] & 0x1F, b[6] & 0x1F);
        ASSERT_EQ(a[7], b[7]);
        // Four streams at four bytes each. The command line gives neither sub-channel IDs nor
        // start addresses, so equal bytes mean that the tool chose the same ones.
        ASSERT_EQ(Bytes(a + 8, a + 24), Bytes(b + 8, b + 24)) << "STC of frame " << f;
        ASSERT_EQ(Bytes(a + 128, a + 1252), Bytes(b + 128, b + 1252)) << "sub-channels of frame " << f;
        // Starts behind the two CRC bytes at 1252, which depend on the FIC and so may differ.
        ASSERT_EQ(Bytes(a + 1254, a + kEtiFrameBytes), Bytes(b + 1254, b + kEtiFrameBytes)) << "frame " << f;
    }
}

TEST_F(BuildEnsembleCli, ErrorsAreOneLine) {
    KORVANE_SHARED_OR_SKIP(mp2, "streams/stereo80-sls.mp2");
    const std::string out = root_ + "/build-ensemble-err.eti";
    struct Row {
        std::vector<std::string> args;
        int code;
        const char *part;
    };
    // The rows expect 2 for an argument that is wrong in itself and 1 for a file that cannot be
    // read or does not hold what was named.
    const Row rows[] = {
        {{"--service", "A:aac:" + mp2}, 2, "mp2 or dabplus"},
        {{"--service", "A:mp2"}, 2, "LABEL:mp2|dabplus:FILE"},
        {{"--service", "A:mp2:/nonexistent.mp2"}, 1, "cannot read"},
        {{"--service", "A:dabplus:" + mp2}, 1, "DAB+ superframes"},
        {{"--service", "A label that is far too long:mp2:" + mp2}, 2, "16 bytes"},
    };
    for (const Row &row : rows) {
        // The options in common are valid, so the error must come from the row's --service.
        std::vector<std::string> args{"build-ensemble", "--ensemble", "Mux", "-o", out};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const auto r = test::run_tool(args);
        EXPECT_EQ(r.exit_code, row.code) << row.part;
        // The closing line end adds no line, but a second line would be counted even if blank.
        EXPECT_EQ(test::split_lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(row.part), std::string::npos) << r.err;
        EXPECT_FALSE(test::shared_file(out).has_value());
        EXPECT_TRUE(test::read_file(out).empty()) << "no file left behind";
    }
}

}  // namespace
}  // namespace korvane::tool

namespace korvane::tool {
namespace {

// The probe must name the rate of DAB+ streams and give 0 for anything else, here a Layer II file.
TEST(DabplusProbe, FindsTheRateOfSuperframeStreams) {
    struct Row {
        const char *file;
        int kbps;
    };
    static const Row rows[] = {{"streams/dabp-public-48k.dabp", 48},
                               {"streams/dabp-public-88k.dabp", 88},
                               {"streams/dabp-public-categories.dabp", 64},
                               {"streams/stereo80-sls.mp2", 0}};
    for (const Row &row : rows) {
        // The macro declares variables, so it needs the loop's own braces. One missing file skips
        // the rest of the rows too.
        KORVANE_SHARED_OR_SKIP(path, row.file);
        const Bytes bytes = test::read_file(path);
        EXPECT_EQ(dabplus_stream_kbps(ByteSpan(bytes)), row.kbps) << row.file;
        // A damaged first header is no DAB+ stream.
        Bytes damaged = bytes;
        // Flips one bit in byte 3, among the header bytes that the superframe's Fire code covers,
        // so the code no longer matches. The expected 0 means that the probe wants a good
        // superframe at the very start and does not go on to a later one.
        damaged[3] ^= 0x10;
        EXPECT_EQ(dabplus_stream_kbps(ByteSpan(damaged)), 0) << row.file;
    }
}

}  // namespace
}  // namespace korvane::tool
