/*
 * Checks the sorted intrusive list: where a push links a node under a given mode, what pops and
 * removals leave behind, and how peeks and searches read the chain. Tests mostly fill a head from
 * make_list through push_keys, with nodes from an ItemPool, then compare ids_of with expected
 * arrival numbers, because ids tell equal keys apart where the keys cannot. ordered_list_sound
 * backs those comparisons up after changes to the list. The parameterised cases fix the order for
 * small key sets, and the random test at the end holds the list against a vector kept sorted by
 * the standard bound searches.
 */
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "korvane.h"
#include "list_checks.h"

namespace {

// Pushes the keys in turn, items numbered from 0, checking the list after each.
std::vector<Item *> push_keys(ordered_list_t &list, ItemPool &pool, const std::vector<uint32_t> &keys) {
    // An item's id, its index in the returned vector and its arrival number are the same value, so
    // callers can use items[i] and id i interchangeably.
    std::vector<Item *> items;
    for (uint32_t key : keys) {
        Item *item = pool.make(static_cast<int>(items.size()));
        items.push_back(item);
        EXPECT_EQ(ordered_list_push(&list, &item->link, key), &list);
        EXPECT_TRUE(ordered_list_sound(list));
    }
    return items;
}

TEST(OrderedListInit, SetsEmptyHeadAndCombinedMode) {
    ItemPool pool;
    Item *stale = pool.make(0);
    // The head starts with stale pointers, a count of 7 and a zero mode, so the expectations below
    // fail if init leaves one of the fields unwritten.
    ordered_list_t list{&stale->link, &stale->link, 7, 0};
    EXPECT_EQ(ordered_list_init(&list, ORDER_DESCENDING, INSERT_AFTER_EQUAL), &list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.mode, 0x2002u);
    // A node still linked to a re-initialised head is left as it was.
    EXPECT_EQ(stale->link.next, &stale->link);
}

// expected_ids lists arrival numbers in final list order. With {5, 3, 3, 9} ascending and new
// nodes ahead of equals, 5 gives {0}, the first 3 gives {1, 0}, the second 3 gives {2, 1, 0}, and
// 9 goes last: {2, 1, 0, 3}.
struct PushCase {
    const char *note;
    uint32_t mode;
    std::vector<uint32_t> keys;
    std::vector<int> expected_ids;
};

// GoogleTest prints a parameter through this operator; without it a failing case would be shown as
// raw bytes.
std::ostream &operator<<(std::ostream &os, const PushCase &c) { return os << c.note; }

class OrderedListPush : public ::testing::TestWithParam<PushCase> {};

TEST_P(OrderedListPush, LinksInModeOrder) {
    const PushCase &c = GetParam();
    ItemPool pool;
    ordered_list_t list = make_list(c.mode);
    std::vector<Item *> items = push_keys(list, pool, c.keys);
    EXPECT_EQ(ids_of(list), c.expected_ids) << c.note;
    // items is in arrival order, not list order, so index i pairs each node with the key it was
    // pushed with.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->link.key, c.keys[i]) << c.note;
    EXPECT_EQ(list.mode, c.mode);
}

// The unsigned cases would break under a signed comparison: 0x80000000 would then sort ahead of 0
// when ascending. The name generator uses the index because test names may not hold the spaces and
// commas found in the notes.
INSTANTIATE_TEST_SUITE_P(
    Modes, OrderedListPush,
    ::testing::Values(PushCase{"ascending, new node ahead of equal keys", kAscBefore, {5, 3, 3, 9}, {2, 1, 0, 3}},
                      PushCase{"ascending, new node behind equal keys", kAscAfter, {5, 3, 3, 9}, {1, 2, 0, 3}},
                      PushCase{"descending, new node ahead of equal keys", kDescBefore, {5, 3, 3, 9}, {3, 0, 2, 1}},
                      PushCase{"descending, new node behind equal keys", kDescAfter, {5, 3, 3, 9}, {3, 0, 1, 2}},
                      PushCase{"ascending keys arrive in order", kAscBefore, {1, 2, 2, 3}, {0, 2, 1, 3}},
                      PushCase{"equal keys only, ahead", kAscBefore, {4, 4, 4}, {2, 1, 0}},
                      PushCase{"equal keys only, behind", kDescAfter, {4, 4, 4}, {0, 1, 2}},
                      PushCase{"new smallest goes first", kAscAfter, {7, 8, 9, 1}, {3, 0, 1, 2}},
                      PushCase{"new largest goes first when descending", kDescBefore, {3, 2, 1, 9}, {3, 0, 1, 2}},
                      PushCase{"ascending, unsigned: top bit set sorts late, all-ones last",
                               kAscBefore,
                               {0xFFFFFFFFu, 0x80000000u, 5, 0x7FFFFFFFu, 0, 0x80000001u},
                               {4, 2, 3, 1, 5, 0}},
                      PushCase{"descending, unsigned: all-ones first",
                               kDescAfter,
                               {0x7FFFFFFFu, 0, 0xFFFFFFFFu, 0x80000000u},
                               {2, 3, 0, 1}}),
    [](const ::testing::TestParamInfo<PushCase> &info) { return "case" + std::to_string(info.index); });

// The last node is tested before any walk: a key that belongs behind it is
// linked there even when nodes further ahead are out of order.
TEST(OrderedListPush, TestsLastNodeFirst) {
    ItemPool pool;
    ordered_list_t list = make_list(kAscBefore);
    link_unsorted(list, pool, {100, 1});
    Item *behind = pool.make(2);
    // The last key is 1, so 50 belongs behind it and is linked there. A walk from first would have
    // stopped at 100 and put the node at the front.
    ordered_list_push(&list, &behind->link, 50);
    EXPECT_EQ(ids_of(list), (std::vector<int>{0, 1, 2})) << "behind the last node, no walk";

    Item *ahead = pool.make(3);
    // The last key is now 50, so 0 does not belong behind it. The walk from first meets 100 at
    // once and links the node ahead of it.
    ordered_list_push(&list, &ahead->link, 0);
    EXPECT_EQ(ids_of(list), (std::vector<int>{3, 0, 1, 2})) << "walked from first";
    // The keys now read 0, 100, 1, 50 and the list still has to count as sound, so this check does
    // not cover key order. Order has to be tested through ids_of or the keys themselves.
    EXPECT_TRUE(ordered_list_sound(list));
}

TEST(OrderedListPush, InvalidModeLinksOnlyIntoEmptyList) {
    // Zero has neither half of a mode, the next two have one half each, and the rest are
    // combinations that push must also refuse to order by.
    static const uint32_t kInvalid[] = {0, ORDER_ASCENDING, INSERT_AFTER_EQUAL, 0x3001, 0x1003, 0x3003, 0x1004};
    for (uint32_t mode : kInvalid) {
        SCOPED_TRACE(mode);
        ItemPool pool;
        ordered_list_t list = make_list(mode);
        Item *first = pool.make(0);
        // An empty list needs no comparison, so the first node is linked whatever the mode says.
        ordered_list_push(&list, &first->link, 5);
        EXPECT_EQ(list.count, 1u);
        EXPECT_TRUE(ordered_list_sound(list));

        Item *second = pool.make(1);
        // Push returns the head here as well, so its result does not tell a caller that the node
        // was left out. Only the count or the links show it.
        EXPECT_EQ(ordered_list_push(&list, &second->link, 9), &list);
        EXPECT_EQ(second->link.key, 9u) << "key is written even when the node is not linked";
        // This relies on a fresh pool node having a next link that points to itself; a push that
        // linked the node would overwrite it.
        EXPECT_EQ(second->link.next, &second->link) << "the node is not touched otherwise";
        EXPECT_EQ(list.count, 1u);
        EXPECT_EQ(ids_of(list), (std::vector<int>{0}));
        EXPECT_TRUE(ordered_list_sound(list));
    }
}

TEST(OrderedListPush, ZeroFilledHeadTakesOnlyItsFirstNode) {
    ItemPool pool;
    // A head that never went through init has mode 0, which is not a valid mode, so the second
    // push is dropped although key 2 would follow key 1.
    ordered_list_t list{};
    Item *a = pool.make(0);
    Item *b = pool.make(1);
    ordered_list_push(&list, &a->link, 1);
    ordered_list_push(&list, &b->link, 2);
    EXPECT_EQ(ids_of(list), (std::vector<int>{0}));
    EXPECT_TRUE(ordered_list_sound(list));
}

TEST(OrderedListPop, EmptyListGivesNullAndStaysEmpty) {
    ordered_list_t list = make_list(kAscBefore);
    EXPECT_EQ(ordered_list_pop_front(&list), nullptr);
    EXPECT_EQ(ordered_list_pop_back(&list), nullptr);
    EXPECT_EQ(list.count, 0u);
    EXPECT_TRUE(ordered_list_sound(list));
}

TEST(OrderedListPop, OnlyNodeEmptiesTheList) {
    for (bool front : {true, false}) {
        SCOPED_TRACE(front ? "front" : "back");
        ItemPool pool;
        ordered_list_t list = make_list(kAscBefore);
        std::vector<Item *> items = push_keys(list, pool, {4});
        ordered_node_t *popped = front ? ordered_list_pop_front(&list) : ordered_list_pop_back(&list);
        EXPECT_EQ(popped, &items[0]->link);
        EXPECT_EQ(list.first, nullptr);
        EXPECT_EQ(list.last, nullptr);
        EXPECT_EQ(list.count, 0u);
    }
}

TEST(OrderedListPop, NewEndsAreCutLoose) {
    ItemPool pool;
    ordered_list_t list = make_list(kAscBefore);
    std::vector<Item *> items = push_keys(list, pool, {1, 2, 3, 4});
    EXPECT_EQ(ordered_list_pop_front(&list), &items[0]->link);
    // Both ends are checked in turn: after popping 1 and 4 the list is 2, 3, and neither remaining
    // node may still point at a popped one, or a later walk would run into it.
    EXPECT_EQ(list.first, &items[1]->link);
    EXPECT_EQ(items[1]->link.prev, nullptr);
    EXPECT_EQ(ordered_list_pop_back(&list), &items[3]->link);
    EXPECT_EQ(list.last, &items[2]->link);
    EXPECT_EQ(items[2]->link.next, nullptr);
    EXPECT_EQ(list.count, 2u);
    EXPECT_TRUE(ordered_list_sound(list));
}

// Pops from alternating ends until empty, checking the list each time.
TEST(OrderedListPop, DrainsFromBothEnds) {
    ItemPool pool;
    ordered_list_t list = make_list(kAscAfter);
    push_keys(list, pool, {8, 3, 5, 1, 9, 2, 7});
    std::vector<uint32_t> popped;
    // The loop ends on the count, so a pop that failed to lower it would reach an empty list and
    // be caught by the null check, before the key is read.
    for (bool front = true; list.count != 0; front = !front) {
        ordered_node_t *n = front ? ordered_list_pop_front(&list) : ordered_list_pop_back(&list);
        ASSERT_NE(n, nullptr);
        popped.push_back(n->key);
        ASSERT_TRUE(ordered_list_sound(list));
    }
    // Sorted, the keys are 1, 2, 3, 5, 7, 8, 9. Taking front and back in turn gives 1, 9, 2, 8, 3,
    // 7 and finally 5 from the middle.
    EXPECT_EQ(popped, (std::vector<uint32_t>{1, 9, 2, 8, 3, 7, 5}));
    EXPECT_EQ(ordered_list_pop_front(&list), nullptr);
}

struct PopItemCase {
    const char *note;
    // Index into the pushed items. It is also the position in the list, because the keys 1, 2, 3
    // arrive already sorted.
    size_t remove;
    std::vector<int> expected_ids;
};

TEST(OrderedListPopItem, UnlinksWhereverTheNodeIs) {
    static const PopItemCase kCases[] = {
        {"first", 0, {1, 2}},
        {"middle", 1, {0, 2}},
        {"last", 2, {0, 1}},
    };
    for (const PopItemCase &c : kCases) {
        SCOPED_TRACE(c.note);
        ItemPool pool;
        ordered_list_t list = make_list(kAscBefore);
        std::vector<Item *> items = push_keys(list, pool, {1, 2, 3});
        EXPECT_EQ(ordered_list_pop_item(&list, &items[c.remove]->link), &list);
        EXPECT_EQ(ids_of(list), c.expected_ids);
        EXPECT_TRUE(ordered_list_sound(list));
    }
}

TEST(OrderedListPopItem, OnlyNodeEmptiesTheList) {
    ItemPool pool;
    ordered_list_t list = make_list(kAscBefore);
    std::vector<Item *> items = push_keys(list, pool, {1});
    ordered_list_pop_item(&list, &items[0]->link);
    EXPECT_EQ(list.count, 0u);
    EXPECT_TRUE(ordered_list_sound(list));
}

TEST(OrderedListPushAt, LinksNextToThePositionWithoutOrdering) {
    ItemPool pool;
    ordered_list_t list = make_list(kAscBefore);
    // The ids run from the front as 0, 1, then 2, 0, 1, then 2, 0, 1, 3, then 2, 0, 4, 1, 3, and
    // finally 2, 0, 5, 4, 1, 3.
    std::vector<Item *> items = push_keys(list, pool, {10, 20});

    Item *front = pool.make(2);
    EXPECT_EQ(ordered_list_push_before(&list, &front->link, &items[0]->link), &list);
    EXPECT_EQ(list.first, &front->link) << "before first becomes first";
    Item *back = pool.make(3);
    EXPECT_EQ(ordered_list_push_after(&list, &back->link, &items[1]->link), &list);
    EXPECT_EQ(list.last, &back->link) << "after last becomes last";
    Item *mid_before = pool.make(4);
    ordered_list_push_before(&list, &mid_before->link, &items[1]->link);
    Item *mid_after = pool.make(5);
    ordered_list_push_after(&list, &mid_after->link, &items[0]->link);

    EXPECT_EQ(ids_of(list), (std::vector<int>{2, 0, 5, 4, 1, 3}));
    EXPECT_EQ(list.count, 6u);
    EXPECT_TRUE(ordered_list_sound(list));
    // The expected value is the key a fresh pool node carries. Nodes linked by position keep
    // whatever key they had, so the list may no longer be sorted afterwards.
    EXPECT_EQ(front->link.key, 0xDEADBEEFu) << "keys are not written";
}

TEST(OrderedListPeek, PrevFollowsTheBackLink) {
    ItemPool pool;
    ordered_list_t list = make_list(kAscBefore);
    std::vector<Item *> items = push_keys(list, pool, {1, 2, 3});
    EXPECT_EQ(ordered_list_peek_prev(&list, &items[0]->link), nullptr);
    EXPECT_EQ(ordered_list_peek_prev(&list, &items[2]->link), &items[1]->link);
    EXPECT_EQ(ordered_list_peek_prev(nullptr, &items[1]->link), &items[0]->link) << "head unused";
}

// Search predicate: a nonzero result ends the search at this node. user_data must point to a
// uint32_t.
int key_is(void *node, void *user_data) {
    return static_cast<ordered_node_t *>(node)->key == *static_cast<uint32_t *>(user_data);
}

// Returns 0 so that the search never stops early, which makes the counter equal to the number of
// nodes visited.
int count_calls(void *, void *user_data) {
    ++*static_cast<int *>(user_data);
    return 0;
}

TEST(OrderedListSearch, FindsFirstMatchInListOrder) {
    ItemPool pool;
    ordered_list_t list = make_list(kAscAfter);
    // New nodes go behind equal keys, so the order is 2, 4, 4, 9 with ids 1, 0, 2, 3, and the
    // first match for 4 is item 0.
    std::vector<Item *> items = push_keys(list, pool, {4, 2, 4, 9});
    uint32_t wanted = 4;
    EXPECT_EQ(ordered_list_linear_search(&list, key_is, &wanted), &items[0]->link) << "first of equal keys";
    wanted = 7;
    EXPECT_EQ(ordered_list_linear_search(&list, key_is, &wanted), nullptr);
    int calls = 0;
    EXPECT_EQ(ordered_list_linear_search(&list, count_calls, &calls), nullptr);
    EXPECT_EQ(calls, 4) << "once per node";

    ordered_list_t empty = make_list(kAscAfter);
    calls = 0;
    EXPECT_EQ(ordered_list_linear_search(&empty, count_calls, &calls), nullptr);
    EXPECT_EQ(calls, 0) << "not called on an empty list";
}

}  // namespace

