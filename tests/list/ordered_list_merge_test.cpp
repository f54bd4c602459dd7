/*
 * Checks that merging one ordered list into another splices the nodes in the order the common mode
 * asks for, and that the giving list ends up empty. Fixed cases cover ties, both directions and
 * the shortcuts for lists that do not interleave. Separate tests cover an empty receiver, which
 * takes the nodes unsorted, and merges that are refused and change nothing. Random tests then
 * compare the result with a stable sort and with the sortedness of a list grown over many merges.
 */
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvane.h"
#include "list_checks.h"

// Receiving-list items are numbered from 0, giving-list items from 100.

namespace {

// Ids show which list a node came from even when keys are equal; the offset holds while a
// receiving list has at most 100 nodes.
constexpr int kGiven = 100;

// Both lists get the same mode, and their keys are linked exactly as written, sorted or not. An
// expected id is a position in its own list, plus 100 for B.
struct MergeCase {
    const char *note;
    uint32_t mode;
    std::vector<uint32_t> a_keys;
    std::vector<uint32_t> b_keys;
    std::vector<int> expected_ids;
};

// googletest prints the parameter through this operator, so a failing case shows its note.
std::ostream &operator<<(std::ostream &os, const MergeCase &c) { return os << c.note; }

class OrderedListMerge : public ::testing::TestWithParam<MergeCase> {};

// On equal keys the BEFORE modes keep A's node ahead and the AFTER modes put B's node ahead.
// Merging 1, 2 into 2, 3 ascending gives ids 100, 0, 101, 1 for the former and 100, 101, 0, 1 for
// the latter.
TEST_P(OrderedListMerge, SplicesInModeOrder) {
    const MergeCase &c = GetParam();
    ItemPool pool;
    ordered_list_t a = make_list(c.mode);
    ordered_list_t b = make_list(c.mode);
    link_unsorted(a, pool, c.a_keys);
    link_unsorted(b, pool, c.b_keys, kGiven);

    ordered_list_merge(&a, &b);

    EXPECT_EQ(ids_of(a), c.expected_ids);
    EXPECT_TRUE(ordered_list_sound(a));
    EXPECT_EQ(a.count, c.a_keys.size() + c.b_keys.size());
    EXPECT_EQ(b.count, 0u);
    EXPECT_EQ(b.first, nullptr);
    EXPECT_EQ(b.last, nullptr);
    // Only the nodes change hands; B keeps its mode and can be filled again.
    EXPECT_EQ(a.mode, c.mode);
    EXPECT_EQ(b.mode, c.mode);
}

// Tests are named by index because the notes hold spaces and punctuation that test names may not
// contain. A case inserted in the middle renumbers those behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderedListMerge,
    ::testing::Values(
        MergeCase{"B between A's ends", kAscBefore, {1, 5}, {2, 3}, {0, 100, 101, 1}},
        MergeCase{"equal keys, A's node first", kAscBefore, {2, 3}, {1, 2}, {100, 0, 101, 1}},
        MergeCase{"equal keys, B's node first (front exit)", kAscAfter, {2, 3}, {1, 2}, {100, 101, 0, 1}},
        MergeCase{
            "descending equal keys, A's node first (concatenation)", kDescBefore, {3, 2}, {2, 1}, {0, 1, 100, 101}},
        MergeCase{"descending equal keys, B's node first", kDescAfter, {3, 2}, {2, 1}, {0, 100, 1, 101}},
        MergeCase{"all of B behind A: concatenation", kAscBefore, {1, 2}, {3, 4}, {0, 1, 100, 101}},
        MergeCase{"B starts on A's last key: concatenation", kAscBefore, {1, 2}, {2, 3}, {0, 1, 100, 101}},
        MergeCase{"B starts on A's last key, B first on ties", kAscAfter, {1, 2}, {2, 3}, {0, 100, 1, 101}},
        MergeCase{"all of B ahead of A: front exit", kAscBefore, {5, 6}, {1, 2}, {100, 101, 0, 1}},
        MergeCase{"descending, all of B ahead of A", kDescBefore, {2, 1}, {6, 5}, {100, 101, 0, 1}},
        // Only B's ends are compared on the front exit; a run splice would have
        // put node 100 behind node 0.
        MergeCase{"front exit compares only B's ends", kAscBefore, {5, 10}, {9, 1}, {100, 101, 0, 1}},
        MergeCase{"runs between A's nodes, rest behind A",
                  kAscBefore,
                  {10, 20, 30},
                  {11, 12, 13, 21, 22, 31, 32},
                  {0, 100, 101, 102, 1, 103, 104, 2, 105, 106}},
        MergeCase{"last run is all of B", kAscBefore, {1, 10, 20}, {5, 6, 15}, {0, 100, 101, 1, 102, 2}},
        MergeCase{"new first node from B", kAscBefore, {5, 10}, {1, 7}, {100, 0, 101, 1}},
        MergeCase{"descending run of equal keys ahead of A's equal",
                  kDescAfter,
                  {30, 20, 10},
                  {25, 20, 20, 5},
                  {0, 100, 101, 102, 1, 2, 103}},
        MergeCase{"descending run of equal keys behind A's equal",
                  kDescBefore,
                  {30, 20, 10},
                  {25, 20, 20, 5},
                  {0, 100, 1, 101, 102, 2, 103}},
        MergeCase{"single nodes, equal keys, A first", kAscBefore, {5}, {5}, {0, 100}},
        MergeCase{"single nodes, equal keys, B first", kAscAfter, {5}, {5}, {100, 0}},
        MergeCase{
            "unsigned keys: top bit set sorts late", kAscBefore, {1, 0xFFFFFFFFu}, {0x80000000u, 7}, {0, 100, 101, 1}},
        MergeCase{"empty B into empty A", kAscBefore, {}, {}, {}}),
    [](const ::testing::TestParamInfo<MergeCase> &info) { return "case" + std::to_string(info.index); });

