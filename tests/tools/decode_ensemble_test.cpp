// korvane decode of ETI ensembles: the listing, one service chosen by SId or
// label, JSON events naming their service, slides in a folder per service,
// every file form and a pipe alike, hostile service labels, damage counted,
// and the errors of inputs that are no ensemble.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "support/pad_stream.h"
#include "support/streams.h"
#include "support/tool_fixture.h"
#include "support/tool_process.h"
#include "tools/decode/ensemble_session.h"
#include "tools/decode/sha256.h"
#include "tools/encode/ensemble_builder.h"
#include "tools/input/eti_reader.h"

namespace korvane::test {
namespace {

using Bytes = std::vector<uint8_t>;

class DecodeEnsemble : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const auto eti = shared_file("streams/eti-public.eti");
        const auto manifest = shared_file("streams/eti-public.json");
        if (!eti || !manifest) GTEST_SKIP() << "reference file streams/eti-public.eti or its manifest absent";
        eti_ = *eti;
        manifest_ = Json::parse(read_text(*manifest));
    }
    const Json &service(const std::string &sid) const {
        for (const Json &s : manifest_["services"])
            if (s["sid"] == sid) return s;
        throw std::runtime_error("no service " + sid);
    }

    std::string eti_;
    Json manifest_;
};

// The ETI recording build-ensemble makes of a plan, appended to eti; false
// when it fails.
bool build_eti(const tool::EnsemblePlan &plan, Bytes &eti) {
    tool::EnsembleStats stats;
    return tool::build_ensemble(
        plan,
        [&](const Bytes &b) {
            eti.insert(eti.end(), b.begin(), b.end());
            return true;
        },
        stats);
}

// The labels of a service as the manifest expects them.
void expect_labels(const std::vector<Json> &got, const Json &want_service) {
    const Json &want = want_service["expected_labels"];
    ASSERT_EQ(got.size(), want.size()) << want_service["sid"];
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]["hex"], want[i]["hex"]) << want_service["sid"] << " label " << i;
        EXPECT_EQ(got[i]["text"], want[i]["text"]) << want_service["sid"] << " label " << i;
        EXPECT_EQ(got[i]["charset"], want[i]["charset"]);
        EXPECT_EQ(got[i]["frame"], want[i]["first_complete_in_eti_frame"]) << want_service["sid"] << " label " << i;
    }
}

// The first delivery of each transport id, as for single streams: a re-sent
// object is not delivered again while it holds its slot.
void expect_slides(const std::vector<Json> &got_all, const Json &want_service) {
    const std::vector<Json> want = delivered_slides(want_service["expected_slides"]);
    const std::vector<Json> got = first_of_each_transport_id(got_all);
    ASSERT_EQ(got.size(), want.size()) << want_service["sid"];
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]["transport_id"], want[i]["transport_id"]);
        EXPECT_EQ(got[i]["size"], want[i]["size"]);
        EXPECT_EQ(got[i]["sha256"], want[i]["sha256"]);
        EXPECT_EQ(got[i]["frame"], want[i]["complete_in_eti_frame"]) << want_service["sid"] << " slide " << i;
    }
}

TEST_F(DecodeEnsemble, ListsTheEnsemble) {
    const ToolResult text = run_tool({"decode", "--list-services", eti_});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    const auto lines = split_lines(text.out);
    ASSERT_EQ(lines.size(), 5u) << text.out;
    EXPECT_EQ(lines[0], "ensemble 0x4fe2  PAD Public Mux");
    EXPECT_EQ(lines[1], "0x4b01  Echo Radio  subchannel 1  DAB  80 kbit/s  UEP 3");
    EXPECT_EQ(lines[3], "0x4b03  Golf+       subchannel 3  DAB+  48 kbit/s  EEP 3-A");

    const ToolResult json = run_tool({"decode", "--list-services", "--json", eti_});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const auto objects = json_lines(json.out);
    ASSERT_EQ(objects.size(), 1u);
    const Json &e = objects[0];
    EXPECT_EQ(e["event"], "ensemble");
    EXPECT_EQ(e["eid"], manifest_["ensemble"]["eid"]);
    EXPECT_EQ(e["label"], manifest_["ensemble"]["label"]);
    EXPECT_EQ(e["short_label"], manifest_["ensemble"]["short_label"]);
    ASSERT_EQ(e["services"].size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Json &got = e["services"][i], &want = manifest_["services"][i];
        EXPECT_EQ(got["sid"], want["sid"]);
        EXPECT_EQ(got["label"], want["label"]);
        EXPECT_EQ(got["short_label"], want["short_label"]);
        EXPECT_EQ(got["subchannel"], want["subchannel_id"]);
        EXPECT_EQ(got["codec"], want["type"]);
        EXPECT_EQ(got["bitrate_kbps"], want["bitrate_kbps"]);
        EXPECT_EQ(got["protection"], want["protection"]);
        EXPECT_EQ(got["slideshow_app_type"], want["user_applications"][0]["xpad_app_type"]);
    }
}

