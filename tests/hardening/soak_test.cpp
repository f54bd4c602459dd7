// Soak: a million damaged frames of a real slideshow stream through the
// whole decoder, one receiver session per pass over the stream. Damage comes in bursts, as on a fading channel: long
// stretches whose bit errors hit only the audio part, short ones whose bit
// errors hit the PAD and where some frames are noise altogether. Every label
// and image delivered must be one that the undamaged stream delivers; one
// that is not can only come from a CRC-16 collision (about one corrupted
// block in 65,536 passes). Memory stays bounded.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

#include "common/alloc.h"
#include "korvane.h"
#include "support/streams.h"

namespace korvane::test {
namespace {

struct Delivered {
    std::set<std::vector<uint8_t>> labels;  // charset byte, then the label
    std::set<std::vector<uint8_t>> images;
    uint64_t label_count = 0;
    uint64_t image_count = 0;
    uint64_t foreign = 0;  // not among the reference's deliveries
    const Delivered *reference = nullptr;
};
Delivered *current = nullptr;

void note(std::set<std::vector<uint8_t>> &own, const std::set<std::vector<uint8_t>> *known,
          std::vector<uint8_t> &&item) {
    if (known != nullptr && known->count(item) == 0) ++current->foreign;
    own.insert(std::move(item));
}

int on_pad(int, int, int charset, int length, uint8_t *data) {
    std::vector<uint8_t> item(static_cast<size_t>(length) + 1);
    item[0] = static_cast<uint8_t>(charset);
    std::copy(data, data + length, item.begin() + 1);
    ++current->label_count;
    note(current->labels, current->reference ? &current->reference->labels : nullptr, std::move(item));
    return 0;
}

int on_mot(int, int, int, int length, uint8_t *data) {
    ++current->image_count;
    note(current->images, current->reference ? &current->reference->images : nullptr,
         std::vector<uint8_t>(data, data + length));
    return 0;
}

struct Damage {
    uint64_t frames = 0;
    uint64_t random_frames = 0;
    uint64_t pad_damaged = 0;  // frames whose F-PAD or X-PAD bytes changed
    int64_t peak_live = 0;
};

TEST(Soak, MillionDamagedFramesDeliverOnlyWhatTheStreamCarries) {
    KORVANE_SHARED_OR_SKIP(path, "streams/stereo80-sls.mp2");
    const auto frames = split_frames(read_file(path));
    ASSERT_GT(frames.size(), 1000u);
    const size_t L = frames[0].size();
    const size_t pad_bytes = 34 + 2;  // PAD of this stream and the ScF-CRC in front of the F-PAD

    Delivered reference;
    current = &reference;
    mot_decoder_init(on_mot);
    audio_pad_init(on_pad);
    for (const auto &f : frames) audio_gethering_pad(f.data());
    audio_pad_exit();
    mot_decoder_exit();
    ASSERT_FALSE(reference.labels.empty());
    ASSERT_FALSE(reference.images.empty());

    const int64_t live_at_start = seam::alloc_stats.live;
    Delivered damaged;
    damaged.reference = &reference;
    current = &damaged;
    Damage d;
    std::mt19937 rng(20261220);
    std::geometric_distribution<int> good_run(1.0 / 150), bad_run(1.0 / 50);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> audio_pos(3, L - pad_bytes - 1), pad_pos(L - pad_bytes, L - 1),
        any_pos(3, L - 1);
    std::uniform_int_distribution<int> bit(0, 7), flips(1, 16), coin(0, 99);

    std::vector<uint8_t> frame(L);
    bool bad = false;
    int run = good_run(rng);
    for (size_t i = 0; d.frames < 1000000; ++i, ++d.frames) {
        if (run-- <= 0) {
            bad = !bad;
            run = bad ? bad_run(rng) : good_run(rng);
        }
        // Each pass over the stream is a receiver session of its own, so
        // that its images are delivered again.
        if (i % frames.size() == 0) {
            if (i > 0) {
                audio_pad_exit();
                mot_decoder_exit();
            }
            mot_decoder_init(on_mot);
            audio_pad_init(on_pad);
        }
        const std::vector<uint8_t> &clean = frames[i % frames.size()];
        frame = clean;
        if (!bad) {
            frame[audio_pos(rng)] ^= static_cast<uint8_t>(1 << bit(rng));
        } else if (coin(rng) < 10) {
            ++d.random_frames;  // noise behind an intact header (bytes 1 and 2 fix L)
            for (size_t k = 3; k < L; ++k) frame[k] = static_cast<uint8_t>(byte(rng));
        } else {
            for (int n = flips(rng); n > 0; --n) {
                const size_t pos = coin(rng) < 75 ? pad_pos(rng) : any_pos(rng);
                frame[pos] ^= static_cast<uint8_t>(1 << bit(rng));
            }
        }
        if (!std::equal(frame.end() - static_cast<std::ptrdiff_t>(pad_bytes), frame.end(),
                        clean.end() - static_cast<std::ptrdiff_t>(pad_bytes)))
            ++d.pad_damaged;
        audio_gethering_pad(frame.data());
        d.peak_live = std::max(d.peak_live, seam::alloc_stats.live - live_at_start);
    }
    audio_pad_exit();
    mot_decoder_exit();
    EXPECT_EQ(seam::alloc_stats.live, live_at_start);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double expected = static_cast<double>(d.pad_damaged) / 65536.0;
    const double allowed = expected + 5.0 * std::sqrt(expected) + 5.0;
    std::printf(
        "soak: %llu frames, %llu with damaged PAD (%llu noise), %llu labels and %llu images delivered, "
        "%llu not from the stream (CRC-16 collisions expected at most ~%.1f, allowed %.0f); "
        "peak %lld blocks held, max RSS %ld KiB\n",
        static_cast<unsigned long long>(d.frames), static_cast<unsigned long long>(d.pad_damaged),
        static_cast<unsigned long long>(d.random_frames), static_cast<unsigned long long>(damaged.label_count),
        static_cast<unsigned long long>(damaged.image_count), static_cast<unsigned long long>(damaged.foreign),
        expected, allowed, static_cast<long long>(d.peak_live), usage.ru_maxrss);
    RecordProperty("pad_damaged_frames", static_cast<int>(d.pad_damaged));
    RecordProperty("foreign_deliveries", static_cast<int>(damaged.foreign));
    RecordProperty("peak_live_blocks", static_cast<int>(d.peak_live));
    RecordProperty("max_rss_kib", static_cast<int>(usage.ru_maxrss));

    EXPECT_LE(static_cast<double>(damaged.foreign), allowed);
    // The stream still gets through between the bursts.
    EXPECT_GT(damaged.image_count, 0u);
    EXPECT_GT(damaged.label_count, 0u);
    // Ten slots, each with a header and a body session of at most a few
    // dozen segments: a few hundred blocks; a leak per frame would be far more.
    EXPECT_LT(d.peak_live, 2000);
}

}  // namespace
}  // namespace korvane::test
