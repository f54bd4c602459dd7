// The decode of an ensemble on several threads (a reader thread ahead, a
// file's raw frames read and checked in blocks on threads besides, the
// services decoded on worker threads batch by batch) gives what the decode
// on one thread gives, byte for byte: the same lines in the same order, the
// same slides, the same counts, the same end, also when the input comes in
// the odd pieces of a pipe, is damaged, or the decode stops early (also at
// a slide it cannot write); and a late service and a reconfiguration take
// effect in the same frame.
// Built with ThreadSanitizer by scripts/ci-tsan.sh.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/streams.h"
#include "tools/decode/ensemble_session.h"
#include "tools/encode/ensemble_builder.h"
#include "tools/input/eti_frame_source.h"

namespace korvane::tool {
namespace {

using Bytes = std::vector<uint8_t>;

struct Inputs {
    std::shared_ptr<Bytes> mp2_a, mp2_b, dabplus;
};

// 20 services of the reference sub-channel streams: 19 from the start, one
// that appears at frame 300, when another moves to a new sub-channel.
Bytes twenty_services(const Inputs &in, uint64_t frames) {
    EnsemblePlan plan;
    plan.eid = 0x4FE5;
    plan.label.bytes.fill(' ');
    plan.frames = frames;
    EnsemblePhase first;
    for (int i = 0; i < 19; ++i) {
        EnsembleServicePlan s;
        s.sid = uint16_t(0x5001 + i);
        s.label.bytes.fill(' ');
        const std::string name = "Service " + std::to_string(i + 1);
        std::copy(name.begin(), name.end(), s.label.bytes.begin());
        s.kbps = 48;
        s.subchannel_id = uint8_t(1 + i);
        s.dabplus = i % 3 == 2;
        s.stream = i % 3 == 0 ? in.mp2_a : i % 3 == 1 ? in.mp2_b : in.dabplus;
        first.services.push_back(s);
    }
    EnsemblePhase second = first;
    second.from_frame = 300;
    second.services[4].subchannel_id = 40;
    EnsembleServicePlan late = first.services[0];
    late.sid = 0x5020;
    late.label.bytes.fill('L');
    late.subchannel_id = 30;
    second.services.push_back(late);
    plan.phases = {first, second};
    Bytes eti;
    EnsembleStats stats;
    const bool built = build_ensemble(
        plan,
        [&](const Bytes &b) {
            eti.insert(eti.end(), b.begin(), b.end());
            return true;
        },
        stats);
    return built ? eti : Bytes();
}

// What a decode on threads threads delivers (as `korvane decode` runs it:
// a reader thread and the services decoded batch by batch, or all on this
// thread): its lines, then a line of the counts as they stood at the last
// frame decoded and the end status, then each service's totals.
// block_threads, unless negative: read as a file is, at offsets, its raw
// frames in blocks of 7 on block_threads threads besides, each batch read
// while the one before is decoded (0: the reader thread reads the blocks).
// services: those decoded (--service), all when empty; workers: the
// threads the services were decoded on at the end. batched: on one thread,
// with the reader thread, a batch decoded service by service (2-3 cores).
// reader_helps: the reader thread decodes services of the batch under way
// while it has no batch to read into, and the caller reads blocks while it
// has no batch to decode (2-3 cores).
std::string decode(const Bytes &eti, size_t threads, bool batched, bool reader_helps, size_t piece, uint64_t stop_after,
                   bool json, const std::string &slides, int block_threads, const std::vector<std::string> &services,
                   size_t &workers) {
    EnsembleDecodeOptions options;
    options.json = json;
    options.output = slides;
    options.services = services;
    std::string out;
    EnsembleSession session(options, [&](const std::string &line) {
        std::string l = line;
        // The slides' folder named alike in both decodes.
        for (size_t at = l.find(slides); !slides.empty() && at != std::string::npos; at = l.find(slides))
            l.replace(at, slides.size(), "SLIDES");
        out += l + "\n";
    });
    session.set_threads(threads);
    session.set_batched(batched);
    size_t at = 0;
    // Reads of at most piece bytes, as a pipe returns them.
    auto read = [&eti, &at, piece](uint8_t *buf, size_t n) -> long {
        n = std::min({n, piece, eti.size() - at});
        std::copy(eti.begin() + long(at), eti.begin() + long(at + n), buf);
        at += n;
        return long(n);
    };
    EtiSourceOptions source_options;
    source_options.threaded = threads > 1 || batched;
    source_options.batches = 2;
    if (block_threads >= 0) {
        source_options.read_at = [&eti, piece](uint8_t *buf, size_t n, uint64_t offset) -> long {
            if (offset >= eti.size()) return 0;
            n = std::min({n, piece, size_t(eti.size() - offset)});
            std::copy(eti.begin() + long(offset), eti.begin() + long(offset + n), buf);
            return long(n);
        };
        source_options.block_threads = unsigned(block_threads);
        source_options.caller_reads_blocks = reader_helps;
        source_options.block_frames = 7;
        // Read ahead while decoding where there are block threads, as the tool does.
        source_options.hold_previous_batch = block_threads > 0;
        session.set_pipelined(block_threads > 0);
    }
    if (reader_helps) source_options.idle_work = [&session] { return session.help(); };
    EtiFrameSource source(read, source_options);
    if (reader_helps) session.accept_help([&source] { source.wake_idle_work(); });
    uint64_t index = 0;
    EtiStatus status = EtiStatus::End;
    while (index < stop_after && (status = source.next()) == EtiStatus::Frame) {
        session.on_frame(source.frame(), index++);
        if (source.batch_done()) session.hand_off();
    }
    session.flush();
    workers = session.worker_threads();
    source.stop();
    const EtiCounts &c = source.counts();
    out += "status " + std::to_string(int(status)) + " frames " + std::to_string(c.frames) + " header " +
           std::to_string(c.header_crc) + " mst " + std::to_string(c.mst_crc) + " sync " +
           std::to_string(c.sync_losses) + " skipped " + std::to_string(c.skipped_bytes) + " bad " +
           std::to_string(c.bad_structure) + " truncated " + std::to_string(c.truncated) + "\n";
    if (!session.error().empty()) {
        std::string e = session.error();
        if (!slides.empty() && e.find(slides) != std::string::npos) e.replace(e.find(slides), slides.size(), "SLIDES");
        out += "error at " + std::to_string(session.error_frame()) + ": " + e + "\n";
    }
    for (const ServiceTotals &t : session.totals())
        out += sid_hex(t.tag.sid) + " " + std::to_string(t.frames) + " " + std::to_string(t.labels) + " " +
               std::to_string(t.slides) + "\n";
    return out;
}

struct Case {
    const char *name;
    size_t piece;         // bytes per read
    bool damaged;         // header CRC, MST CRC and sync broken in places
    uint64_t stop_after;  // frames decoded before the decode stops
    bool json;
    bool slides;       // written to a folder
    bool slide_fails;  // files limited to 3,000 bytes: the decode stops at a slide it cannot write
    // Only these services decoded (empty: all): fewer than the threads asked.
    std::vector<std::string> services = {};
};

const Case kCases[] = {
    {"blocks", size_t{1} << 20, false, UINT64_MAX, true, false, false},
    {"pipe_pieces", 1531, false, UINT64_MAX, true, false, false},
    {"damaged_text_slides", 65536, true, UINT64_MAX, false, true, false},
    {"stopped_early", 4093, true, 700, true, false, false},
    {"slide_not_written", 65536, false, UINT64_MAX, true, true, true},
    // One service, then a second (the late one): decoded on the caller's
    // thread alone, then on two.
    {"fewer_services_than_threads", 65536, false, UINT64_MAX, true, true, false, {"0x5002", "0x5020"}},
};

class EtiFrameSourceThreads : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        const auto a = test::shared_file("streams/mono48-short.mp2");
        const auto b = test::shared_file("streams/lsf48-sls.mp2");
        const auto d = test::shared_file("streams/dabp-public-48k.dabp");
        if (!a || !b || !d) return;
        Inputs in{std::make_shared<Bytes>(test::read_file(*a)), std::make_shared<Bytes>(test::read_file(*b)),
                  std::make_shared<Bytes>(test::read_file(*d))};
        eti_ = new Bytes(twenty_services(in, 900));
    }
    static void TearDownTestSuite() {
        delete eti_;
        eti_ = nullptr;
    }
    static Bytes *eti_;
};