namespace {

// Random pushes and removals against a vector kept with lower_bound (new node
// ahead of equal keys) or upper_bound (behind them) in the mode's direction.
TEST(OrderedListRandom, PushAndRemoveMatchBoundInsertion) {
    static const uint32_t kModes[] = {kAscBefore, kAscAfter, kDescBefore, kDescAfter};
    // The fixed seed makes a failing step repeatable. The generator is shared by the modes, so
    // each mode continues the sequence and gets different operations.
    std::mt19937 rng(1234);
    for (uint32_t mode : kModes) {
        SCOPED_TRACE(mode);
        const bool descending = (mode & ORDER_DESCENDING) != 0;
        const bool behind_equal = (mode & INSERT_AFTER_EQUAL) != 0;
        const auto before = [descending](const Item *x, const Item *y) {
            return descending ? x->link.key > y->link.key : x->link.key < y->link.key;
        };
        ItemPool pool;
        ordered_list_t list = make_list(mode);
        std::vector<Item *> model;
        for (int step = 0; step < 5000; ++step) {
            const unsigned op = rng() % 6;
            // Pushes and removals are equally likely, so the length wanders and often returns to
            // small sizes. An empty model forces a push, which keeps back(), front() and the
            // modulo by size() below valid.
            if (op < 3 || model.empty()) {
                Item *item = pool.make(step);
                // About half the keys fall in 0 to 7 to make ties frequent; the others span the
                // full 32 bits, including values with the top bit set.
                const uint32_t key = rng() % 2 == 0 ? rng() % 8 : static_cast<uint32_t>(rng());
                // The push must come before the bound search, because it writes the key that the
                // comparison reads from the item.
                ordered_list_push(&list, &item->link, key);
                // With ascending keys 3, 3, 5 and a new 3, lower_bound gives index 0, ahead of the
                // equals, and upper_bound gives index 2, behind them.
                const auto pos = behind_equal ? std::upper_bound(model.begin(), model.end(), item, before)
                                              : std::lower_bound(model.begin(), model.end(), item, before);
                model.insert(pos, item);
            } else if (op == 3) {
                ASSERT_EQ(ordered_list_pop_back(&list), &model.back()->link);
                model.pop_back();
            } else if (op == 4) {
                ASSERT_EQ(ordered_list_pop_front(&list), &model.front()->link);
                model.erase(model.begin());
            } else {
                const auto at = model.begin() + static_cast<std::ptrdiff_t>(rng() % model.size());
                // The node is unlinked while the iterator is still valid; erasing from the model
                // first would leave nothing to read it from.
                ordered_list_pop_item(&list, &(*at)->link);
                model.erase(at);
            }
            ASSERT_TRUE(ordered_list_sound(list)) << "step " << step;
            // Ids are compared, not keys, so that two nodes with equal keys in the wrong order are
            // noticed. Each id is the step that made the item and so is unique.
            std::vector<int> expected;
            for (const Item *item : model) expected.push_back(item->id);
            ASSERT_EQ(ids_of(list), expected) << "step " << step;
        }
    }
}

}  // namespace
