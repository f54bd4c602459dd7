// build-ensemble: an ETI(NI) recording of an ensemble made from sub-channel
// streams (MPEG Layer II frames, DAB+ superframes), as a multiplexer makes
// it from file inputs: each sub-channel carries 3 x kbit/s bytes per 24 ms
// frame from its input's byte 0 on, the input starting over when it ends.
//
// The ensemble may change while it runs: each phase, from its first frame
// on, is a whole new configuration (services added, removed, relabelled,
// moved to another sub-channel); a service's input goes on where it was in
// the phase before, a new input starts from its byte 0. Phases begin at frames that are multiples of 5, where
// DAB+ superframes begin.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/encode/fic_writer.h"
#include "tools/input/eti_reader.h"

namespace korvane::tool {

struct EnsembleServicePlan {
    uint16_t sid = 0;
    FicLabel label;
    bool dabplus = false;
    int kbps = 0;
    uint8_t subchannel_id = 0;
    std::shared_ptr<const std::vector<uint8_t>> stream;
    int xpad_app_type = 12;  // -1: no FIG 0/13 for it
};

struct EnsemblePhase {
    uint64_t from_frame = 0;
    std::vector<EnsembleServicePlan> services;
};

struct EnsemblePlan {
    uint16_t eid = 0;
    FicLabel label;
    std::vector<EnsemblePhase> phases;  // the first from frame 0, in order
    uint64_t frames = 0;
    EtiForm form = EtiForm::Raw;
};

struct EnsembleStats {
    uint64_t frames = 0;
    uint64_t bytes = 0;
    unsigned max_capacity_cu = 0;  // of the phases, the most capacity units in use
};

// Capacity units of mode I (EN 300 401, 6.2.1).
constexpr unsigned kModeICapacityUnits = 864;

// Sub-channel organisation of one phase: Layer II at UEP level 3 where the
// table has the rate (else EEP 3-A), DAB+ at EEP 3-A; one after the other
// from CU 0. Empty with a reason in problem when it does not fit.
std::vector<FicSubchannelEntry> ensemble_subchannels(const EnsemblePhase &phase, std::string &problem);

// A reason the plan cannot be written, or an empty string.
std::string ensemble_plan_problem(const EnsemblePlan &plan);

// Writes the whole ensemble through write (about 1 MiB at a time); false
// when write fails. The plan must have no problem.
bool build_ensemble(const EnsemblePlan &plan, const std::function<bool(const std::vector<uint8_t> &)> &write,
                    EnsembleStats &stats);

}  // namespace korvane::tool
