// The progress line: drawn at most ten times a second, however often the
// lines printed over it erase it.
#include <gtest/gtest.h>

#include "tools/cli/progress.h"

namespace korvane::tool {
namespace {

using namespace std::chrono_literals;

// Time is passed in, so nothing sleeps. Updates 1 ms apart run from 0 to 9999 ms, and one draw per
// 100 ms gives 100 draws; the limit of 101 leaves room for one more. Updates 250 ms apart are each
// far enough from the last to be drawn, so all 20 count.
TEST(DecodeProgress, DrawsAtMostTenTimesASecondWhateverIsPrinted) {
    struct Row {
        std::chrono::milliseconds step;  // between two updates
        bool erase_each;                 // a label printed after every update
        int updates;
        int max_draws;
        const char *note;
    };
    static const Row rows[] = {
        {1ms, true, 10000, 101, "a label every millisecond for ten seconds"},
        {1ms, false, 10000, 101, "no label"},
        {250ms, true, 20, 20, "slow updates are each drawn"},
    };
    for (const Row &row : rows) {
        int draws = 0, erases = 0;
        size_t bytes = 0;
        const auto start = Progress::Clock::time_point{};
        Progress progress(
            true, 1000,
            [&](const std::string &text) {
                bytes += text.size();
                // The whole text is compared, so a drawn line that merely begins with the erase
                // sequence still counts as a draw.
                if (text == "\r\033[K")
                    ++erases;
                else
                    ++draws;
            },
            start);
        for (int i = 0; i < row.updates; ++i) {
            // The modulo keeps the position below the size of 1000 given to the constructor, while
            // the time goes on rising.
            progress.update(static_cast<uint64_t>(i) % 1000, static_cast<uint64_t>(i), 0, 0, start + row.step * i);
            if (row.erase_each) progress.erase();
        }
        EXPECT_LE(draws, row.max_draws) << row.note;
        EXPECT_GE(draws, row.max_draws - 1) << row.note;
        EXPECT_LE(erases, draws) << row.note << ": only a drawn line is erased";
        // Erase sequences count towards this total too.
        EXPECT_LT(bytes, static_cast<size_t>(row.max_draws) * 80) << row.note;
    }
}

TEST(DecodeProgress, DisabledOrWithoutSizeDrawsNothing) {
    int calls = 0;
    const auto count = [&calls](const std::string &) { ++calls; };
    Progress off(false, 1000, count);
    Progress no_size(true, 0, count);
    for (Progress *p : {&off, &no_size}) {
        p->update(1, 1, 0, 0);
        p->erase();
    }
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace korvane::tool
