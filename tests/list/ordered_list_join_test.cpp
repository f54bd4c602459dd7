/*
 * Checks the ordered list operations that move whole runs of nodes: append, swap and split. Lists
 * are mostly built by link_unsorted, which places keys as given, so the order seen afterwards
 * comes from the operation and not from sorting. Besides order and links, the tests follow each
 * list's mode: append and split leave it in place, while swap carries it across. The final test
 * joins split halves again with the merge.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "korvane.h"
#include "list_checks.h"

namespace {

// A's keys 5, 9 are followed by B's 1, 7, although sorting would give ids 100, 0, 101, 1. Append
// can thus leave a list out of order for its mode, and differing modes do not stop it.
TEST(OrderedListAppend, MovesGivingNodesBehindWithoutComparing) {
    ItemPool pool;
    ordered_list_t a = make_list(kAscBefore);
    ordered_list_t b = make_list(kDescAfter);
    link_unsorted(a, pool, {5, 9});
    link_unsorted(b, pool, {1, 7}, 100);
    ordered_list_append(&a, &b);
    EXPECT_EQ(ids_of(a), (std::vector<int>{0, 1, 100, 101}));
    EXPECT_TRUE(ordered_list_sound(a));
    EXPECT_TRUE(ordered_list_sound(b));
    EXPECT_EQ(b.count, 0u);
    EXPECT_EQ(b.mode, static_cast<uint32_t>(kDescAfter)) << "B keeps its mode";
    EXPECT_EQ(a.mode, static_cast<uint32_t>(kAscBefore));
}

TEST(OrderedListAppend, IntoEmptyList) {
    ItemPool pool;
    ordered_list_t a = make_list(kAscBefore);
    ordered_list_t b = make_list(kAscBefore);
    link_unsorted(b, pool, {3, 4}, 100);
    ordered_list_append(&a, &b);
    EXPECT_EQ(ids_of(a), (std::vector<int>{100, 101}));
    EXPECT_TRUE(ordered_list_sound(a));
    EXPECT_EQ(a.first->prev, nullptr);
    EXPECT_EQ(b.count, 0u);
    EXPECT_TRUE(ordered_list_sound(b));
}

TEST(OrderedListAppend, EmptyGivingListChangesNeither) {
    ItemPool pool;
    ordered_list_t a = make_list(kAscBefore);
    ordered_list_t b = make_list(kAscAfter);
    link_unsorted(a, pool, {3, 4});
    const ordered_list_t a_before = a;
    ordered_list_append(&a, &b);
    EXPECT_EQ(a.first, a_before.first);
    EXPECT_EQ(a.last, a_before.last);
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(b.count, 0u);
    EXPECT_EQ(b.mode, static_cast<uint32_t>(kAscAfter));
    EXPECT_TRUE(ordered_list_sound(a));
}

TEST(OrderedListSwap, ExchangesAllFourFields) {
    ItemPool pool;
    ordered_list_t a = make_list(kAscBefore);
    ordered_list_t b = make_list(kDescAfter);
    // Only A gets nodes, so the swap must also carry the empty state over, with null ends and a
    // zero count.
    std::vector<Item *> items = link_unsorted(a, pool, {1, 2, 3});
    ordered_list_swap(&a, &b);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.first, nullptr);
    EXPECT_EQ(a.last, nullptr);
    EXPECT_EQ(a.mode, static_cast<uint32_t>(kDescAfter));
    EXPECT_EQ(b.count, 3u);
    EXPECT_EQ(b.first, &items[0]->link);
    EXPECT_EQ(b.last, &items[2]->link);
    EXPECT_EQ(b.mode, static_cast<uint32_t>(kAscBefore));
    EXPECT_TRUE(ordered_list_sound(b));
}

// The unnamed namespace keeps this type apart from the SplitCase of the plain list tests.
struct SplitCase {
    const char *note;
    size_t at;
    std::vector<int> a_ids;
    std::vector<int> b_ids;
};

TEST(OrderedListSplit, CutsAheadOfTheNode) {
    static const SplitCase kCases[] = {
        {"at the first node: A empty, B everything", 0, {}, {0, 1, 2, 3}},
        {"in the middle", 2, {0, 1}, {2, 3}},
        {"at the last node: B one node", 3, {0, 1, 2}, {3}},
    };
    for (const SplitCase &c : kCases) {
        SCOPED_TRACE(c.note);
        ItemPool pool;
        ordered_list_t a = make_list(kAscBefore);
        std::vector<Item *> items = link_unsorted(a, pool, {1, 2, 3, 4});
        ordered_list_t b{};
        // B starts with a mode unlike A's, so a split that copied A's mode would be noticed.
        ordered_list_init(&b, ORDER_DESCENDING, INSERT_AFTER_EQUAL);
        EXPECT_EQ(ordered_list_split(&a, &items[c.at]->link, &b), &a);
        EXPECT_EQ(ids_of(a), c.a_ids);
        EXPECT_EQ(ids_of(b), c.b_ids);
        EXPECT_EQ(a.count, c.a_ids.size());
        EXPECT_EQ(b.count, c.b_ids.size());
        EXPECT_TRUE(ordered_list_sound(a));
        EXPECT_TRUE(ordered_list_sound(b));
        EXPECT_EQ(b.mode, static_cast<uint32_t>(kDescAfter)) << "B's mode is not written";
        EXPECT_EQ(a.mode, static_cast<uint32_t>(kAscBefore));
    }
}

// A split list merges back into the original order.
TEST(OrderedListSplit, SplitHalvesMergeBack) {
    ItemPool pool;
    ordered_list_t a = make_list(kAscBefore);
    // Sorting yields keys 1, 1, 2, 3, 4, 5. Ids equal keys here, so the two nodes with key 1 share
    // an id and only their addresses tell them apart.
    for (uint32_t key : {4u, 1u, 3u, 1u, 5u, 2u}) ordered_list_push(&a, &pool.make(static_cast<int>(key))->link, key);
    const std::vector<ordered_node_t *> before = [&a] {
        std::vector<ordered_node_t *> nodes;
        for (ordered_node_t *n = a.first; n != nullptr; n = n->next) nodes.push_back(n);
        return nodes;
    }();
    // The mode has to match A's, because a merge of two filled lists with different modes is
    // refused.
    ordered_list_t b = make_list(kAscBefore);
    // Cuts ahead of key 3, leaving 1, 1, 2 in A and 3, 4, 5 in B.
    ordered_list_split(&a, before[3], &b);
    ordered_list_merge(&a, &b);
    std::vector<ordered_node_t *> after;
    for (ordered_node_t *n = a.first; n != nullptr; n = n->next) after.push_back(n);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(ordered_list_sound(a));
}

}  // namespace