Bytes *EtiFrameSourceThreads::eti_ = nullptr;

TEST_P(EtiFrameSourceThreads, SameOutputAsOneThread) {
    if (eti_ == nullptr)
        GTEST_SKIP() << "reference sub-channel streams (mono48-short, lsf48-sls, dabp-public-48k) absent";
    ASSERT_EQ(eti_->size(), 900 * kEtiFrameBytes);
    const Case &c = GetParam();
    Bytes eti = *eti_;
    if (c.damaged) {
        eti[100 * kEtiFrameBytes + 9] ^= 0x40;    // an STC: the header CRC fails
        eti[200 * kEtiFrameBytes + 300] ^= 0x01;  // the main stream: the MST CRC fails
        eti[320 * kEtiFrameBytes + 2] ^= 0xFF;    // FSYNC: sync lost and found again
        eti[350 * kEtiFrameBytes + 1] ^= 0xFF;    // at the start of a block of 7
        // Bytes that shift every frame after them: found again in a new step.
        eti.insert(eti.begin() + 500 * long(kEtiFrameBytes) + 17, 100, 0x55);
        eti.resize(eti.size() - 4000);  // the last frame cut short
    }
    const std::string dir = ::testing::TempDir() + "korvane-eti-threads-" + c.name;
    auto slides = [&](const std::string &name) {
        if (!c.slides) return std::string();
        std::filesystem::remove_all(dir + name);
        std::filesystem::create_directories(dir + name);
        return dir + name;
    };
    // The first slide of lsf48-sls (3,164 bytes), sent by several services
    // in the same frame, cannot be written (as on a full disk).
    struct rlimit unlimited {};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    auto decode = [&](size_t threads, const std::string &folder, int block_threads = -1, bool batched = false,
                      bool reader_helps = false) {
        struct rlimit limited = unlimited;
        limited.rlim_cur = 3000;
        if (c.slide_fails) setrlimit(RLIMIT_FSIZE, &limited);
        size_t workers = 0;
        const std::string out = tool::decode(eti, threads, batched, reader_helps, c.piece, c.stop_after, c.json, folder,
                                             block_threads, c.services, workers);
        if (c.slide_fails) setrlimit(RLIMIT_FSIZE, &unlimited);
        // No thread beyond one per service decoded.
        EXPECT_EQ(workers, c.services.empty() ? threads : std::min(threads, c.services.size()));
        return out;
    };
    if (c.slide_fails) std::signal(SIGXFSZ, SIG_IGN);
    const std::string one = decode(1, slides("-1"));
    // Events of every service, the late one's among them.
    ASSERT_GT(std::count(one.begin(), one.end(), '\n'), c.services.empty() ? 40 : 4) << one;
    EXPECT_NE(one.find("0x5020"), std::string::npos) << one;
    if (c.damaged) {
        EXPECT_EQ(one.find("header 0 mst 0 sync 0"), std::string::npos) << "damage counted";
    }
    if (c.slide_fails) {
        EXPECT_NE(one.find("error at "), std::string::npos) << one;
        EXPECT_NE(one.find("File too large"), std::string::npos) << one;
        EXPECT_EQ(one.find("0x5001 899 "), std::string::npos) << "the services stopped at the slide: " << one;
    }
    // The same files with the same bytes.
    auto same_slides = [&](const std::string &other) {
        std::vector<std::string> a, b;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir + "-1"))
            if (e.is_regular_file()) a.push_back(e.path().string().substr(dir.size() + 2));
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir + other))
            if (e.is_regular_file()) b.push_back(e.path().string().substr(dir.size() + 2));
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(a, b);
        EXPECT_TRUE(c.slide_fails || !a.empty());
        for (const std::string &f : a)
            EXPECT_EQ(test::read_file(dir + "-1" + f), test::read_file(dir + other + f)) << f;
    };
    for (size_t threads : {2, 4}) {
        EXPECT_EQ(decode(threads, slides("-n")), one) << threads << " threads";
        if (c.slides) same_slides("-n");
        EXPECT_EQ(decode(threads, slides("-b"), int(threads)), one) << threads << " threads, read at offsets in blocks";
        if (c.slides) same_slides("-b");
        EXPECT_EQ(decode(threads, slides("-r"), 0), one) << threads << " threads, blocks read by the reader thread";
        if (c.slides) same_slides("-r");
    }
    // One decode thread beside the reader thread, as on 2 and 3 cores.
    EXPECT_EQ(decode(1, slides("-o"), -1, true), one) << "one thread, batched";
    if (c.slides) same_slides("-o");
    EXPECT_EQ(decode(1, slides("-p"), 0, true), one) << "one thread, batched, blocks read by the reader thread";
    if (c.slides) same_slides("-p");
    // The reader thread decoding services while it waits, and the caller
    // reading blocks while it waits, as on 2 and 3 cores (and a pipe's
    // reader thread on more).
    EXPECT_EQ(decode(1, slides("-h"), -1, true, true), one) << "one thread, batched, the reader thread helps";
    if (c.slides) same_slides("-h");
    EXPECT_EQ(decode(1, slides("-q"), 0, true, true), one)
        << "one thread, batched, blocks read by the reader thread and the caller, each helping the other";
    if (c.slides) same_slides("-q");
    EXPECT_EQ(decode(2, slides("-s"), 0, false, true), one)
        << "2 threads, blocks read by the reader thread and the caller, each helping the other";
    if (c.slides) same_slides("-s");
    EXPECT_EQ(decode(4, slides("-t"), -1, false, true), one) << "4 threads, pipe reads, the reader thread helps";
    if (c.slides) same_slides("-t");
    if (c.slides)
        for (const char *d : {"-1", "-n", "-b", "-r", "-o", "-p", "-h", "-q", "-s", "-t"})
            std::filesystem::remove_all(dir + d);
}

INSTANTIATE_TEST_SUITE_P(Cases, EtiFrameSourceThreads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace korvane::tool