TEST_F(DecodeEnsemble, ReferenceRecordingGivesEveryServiceItsManifest) {
    const std::string out = root_ + "/slides";
    const ToolResult r = run_tool({"decode", "--json", "-o", out, eti_});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = json_lines(r.out);
    const auto summaries = events(lines, "service_summary");
    ASSERT_EQ(summaries.size(), manifest_["services"].size());
    size_t decoded = 0;
    for (const Json &want : manifest_["services"]) {
        const std::string sid = want["sid"];
        SCOPED_TRACE(sid);
        const Json *summary = nullptr;
        for (const Json &s : summaries)
            if (s["service"]["sid"] == sid) summary = &s;
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ((*summary)["service"]["label"], want["label"]);
        EXPECT_EQ((*summary)["service"]["subchannel"], want["subchannel_id"]);
        EXPECT_EQ((*summary)["service"]["codec"], want["type"]);
        ++decoded;
        EXPECT_TRUE((*summary)["note"].is_null()) << (*summary)["note"];
        expect_labels(events(lines, "label", sid), want);
        const auto slides = events(lines, "slide", sid);
        expect_slides(slides, want);
        for (const Json &s : slides) {
            const std::string file = s["file"];
            EXPECT_EQ(
                file.rfind(
                    out + "/" + tool::service_folder_name(uint16_t(std::stoul(sid, nullptr, 16)), want["label"]) + "/",
                    0),
                0u)
                << file;
            EXPECT_EQ(tool::sha256_hex(tool::ByteSpan(read_file(file))), s["sha256"]);
        }
    }
    EXPECT_EQ(decoded, 4u) << "two Layer II and two DAB+ services";
    EXPECT_EQ(lines.back()["labels"], events(lines, "label").size());
}

// A decode's JSON lines without the run's own time, which differs from run to run.
std::vector<Json> timeless(std::vector<Json> lines) {
    for (Json &j : lines) j.erase("seconds");
    return lines;
}

// The reference recording on one thread (no reader thread) and on several:
// the same events in the same order, also when a slide cannot be written;
// a thread count of none is refused.
TEST_F(DecodeEnsemble, AnyNumberOfThreadsGivesTheSameEvents) {
    const ToolResult one = run_tool({"decode", "--json", "--threads", "1", eti_});
    ASSERT_EQ(one.exit_code, 0) << one.err;
    const auto want = timeless(json_lines(one.out));
    EXPECT_GE(events(want, "label").size(), 10u);
    for (const char *threads : {"2", "4"}) {
        const ToolResult many = run_tool({"decode", "--json", "--threads", threads, eti_});
        ASSERT_EQ(many.exit_code, 0) << many.err;
        EXPECT_EQ(timeless(json_lines(many.out)), want) << threads << " threads";
    }
    // A slide that cannot be written (files limited to 5,000 bytes) stops
    // the decode where it stops on one thread, also when the batch after it
    // was read while its own was decoded: the same events, the same counts.
    const std::string folder = root_ + "/full";
    ToolRunOptions full;
    full.file_size_limit = 5000;
    auto stopped = [&](const char *threads) {
        std::filesystem::remove_all(folder);
        const ToolResult r = run_tool({"decode", "--json", "--threads", threads, "-o", folder, eti_}, full);
        EXPECT_EQ(r.exit_code, 4) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        return timeless(json_lines(r.out));
    };
    const auto stopped_one = stopped("1");
    ASSERT_FALSE(stopped_one.empty());
    EXPECT_LT(stopped_one.back()["frames"], 3771) << "stopped at the slide";
    for (const char *threads : {"2", "4"}) EXPECT_EQ(stopped(threads), stopped_one) << threads << " threads";
    for (const char *bad : {"0", "65", "two"}) {
        const ToolResult refused = run_tool({"decode", "--threads", bad, eti_});
        EXPECT_EQ(refused.exit_code, 2) << bad;
        EXPECT_EQ(split_lines(refused.err).size(), 1u) << refused.err;
    }
}

