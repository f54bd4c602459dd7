// Reads the Fast Information Channel of each frame (EN 300 401, 5.2): the
// FIBs (30 bytes of FIGs and a CRC; a FIB whose CRC fails is skipped), and
// in them the FIGs a PAD decoder needs:
//   0/0   ensemble identifier and CIF count
//   0/1   sub-channel organisation (short and long form)
//   0/2   services and their components (SId, TMId, ASCTy, SubChId, primary)
//   0/13  user applications (the slideshow's X-PAD application type)
//   1/0, 1/1  ensemble and programme service labels
//   2/0, 2/1  extended labels (UTF-8 or UCS-2)
// Every FIG is bounded by its FIB: one whose length runs past the FIB ends
// that FIB, a FIG whose fields do not fit its length is skipped, an unknown
// FIG is skipped. Information for the next configuration (C/N 1) and for
// other ensembles (OE 1) is left out; what the current configuration says is
// taken as it comes, so a reconfiguration is followed.
//
// The FIC repeats itself: a FIB whose 32 bytes equal those of one read
// before, when reading that one changed nothing and nothing has changed
// since, would change nothing again. Such a FIB is not checked or read
// again: what reading it did is done again (the sub-channels and services
// it names are seen in this frame, its FIGs and failures are counted), so
// that the ensemble and the counts are those of reading every FIB.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "tools/common/byte_span.h"
#include "tools/ensemble/ensemble.h"

namespace korvane::tool {

struct FicCounts {
    uint64_t fibs = 0;
    uint64_t fib_crc_errors = 0;
    uint64_t figs = 0;
    uint64_t figs_malformed = 0;  // fields that do not fit, lengths past the FIB
    uint64_t figs_other = 0;      // types and extensions not read
};

class FicParser {
public:
    // reuse: whether repeated FIBs are recognised (see above); without it
    // every FIB is read (to compare against).
    explicit FicParser(bool reuse = true) : reuse_(reuse) {}
    // Not copied: what a repeated FIB names is kept as pointers into the ensemble.
    FicParser(const FicParser &) = delete;
    FicParser &operator=(const FicParser &) = delete;

    // The FIC of one frame (a whole number of 32-byte FIBs), frame its index.
    void feed(ByteSpan fic, uint64_t frame);
    // One FIB of 32 bytes.
    void feed_fib(ByteSpan fib, uint64_t frame);

    const Ensemble &ensemble() const { return ensemble_; }
    // For forget_older_than(); the memos of repeated FIBs count on nothing
    // else being removed from the ensemble behind the parser's back.
    Ensemble &ensemble() { return ensemble_; }
    const FicCounts &counts() const { return counts_; }
    // Counts the changes of the ensemble the FIC has made (a new or changed
    // sub-channel, service, component, label or application type): a host
    // that follows the ensemble looks again when it moves.
    uint64_t generation() const { return generation_; }

private:
    void fig0(ByteSpan fig, uint64_t frame);
    void fig1(ByteSpan fig, uint64_t frame);
    void fig2(ByteSpan fig);
    bool fig0_0(ByteSpan body);
    bool fig0_1(ByteSpan body, uint64_t frame);
    bool fig0_2(ByteSpan body, bool pd, uint64_t frame);
    bool fig0_13(ByteSpan body, bool pd);
    Service *service(uint16_t sid, bool create);
    // A change of the parser's state beyond what a repeated FIB does again.
    void changed() { ++changes_; }
    uint64_t epoch() const { return changes_ + ensemble_.erasures; }

    // What reading one FIB did, for doing it again when the same bytes come.
    static constexpr size_t kMemoNames = 10;
    // What a lookup compares comes first, in one cache line.
    struct alignas(64) FibMemo {
        std::array<uint8_t, 32> bytes{};
        uint64_t epoch = 0;  // the parser's epoch() after reading it
        uint64_t used = 0;   // when it was last made or done again, for the choice of which to replace
        bool valid = false;
        bool crc_failed = false;
        uint8_t figs = 0, malformed = 0, other = 0, ignored = 0;
        uint8_t subchannel_count = 0, service_count = 0;
        std::array<Subchannel *, kMemoNames> subchannels{};
        std::array<Service *, kMemoNames> services{};
    };
    // Sets of two memos, chosen by the FIB's CRC field: two ways keep FIBs
    // that fall into the same set from pushing each other out turn by turn.
    static constexpr size_t kMemoSets = 128;
    using MemoSet = std::array<FibMemo, 2>;
    // The memo being recorded while a FIB is read, or nullptr.
    FibMemo *recording_ = nullptr;
    bool recording_ok_ = false;  // false once the FIB did something a memo cannot repeat
    void note(Subchannel *s);
    void note(Service *s);
    void replay(const FibMemo &m, uint64_t frame);
    MemoSet &memo_set(ByteSpan fib);
    void read_fib(ByteSpan fib, uint64_t frame);
    std::unique_ptr<std::array<MemoSet, kMemoSets>> memos_;
    FibMemo scratch_;  // the memo of the FIB being read, kept when it may be done again
    uint64_t tick_ = 0;
    bool reuse_ = true;
    uint64_t changes_ = 0;

    // An extended label being put together from its segments.
    struct Extension {
        bool active = false;
        uint32_t id = 0;  // 0x10000 | EId for the ensemble, else SId
        int toggle = -1;
        int encoding = 0;
        int segments = 0;
        uint8_t have = 0;  // bit per segment received
        uint8_t length[8] = {};
        uint8_t data[8][16] = {};
    };
    std::map<uint32_t, Extension> extensions_;

    Ensemble ensemble_;
    FicCounts counts_;
    uint64_t generation_ = 0;
};

}  // namespace korvane::tool