// The modes differ and B's keys 2, 1, 3 are unsorted, yet everything moves. After such a merge, A
// need not be sorted by its own mode.
TEST(OrderedListMergeEmptyOrRefused, EmptyReceiverTakesGivingListAsItStands) {
    ItemPool pool;
    ordered_list_t a = make_list(kDescAfter);
    ordered_list_t b = make_list(kAscBefore);
    link_unsorted(b, pool, {2, 1, 3}, kGiven);
    ordered_list_merge(&a, &b);
    EXPECT_EQ(ids_of(a), (std::vector<int>{100, 101, 102})) << "no keys compared, no mode checked";
    EXPECT_EQ(a.mode, static_cast<uint32_t>(kDescAfter)) << "A keeps its mode";
    EXPECT_EQ(b.mode, static_cast<uint32_t>(kAscBefore));
    EXPECT_TRUE(ordered_list_sound(a));
    EXPECT_TRUE(ordered_list_sound(b));
    EXPECT_EQ(b.count, 0u);
}

// A always holds 1, 3, 5. Keys 2 and 4 would fall between those, so even a partial splice would
// show in the ids.
struct RefusedMerge {
    const char *note;
    uint32_t a_mode;
    uint32_t b_mode;
    std::vector<uint32_t> b_keys;
};