// A new control group of the pids controller below this process's own
// (cgroup v1, or v2 with the controller given to its children), with
// pids.max to write; empty where there is none to be made.
std::string new_pids_group(const std::string &name) {
    std::vector<std::string> parents = {"/sys/fs/cgroup/pids"};
    std::ifstream own("/proc/self/cgroup");
    for (std::string line; std::getline(own, line);)
        if (line.rfind("0::", 0) == 0)
            for (const char *root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
                parents.push_back(root + line.substr(3));
    for (const std::string &parent : parents) {
        const std::string group = parent + "/" + name;
        ::rmdir(group.c_str());
        if (::mkdir(group.c_str(), 0755) != 0) continue;
        if (std::ifstream(group + "/pids.max")) return group;
        ::rmdir(group.c_str());
    }
    return {};
}

// Where the system gives fewer threads than the decode would start (a
// process limit: here a control group's pids.max), it decodes on those it
// gets, down to none beside its own: the same events and summaries, exit 0.
// Before, a thread that could not start aborted the tool or hung it.
TEST_F(DecodeEnsemble, FewerThreadsThanAskedGiveTheSameEvents) {
    const ToolResult all = run_tool({"decode", "--json", "--threads", "4", eti_});
    ASSERT_EQ(all.exit_code, 0) << all.err;
    const auto want = timeless(json_lines(all.out));
    const std::string group = new_pids_group("korvane-test-" + std::to_string(::getpid()));
    if (group.empty())
        GTEST_SKIP() << "no pids control group can be made here (cgroup v1 pids, or v2 with pids delegated)";
    ToolRunOptions limited;
    limited.cgroup = group;
    auto set_limit = [&](int tasks) {
        std::ofstream limit(group + "/pids.max");
        limit << tasks << "\n";
        limit.close();
        EXPECT_TRUE(limit) << "pids.max of " << group << " not set";
    };
    // LeakSanitizer (the sanitizer builds) looks for leaks at the end on a
    // thread of its own, which a limit of one task denies.
    const char *asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string();
    ::setenv("ASAN_OPTIONS", (asan_options + "detect_leaks=0").c_str(), 1);
    // The group may be made but not joined (a delegation that does not
    // allow it), and a tool that starts no thread may still need one (an
    // emulator's own).
    set_limit(1);
    const ToolResult probe = run_tool({"--version"}, limited);
    if (probe.exit_code != 0) {
        ::rmdir(group.c_str());
        GTEST_SKIP() << (probe.exit_code == 126 ? "cannot start a process in " + group
                                                : "the tool does not start on one task here: " + probe.err);
    }
    // 1: the tool's own thread alone; then the reader thread, block threads
    // and decode threads as far as they go.
    for (int tasks : {1, 2, 3, 5}) {
        set_limit(tasks);
        const ToolResult r = run_tool({"decode", "--json", "--threads", "4", eti_}, limited);
        EXPECT_EQ(r.exit_code, 0) << tasks << " tasks: " << r.err;
        EXPECT_EQ(timeless(json_lines(r.out)), want) << tasks << " tasks";
    }
    EXPECT_EQ(::rmdir(group.c_str()), 0) << group;
}

TEST_F(DecodeEnsemble, OneServiceBySidOrLabel) {
    for (const std::string &choice : {std::string("0x4b02"), std::string("4B02"), std::string("foxtrot fm")}) {
        SCOPED_TRACE(choice);
        const ToolResult r = run_tool({"decode", "--json", "--service", choice, eti_});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto lines = json_lines(r.out);
        const auto labels = events(lines, "label");
        for (const Json &l : labels) {
            EXPECT_EQ(l["service"],
                      Json({{"sid", "0x4b02"}, {"label", "Foxtrot FM"}, {"subchannel", 2}, {"codec", "DAB"}}));
            EXPECT_TRUE(l.contains("hex") && l.contains("time")) << "the single-stream keys stay";
        }
        expect_labels(labels, service("0x4b02"));
        expect_slides(events(lines, "slide"), service("0x4b02"));
        const auto summaries = events(lines, "service_summary");
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0]["frames"], 3771);
        EXPECT_EQ(summaries[0]["labels"], labels.size());
        const Json &total = lines.back();
        EXPECT_EQ(total["event"], "summary");
        EXPECT_EQ(total["frames"], 3771);
        EXPECT_EQ(total["services"], 1);
        EXPECT_EQ(total["eti"]["header_crc_errors"], 0);
        EXPECT_EQ(total["eti"]["fib_crc_errors"], 0);
        // Each key once: a parser that keeps the first of two sees the same.
        const std::string last = r.out.substr(r.out.rfind("{\"event\":\"summary\""));
        EXPECT_EQ(last.find("\"services\":"), last.rfind("\"services\":")) << last;
    }
}

