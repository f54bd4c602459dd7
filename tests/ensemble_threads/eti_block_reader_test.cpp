// Blocks of a file read without block threads, by the reader thread in
// order and meanwhile by another thread that helps: every block read once,
// by whichever thread took it up, and taken back in the order submitted.
// Built with ThreadSanitizer by scripts/ci-tsan.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ensemble_threads/helper_thread.h"
#include "tools/input/eti_block_reader.h"
#include "tools/input/eti_frame_batch.h"

namespace korvane::tool {
namespace {

constexpr size_t kFrames = 2;
constexpr size_t kBlockBytes = kFrames * kEtiFrameBytes;

// A file of 8 blocks whose bytes tell their offset; each read noted with its thread.
struct File {
    std::mutex mutex;
    std::vector<std::pair<uint64_t, std::thread::id>> reads;
    EtiBlockReader::ReadAtFn read_at() {
        return [this](uint8_t *buf, size_t n, uint64_t offset) -> long {
            if (offset >= 8 * kBlockBytes) return 0;
            n = std::min<size_t>(n, 8 * kBlockBytes - offset);
            std::memset(buf, int(offset / kBlockBytes) + 1, n);
            const std::lock_guard<std::mutex> lock(mutex);
            reads.emplace_back(offset, std::this_thread::get_id());
            return long(n);
        };
    }
};

TEST(EtiBlockReaderOutsideHelp, AnotherThreadReadsABlockAskedFor) {
    File file;
    EtiBlockReader blocks(file.read_at(), 0, kFrames, 2, true);
    EXPECT_FALSE(blocks.help()) << "nothing asked for";
    EtiFrameBatch a(kFrames), b(kFrames);
    blocks.submit(&a, 0);
    blocks.submit(&b, kBlockBytes);
    EXPECT_FALSE(blocks.can_submit());
    EXPECT_TRUE(file.reads.empty()) << "asked for, not read by submit()";
    bool helped = false;
    std::thread other([&] { helped = blocks.help(); });
    other.join();
    EXPECT_TRUE(helped);
    ASSERT_EQ(file.reads.size(), 1u);
    EXPECT_EQ(file.reads[0].first, 0u) << "the first block asked for first";
    EXPECT_NE(file.reads[0].second, std::this_thread::get_id());
    EXPECT_EQ(blocks.take(), &a);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(a.used, kBlockBytes);
    EXPECT_EQ(a.bytes[0], 1);
    // The second: read by take() itself.
    EXPECT_EQ(blocks.take(), &b);
    EXPECT_EQ(b.offset, kBlockBytes);
    EXPECT_EQ(b.bytes[0], 2);
    ASSERT_EQ(file.reads.size(), 2u);
    EXPECT_EQ(file.reads[1].second, std::this_thread::get_id());
    EXPECT_FALSE(blocks.help());
}

// The reader thread and a helper at once, block after block: each read
// once, all taken back in order with their own bytes.
TEST(EtiBlockReaderOutsideHelp, EveryBlockOnceWhileBothRead) {
    File file;
    EtiBlockReader blocks(file.read_at(), 0, kFrames, 2, true);
    HelperThread other([&blocks] { return blocks.help(); });
    std::vector<std::unique_ptr<EtiFrameBatch>> batches;
    std::vector<EtiFrameBatch *> free;
    for (int i = 0; i < 2; ++i) {
        batches.push_back(std::make_unique<EtiFrameBatch>(kFrames));
        free.push_back(batches.back().get());
    }
    uint64_t asked = 0;
    for (unsigned round = 0; round < 200; ++round) {
        uint64_t expect = asked;
        const unsigned before = other.took();
        while (blocks.can_submit()) {
            blocks.submit(free.back(), (asked % 8) * kBlockBytes);
            free.pop_back();
            ++asked;
        }
        // Every other round the helper is let in first (a busy machine, or
        // threads run one at a time, may not give it a core in time
        // otherwise); in the others both read at once.
        if (round % 2 == 0) other.let_in(before);
        while (blocks.in_flight() > 0) {
            EtiFrameBatch *got = blocks.take();
            const uint64_t block = expect++ % 8;
            ASSERT_EQ(got->offset, block * kBlockBytes);
            ASSERT_EQ(got->used, kBlockBytes);
            EXPECT_EQ(got->bytes[kBlockBytes - 1], block + 1);
            free.push_back(got);
        }
    }
    other.end();
    EXPECT_EQ(file.reads.size(), asked) << "each block read once";
    EXPECT_GT(other.took(), 0u);
}

}  // namespace
}  // namespace korvane::tool
