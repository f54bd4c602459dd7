#include "tools/cli/decode_ensemble.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include <thread>
#include "tools/common/cores.h"
#include "tools/decode/events.h"
#include "tools/decode/line_output.h"
#include "tools/input/eti_frame_source.h"

namespace korvane::tool {

namespace {

enum : int { kExitOk = 0, kExitInput = 1, kExitNotEti = 3, kExitOutput = 4 };

// The stream time after which --list-services lists what it has (2 s).
constexpr uint64_t kListAfterFrames = 84;
// Threads the services are decoded on unless asked otherwise: on a machine
// of kMostCores or more kMostDecodeThreads, of kManyCores or more
// kManyDecodeThreads (an hour of 20 services decodes in some 80 % of the
// time it takes on 2, and on 6 in 90 % of that on 4), else up to
// kFewDecodeThreads; with kReaderCores, one (the reader thread has the other
// core: a second decode thread costs more in hand-overs on shared cores
// than it gains). Threads a file's raw frames are read and checked on
// besides (EtiBlockReader): the cores left beside the decode threads and
// the reader thread, at least kMinBlockThreads (on 4 cores one block thread
// alone bounds the decode by its copy of the file: 2 took an hour of 4
// services in 1.04-1.36x of cat's time where 1 took 1.49-1.71x, of 20
// services in 1.65-2.34x against 1.94-2.71x; the reader thread mostly
// waits for blocks) and up to kMaxBlockThreads; none on fewer than
// kBlockCores cores (the reader thread reads the blocks itself).
constexpr unsigned kMostCores = 12;
constexpr unsigned kMostDecodeThreads = 6;
constexpr unsigned kManyCores = 8;
constexpr unsigned kManyDecodeThreads = 4;
constexpr unsigned kFewDecodeThreads = 2;
constexpr unsigned kReaderCores = 2;
constexpr unsigned kMinBlockThreads = 2;
constexpr unsigned kMaxBlockThreads = 3;
constexpr unsigned kBlockCores = 4;
constexpr unsigned kPipelineCores = 4;

// Lock-free, so that the handler may set it; read by the reader thread too.
std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free, "a flag a signal handler sets");

void on_stop_signal(int) { g_stop.store(1); }
bool stop_requested() { return g_stop.load() != 0; }

// SIGINT and SIGTERM end the decode with its summary: the handler only
// sets a flag, and interrupts a blocking read (no SA_RESTART).
void catch_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

unsigned cores() { return usable_cores(); }

// The threads the services are decoded on: as asked (--threads), else from
// the cores.
unsigned decode_threads(unsigned asked) {
    if (asked != 0) return asked;
    if (cores() >= kMostCores) return kMostDecodeThreads;
    if (cores() >= kManyCores) return kManyDecodeThreads;
    return cores() <= kReaderCores ? 1 : kFewDecodeThreads;
}

// Whether the input is read on a reader thread of its own: --threads 1
// reads and decodes everything on this thread; by default wherever there is
// a second core.
bool reader_thread(unsigned asked) { return asked != 0 ? asked > 1 : cores() >= kReaderCores; }

// The threads a file's raw frames are read and checked on, beside decode
// threads and the reader thread; 0: none, the reader thread reads them.
unsigned block_threads(unsigned decode) {
    if (cores() < kBlockCores) return 0;
    const unsigned left = cores() > decode + 1 ? cores() - decode - 1 : 0u;
    return std::min(std::max(left, kMinBlockThreads), kMaxBlockThreads);
}

void print_error(const std::string &message) { std::fprintf(stderr, "korvane: %s\n", message.c_str()); }

void list_ensemble(const Ensemble &e, bool json, LineOutput &out) {
    if (json) {
        out.write(ensemble_list_json(e));
        return;
    }
    out.write(ensemble_list_line(e));
    size_t width = 0;
    for (const auto &entry : e.services) width = std::max(width, display_width(entry.second.label.text()));
    for (const auto &entry : e.services) out.write(service_list_line(entry.second, e, width));
}

std::string service_summary_json(const ServiceTotals &t) {
    nlohmann::json j{{"event", "service_summary"},
                     {"frames", t.frames},
                     {"refused", t.refused},
                     {"labels", t.labels},
                     {"slides", t.slides}};
    j["note"] = t.note.empty() ? nlohmann::json() : nlohmann::json(t.note);
    return with_service(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), t.tag);
}

