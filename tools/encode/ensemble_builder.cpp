/*
 * Multiplexes looping service inputs into a sequence of ETI frames. Each phase is laid out in
 * capacity units, its signalling is handed to the FIC writer, and every frame then takes a slice
 * of each input, which append_eti_frame packs into an output buffer that is flushed in large
 * pieces. The plan must pass ensemble_plan_problem first, since build_ensemble does not look at
 * layout errors again. Services, layout entries, slices and streams of a phase share one index.
 */
#include "tools/encode/ensemble_builder.h"

#include <map>
#include <set>

#include "tools/encode/eti_writer.h"
#include "tools/ensemble/subchannel_rates.h"

namespace korvane::tool {

namespace {

constexpr size_t kFlushBytes = size_t{1} << 20;

// A frame lasts 24 ms, so 1 kbit/s is 24 bits or 3 bytes; 128 kbit/s gives 384 bytes.
size_t bytes_per_frame(int kbps) { return 3 * static_cast<size_t>(kbps); }

}  // namespace

// Places the sub-channels back to back in service order, so the result can be indexed like
// phase.services. On failure the vector is empty and problem is set; a phase without services also
// gives an empty vector, but leaves problem alone.
std::vector<FicSubchannelEntry> ensemble_subchannels(const EnsemblePhase &phase, std::string &problem) {
    std::vector<FicSubchannelEntry> out;
    unsigned start = 0;
    for (const EnsembleServicePlan &s : phase.services) {
        FicSubchannelEntry e;
        e.id = s.subchannel_id;
        e.start_cu = static_cast<uint16_t>(start);
        // DAB+ skips the UEP lookup and takes the EEP branch; a Layer II rate without a table row
        // gets there through a negative index.
        const int index = s.dabplus ? -1 : uep_index(s.kbps, 3);
        if (index >= 0) {
            e.uep = true;
            e.uep_index = index;
            e.level = 3;
            e.size_cu = uep_profile(index)->size_cu;
        } else {
            e.option = 0;
            e.level = 3;
            e.size_cu = static_cast<uint16_t>(eep_size_cu(0, 3, s.kbps));
            // A size of 0 marks a rate that the EEP profile cannot carry.
            if (e.size_cu == 0) {
                problem = std::to_string(s.kbps) + " kbit/s is no sub-channel rate (a multiple of 8)";
                return {};
            }
        }
        start += e.size_cu;
        out.push_back(e);
    }
    // Checked after the loop so that the message can give the total need; exactly 864 units still
    // fit.
    if (start > kModeICapacityUnits) {
        problem = "the sub-channels need " + std::to_string(start) + " capacity units, more than the " +
                  std::to_string(kModeICapacityUnits) + " of an ensemble";
        return {};
    }
    return out;
}

std::string ensemble_plan_problem(const EnsemblePlan &plan) {
    if (plan.phases.empty() || plan.phases.front().from_frame != 0) return "the first phase must begin at frame 0";
    uint64_t last = 0;
    for (size_t p = 0; p < plan.phases.size(); ++p) {
        const EnsemblePhase &phase = plan.phases[p];
        // Starts must rise strictly, because build_ensemble moves on one phase at a time when the
        // frame number equals the next start.
        if (p > 0 && phase.from_frame <= last) return "phases must begin in order";
        if (phase.from_frame % 5 != 0) return "a phase must begin at a multiple of 5 frames";
        last = phase.from_frame;
        if (phase.services.empty()) return "no service in the ensemble";
        if (phase.services.size() > kEtiMaxStreams) return "more than 64 sub-channels";
        std::set<uint16_t> sids;
        std::set<uint8_t> ids;
        size_t bytes = 0;
        for (const EnsembleServicePlan &s : phase.services) {
            if (!sids.insert(s.sid).second) return "two services with the same SId";
            // The identifier is sent in six bits, hence the limit of 63.
            if (s.subchannel_id > 63 || !ids.insert(s.subchannel_id).second)
                return "sub-channel identifiers must be distinct and below 64";
            if (!s.stream || s.stream->empty()) return "a service without stream bytes";
            bytes += bytes_per_frame(s.kbps);
        }
        std::string problem;
        // Services are known to be present here, so an empty layout can only mean a failure with
        // its reason in problem.
        if (ensemble_subchannels(phase, problem).empty()) return problem;
        if (eti_frame_used_bytes(0) + 96 + 4 * phase.services.size() + bytes > kEtiFrameBytes)
            return "the sub-channels do not fit an ETI frame";
    }
    return std::string();
}

bool build_ensemble(const EnsemblePlan &plan, const std::function<bool(const std::vector<uint8_t> &)> &write,
                    EnsembleStats &stats) {
    std::vector<uint8_t> out;
    // The buffer is flushed once it reaches kFlushBytes, so it exceeds that by less than one frame
    // with its length prefix; the spare room avoids reallocation.
    out.reserve(kFlushBytes + 2 * kEtiFrameBytes);
    if (plan.form == EtiForm::Framed) {
        // The count precedes all frames and is taken from the plan, so the output never has to be
        // rewound.
        const auto header = eti_framed_header(static_cast<uint32_t>(plan.frames));
        out.insert(out.end(), header.begin(), header.end());
    }
    FicWriter fic;
    // Per service and input: the next input byte (a service given a new
    // input starts it from byte 0).
    std::map<std::pair<uint16_t, const std::vector<uint8_t> *>, size_t> position;
    std::vector<FicSubchannelEntry> layout;
    std::vector<std::vector<uint8_t>> slices;
    std::vector<EtiOutStream> streams;
    uint8_t fic_bytes[FicWriter::kFibs * FicWriter::kFibBytes];
    size_t phase = 0;
    for (uint64_t frame = 0; frame < plan.frames; ++frame) {
        const bool new_phase =
            frame == 0 || (phase + 1 < plan.phases.size() && plan.phases[phase + 1].from_frame == frame);
        // Everything that depends on the configuration is rebuilt here, before the first frame of
        // the phase is written. The map of input positions is left alone, which lets a continuing
        // service go on without a jump.
        if (new_phase) {
            if (frame != 0) ++phase;
            const EnsemblePhase &p = plan.phases[phase];
            std::string problem;
            layout = ensemble_subchannels(p, problem);
            FicPlan fp;
            fp.eid = plan.eid;
            fp.label = plan.label;
            fp.subchannels = layout;
            unsigned cu = 0;
            for (size_t i = 0; i < p.services.size(); ++i) {
                const EnsembleServicePlan &s = p.services[i];
                fp.services.push_back(
                    {s.sid, static_cast<uint8_t>(s.dabplus ? 63 : 0), s.subchannel_id, s.xpad_app_type, s.label});
                cu += layout[i].size_cu;
            }
            if (cu > stats.max_capacity_cu) stats.max_capacity_cu = cu;
            fic.set_plan(fp);
            slices.assign(p.services.size(), {});
            streams.assign(p.services.size(), {});
        }
        const EnsemblePhase &p = plan.phases[phase];
        // 5000 is a multiple of 4, 8 and 250, so the FIG 0/0 rhythm and the counters derived from
        // this value run on evenly when it returns to 0.
        const uint16_t cif = static_cast<uint16_t>(frame % 5000);
        fic.write(cif, fic_bytes);
        for (size_t i = 0; i < p.services.size(); ++i) {
            const EnsembleServicePlan &s = p.services[i];
            const std::vector<uint8_t> &in = *s.stream;
            std::vector<uint8_t> &slice = slices[i];
            slice.resize(bytes_per_frame(s.kbps));
            // The key uses the address of the input vector, not its contents: an equal copy counts
            // as a new input, and two services sharing one vector advance separately. A new key
            // starts at 0.
            size_t &pos = position[{s.sid, s.stream.get()}];
            for (uint8_t &b : slice) {
                if (pos >= in.size()) pos = 0;  // the input starts over
                b = in[pos++];
            }
            // The stream only points into slice, so the slice must stay unchanged until
            // append_eti_frame has copied it.
            streams[i] = {s.subchannel_id, layout[i].start_cu,
                          eti_tpl(layout[i].uep, layout[i].option, layout[i].level), ByteSpan(slice)};
        }
        EtiOutFrame f;
        f.cif_count = cif;
        f.odd = (frame & 1) != 0;
        f.fic = ByteSpan(fic_bytes, sizeof fic_bytes);
        f.streams = streams.data();
        f.stream_count = streams.size();
        if (!append_eti_frame(f, plan.form, out)) return false;
        ++stats.frames;
        if (out.size() >= kFlushBytes) {
            if (!write(out)) return false;
            // Bytes are counted after a successful write but frames when they are appended, so
            // after a failed write the frame count includes frames that were not delivered.
            stats.bytes += out.size();
            out.clear();
        }
    }
    if (!out.empty()) {
        if (!write(out)) return false;
        stats.bytes += out.size();
    }
    return true;
}

}  // namespace korvane::tool
