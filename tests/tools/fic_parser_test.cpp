// The FIC parser: the reference recording's ensemble as its manifest lists
// it, and hand-made FIBs for every way a FIB or FIG can be malformed, a
// reconfiguration, and more services than are kept.
#include "tools/ensemble/fic_parser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>

#include "support/streams.h"
#include "tools/encode/ensemble_builder.h"
#include "tools/ensemble/subchannel_rates.h"
#include "tools/input/eti_reader.h"

namespace korvane::tool {
namespace {

using Bytes = std::vector<uint8_t>;
using Json = nlohmann::json;

// A FIB of these FIGs (each with its header byte), padded and sealed.
Bytes fib(const std::vector<Bytes> &figs) {
    // The FIGs together must not exceed 30 bytes, since the resize below would cut off the rest
    // without notice. The result is 32 bytes: 30 of data and 2 of CRC.
    Bytes b;
    for (const Bytes &f : figs) b.insert(b.end(), f.begin(), f.end());
    // 0xFF marks the end of the FIGs. When they fill all 30 bytes there is no room for the marker
    // and none is needed.
    if (b.size() < 30) b.push_back(0xFF);
    b.resize(30, 0x00);
    // The CRC covers the 30 data bytes, padding included, and is stored high byte first. A test
    // that alters a byte afterwards must compute it again, unless a bad CRC is what it wants.
    const uint16_t crc = eti_crc16(ByteSpan(b));
    b.push_back(uint8_t(crc >> 8));
    b.push_back(uint8_t(crc));
    return b;
}

// A FIG of type and body: the header byte carries type and length.
Bytes fig(int type, const Bytes &body) {
    // The type takes the upper three bits and the body length the lower five, so a body over 31
    // bytes would spill into the type. Type 1 with a body of 21 bytes gives 0x35.
    Bytes f{uint8_t(type << 5 | body.size())};
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

Bytes fig0_0(uint16_t eid) { return fig(0, {0x00, uint8_t(eid >> 8), uint8_t(eid), 0x00, 0x05}); }
// Short form: UEP table index.
Bytes fig0_1_short(int id, int start, int index) {
    // The identifier fills the upper six bits, and the ten-bit start address is split over the two
    // lowest bits and the next byte. Identifier 5 at start 10 gives 0x14, 0x0A. An index below 64
    // leaves the top bit clear, which is what marks the short form.
    return fig(0, {0x01, uint8_t(id << 2 | start >> 8), uint8_t(start), uint8_t(index)});
}
Bytes fig0_2(uint16_t sid, int ascty, int subch) {
    // The service has one component. An ascty below 64 leaves the two transport mode bits at zero,
    // and the 0x02 beside the sub-channel marks the component as primary.
    return fig(0, {0x02, uint8_t(sid >> 8), uint8_t(sid), 0x01, uint8_t(ascty), uint8_t(subch << 2 | 0x02)});
}
// The label is padded with spaces or cut to 16 bytes. The highest bit of the mask stands for the
// first character, so 0xF000 makes "Echo" the short form of "Echo Radio". With its header the FIG
// takes 22 bytes, so a FIB has room for one of these and at most 8 bytes more.
Bytes fig1(int ext, uint16_t id, const std::string &label, uint16_t mask, int charset = 0) {
    Bytes body{uint8_t(charset << 4 | ext), uint8_t(id >> 8), uint8_t(id)};
    std::string l = label;
    l.resize(16, ' ');
    body.insert(body.end(), l.begin(), l.end());
    body.push_back(uint8_t(mask >> 8));
    body.push_back(uint8_t(mask));
    return fig(1, body);
}

TEST(FicParser, ReferenceEnsembleAsTheManifestLists) {
    KORVANE_SHARED_OR_SKIP(eti, "streams/eti-public.eti");
    KORVANE_SHARED_OR_SKIP(manifest_path, "streams/eti-public.json");
    const Json manifest = Json::parse(test::read_text(manifest_path));
    const Bytes bytes = test::read_file(eti);
    EtiReader reader{ByteSpan(bytes)};
    FicParser fic;
    uint64_t frame = 0;
    long complete_at = -1;
    while (reader.next() == EtiStatus::Frame) {
        fic.feed(reader.frame().fic, frame);
        // Only the first frame at which the ensemble is complete is kept. The limit of 83 below
        // follows from frames of 24 ms: 83 of them last 1992 ms.
        if (complete_at < 0 && fic.ensemble().complete()) complete_at = long(frame);
        ++frame;
    }
    EXPECT_EQ(fic.counts().fibs, 3771u * 3);
    EXPECT_EQ(fic.counts().fib_crc_errors, 0u);
    EXPECT_EQ(fic.counts().figs_malformed, 0u);
    EXPECT_GE(complete_at, 0);
    EXPECT_LE(complete_at, 83) << "named within 2 s of stream";

    const Ensemble &e = fic.ensemble();
    // The manifest writes identifiers as hexadecimal text, hence base 16.
    EXPECT_EQ(e.eid, std::stoul(manifest["ensemble"]["eid"].get<std::string>(), nullptr, 16));
    EXPECT_EQ(e.label.text(), manifest["ensemble"]["label"]);
    EXPECT_EQ(e.label.short_text(), manifest["ensemble"]["short_label"]);
    EXPECT_EQ(e.label.charset, manifest["ensemble"]["charset"]);
    ASSERT_EQ(e.services.size(), manifest["services"].size());
    for (const Json &want : manifest["services"]) {
        const uint16_t sid = uint16_t(std::stoul(want["sid"].get<std::string>(), nullptr, 16));
        SCOPED_TRACE(want["sid"].get<std::string>());
        ASSERT_EQ(e.services.count(sid), 1u);
        const Service &s = e.services.at(sid);
        EXPECT_EQ(s.label.text(), want["label"]);
        EXPECT_EQ(s.label.short_text(), want["short_label"]);
        const ServiceComponent *c = s.primary_audio();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ascty, want["ascty"]);
        EXPECT_EQ(c->subchannel, want["subchannel_id"]);
        EXPECT_EQ(s.slideshow_app_type, want["user_applications"][0]["xpad_app_type"]);
        ASSERT_EQ(e.subchannels.count(c->subchannel), 1u);
        const Subchannel &sc = e.subchannels.at(c->subchannel);
        EXPECT_EQ(sc.start_cu, want["start_address_cu"]);
        EXPECT_EQ(sc.size_cu, want["size_cu"]);
        EXPECT_EQ(sc.protection(), want["protection"]);
        EXPECT_EQ(sc.kbps, want["bitrate_kbps"]);
    }
}

TEST(SubchannelRates, TablesAgreeBothWays) {
    // Every UEP row is found again by its rate and level; EEP sizes and rates invert.
    for (int i = 0; i < 64; ++i) {
        const UepProfile *p = uep_profile(i);
        ASSERT_NE(p, nullptr);
        // This holds only if no two rows share both rate and level, so it also checks that the
        // table has no duplicates.
        EXPECT_EQ(uep_index(p->kbps, p->level), i);
    }
    EXPECT_EQ(uep_profile(64), nullptr);
    EXPECT_EQ(uep_index(320, 3), -1) << "320 kbit/s has no level 3";
    struct Row {
        int option, level, kbps, size;
    };
    // A size of 0 means that the combination does not exist. Option 0 at level 3 takes 6 CUs per 8
    // kbit/s, so 48 kbit/s needs 36. Option 1 works in steps of 32 kbit/s, which rules out 40, and
    // option 2 is not defined.
    static const Row rows[] = {{0, 3, 48, 36}, {0, 3, 88, 66}, {0, 1, 8, 12}, {0, 4, 384, 192},
                               {1, 1, 32, 27}, {1, 4, 64, 30}, {1, 2, 40, 0}, {2, 1, 64, 0}};
    for (const Row &r : rows) {
        EXPECT_EQ(eep_size_cu(r.option, r.level, r.kbps), r.size) << r.kbps;
        // The way back is only checked where a size exists, as 0 CUs does not stand for one rate.
        if (r.size) {
            EXPECT_EQ(eep_kbps(r.option, r.level, r.size), r.kbps);
        }
    }
    EXPECT_EQ(eep_kbps(0, 3, 37), 0) << "not a multiple of 6 CUs";
}

// A good FIB naming service 0x4B01 on sub-channel 1, then one damaged FIB:
// the damage must be counted and must not change what the good one said.
struct Malformed {
    const char *name;
    Bytes fib;
    uint64_t crc_errors, malformed;
};

TEST(FicParser, MalformedFibsAndFigsAreSkipped) {
    // The byte is changed after sealing, so the CRC no longer fits and the whole FIB is dropped.
    // Without that, service 0x4B09 would appear as a second service. The FIG inside is never read
    // and so does not count as malformed.
    Bytes bad_crc = fib({fig0_2(0x4B09, 0, 9)});
    bad_crc[5] ^= 1;
    // This FIG takes bytes 0 to 5, so byte 6 holds the end marker, which the next line turns into
    // a FIG header. The CRC is then computed again, since otherwise the FIB would be dropped
    // before the bad length was ever seen.
    Bytes past_end = fib({fig0_0(0x4FE2)});
    past_end[6] = 0x1F;  // a FIG of 31 bytes starting at byte 6
    const uint16_t crc = eti_crc16(ByteSpan(past_end.data(), 30));
    past_end[30] = uint8_t(crc >> 8);
    past_end[31] = uint8_t(crc);
    // Apart from the first row the CRC is right, so the FIG itself has to be caught. The long form
    // sets the top bit of its third byte and lacks the fourth. FIG 0/2 announces three components,
    // six bytes, and brings two. FIG 0/13 announces two bytes of data for a slideshow and brings
    // one.
    const Malformed rows[] = {
        {"bad CRC", bad_crc, 1, 0},
        {"FIG running past the FIB", past_end, 0, 1},
        {"FIG 0/1 cut inside an entry", fib({fig(0, {0x01, 0x04, 0x00})}), 0, 1},
        {"FIG 0/1 long form cut", fib({fig(0, {0x01, 0x08, 0x00, 0x80})}), 0, 1},
        {"FIG 0/2 with more components than bytes", fib({fig(0, {0x02, 0x4B, 0x09, 0x03, 0x00, 0x24})}), 0, 1},
        {"FIG 0/13 data past the FIG", fib({fig(0, {0x0D, 0x4B, 0x01, 0x01, 0x00, 0x42, 0x0C})}), 0, 1},
        {"FIG 1 of the wrong length", fib({fig(1, {0x01, 0x4B, 0x01, 'X'})}), 0, 1},
        {"empty FIG 0", fib({fig(0, {})}), 0, 1},
    };
    for (const Malformed &row : rows) {
        FicParser p;
        // The good information needs two FIBs: these FIGs take 18 bytes and the label 22, more
        // than the 30 one FIB can hold.
        p.feed_fib(ByteSpan(fib({fig0_0(0x4FE2), fig0_1_short(1, 0, 21), fig0_2(0x4B01, 0, 1)})), 0);
        p.feed_fib(ByteSpan(fib({fig1(1, 0x4B01, "Echo Radio", 0xF000)})), 0);
        p.feed_fib(ByteSpan(row.fib), 1);
        EXPECT_EQ(p.counts().fib_crc_errors, row.crc_errors) << row.name;
        EXPECT_EQ(p.counts().figs_malformed, row.malformed) << row.name;
        const Ensemble &e = p.ensemble();
        ASSERT_EQ(e.services.size(), 1u) << row.name;
        EXPECT_EQ(e.services.at(0x4B01).label.text(), "Echo Radio") << row.name;
        EXPECT_EQ(e.services.at(0x4B01).label.short_text(), "Echo") << row.name;
        EXPECT_EQ(e.subchannels.at(1).kbps, 80) << row.name;
        // -1 means that no slideshow was announced, so the cut FIG 0/13 must not have left its
        // application type behind.
        EXPECT_EQ(e.services.at(0x4B01).slideshow_app_type, -1) << row.name;
    }
}

TEST(FicParser, ReconfigurationIsFollowed) {
    FicParser p;
    p.feed_fib(ByteSpan(fib({fig0_0(0x4FE2), fig0_1_short(1, 0, 21), fig0_2(0x4B01, 0, 1)})), 0);
    p.feed_fib(ByteSpan(fib({fig1(1, 0x4B01, "Before", 0xC000)})), 0);
    // The service moves to a DAB+ sub-channel 2 at 48 kbit/s EEP 3-A; its label changes.
    const Bytes long_form = fig(0, {0x01, uint8_t(2 << 2), 58, 0x88, 36});
    // In the long form, 0x88 combines the long flag, option 0 and level 3, which is stored as 2,
    // and 36 is the size in CUs. At 6 CUs per 8 kbit/s that makes the 48 kbit/s expected below.
    p.feed_fib(ByteSpan(fib({long_form, fig0_2(0x4B01, 63, 2)})), 100);
    p.feed_fib(ByteSpan(fib({fig1(1, 0x4B01, "After", 0xC000)})), 100);
    // Sub-channel 1 was last named at frame 0 and falls before the limit of 50. The service and
    // sub-channel 2 were named at frame 100 and stay.
    p.ensemble().forget_older_than(50);
    const Ensemble &e = p.ensemble();
    EXPECT_EQ(e.subchannels.count(1), 0u) << "sub-channel 1 no longer named";
    ASSERT_EQ(e.subchannels.count(2), 1u);
    EXPECT_EQ(e.subchannels.at(2).protection(), "EEP 3-A");
    EXPECT_EQ(e.subchannels.at(2).kbps, 48);
    EXPECT_EQ(e.subchannels.at(2).start_cu, 58);
    const Service &s = e.services.at(0x4B01);
    EXPECT_EQ(s.primary_audio()->ascty, 63);
    EXPECT_EQ(s.primary_audio()->subchannel, 2);
    EXPECT_EQ(s.label.text(), "After");
    EXPECT_EQ(s.label.short_text(), "Af");
}

TEST(FicParser, LabelsAreCleanAndServicesBounded) {
    FicParser p;
    uint64_t frame = 0;
    // Each service is named once, so those beyond the limit are each counted once as ignored.
    // Service 1 comes first and is therefore among those kept, which the label check below relies
    // on. The modulo keeps the sub-channel within its six bits.
    for (int sid = 1; sid <= 300; ++sid) p.feed_fib(ByteSpan(fib({fig0_2(uint16_t(sid), 0, sid % 64)})), frame++);
    EXPECT_EQ(p.ensemble().services.size(), kMaxServices);
    EXPECT_EQ(p.ensemble().services_ignored, 300 - kMaxServices);
    // Control characters in a service label never reach the text.
    p.feed_fib(ByteSpan(fib({fig1(1, 1,
                                  std::string("A\x1b[2J\x07\x0d"
                                              "B",
                                              7),
                                  0xFFFF)})),
               frame);
    const std::string text = p.ensemble().services.at(1).label.text();
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would be
    // negative and pass for control characters.
    for (char c : text) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << text;
    EXPECT_EQ(text.front(), 'A');
}

TEST(FicParser, ExtendedLabelInSegments) {
    FicParser p;
    p.feed_fib(ByteSpan(fib({fig0_0(0x4FE2), fig0_2(0x4B01, 0, 1)})), 0);
    // Two segments of UTF-8: "Grüße aus " + "Zürich".
    const std::string a = "Gr\xc3\xbc\xc3\x9f"
                          "e aus ",
                      b = "Z\xc3\xbcrich";
    // The upper half of the first byte holds the segment number, so 0x01 opens segment 0 and 0x11
    // segment 1. Only segment 0 carries the encoding and the number of segments, stored less one.
    Bytes s0{0x01, 0x4B, 0x01, 0x01, 0xFF, 0xC0};  // segment 0, encoding UTF-8, 2 segments
    s0.insert(s0.end(), a.begin(), a.end());
    Bytes s1{0x11, 0x4B, 0x01};
    s1.insert(s1.end(), b.begin(), b.end());
    // The later segment is sent first, so the parser has to hold it without showing half a label,
    // and must join the two by number and not by arrival.
    p.feed_fib(ByteSpan(fib({fig(2, s1)})), 1);
    EXPECT_EQ(p.ensemble().services.at(0x4B01).label.text(), "") << "incomplete";
    p.feed_fib(ByteSpan(fib({fig(2, s0)})), 2);
    EXPECT_EQ(p.ensemble().services.at(0x4B01).label.text(), a + b);
}

// Everything a parser knows, as text, to compare two parsers by.
std::string state_of(const FicParser &p) {
    // The counters, the generation and the last_seen values are included on purpose: a parser that
    // skips a repeated FIB could have the right services and still let them age or miscount. The
    // int casts make small integers print as numbers and not as characters.
    std::ostringstream o;
    const FicCounts &c = p.counts();
    const Ensemble &e = p.ensemble();
    o << c.fibs << ' ' << c.fib_crc_errors << ' ' << c.figs << ' ' << c.figs_malformed << ' ' << c.figs_other << " g"
      << p.generation() << " e" << e.known << ' ' << e.eid << ' ' << e.cif_count << ' ' << e.label.text() << '|'
      << e.services_ignored << '\n';
    for (const auto &entry : e.subchannels) {
        const Subchannel &s = entry.second;
        o << "sc " << int(s.id) << ' ' << s.start_cu << ' ' << s.size_cu << ' ' << s.uep << ' ' << s.option << ' '
          << s.level << ' ' << s.kbps << ' ' << s.last_seen << '\n';
    }
    for (const auto &entry : e.services) {
        const Service &s = entry.second;
        o << "s " << s.sid << ' ' << s.label.present << ' ' << s.label.charset << ' ' << s.label.short_mask << ' '
          << s.label.text() << '|' << s.label.extended << '|' << s.slideshow_app_type << ' ' << s.last_seen;
        // Only the slots in use are printed; what the others hold is no part of the state.
        for (size_t i = 0; i < s.component_count; ++i) {
            const ServiceComponent &k = s.components[i];
            o << " [" << int(k.tmid) << ' ' << int(k.ascty) << ' ' << int(k.subchannel) << ' ' << k.primary << ' '
              << k.ca << ']';
        }
        o << '\n';
    }
    return o.str();
}

// Feeds FIBs to a parser that recognises repeated FIBs and to one that reads
// every FIB, forgetting what is old now and then as a decode does; both
// must agree after every frame.
class FicTwins {
public:
    void frame(const std::vector<ByteSpan> &fibs) {
        for (ByteSpan f : fibs) {
            reusing_.feed_fib(f, index_);
            reading_.feed_fib(f, index_);
        }
        // Every 50 frames both drop what was not seen lately, with the same limit: after 50 frames
        // it is 10. If skipping a repeated FIB failed to refresh last_seen, the parsers would part
        // here at the latest. The index has already moved on, so the message below subtracts one.
        if (++index_ % 50 == 0) {
            reusing_.ensemble().forget_older_than(index_ - 40);
            reading_.ensemble().forget_older_than(index_ - 40);
        }
        ASSERT_EQ(state_of(reusing_), state_of(reading_)) << "after frame " << index_ - 1;
    }
    const FicParser &reusing() const { return reusing_; }

private:
    FicParser reusing_{true};
    FicParser reading_{false};
    uint64_t index_ = 0;
};

void feed_eti(const Bytes &eti, FicTwins &twins) {
    EtiReader reader{ByteSpan(eti)};
    while (reader.next() == EtiStatus::Frame) {
        const ByteSpan fic = reader.frame().fic;
        std::vector<ByteSpan> fibs;
        // The FIC is cut into FIBs of 32 bytes, and a shorter rest would be left out.
        for (size_t at = 0; at + 32 <= fic.size(); at += 32) fibs.push_back(fic.sub(at, 32));
        twins.frame(fibs);
        // A failed ASSERT only leaves the function it stands in, so the loop has to look for it.
        // Otherwise one difference would be reported again for every later frame.
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(FicParser, RepeatedFibsLeaveWhatReadingThemWould) {
    // The reference multiplexer's FIC, when present.
    if (const auto eti = test::shared_file("streams/eti-public.eti")) {
        FicTwins twins;
        feed_eti(test::read_file(*eti), twins);
        // Two parsers that were fed nothing would also agree, so this makes sure that something
        // was read.
        EXPECT_GT(twins.reusing().counts().fibs, 0u);
    }
    // build-ensemble's FIC through a reconfiguration: a service added late,
    // one relabelled and moved to DAB+, one gone (and forgotten).
    auto service = [](uint16_t sid, char letter, bool dabplus, int kbps, int subch) {
        EnsembleServicePlan s;
        s.sid = sid;
        s.label.bytes.fill(uint8_t(letter));
        s.label.short_mask = 0xF000;
        s.dabplus = dabplus;
        s.kbps = kbps;
        s.subchannel_id = uint8_t(subch);
        // A frame lasts 24 ms, so it holds three bytes per kbit/s: 64 kbit/s gives 192 bytes. This
        // is 40 frames of zeros; the audio plays no part, as only the FIC is compared.
        s.stream = std::make_shared<Bytes>(size_t(kbps) * 3 * 40, 0);
        return s;
    };
    EnsemblePlan plan;
    plan.eid = 0x4FE2;
    plan.label.bytes.fill('M');
    plan.frames = 600;
    EnsemblePhase a, b, c;
    a.services = {service(0x4B01, 'A', false, 64, 1), service(0x4B02, 'B', false, 48, 2)};
    // Each phase starts as a copy of the one before it, so only the changes are written out and
    // the services not mentioned carry on.
    b = a;
    b.from_frame = 100;
    b.services.push_back(service(0x4B03, 'C', true, 48, 3));
    c = b;
    c.from_frame = 250;
    // The order matters: once 0x4B01 is erased, index 0 is 0x4B02, which gets a new label, rate
    // and sub-channel. 0x4B03 stays as it was.
    c.services.erase(c.services.begin());
    c.services[0] = service(0x4B02, 'D', true, 72, 4);
    plan.phases = {a, b, c};
    Bytes eti;
    EnsembleStats stats;
    ASSERT_TRUE(build_ensemble(
        plan,
        [&](const Bytes &bytes) {
            eti.insert(eti.end(), bytes.begin(), bytes.end());
            return true;
        },
        stats));
    FicTwins built;
    feed_eti(eti, built);
    ASSERT_FALSE(HasFatalFailure());
    // The service leaves at frame 250 of 600, so the limit passes its last appearance well before
    // the end.
    EXPECT_EQ(built.reusing().ensemble().services.count(0x4B01), 0u) << "gone and forgotten";

    // By hand: a label before the FIG 0/2 that names its service in the same
    // FIB (the second reading takes it), FIG 2 segments and a toggle, bad
    // CRCs that repeat, a service beyond those kept, all repeated.
    Bytes label_first = fib({fig1(1, 0x4C01, "Late label", 0xF000), fig0_2(0x4C01, 0, 5)});
    const std::string text = "Z\xc3\xbcrich";
    // s0 and s1 form a label of two segments. t0 has the top bit of its first byte, the toggle,
    // set and announces a single segment, so it is a complete label that replaces the other.
    Bytes s0{0x01, 0x4C, 0x01, 0x01, 0xFF, 0xC0}, s1{0x11, 0x4C, 0x01}, t0{0x81, 0x4C, 0x01, 0x00, 0xFF, 0xC0};
    s0.insert(s0.end(), text.begin(), text.end());
    s1.insert(s1.end(), text.begin(), text.end());
    t0.insert(t0.end(), text.begin(), text.end());
    Bytes bad = fib({fig0_2(0x4C02, 0, 6)});
    // The same broken bytes come round again and again, and the error has to be counted each time,
    // not only when they are first seen.
    bad[3] ^= 0x40;
    std::vector<Bytes> many;
    // Four more services than are kept, so that some are turned away while the same FIBs keep
    // returning.
    for (int sid = 1; sid <= int(kMaxServices) + 4; ++sid) many.push_back(fib({fig0_2(uint16_t(0x1000 + sid), 0, 7)}));
    const std::vector<Bytes> cycle = {
        label_first,       fib({fig(2, s1)}), bad,
        fib({fig(2, s0)}), fib({fig(2, t0)}), fib({fig0_1_short(5, 10, 21), fig0_2(0x4C01, 63, 5)})};
    FicTwins hand;
    for (int round = 0; round < 300 && !HasFatalFailure(); ++round) {
        // The three picks move at different paces. With six FIBs in the cycle the second pick is
        // always three places ahead of the first: round 0 takes 0 and 3, round 1 takes 1 and 4.
        // The label segments thus arrive in changing company.
        std::vector<ByteSpan> fibs = {ByteSpan(cycle[round % cycle.size()]),
                                      ByteSpan(cycle[(round * 7 + 3) % cycle.size()]),
                                      ByteSpan(many[(round * 5) % many.size()])};
        // For the first 100 rounds a frame carries a fourth FIB, so the number of FIBs per frame
        // changes during the run.
        if (round < 100) fibs.push_back(ByteSpan(many[round % many.size()]));
        hand.frame(fibs);
    }
    // Agreement alone would also hold if neither parser had taken the label, so this checks that
    // the segments were really put together.
    EXPECT_EQ(hand.reusing().ensemble().services.at(0x4C01).label.extended.empty(), false);
}

}  // namespace
}  // namespace korvane::tool