std::string service_summary_line(const ServiceTotals &t) {
    std::string line = sid_hex(t.tag.sid) + " " + t.tag.label + " (" + t.tag.codec + ", sub-channel " +
                       std::to_string(t.tag.subchannel) + "): " + std::to_string(t.frames) + " frames, " +
                       std::to_string(t.labels) + " labels, " + std::to_string(t.slides) + " slides";
    if (!t.note.empty()) line += "; not decoded: " + t.note;
    return line;
}

std::string eti_counts_json(const EtiCounts &c, const FicCounts &f) {
    const nlohmann::json j{{"frames", c.frames},
                           {"header_crc_errors", c.header_crc},
                           {"mst_crc_errors", c.mst_crc},
                           {"bad_frames", c.bad_structure + c.duplicate_stream},
                           {"sync_losses", c.sync_losses},
                           {"truncated", c.truncated},
                           {"fib_crc_errors", f.fib_crc_errors},
                           {"figs_malformed", f.figs_malformed}};
    return j.dump();
}

}  // namespace

int run_ensemble_decode(const EnsembleCliOptions &options, const InputFile &input, InputProbe &probe) {
    const int fd = input.fd();
    const bool regular_file = input.regular();
    g_stop = 0;
    catch_stop_signals();
    if (!options.decode.output.empty()) {
        // The folder of the service folders: created and checked now, not at the first slide.
        SlideFolder root;
        std::string error;
        if (!root.open(options.decode.output, options.decode.force, error)) {
            print_error(error);
            return kExitOutput;
        }
    }
    const auto started = std::chrono::steady_clock::now();
    const bool live = !regular_file || ::isatty(STDOUT_FILENO) == 1;
    LineOutput out(live);
    EnsembleSession session(options.decode, [&out](const std::string &line) { out.write(line); });
    // Read in blocks, never mapped: a file that shrinks ends the read.
    // The reads, the frame sync and the CRCs on a thread of their own where
    // there is a core for it; SIGINT and SIGTERM then go to that thread,
    // whose blocking read they end. The services are decoded on
    // decode_threads() threads, batch by batch.
    const unsigned threads = decode_threads(options.threads);
    EtiSourceOptions source_options;
    source_options.threaded = reader_thread(options.threads);
    // The reader thread beside the decode threads: where they share cores,
    // a side that waits sleeps at once.
    source_options.spin_waits = threads + 1 <= cores();
    source_options.reader_signals = {SIGINT, SIGTERM};
    source_options.hand_over_each_read = !regular_file;
    if (regular_file && input.start_offset() >= 0) {
        // A file's raw frames are read and checked on threads of their own
        // (the kernel's copy of the file is most of what reading it costs).
        source_options.read_at = [fd](uint8_t *buf, size_t n, uint64_t offset) -> long {
            for (;;) {
                const ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(offset));
                if (got >= 0 || errno != EINTR) return static_cast<long>(got);
            }
        };
        source_options.start = static_cast<uint64_t>(input.start_offset());
        source_options.block_threads = block_threads(threads);
        // Without block threads (2-3 cores) the calling thread, when it has
        // no batch to decode (few services), reads some of the blocks.
        source_options.caller_reads_blocks = source_options.block_threads == 0;
    }
    // A file's next batch is read while the services of the one before are
    // decoded (a pipe's events are written as each read comes: not held
    // back), where there are cores for the reading, the decoding and the
    // reader thread side by side.
    const bool pipelined = source_options.threaded && regular_file && cores() >= kPipelineCores;
    source_options.hold_previous_batch = pipelined;
    // Otherwise the reader thread, once it is a few batches ahead, waits
    // while the batch handed off is decoded: it decodes some of its
    // services meanwhile (on 2 cores the decode takes longer than the reads).
    const bool reader_helps = source_options.threaded && !pipelined;
    if (reader_helps) source_options.idle_work = [&session] { return session.help(); };
    EtiFrameSource reader(probe.reader(fd, &stop_requested), source_options);
    session.set_threads(threads);
    // A reader thread's frames stay valid until their batch is handed off:
    // on one decode thread too, a batch is decoded service by service.
    // Without the reader thread (none to be had) a frame is valid only until the next.
    session.set_batched(reader.threaded());
    // The reader thread is ended (reader.stop()) before the session, which
    // starts no decoding after that.
    if (reader_helps && reader.threaded()) session.accept_help([&reader] { reader.wake_idle_work(); });
    const bool decoded_behind = pipelined && reader.threaded();
    session.set_pipelined(decoded_behind);
    // The reader's counts at each frame not yet delivered (the batch being
    // decoded and the one being read): where a decode that stops at an
    // unwritable slide stood.
    std::vector<EtiCounts> batch_counts;
    uint64_t batch_first = 0;   // the frame of batch_counts[0]
    uint64_t handed_first = 0;  // the first frame of the batch being decoded

    uint64_t index = 0;
    EtiStatus status = EtiStatus::End;
    bool listed = false;
    while (!stop_requested() && (status = reader.next()) == EtiStatus::Frame) {
        session.on_frame(reader.frame(), index++);
        batch_counts.push_back(reader.counts());
        if (reader.batch_done() && session.error().empty()) {
            session.hand_off();
            if (session.error().empty()) {
                // Delivered now: the frames before those handed off (pipelined), or all.
                const uint64_t delivered = decoded_behind ? handed_first : index;
                batch_counts.erase(batch_counts.begin(), batch_counts.begin() + long(delivered - batch_first));
                batch_first = delivered;
                handed_first = index;
            }
        }
        if (options.list_services && (session.ensemble().complete() || index >= kListAfterFrames)) {
            list_ensemble(session.ensemble(), options.decode.json, out);
            listed = true;
            break;
        }
        if (out.closed() || out.failed() != 0 || !session.error().empty()) break;
    }
    // The frames of a batch cut short (a signal) are decoded yet.
    if (session.error().empty()) session.flush();
    if (status == EtiStatus::NotEti) {
        print_error(options.input_name + ": not ETI(NI) in the raw, streamed or framed form");
        return kExitNotEti;
    }
    if (options.list_services && !listed && index > 0) {
        list_ensemble(session.ensemble(), options.decode.json, out);
        listed = true;
    }
    if (listed) {
        out.flush();
        return out.failed() != 0 ? kExitOutput : kExitOk;
    }
    if (out.closed()) return kExitOk;
    reader.stop();
    const EtiCounts &counts = !session.error().empty() && session.error_frame() >= batch_first &&
                                      session.error_frame() - batch_first < batch_counts.size()
                                  ? batch_counts[session.error_frame() - batch_first]
                                  : reader.counts();

    const std::vector<ServiceTotals> totals = session.totals();
    DecodeSummary summary;
    summary.frames = counts.frames;
    summary.skipped_bytes = counts.skipped_bytes;
    summary.labels = session.labels();
    summary.slides = session.slides();
    for (const ServiceTotals &t : totals) summary.refused += t.refused;
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (options.decode.json) {
        for (const ServiceTotals &t : totals) out.write(service_summary_json(t));
        summary.services = totals.size();
        std::string total = summary_json(summary);
        total.pop_back();
        total += ",\"eti\":" + eti_counts_json(counts, session.fic_counts()) + "}";
        out.write(total);
        out.flush();
    } else {
        out.flush();
        for (const ServiceTotals &t : totals) std::fprintf(stderr, "korvane: %s\n", service_summary_line(t).c_str());
        const EtiCounts &c = counts;
        std::fprintf(stderr,
                     "korvane: %s; ETI: %llu header CRC errors, %llu MST CRC errors, %llu sync losses, %llu FIB CRC "
                     "errors\n",
                     summary_line(summary).c_str(), static_cast<unsigned long long>(c.header_crc),
                     static_cast<unsigned long long>(c.mst_crc), static_cast<unsigned long long>(c.sync_losses),
                     static_cast<unsigned long long>(session.fic_counts().fib_crc_errors));
    }
    if (!options.decode.services.empty() && totals.empty())
        print_error("no service of the ensemble matches --service (see --list-services)");
    if (out.closed()) return kExitOk;
    if (!session.error().empty()) {
        print_error(session.error());
        return kExitOutput;
    }
    if (out.failed() != 0) {
        print_error(std::string("cannot write to standard output: ") + std::strerror(out.failed()));
        return kExitOutput;
    }
    if (status == EtiStatus::ReadError) {
        print_error("cannot read " + options.input_name + ": " + std::strerror(reader.read_errno()));
        return kExitInput;
    }
    return kExitOk;
}

}  // namespace korvane::tool
