/*
 * Turns FIBs into the state of ensemble_, with feed() cutting the FIC up and feed_fib() either
 * replaying a memo or calling read_fib(), which checks the CRC and hands each FIG to fig0(),
 * fig1() or fig2(). Services are created by FIG 0/2 alone; labels and application types that come
 * earlier are dropped and picked up when they are repeated. Two counters record changes:
 * generation_ is for the host, while changes_ also covers inner state such as label segments and,
 * through epoch(), decides whether a memo still holds. A handler that alters state must therefore
 * call changed(), or repeated FIBs would be skipped wrongly.
 */
#include "tools/ensemble/fic_parser.h"

#include <algorithm>
#include <cstring>

#include "tools/ensemble/subchannel_rates.h"
#include "tools/input/eti_frame.h"
#include "tools/text/charset.h"

namespace korvane::tool {

namespace {

constexpr size_t kFibBytes = 32;
constexpr size_t kFibDataBytes = 30;
constexpr uint8_t kEndMarker = 0xFF;

uint16_t be16(ByteSpan b, size_t at) { return static_cast<uint16_t>((b.at(at) << 8) | b.at(at + 1)); }

// FIG 1 and 2 label identifiers: the ensemble keyed apart from services.
constexpr uint32_t kEnsembleKey = 0x10000;

}  // namespace

void FicParser::feed(ByteSpan fic, uint64_t frame) {
    // A tail shorter than 32 bytes is not read: 96 bytes give FIBs at 0, 32 and 64.
    for (size_t at = 0; at + kFibBytes <= fic.size(); at += kFibBytes) feed_fib(fic.sub(at, kFibBytes), frame);
}

FicParser::MemoSet &FicParser::memo_set(ByteSpan fib) {
    // The FIB's CRC field spreads FIBs over the sets well enough.
    const uint32_t field = uint32_t{fib.at(30)} << 8 | fib.at(31);
    // The multiplication mixes the 16-bit field into bits 24 to 31, which then choose one of 128
    // sets. A poor spread costs only speed, since the lookup compares all 32 bytes.
    return (*memos_)[((field * 0x9E3779B1u) >> 24) % kMemoSets];
}

// Looks for a memo with the same bytes and the current epoch; failing that, reads the FIB while
// note() records what it names, and keeps the record only if the epoch did not move meanwhile.
void FicParser::feed_fib(ByteSpan fib, uint64_t frame) {
    if (fib.size() != kFibBytes) return;
    if (!reuse_) {
        read_fib(fib, frame);
        return;
    }
    if (!memos_) memos_ = std::make_unique<std::array<MemoSet, kMemoSets>>();
    MemoSet &set = memo_set(fib);
    ++tick_;
    // Taken before reading. Both parts of the epoch only grow, so an equal value later means that
    // neither moved.
    const uint64_t now = epoch();
    for (FibMemo &m : set)
        if (m.valid && m.epoch == now && std::memcmp(m.bytes.data(), fib.data(), kFibBytes) == 0) {
            m.used = tick_;
            replay(m, frame);
            return;
        }
    // The memo stores what this one FIB added to the counts, found as the difference after
    // reading.
    const FicCounts counts_before = counts_;
    const uint64_t ignored_before = ensemble_.services_ignored;
    FibMemo &m = scratch_;
    m.subchannel_count = m.service_count = 0;
    recording_ = &m;
    recording_ok_ = true;
    read_fib(fib, frame);
    recording_ = nullptr;
    // Only a FIB that changed nothing is done again from its memo: reading
    // it again could not change anything either, while nothing else changes.
    if (!recording_ok_ || epoch() != now) return;
    const auto small = [](uint64_t n) { return n <= 0xFF; };
    const uint64_t figs = counts_.figs - counts_before.figs;
    const uint64_t malformed = counts_.figs_malformed - counts_before.figs_malformed;
    const uint64_t other = counts_.figs_other - counts_before.figs_other;
    const uint64_t ignored = ensemble_.services_ignored - ignored_before;
    // The memo keeps these in one byte each. A FIB has room for at most 30 FIGs, one header byte
    // each, so they fit.
    if (!small(figs) || !small(malformed) || !small(other) || !small(ignored)) return;
    std::memcpy(m.bytes.data(), fib.data(), kFibBytes);
    m.epoch = now;
    m.used = tick_;
    // A FIB with a bad CRC gets a memo too: it changed nothing, and its repeat counts as another
    // failure without computing the CRC again.
    m.crc_failed = counts_.fib_crc_errors != counts_before.fib_crc_errors;
    m.figs = static_cast<uint8_t>(figs);
    m.malformed = static_cast<uint8_t>(malformed);
    m.other = static_cast<uint8_t>(other);
    m.ignored = static_cast<uint8_t>(ignored);
    m.valid = true;
    // In place of the memo of that set done again least lately (or out of date).
    FibMemo &victim = !set[0].valid || set[0].epoch != now   ? set[0]
                      : !set[1].valid || set[1].epoch != now ? set[1]
                      : set[0].used <= set[1].used           ? set[0]
                                                             : set[1];
    // Copied only now, so a FIB that cannot be repeated leaves both memos of the set as they were.
    victim = m;
}

// Must add to the counts and last_seen just what read_fib() would, otherwise the totals would
// depend on reuse_ and forget_older_than() would drop entries that are still being sent.
void FicParser::replay(const FibMemo &m, uint64_t frame) {
    ++counts_.fibs;
    counts_.fib_crc_errors += m.crc_failed ? 1 : 0;
    counts_.figs += m.figs;
    counts_.figs_malformed += m.malformed;
    counts_.figs_other += m.other;
    ensemble_.services_ignored += m.ignored;
    // Nothing was dropped since (that moves the epoch): the pointers hold.
    for (size_t i = 0; i < m.subchannel_count; ++i) m.subchannels[i]->last_seen = frame;
    for (size_t i = 0; i < m.service_count; ++i) m.services[i]->last_seen = frame;
}

// The pointer goes to an element of a std::map, which stays at its address while other elements
// are inserted; only erasing that element ends it.
void FicParser::note(Subchannel *s) {
    if (recording_ == nullptr) return;
    // One FIB stays below this limit: two header bytes leave 28, and the shortest entry takes 3,
    // so at most 9 names fit.
    if (recording_->subchannel_count == kMemoNames) {
        recording_ok_ = false;
        return;
    }
    recording_->subchannels[recording_->subchannel_count++] = s;
}

void FicParser::note(Service *s) {
    if (recording_ == nullptr) return;
    if (recording_->service_count == kMemoNames) {
        recording_ok_ = false;
        return;
    }
    recording_->services[recording_->service_count++] = s;
}

void FicParser::read_fib(ByteSpan fib, uint64_t frame) {
    ++counts_.fibs;
    if (eti_crc16(fib.sub(0, kFibDataBytes)) != be16(fib, kFibDataBytes)) {
        ++counts_.fib_crc_errors;
        return;
    }
    const ByteSpan data = fib.sub(0, kFibDataBytes);
    size_t at = 0;
    while (at < data.size()) {
        const uint8_t header = data.at(at);
        // Has to come before the split into type and length, as 0xFF would read as type 7 with
        // length 31 and be counted as malformed.
        if (header == kEndMarker) break;  // end marker; padding follows
        const int type = header >> 5;
        // The length leaves out the header byte: 0x35 is type 1 with 21 bytes following, 22 in
        // all.
        const size_t length = header & 0x1F;
        if (at + 1 + length > data.size()) {
            ++counts_.figs_malformed;  // runs past the FIB: the rest of it is not trusted
            break;
        }
        const ByteSpan fig = data.sub(at + 1, length);
        // Moves on by at least one byte, so a FIG of length 0 cannot stall the loop, and before
        // the handlers run, so a malformed FIG does not affect where the next one starts.
        at += 1 + length;
        ++counts_.figs;
        switch (type) {
        case 0: fig0(fig, frame); break;
        case 1: fig1(fig, frame); break;
        case 2: fig2(fig); break;
        default: ++counts_.figs_other;
        }
    }
}

// Returns nullptr for an unknown service that is not to be created or finds the table full.
// Neither case calls changed(), so such a FIB can get a memo; creating the service later moves the
// epoch and the FIB is read afresh.
Service *FicParser::service(uint16_t sid, bool create) {
    auto it = ensemble_.services.find(sid);
    if (it != ensemble_.services.end()) return &it->second;
    if (!create) return nullptr;
    if (ensemble_.services.size() >= kMaxServices) {
        ++ensemble_.services_ignored;
        return nullptr;
    }
    Service &s = ensemble_.services[sid];
    s.sid = sid;
    changed();
    return &s;
}

void FicParser::fig0(ByteSpan fig, uint64_t frame) {
    if (fig.empty()) {
        ++counts_.figs_malformed;
        return;
    }
    const bool next_config = (fig.at(0) & 0x80) != 0;
    const bool other_ensemble = (fig.at(0) & 0x40) != 0;
    const bool pd = (fig.at(0) & 0x20) != 0;
    const int ext = fig.at(0) & 0x1F;
    const ByteSpan body = fig.sub(1);
    // FIG 0/0 is read whatever its C/N bit says; the other extensions only for the current
    // configuration.
    if (other_ensemble || (next_config && ext != 0)) {
        ++counts_.figs_other;
        return;
    }
    bool ok = true;
    switch (ext) {
    case 0: ok = fig0_0(body); break;
    case 1: ok = fig0_1(body, frame); break;
    case 2: ok = fig0_2(body, pd, frame); break;
    case 13: ok = fig0_13(body, pd); break;
    default: ++counts_.figs_other;
    }
    // Entries handled before the one that did not fit stay in effect; the FIG counts as malformed
    // once.
    if (!ok) ++counts_.figs_malformed;
}

// EId, change flags, alarm flag, CIF count (5 + 8 bits); an occurrence
// change byte when the change flags are set.
bool FicParser::fig0_0(ByteSpan body) {
    if (body.size() < 4) return false;
    // The CIF count moves every frame: a FIB with FIG 0/0 is never done again from a memo.
    recording_ok_ = false;
    // Compared before the fields are overwritten. The CIF count is left out, as it would move the
    // epoch with each FIG 0/0 and retire all memos.
    if (!ensemble_.known || ensemble_.eid != be16(body, 0)) changed();
    ensemble_.known = true;
    ensemble_.eid = be16(body, 0);
    // The upper part counts in steps of 250: an upper part of 3 and a lower part of 17 give 767.
    ensemble_.cif_count = static_cast<uint16_t>((body.at(2) & 0x1F) * 250 + body.at(3));
    return true;
}

// Sub-channels: SubChId (6), start address (10), form flag; short form
// table switch and UEP table index (6); long form option (3), level (2), size (10).
bool FicParser::fig0_1(ByteSpan body, uint64_t frame) {
    size_t at = 0;
    while (at < body.size()) {
        if (at + 3 > body.size()) return false;
        const uint8_t id = body.at(at) >> 2;
        const uint16_t start = static_cast<uint16_t>(((body.at(at) & 0x03) << 8) | body.at(at + 1));
        const bool long_form = (body.at(at + 2) & 0x80) != 0;
        Subchannel s;
        s.id = id;
        s.start_cu = start;
        s.last_seen = frame;
        if (!long_form) {
            if (body.at(at + 2) & 0x40) return false;  // table switch: no other table is defined
            // The mask limits the index to 0..63 and the table has 64 entries, so the pointer is
            // not null.
            const UepProfile *p = uep_profile(body.at(at + 2) & 0x3F);
            s.uep = true;
            s.size_cu = p->size_cu;
            s.level = p->level;
            s.kbps = p->kbps;
            at += 3;
        } else {
            if (at + 4 > body.size()) return false;
            const int option = (body.at(at + 2) >> 4) & 0x07;
            s.option = option;
            // Two bits, 0 to 3, become levels 1 to 4, the range eep_kbps() expects.
            s.level = ((body.at(at + 2) >> 2) & 0x03) + 1;
            s.size_cu = static_cast<uint16_t>(((body.at(at + 2) & 0x03) << 8) | body.at(at + 3));
            s.kbps = eep_kbps(option, s.level, s.size_cu);
            at += 4;
        }
        // kbps is not compared because it follows from the other fields, nor last_seen, which
        // would make each repeat look like a change.
        const auto old = ensemble_.subchannels.find(id);
        if (old == ensemble_.subchannels.end() || old->second.start_cu != s.start_cu ||
            old->second.size_cu != s.size_cu || old->second.uep != s.uep || old->second.option != s.option ||
            old->second.level != s.level) {
            ++generation_;
            changed();
        }
        // Overwritten in place, so pointers that memos hold to this sub-channel stay good.
        Subchannel &kept = ensemble_.subchannels[id];
        kept = s;
        note(&kept);
    }
    return true;
}

// Services: SId (16 bits, or 32 for data services), local flag, CAId,
// number of components; each component 2 bytes: TMId (2), then for audio
// in stream mode ASCTy (6) and SubChId (6), P/S, CA flag.
bool FicParser::fig0_2(ByteSpan body, bool pd, uint64_t frame) {
    const size_t sid_bytes = pd ? 4 : 2;
    size_t at = 0;
    while (at < body.size()) {
        if (at + sid_bytes + 1 > body.size()) return false;
        // With a 32-bit SId this is only its upper half; it is used below only when pd is false.
        const uint16_t sid = be16(body, at);
        const size_t count = body.at(at + sid_bytes) & 0x0F;
        // A programme service with two components takes 2 + 1 + 4 = 7 bytes. Data services are
        // stepped over by the same sum.
        const size_t end = at + sid_bytes + 1 + 2 * count;
        if (end > body.size()) return false;
        if (!pd) {
            // Has to be asked before service() creates the entry.
            const bool known = ensemble_.services.count(sid) != 0;
            if (Service *s = service(sid, true)) {
                bool changed = !known || s->component_count != count;
                // Counting up from zero again makes was the old component at the same position.
                // Positions past the old count may hold leftovers, but then the counts differ and
                // changed is already true.
                s->component_count = 0;
                for (size_t i = 0; i < count; ++i) {
                    const size_t c = at + sid_bytes + 1 + 2 * i;
                    ServiceComponent comp;
                    comp.tmid = body.at(c) >> 6;
                    comp.ascty = body.at(c) & 0x3F;
                    comp.subchannel = body.at(c + 1) >> 2;
                    comp.primary = (body.at(c + 1) & 0x02) != 0;
                    comp.ca = (body.at(c + 1) & 0x01) != 0;
                    const ServiceComponent &was = s->components[s->component_count];
                    changed = changed || was.tmid != comp.tmid || was.ascty != comp.ascty ||
                              was.subchannel != comp.subchannel || was.primary != comp.primary;
                    // A new CA flag retires the memos without moving generation_. The local bool
                    // hides the method, hence this->.
                    if (was.ca != comp.ca) this->changed();
                    s->components[s->component_count++] = comp;
                }
                s->last_seen = frame;
                note(s);
                if (changed) {
                    ++generation_;
                    this->changed();
                }
            }
        }
        at = end;
    }
    return true;
}

// User applications: SId, SCIdS (4), count (4); each: type (11), data
// length (5), data. For the MOT slideshow (type 2) carried in X-PAD the
// data begin with the CA flag, CAOrg flag, Rfu and X-PAD AppTy (5)
// (EN 300 401, 8.1.20; TS 101 756, table 16).
bool FicParser::fig0_13(ByteSpan body, bool pd) {
    const size_t sid_bytes = pd ? 4 : 2;
    size_t at = 0;
    while (at < body.size()) {
        if (at + sid_bytes + 1 > body.size()) return false;
        const uint16_t sid = be16(body, at);
        const int scids = body.at(at + sid_bytes) >> 4;
        const size_t count = body.at(at + sid_bytes) & 0x0F;
        at += sid_bytes + 1;
        for (size_t i = 0; i < count; ++i) {
            if (at + 2 > body.size()) return false;
            // Eight bits from the first byte and three from the second: 0x00 0x42 gives type 2 and
            // length 2.
            const int type = (body.at(at) << 3) | (body.at(at + 1) >> 5);
            const size_t length = body.at(at + 1) & 0x1F;
            if (at + 2 + length > body.size()) return false;
            // Only SCIdS 0 is taken, and at least one data byte is needed because the application
            // type is read from it. The service is not created here.
            if (!pd && scids == 0 && type == 0x002 && length >= 1)
                if (Service *s = service(sid, false)) {
                    const int type = body.at(at + 2) & 0x1F;
                    if (s->slideshow_app_type != type) {
                        ++generation_;
                        changed();
                    }
                    s->slideshow_app_type = type;
                }
            at += 2 + length;
        }
    }
    return true;
}

// Labels: charset (4), OE, extension (3); the identifier, 16 bytes, the
// short-label flags.
void FicParser::fig1(ByteSpan fig, uint64_t frame) {
    (void)frame;
    if (fig.empty()) {
        ++counts_.figs_malformed;
        return;
    }
    const int charset = fig.at(0) >> 4;
    const bool other_ensemble = (fig.at(0) & 0x08) != 0;
    const int ext = fig.at(0) & 0x07;
    if (other_ensemble || (ext != 0 && ext != 1)) {
        ++counts_.figs_other;
        return;
    }
    // 21 bytes exactly: the charset byte, identifier at 1, text at 3 and flags at 19, so the fixed
    // offsets below stay inside the FIG.
    if (fig.size() != 1 + 2 + 16 + 2) {
        ++counts_.figs_malformed;
        return;
    }
    const uint16_t id = be16(fig, 1);
    EnsembleLabel *label = nullptr;
    if (ext == 0) {
        // Until FIG 0/0 has named the ensemble, a label with whatever identifier is taken.
        if (ensemble_.known && ensemble_.eid != id) return;
        label = &ensemble_.label;
    } else if (Service *s = service(id, false)) {
        label = &s->label;
    }
    if (label == nullptr) return;  // a label of a service not (yet) in FIG 0/2
    // Compared before storing, so a repeated label moves neither counter and its FIB can be
    // replayed.
    if (!label->present || label->charset != charset || label->short_mask != be16(fig, 19) ||
        !std::equal(label->bytes.begin(), label->bytes.end(), fig.data() + 3)) {
        ++generation_;
        changed();
    }
    label->present = true;
    label->charset = charset;
    for (size_t i = 0; i < 16; ++i) label->bytes[i] = fig.at(3 + i);
    label->short_mask = be16(fig, 19);
}

// Extended labels: toggle, segment index (3), Rfu, extension (3); the
// identifier; in segment 0 the encoding (4), Rfa, segment count (3) and the
// character flags (16); then up to 16 bytes of text.
void FicParser::fig2(ByteSpan fig) {
    if (fig.empty()) {
        ++counts_.figs_malformed;
        return;
    }
    const int toggle = fig.at(0) >> 7;
    const int segment = (fig.at(0) >> 4) & 0x07;
    const int ext = fig.at(0) & 0x07;
    if (ext != 0 && ext != 1) {
        ++counts_.figs_other;
        return;
    }
    size_t at = 3;
    if (fig.size() < at) {
        ++counts_.figs_malformed;
        return;
    }
    const uint16_t id = be16(fig, 1);
    // Services use keys up to 0xFFFF, so an EId of 0x1234 becomes 0x11234 and cannot meet a SId of
    // the same value.
    const uint32_t key = ext == 0 ? kEnsembleKey | id : id;
    if (ext == 1 && service(id, false) == nullptr) return;
    if (ext == 0 && ensemble_.known && ensemble_.eid != id) return;
    const bool known = extensions_.count(key) != 0;
    // One place for each service that can be kept and one for the ensemble, which bounds the map.
    if (!known && extensions_.size() >= kMaxServices + 1) return;
    if (!known) changed();
    Extension &e = extensions_[key];
    // A flipped toggle means a new text, so old segments are thrown away rather than mixed with
    // new ones. A fresh entry has -1 and passes through here too.
    if (e.toggle != toggle) {
        e = Extension();
        e.toggle = toggle;
        changed();
    }
    if (segment == 0) {
        if (fig.size() < at + 3) {
            ++counts_.figs_malformed;
            return;
        }
        const int encoding = fig.at(at) >> 4;
        const int segments = (fig.at(at) & 0x07) + 1;
        if (e.encoding != encoding || e.segments != segments) changed();
        e.encoding = encoding;
        e.segments = segments;
        at += 3;
    }
    const ByteSpan text = fig.sub(at);
    if (text.size() > 16) {
        ++counts_.figs_malformed;
        return;
    }
    // Segments may come in whatever order; each sets its own bit, and a repeat leaves the set as
    // it is.
    const uint8_t have = static_cast<uint8_t>(e.have | (1u << segment));
    if (e.have != have || e.length[segment] != text.size() ||
        !std::equal(text.data(), text.data() + text.size(), e.data[segment]))
        changed();
    e.length[segment] = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) e.data[segment][i] = text.at(i);
    e.have = have;
    // segments stays 0 until segment 0 has arrived. With 3 segments the label is whole when have
    // is 0x07, with 8 when it is 0xFF.
    if (e.segments == 0 || e.have != static_cast<uint8_t>((1u << e.segments) - 1)) return;

    uint8_t joined[8 * 16];
    size_t n = 0;
    // Joined before conversion, so a character split between two segments comes out whole. Eight
    // segments of at most 16 bytes fill joined exactly.
    for (int s = 0; s < e.segments; ++s)
        for (size_t i = 0; i < e.length[s]; ++i) joined[n++] = e.data[s][i];
    // Encoding 0 is UTF-8, 1 UCS-2 (EN 300 401, 5.2.2.3).
    const auto utf8 = dab_label_text(e.encoding == 0 ? kCharsetUtf8 : kCharsetUcs2, ByteSpan(joined, n));
    if (!utf8 || (e.encoding != 0 && e.encoding != 1)) return;
    EnsembleLabel *label = nullptr;
    if (ext == 0)
        label = &ensemble_.label;
    else if (Service *s = service(id, false))
        label = &s->label;
    // generation_ moves only for a finished label that differs; single segments move changes_
    // alone, so the host sees no half-built text.
    if (label != nullptr && label->extended != *utf8) {
        label->extended = *utf8;
        ++generation_;
        changed();
    }
}

}  // namespace korvane::tool
