// Bit-flip soak over DAB+ streams: random bit errors (bursts of them, as on
// a fading channel) through the superframe reader, its Reed-Solomon repair
// and the library. Every label and image delivered must be one the
// undamaged stream delivers (beyond that only AU CRC collisions, about one
// corrupted AU in 65,536 that fail, could bring one); and the repair must
// keep most of them coming.
#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "build_stream_tool.h"
#include "korvane.h"
#include "tools/encode/stream_builder.h"
#include "tools/input/dabplus_reader.h"

namespace korvane::tool {
using namespace korvane::encode;
namespace {

using Bytes = std::vector<uint8_t>;

struct Seen {
    std::set<Bytes> labels;  // charset byte, then the label
    std::set<Bytes> images;
    uint64_t label_count = 0, image_count = 0, foreign = 0;
    const Seen *reference = nullptr;

    static void on_label(void *user, const korvane_label *l) {
        auto &s = *static_cast<Seen *>(user);
        Bytes item(1 + l->length);
        item[0] = static_cast<uint8_t>(l->charset);
        if (l->length != 0) std::memcpy(&item[1], l->bytes, l->length);
        s.note(s.labels, s.reference ? &s.reference->labels : nullptr, std::move(item));
        ++s.label_count;
    }
    static void on_slide(void *user, const korvane_slide *slide) {
        auto &s = *static_cast<Seen *>(user);
        s.note(s.images, s.reference ? &s.reference->images : nullptr,
               Bytes(slide->body, slide->body + slide->body_length));
        ++s.image_count;
    }
    void note(std::set<Bytes> &own, const std::set<Bytes> *known, Bytes &&item) {
        if (known != nullptr && known->count(item) == 0) ++foreign;
        own.insert(std::move(item));
    }
};

struct Counts {
    uint64_t corrected = 0, uncorrectable = 0, crc_errors = 0;
};

Counts decode(const Bytes &stream, Seen &seen) {
    korvane_events events{};
    events.size = sizeof events;
    events.label = Seen::on_label;
    events.slide = Seen::on_slide;
    std::unique_ptr<korvane_decoder, decltype(&korvane_decoder_free)> d(korvane_decoder_new(&events, &seen),
                                                                        korvane_decoder_free);
    DabPlusReader reader{ByteSpan(stream)};
    while (reader.next([&d](const DabPlusAu &au) {
        korvane_decoder_feed_aac_access_unit(d.get(), au.data.data(), au.data.size());
    }) == DabPlusStatus::Superframe) {
    }
    return {reader.rs_corrected_bytes(), reader.rs_uncorrectable(), reader.au_crc_errors()};
}

TEST(DabPlusSoak, DamagedStreamsDeliverNothingTheCleanOneDoesNot) {
    BuildStreamPlan plan;
    plan.codec = BuildStreamCodec::DabPlus;
    plan.dabplus.kbps = 64;
    plan.xpad_size = 58;
    plan.labels = {Bytes{'N', 'e', 'w', 's'}, Bytes(90, 'q'), Bytes{'W', 'e', 'a', 't', 'h', 'e', 'r'}};
    plan.label_hold_s = 2.0;
    for (uint32_t i = 0; i < 3; ++i)
        plan.slides.push_back({"s.jpg", test::build_stream::fake_jpeg(4000, i + 1), 1, {}});
    plan.slide_interval_s = 4.0;
    plan.duration_s = 120.0;
    Bytes clean;
    BuildStreamStats stats;
    ASSERT_TRUE(build_stream(
        plan,
        [&clean](const Bytes &b) {
            clean.insert(clean.end(), b.begin(), b.end());
            return true;
        },
        stats));

    Seen reference;
    decode(clean, reference);
    ASSERT_EQ(reference.labels.size(), 3u);
    ASSERT_EQ(reference.images.size(), 3u);

    std::mt19937 rng(2026);
    uint64_t labels = 0, images = 0, foreign = 0, corrected = 0, uncorrectable = 0;
    constexpr int kPasses = 40;
    for (int pass = 0; pass < kPasses; ++pass) {
        Bytes damaged = clean;
        // Bursts: every few superframes a stretch of bit errors at a rate
        // from light (the code corrects it) to heavy (it cannot).
        std::uniform_int_distribution<size_t> where(0, damaged.size() - 1);
        const size_t bursts = 50 + pass * 5;
        for (size_t b = 0; b < bursts; ++b) {
            const size_t start = where(rng);
            const size_t length = 200 + rng() % 2000;
            const unsigned one_in = 20 + rng() % 400;
            for (size_t i = start; i < start + length && i < damaged.size(); ++i)
                if (rng() % one_in == 0) damaged[i] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        Seen seen;
        seen.reference = &reference;
        const Counts c = decode(damaged, seen);
        labels += seen.label_count;
        images += seen.image_count;
        foreign += seen.foreign;
        corrected += c.corrected;
        uncorrectable += c.uncorrectable;
    }
    std::printf(
        "DAB+ soak: %d passes, %llu labels and %llu images delivered, %llu foreign; RS corrected %llu "
        "bytes, %llu codewords beyond repair\n",
        kPasses, static_cast<unsigned long long>(labels), static_cast<unsigned long long>(images),
        static_cast<unsigned long long>(foreign), static_cast<unsigned long long>(corrected),
        static_cast<unsigned long long>(uncorrectable));
    EXPECT_EQ(foreign, 0u);
    EXPECT_GT(corrected, 0u);
    EXPECT_GT(uncorrectable, 0u) << "some bursts were beyond the code";
    // The repair keeps labels and images coming in most passes.
    EXPECT_GT(labels, static_cast<uint64_t>(kPasses) * reference.label_count / 2);
    EXPECT_GT(images, static_cast<uint64_t>(kPasses) * reference.image_count / 4);
}

}  // namespace
}  // namespace korvane::tool