TEST_F(DecodeEnsemble, AServiceNotInTheEnsembleIsReported) {
    const ToolResult r = run_tool({"decode", "--service", "0x9999", "--service", "Nobody", eti_});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("korvane: no service of the ensemble matches --service"), std::string::npos) << r.err;
}

TEST_F(DecodeEnsemble, TextLinesNameTheServiceAndSlidesGoToItsFolder) {
    const std::string out = root_ + "/slides";
    const ToolResult r = run_tool({"decode", "--service", "0x4b01", "-o", out, eti_});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "00:00:00.048  Echo Radio  Harbour webcam, live pictures");
    const std::string folder = out + "/4B01-Echo_Radio";
    const auto files = folder_entries(folder);
    const Json &want = service("0x4b01");
    const std::vector<Json> first = delivered_slides(want["expected_slides"]);
    ASSERT_GE(files.size(), first.size());
    EXPECT_EQ(files.count("0001-tid0.jpg"), 1u);
    EXPECT_EQ(tool::sha256_hex(tool::ByteSpan(read_file(folder + "/0001-tid0.jpg"))), first[0]["sha256"]);
    EXPECT_NE(r.err.find("0x4b01 Echo Radio (DAB, sub-channel 1): 3771 frames"), std::string::npos) << r.err;
}

TEST_F(DecodeEnsemble, EveryFormAndAPipeGiveTheSameEvents) {
    // The streamed and framed forms, written from the same inputs by build-ensemble.
    const std::string s = std::string(KORVANE_SHARED_DIR) + "/streams/";
    std::vector<std::string> files;
    for (const char *form : {"raw", "streamed", "framed"}) {
        const std::string path = root_ + "/mux-" + form + ".eti";
        const ToolResult b =
            run_tool({"build-ensemble", "--ensemble", "Mux", "--service", "Echo Radio:mp2:" + s + "stereo80-sls.mp2",
                      "--service", "Golf+:dabplus:" + s + "dabp-public-48k.dabp", "--frames", "1500", "--form", form,
                      "-o", path});
        ASSERT_EQ(b.exit_code, 0) << b.err;
        files.push_back(path);
    }
    const ToolResult raw = run_tool({"decode", "--json", files[0]});
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    const auto want = timeless(json_lines(raw.out));
    EXPECT_GE(events(want, "label").size(), 5u);
    for (const std::string &f : files) {
        const ToolResult file = run_tool({"decode", "--json", f});
        EXPECT_EQ(timeless(json_lines(file.out)), want) << f;
        ToolRunOptions piped;
        piped.stdin_path = f;
        const ToolResult pipe = run_tool({"decode", "--json", "-"}, piped);
        EXPECT_EQ(timeless(json_lines(pipe.out)), want) << f << " through a pipe";
    }
}

