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
#pragma once

#include <cstdint>
#include <map>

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
    // The FIC of one frame (a whole number of 32-byte FIBs), frame its index.
    void feed(ByteSpan fic, uint64_t frame);
    // One FIB of 32 bytes.
    void feed_fib(ByteSpan fib, uint64_t frame);

    const Ensemble &ensemble() const { return ensemble_; }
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