TEST(OrderedListMergeEmptyOrRefused, RefusedMergesLeaveBothListsAlone) {
    // Equal modes are not enough: the last three cases share a mode that lacks a direction or tie
    // placement, or sets both of each.
    static const RefusedMerge kCases[] = {
        {"empty B", kAscBefore, kAscBefore, {}},
        {"tie placement differs", kAscBefore, kAscAfter, {2, 4}},
        {"direction differs", kAscBefore, kDescBefore, {2, 4}},
        {"common mode zero", 0, 0, {2, 4}},
        {"common mode with both directions", 0x3003, 0x3003, {2, 4}},
        {"common mode without tie placement", ORDER_ASCENDING, ORDER_ASCENDING, {2, 4}},
    };
    for (const RefusedMerge &c : kCases) {
        SCOPED_TRACE(c.note);
        ItemPool pool;
        ordered_list_t a = make_list(c.a_mode);
        ordered_list_t b = make_list(c.b_mode);
        link_unsorted(a, pool, {1, 3, 5});
        link_unsorted(b, pool, c.b_keys, kGiven);
        // Copies of the heads, to show afterwards that no end or count moved.
        const ordered_list_t a_before = a;
        const ordered_list_t b_before = b;
        ordered_list_merge(&a, &b);
        EXPECT_EQ(ids_of(a), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(ids_of(b).size(), c.b_keys.size());
        EXPECT_EQ(a.first, a_before.first);
        EXPECT_EQ(a.last, a_before.last);
        EXPECT_EQ(a.count, a_before.count);
        EXPECT_EQ(b.first, b_before.first);
        EXPECT_EQ(b.last, b_before.last);
        EXPECT_EQ(b.count, b_before.count);
        EXPECT_TRUE(ordered_list_sound(a));
        EXPECT_TRUE(ordered_list_sound(b));
    }
}

// Many random sorted pairs against a stable sort of both key sequences: the
// receiving list's nodes first for the modes that keep its nodes ahead on
// equal keys, the giving list's nodes first for the others.
TEST(OrderedListMergeRandom, MatchesStableSortOfBothLists) {
    static const uint32_t kModes[] = {kAscBefore, kAscAfter, kDescBefore, kDescAfter};
    // The ranges 2 and 4 force many ties, while the last lets through all 32-bit keys and is why
    // the type is 64 bits wide.
    static const uint64_t kKeyRanges[] = {2, 4, 16, 1000, 0x100000000ull};
    std::mt19937 rng(20111114);
    for (int trial = 0; trial < 20000; ++trial) {
        const uint32_t mode = kModes[rng() % 4];
        const uint64_t range = kKeyRanges[rng() % 5];
        const bool descending = (mode & ORDER_DESCENDING) != 0;
        const bool given_first_on_ties = (mode & INSERT_AFTER_EQUAL) != 0;
        auto random_keys = [&](size_t n) {
            std::vector<uint32_t> keys(n);
            for (uint32_t &k : keys) k = static_cast<uint32_t>(rng() % range);
            if (descending)
                std::sort(keys.begin(), keys.end(), std::greater<uint32_t>());
            else
                std::sort(keys.begin(), keys.end());
            return keys;
        };
        // Lengths run from 0 to 11, so empty lists occur too. The expectations still hold for
        // them: an empty A takes B's sorted nodes, and an empty B leaves A as it was.
        const std::vector<uint32_t> a_keys = random_keys(rng() % 12);
        const std::vector<uint32_t> b_keys = random_keys(rng() % 12);

        ItemPool pool;
        ordered_list_t a = make_list(mode);
        ordered_list_t b = make_list(mode);
        // The keys are already sorted in the mode's direction, so linking them without comparison
        // gives a valid ordered list.
        link_unsorted(a, pool, a_keys);
        link_unsorted(b, pool, b_keys, kGiven);

        std::vector<std::pair<uint32_t, int>> reference;
        auto add = [&reference](const std::vector<uint32_t> &keys, int first_id) {
            for (size_t i = 0; i < keys.size(); ++i) reference.emplace_back(keys[i], first_id + static_cast<int>(i));
        };
        // The stable sort keeps equal keys in the order they were added, so adding one list first
        // puts its nodes ahead on ties. For key 2 in both lists, that gives 0, 100 or 100, 0.
        if (given_first_on_ties) {
            add(b_keys, kGiven);
            add(a_keys, 0);
        } else {
            add(a_keys, 0);
            add(b_keys, kGiven);
        }
        // Compares keys only; the default comparison of pairs would break ties by id and always
        // put A's nodes first.
        std::stable_sort(reference.begin(), reference.end(), [descending](const auto &x, const auto &y) {
            return descending ? x.first > y.first : x.first < y.first;
        });
        std::vector<int> expected;
        for (const auto &entry : reference) expected.push_back(entry.second);

        ordered_list_merge(&a, &b);

        ASSERT_TRUE(ordered_list_sound(a)) << "trial " << trial;
        ASSERT_EQ(ids_of(a), expected) << "trial " << trial << " mode " << std::hex << mode;
        ASSERT_EQ(b.count, 0u);
        ASSERT_EQ(b.first, nullptr);
        ASSERT_EQ(b.last, nullptr);
        ASSERT_EQ(a.mode, mode);
    }
}

// Lists built by sorted push stay sorted through merges of pushed lists.
TEST(OrderedListMergeRandom, PushedListsMergeIntoSortedList) {
    std::mt19937 rng(402);
    // Shared by all rounds, because A goes on linking the nodes of earlier ones.
    ItemPool pool;
    ordered_list_t a = make_list(kAscBefore);
    for (int round = 0; round < 50; ++round) {
        ordered_list_t b = make_list(kAscBefore);
        const int n = static_cast<int>(rng() % 8);
        // At most seven items per round keeps round * 10 + i unique, while keys below 40 repeat
        // across rounds.
        for (int i = 0; i < n; ++i) ordered_list_push(&b, &pool.make(round * 10 + i)->link, rng() % 40);
        ordered_list_merge(&a, &b);
        ASSERT_TRUE(ordered_list_sound(a));
        const std::vector<uint32_t> keys = keys_of(a);
        // Looks at keys alone; the order among equal keys is left to the stable sort test.
        ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    }
}

}  // namespace