// A service that appears in a reconfiguration (frame 300) is decoded from
// its first frame on: its labels and slides come 300 frames after those of
// the reference recording, where it starts at frame 0.
TEST_F(DecodeEnsemble, LateServiceIsDecodedFromItsFirstFrame) {
    const auto echo = shared_file("streams/stereo80-sls.mp2");
    const auto foxtrot = shared_file("streams/mono160-dlplus.mp2");
    if (!echo || !foxtrot) GTEST_SKIP() << "reference Layer II streams absent";
    tool::EnsemblePlan plan;
    plan.eid = 0x4FE2;
    plan.label.bytes.fill(' ');
    plan.frames = 1500;
    auto plan_of = [](uint16_t sid, const std::string &label, int kbps, int subch, const std::string &path) {
        tool::EnsembleServicePlan s;
        s.sid = sid;
        s.label.bytes.fill(' ');
        std::copy(label.begin(), label.end(), s.label.bytes.begin());
        s.label.short_mask = 0xF000;
        s.kbps = kbps;
        s.subchannel_id = uint8_t(subch);
        s.stream = std::make_shared<Bytes>(read_file(path));
        return s;
    };
    tool::EnsemblePhase first, second;
    first.services.push_back(plan_of(0x4B01, "Echo Radio", 80, 1, *echo));
    second = first;
    second.from_frame = 300;
    second.services.push_back(plan_of(0x4B02, "Foxtrot FM", 160, 2, *foxtrot));
    plan.phases = {first, second};
    Bytes eti;
    ASSERT_TRUE(build_eti(plan, eti));
    const ToolResult r = run_tool({"decode", "--json", write("late.eti", eti)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto labels = events(json_lines(r.out), "label", "0x4b02");
    const Json &want = service("0x4b02")["expected_labels"];
    ASSERT_GE(labels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(labels[i]["hex"], want[i]["hex"]);
        EXPECT_EQ(labels[i]["frame"], want[i]["first_complete_in_eti_frame"].get<int>() + 300) << "label " << i;
    }
    const auto slides = events(json_lines(r.out), "slide", "0x4b02");
    ASSERT_FALSE(slides.empty());
    EXPECT_EQ(slides[0]["frame"], service("0x4b02")["expected_slides"][0]["complete_in_eti_frame"].get<int>() + 300);
}

// A sub-channel that switches from Layer II to DAB+ in a reconfiguration:
// the service's decoder starts again and reads the new codec.
TEST_F(DecodeEnsemble, ServiceSwitchingFromLayerTwoToDabPlus) {
    const auto echo = shared_file("streams/stereo80-sls.mp2");
    const auto golf = shared_file("streams/dabp-public-48k.dabp");
    if (!echo || !golf) GTEST_SKIP() << "reference sub-channel streams absent";
    tool::EnsemblePlan plan;
    plan.eid = 0x4FE2;
    plan.label.bytes.fill(' ');
    plan.frames = 1000;
    tool::EnsembleServicePlan s;
    s.sid = 0x4B01;
    s.label.bytes.fill(' ');
    s.label.bytes[0] = 'X';
    s.kbps = 80;
    s.subchannel_id = 1;
    s.stream = std::make_shared<Bytes>(read_file(*echo));
    tool::EnsemblePhase mp2{0, {s}};
    s.dabplus = true;
    s.kbps = 48;
    s.stream = std::make_shared<Bytes>(read_file(*golf));
    tool::EnsemblePhase dabplus{500, {s}};
    plan.phases = {mp2, dabplus};
    Bytes eti;
    ASSERT_TRUE(build_eti(plan, eti));
    const ToolResult r = run_tool({"decode", "--json", write("switch.eti", eti)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto labels = events(json_lines(r.out), "label", "0x4b01");
    ASSERT_GE(labels.size(), 3u) << r.out << r.err;
    EXPECT_EQ(labels.front()["text"], service("0x4b01")["expected_labels"][0]["text"]);
    EXPECT_EQ(labels.front()["service"]["codec"], "DAB");
    // The DAB+ input's first label, four frames after the switch, from a fresh decoder.
    size_t first_dabplus = 0;
    while (first_dabplus < labels.size() && labels[first_dabplus]["service"]["codec"] != "DAB+") ++first_dabplus;
    ASSERT_LT(first_dabplus, labels.size());
    const Json &last = labels[first_dabplus];
    for (size_t i = 0; i < first_dabplus; ++i) EXPECT_LT(labels[i]["frame"].get<int>(), 500);
    EXPECT_EQ(last["text"], service("0x4b03")["expected_labels"][0]["text"]);
    EXPECT_EQ(last["frame"], 500 + service("0x4b03")["expected_labels"][0]["first_complete_in_eti_frame"].get<int>());
}

TEST_F(DecodeEnsemble, HostileServiceLabelsReachNoTerminal) {
    const auto mp2 = shared_file("streams/stereo80-sls.mp2");
    if (!mp2) GTEST_SKIP() << "reference file streams/stereo80-sls.mp2 absent";
    tool::EnsemblePlan plan;
    plan.eid = 0x4001;
    plan.label.bytes.fill(' ');
    plan.frames = 400;
    tool::EnsembleServicePlan svc;
    svc.sid = 0x4B01;
    // A FIG 1 label is 16 bytes: escape sequences, controls and a path.
    const std::string hostile = "\x1b]0;p\x07\x1b[2J\r\n\x7f/..";
    ASSERT_EQ(hostile.size(), svc.label.bytes.size());
    std::copy(hostile.begin(), hostile.end(), svc.label.bytes.begin());
    svc.kbps = 80;
    svc.subchannel_id = 1;
    svc.stream = std::make_shared<Bytes>(read_file(*mp2));
    plan.phases.push_back({0, {svc}});
    Bytes eti;
    ASSERT_TRUE(build_eti(plan, eti));
    const std::string path = write("hostile.eti", eti);
    const std::string out = root_ + "/slides";
    for (const auto &args : {std::vector<std::string>{"decode", "-o", out, path},
                             std::vector<std::string>{"decode", "--list-services", path}}) {
        const ToolResult r = run_tool(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(r.out.empty());
        for (const std::string &text : {r.out, r.err})
            for (unsigned char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << int(c);
    }
    // The slide folder's name keeps only safe characters.
    const auto folders = folder_entries(out);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.begin()->rfind("4B01-", 0), 0u);
    EXPECT_EQ(folders.begin()->find('.'), std::string::npos);
}

// FIG 0/13 names the X-PAD application type of each service's slideshow:
// the same stream, its MOT renumbered to types 20 and 21, gives its slide
// in the service signalled with 20 and none in the one signalled with 12.
TEST_F(DecodeEnsemble, SlideshowUnderTheTypeFig0_13Names) {
    const FrameShape shape{48, 128};
    PadItem item;
    item.is_label = false;
    item.slide.transport_id = 3;
    item.slide.content_name = {0x00, 'a', '.', 'j', 'p', 'g'};
    item.slide.body = Bytes(3000, 0x11);
    item.slide.body[0] = 0xFF;
    item.slide.body[1] = 0xD8;
    auto stream = std::make_shared<Bytes>(pad_stream({item}, shape));
    const size_t length = frame_bytes(shape), ci = length - 3 - size_t(scf_crc_bytes(shape));
    for (size_t at = 0; at + length <= stream->size(); at += length) {
        uint8_t &b = (*stream)[at + ci];
        if ((b & 0x1F) == 12 || (b & 0x1F) == 13) b = uint8_t(b + 8);
    }
    tool::EnsemblePlan plan;
    plan.eid = 0x4001;
    plan.label.bytes.fill(' ');
    plan.frames = stream->size() / length + 10;
    tool::EnsemblePhase phase;
    for (int i = 0; i < 2; ++i) {
        tool::EnsembleServicePlan s;
        s.sid = uint16_t(0x4B01 + i);
        s.label.bytes.fill(' ');
        s.label.bytes[0] = uint8_t('A' + i);
        s.kbps = 128;
        s.subchannel_id = uint8_t(1 + i);
        s.stream = stream;
        s.xpad_app_type = i == 0 ? 20 : 12;
        phase.services.push_back(s);
    }
    plan.phases.push_back(phase);
    Bytes eti;
    ASSERT_TRUE(build_eti(plan, eti));
    const ToolResult r = run_tool({"decode", "--json", write("type20.eti", eti)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = json_lines(r.out);
    EXPECT_EQ(events(lines, "slide", "0x4b01").size(), 1u);
    EXPECT_EQ(events(lines, "slide", "0x4b02").size(), 0u);
}

// The peak resident memory of a process, in KiB, from /proc.
long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A receiver piping an hour of ensemble (the reference recording 40 times,
// 150,840 frames) into `korvane decode -` as fast as it is read: every event
// comes out as it is decoded, memory stays bounded, and SIGTERM ends the run
// with its summary.
TEST_F(DecodeEnsemble, LivePipeRunsAnHourInBoundedMemoryAndStopsCleanly) {
    const Bytes eti = read_file(eti_);
    int in[2], out[2], err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    const std::string tool = tool_path();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        ::execl(tool.c_str(), "korvane", "decode", "--json", "-", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    std::string got_out, got_err;
    std::mutex mutex;
    std::thread reader([&] {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        char buf[65536];
        int open = 2;
        while (open > 0 && ::poll(fds, 2, -1) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    fds[i].fd = -1;
                    --open;
                } else {
                    std::lock_guard<std::mutex> lock(mutex);
                    (i == 0 ? got_out : got_err).append(buf, size_t(n));
                }
            }
        }
    });
    // A tool that ends early shows as a failed write with what it said, not
    // as this test killed by SIGPIPE.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    constexpr int kPasses = 40;
    bool written = true;
    for (int pass = 0; pass < kPasses && written; ++pass) {
        size_t at = 0;
        while (at < eti.size()) {
            const ssize_t n = ::write(in[1], eti.data() + at, eti.size() - at);
            if (n <= 0) {
                written = false;
                break;
            }
            at += size_t(n);
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    if (!written) {
        ::close(in[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        reader.join();
        ::close(out[0]);
        ::close(err[0]);
        FAIL() << "the tool stopped reading its pipe: " << (WIFEXITED(status) ? "exit " : "signal ")
               << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) << ", stderr: " << got_err;
    }
    // The pipe stays open, as a receiver's does: what was written is decoded
    // and its events are out before the signal comes.
    const long rss = peak_rss_kib(pid);
    // Until the pipe is empty and the output has stopped growing (at most 30 s).
    size_t last_size = 0;
    for (int wait = 0, quiet = 0; wait < 300 && quiet < 3; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int unread = 0;
        ::ioctl(in[1], FIONREAD, &unread);
        std::lock_guard<std::mutex> lock(mutex);
        quiet = unread == 0 && got_out.size() == last_size ? quiet + 1 : 0;
        last_size = got_out.size();
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(in[1]);
    reader.join();
    ::close(out[0]);
    ::close(err[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << got_err;
    EXPECT_GT(rss, 0);
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kLimitKib = 400 * 1024;  // the sanitizer's shadow and quarantine
#else
    constexpr long kLimitKib = 50 * 1024;
#endif
    EXPECT_LT(rss, kLimitKib) << "peak resident memory in KiB";
    RecordProperty("peak_rss_kib", std::to_string(rss));
    const auto lines = json_lines(got_out);
    ASSERT_FALSE(lines.empty());
    const Json &total = lines.back();
    EXPECT_EQ(total["event"], "summary");
    EXPECT_EQ(total["frames"], uint64_t(kPasses) * 3771);
    EXPECT_GE(total["labels"].get<size_t>(), size_t(kPasses) * 20);
    EXPECT_EQ(events(lines, "label").size(), total["labels"].get<size_t>());
}

TEST_F(DecodeEnsemble, DamageIsCountedAndBadInputsFailInOneLine) {
    Bytes eti = read_file(eti_);
    eti.resize(300 * tool::kEtiFrameBytes + 1000);                   // cut inside frame 300
    eti[10 * tool::kEtiFrameBytes + 4] ^= 1;                         // header CRC of frame 10
    eti[20 * tool::kEtiFrameBytes + 700] ^= 1;                       // MST CRC of frame 20
    eti.insert(eti.begin() + 50 * tool::kEtiFrameBytes, 777, 0x00);  // sync lost
    const ToolResult r = run_tool({"decode", "--json", write("damaged.eti", eti)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json total = json_lines(r.out).back();
    EXPECT_EQ(total["frames"], 299);
    EXPECT_EQ(total["eti"]["header_crc_errors"], 1);
    EXPECT_EQ(total["eti"]["mst_crc_errors"], 1);
    EXPECT_EQ(total["eti"]["sync_losses"], 1);
    EXPECT_EQ(total["eti"]["truncated"], 1);
    EXPECT_EQ(total["skipped_bytes"], 777);

    const auto mp2 = shared_file("streams/stereo80-sls.mp2");
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string text = write("text.txt", Bytes(70000, 'x'));
    std::vector<Row> rows = {
        {{"decode", text},
         "not an MPEG Audio Layer II or DAB+ stream, nor ETI(NI) in the raw, streamed or framed form"},
        {{"decode", "--list-services", text}, "not ETI(NI) in the raw, streamed or framed form"},
        {{"decode", "--service", "0x4b01", text}, "not ETI(NI)"},
    };
    if (mp2) rows.push_back({{"decode", "--format", "eti", *mp2}, "not ETI(NI) in the raw, streamed or framed form"});
    for (const Row &row : rows) {
        const ToolResult bad = run_tool(row.args);
        EXPECT_EQ(bad.exit_code, 3) << bad.err;
        const auto lines = split_lines(bad.err);
        ASSERT_EQ(lines.size(), 1u) << bad.err;
        EXPECT_NE(lines[0].find(row.message), std::string::npos) << lines[0];
    }
}

}  // namespace
}  // namespace korvane::test

namespace korvane::tool {
namespace {

using Bytes = std::vector<uint8_t>;

// Services that leave the FIC are freed 60 s after it last named them.
TEST(EnsembleSession, VanishedServicesAreFreed) {
    EnsemblePlan plan;
    plan.eid = 0x4001;
    plan.label.bytes.fill(' ');
    plan.frames = 100 + kServiceVanishFrames + 100;
    EnsemblePhase both;
    for (int i = 0; i < 2; ++i) {
        EnsembleServicePlan s;
        s.sid = uint16_t(0x4B01 + i);
        s.label.bytes.fill('A' + char(i));
        s.kbps = 32;
        s.subchannel_id = uint8_t(1 + i);
        s.stream = std::make_shared<Bytes>(96 * 10, 0);
        both.services.push_back(s);
    }
    EnsemblePhase one = both;
    one.from_frame = 100;
    one.services.pop_back();
    plan.phases = {both, one};
    Bytes eti;
    ASSERT_TRUE(test::build_eti(plan, eti));
    EnsembleSession session({}, [](const std::string &) {});
    EtiReader reader{ByteSpan(eti)};
    uint64_t index = 0;
    std::vector<size_t> followed;
    while (reader.next() == EtiStatus::Frame) {
        session.on_frame(reader.frame(), index++);
        followed.push_back(session.services_followed());
    }
    ASSERT_EQ(followed.size(), plan.frames);
    EXPECT_EQ(followed[99], 2u);
    EXPECT_EQ(followed[100 + kServiceVanishFrames - 50], 2u) << "still within its 60 s";
    EXPECT_EQ(followed.back(), 1u) << "freed";
    EXPECT_EQ(session.decoders(), 1u);
    EXPECT_EQ(session.totals().size(), 2u) << "its counts are kept for the summary";
}

}  // namespace
}  // namespace korvane::tool
