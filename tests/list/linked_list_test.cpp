/*
 * Drives each singly linked list operation with nodes from a PlainPool and checks the resulting
 * order, ends and count. Most tests build a list through make_plain, run one operation, then read
 * the order back with ids_of and the structure with list_sound. The table tests do this once per
 * case with a fresh pool and list. The last test runs a long random sequence on one list and on a
 * vector of node pointers, which must agree after every step. Nodes belong to the pool, so it has
 * to outlive the lists that link them.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "korvane.h"
#include "list_checks.h"

namespace {

// A list of n nodes with ids first_id, first_id + 1, ...
std::vector<PlainItem *> make_plain(list_t &list, PlainPool &pool, int n, int first_id = 0) {
    // Resets the head, so a list used earlier in a test can be passed again; nodes still linked in
    // it are forgotten here but stay in the pool.
    list_init(&list);
    std::vector<PlainItem *> items;
    for (int i = 0; i < n; ++i) {
        items.push_back(pool.make(first_id + i));
        list_push_back(&list, &items.back()->link);
    }
    // EXPECT rather than ASSERT, because the ASSERT macros only compile in functions that return
    // void.
    EXPECT_TRUE(list_sound(list));
    return items;
}

TEST(LinkedListInit, EmptiesTheHead) {
    PlainPool pool;
    PlainItem *stale = pool.make(0);
    // Non-null ends and a count of 5 make each check below fail if list_init leaves that field
    // unwritten.
    list_t list{&stale->link, &stale->link, 5};
    EXPECT_EQ(list_init(&list), &list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0u);
}

TEST(LinkedListPush, AtEitherEnd) {
    PlainPool pool;
    list_t list{};
    PlainItem *a = pool.make(0);
    PlainItem *b = pool.make(1);
    PlainItem *c = pool.make(2);
    EXPECT_EQ(list_push_front(&list, &a->link), &list);
    EXPECT_EQ(list.first, &a->link) << "into an empty list the node is both ends";
    EXPECT_EQ(list.last, &a->link);
    EXPECT_TRUE(list_sound(list));
    EXPECT_EQ(list_push_back(&list, &b->link), &list);
    EXPECT_EQ(list.last, &b->link);
    list_push_front(&list, &c->link);
    EXPECT_EQ(list.last, &b->link) << "push front keeps last";
    // Node 0 went in first, 1 behind it and 2 ahead of it, hence 2, 0, 1.
    EXPECT_EQ(ids_of(list), (std::vector<int>{2, 0, 1}));
    EXPECT_TRUE(list_sound(list));
}

TEST(LinkedListPop, FrontAndBack) {
    PlainPool pool;
    list_t list{};
    EXPECT_EQ(list_pop_front(&list), nullptr);
    EXPECT_EQ(list_pop_back(&list), nullptr);
    // A pop that still lowered count on an empty list would leave a nonzero count with null ends,
    // which list_sound rejects.
    EXPECT_TRUE(list_sound(list));

    // With a single node, either pop has to clear both ends, not just the one it takes from.
    for (bool front : {true, false}) {
        SCOPED_TRACE(front ? "front" : "back");
        std::vector<PlainItem *> one = make_plain(list, pool, 1);
        EXPECT_EQ(front ? list_pop_front(&list) : list_pop_back(&list), &one[0]->link);
        EXPECT_EQ(list.first, nullptr);
        EXPECT_EQ(list.last, nullptr);
        EXPECT_EQ(list.count, 0u);
    }

    std::vector<PlainItem *> three = make_plain(list, pool, 3);
    EXPECT_EQ(list_pop_back(&list), &three[2]->link);
    EXPECT_EQ(list.last, &three[1]->link);
    // A next link still leading to the popped node would let a walk from first run past last.
    EXPECT_EQ(three[1]->link.next, nullptr) << "new last is cut loose";
    EXPECT_EQ(list_pop_front(&list), &three[0]->link);
    EXPECT_EQ(ids_of(list), (std::vector<int>{1}));
    EXPECT_TRUE(list_sound(list));
}

TEST(LinkedListPeekPrev, FindsThePredecessor) {
    PlainPool pool;
    list_t list{};
    std::vector<PlainItem *> items = make_plain(list, pool, 3);
    PlainItem *outsider = pool.make(9);
    // Pool nodes start out pointing at themselves. With a null next the outsider resembles a
    // genuine last node, so only its address shows that it is not linked.
    outsider->link.next = nullptr;
    EXPECT_EQ(list_peek_prev(&list, &items[0]->link), nullptr) << "first";
    EXPECT_EQ(list_peek_prev(&list, &items[1]->link), &items[0]->link) << "second";
    EXPECT_EQ(list_peek_prev(&list, &items[2]->link), &items[1]->link) << "last";
    // Null therefore has three meanings: the node is first, it is not linked, or the list is
    // empty. A caller cannot tell them apart from the result.
    EXPECT_EQ(list_peek_prev(&list, &outsider->link), nullptr) << "not in the list";
    list_t empty{};
    EXPECT_EQ(list_peek_prev(&empty, &outsider->link), nullptr) << "empty list";
}

// Node 9 goes before or after the node at index at of the list 0, 1, 2. With before set and at 1,
// the order becomes 0, 9, 1, 2 and last stays on node 2.
struct PushAtCase {
    const char *note;
    bool before;
    size_t at;
    std::vector<int> ids;
    int last_id;
};

TEST(LinkedListPushAt, BeforeAndAfterAPosition) {
    static const PushAtCase kCases[] = {
        {"before first becomes first", true, 0, {9, 0, 1, 2}, 2}, {"before the middle", true, 1, {0, 9, 1, 2}, 2},
        {"before last keeps last", true, 2, {0, 1, 9, 2}, 2},     {"after first", false, 0, {0, 9, 1, 2}, 2},
        {"after last becomes last", false, 2, {0, 1, 2, 9}, 9},
    };
    for (const PushAtCase &c : kCases) {
        SCOPED_TRACE(c.note);
        PlainPool pool;
        list_t list{};
        std::vector<PlainItem *> items = make_plain(list, pool, 3);
        PlainItem *node = pool.make(9);
        list_t *result = c.before ? list_push_before(&list, &node->link, &items[c.at]->link)
                                  : list_push_after(&list, &node->link, &items[c.at]->link);
        EXPECT_EQ(result, &list);
        EXPECT_EQ(ids_of(list), c.ids);
        // The cast from link to record holds only because link is the first member of PlainItem.
        EXPECT_EQ(reinterpret_cast<PlainItem *>(list.last)->id, c.last_id);
        EXPECT_TRUE(list_sound(list));
    }
}

// A list of n nodes loses the one at index remove, and ids is what stays. Between them the cases
// change both ends, first only, neither end, and last only.
struct PopItemCase {
    const char *note;
    int n;
    size_t remove;
    std::vector<int> ids;
};

TEST(LinkedListPopItem, UnlinksWhereverTheNodeIs) {
    static const PopItemCase kCases[] = {
        {"only node empties the list", 1, 0, {}},
        {"first of three", 3, 0, {1, 2}},
        {"middle of three", 3, 1, {0, 2}},
        {"last of three: second becomes last", 3, 2, {0, 1}},
    };
    for (const PopItemCase &c : kCases) {
        SCOPED_TRACE(c.note);
        PlainPool pool;
        list_t list{};
        std::vector<PlainItem *> items = make_plain(list, pool, c.n);
        // Returns the list, unlike the pops at the ends, which return the node they removed.
        EXPECT_EQ(list_pop_item(&list, &items[c.remove]->link), &list);
        EXPECT_EQ(ids_of(list), c.ids);
        EXPECT_TRUE(list_sound(list));
    }
}

TEST(LinkedListMerge, Concatenates) {
    PlainPool pool;
    list_t a{};
    list_t b{};
    make_plain(a, pool, 0);
    make_plain(b, pool, 2, 100);
    EXPECT_EQ(list_merge(&a, &b), &a);
    EXPECT_EQ(ids_of(a), (std::vector<int>{100, 101})) << "into an empty list";
    // B must let go of its nodes, or two heads would link the same ones.
    EXPECT_EQ(b.count, 0u);
    EXPECT_TRUE(list_sound(a));
    EXPECT_TRUE(list_sound(b));

    // Copies only the head, which is enough to see whether merging the now empty B moves an end of
    // A.
    const list_t a_before = a;
    list_merge(&a, &b);
    EXPECT_EQ(a.first, a_before.first) << "empty B changes neither";
    EXPECT_EQ(a.last, a_before.last);
    EXPECT_EQ(a.count, 2u);
    EXPECT_TRUE(list_sound(b));

    make_plain(b, pool, 2, 200);
    list_merge(&a, &b);
    EXPECT_EQ(ids_of(a), (std::vector<int>{100, 101, 200, 201}));
    EXPECT_TRUE(list_sound(a));
    EXPECT_TRUE(list_sound(b));
}

// The index at names the first node that goes to B, so it is also the count A keeps: at 1 of four
// nodes leaves one in A and three in B.
struct SplitCase {
    const char *note;
    size_t at;
    std::vector<int> a_ids;
    std::vector<int> b_ids;
};

TEST(LinkedListSplit, CutsAheadOfTheNode) {
    static const SplitCase kCases[] = {
        {"at the first node: A empty, B everything", 0, {}, {0, 1, 2, 3}},
        {"in the middle", 1, {0}, {1, 2, 3}},
        {"at the last node: B that node", 3, {0, 1, 2}, {3}},
    };
    for (const SplitCase &c : kCases) {
        SCOPED_TRACE(c.note);
        PlainPool pool;
        list_t a{};
        std::vector<PlainItem *> items = make_plain(a, pool, 4);
        list_t b{};
        EXPECT_EQ(list_split(&a, &items[c.at]->link, &b), &a);
        EXPECT_EQ(ids_of(a), c.a_ids);
        EXPECT_EQ(ids_of(b), c.b_ids);
        EXPECT_EQ(a.count, c.a_ids.size());
        EXPECT_EQ(b.count, c.b_ids.size());
        EXPECT_TRUE(list_sound(a));
        EXPECT_TRUE(list_sound(b));
    }
}

// Random operations against a vector of ids, the list checked after each.
TEST(LinkedListRandom, MatchesAVectorModel) {
    // The fixed seed, used with plain modulo instead of a distribution, repeats the same sequence
    // on every run.
    std::mt19937 rng(301234);
    PlainPool pool;
    list_t list{};
    list_t spare{};
    // Holds the nodes in their expected order, so both addresses and ids can be compared.
    std::vector<PlainItem *> model;
    int next_id = 0;
    for (int step = 0; step < 20000; ++step) {
        const unsigned op = rng() % 9;
        const size_t n = model.size();
        // Avoids a modulo by zero on an empty list; the cases that need an existing node check n
        // again.
        const size_t at = n == 0 ? 0 : rng() % n;
        switch (op) {
        case 0:
            model.insert(model.begin(), pool.make(next_id++));
            list_push_front(&list, &model.front()->link);
            break;
        case 1:
            model.push_back(pool.make(next_id++));
            list_push_back(&list, &model.back()->link);
            break;
        case 2: {
            list_node_t *popped = list_pop_front(&list);
            // The conditional also keeps front() from being called on an empty vector.
            ASSERT_EQ(popped, n == 0 ? nullptr : &model.front()->link);
            if (n != 0) model.erase(model.begin());
            break;
        }
        case 3: {
            list_node_t *popped = list_pop_back(&list);
            ASSERT_EQ(popped, n == 0 ? nullptr : &model.back()->link);
            if (n != 0) model.pop_back();
            break;
        }
        case 4:
            if (n != 0) {
                PlainItem *node = pool.make(next_id++);
                // The list goes first, since inserting into the model moves the neighbour from at
                // to at + 1.
                list_push_before(&list, &node->link, &model[at]->link);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), node);
            }
            break;
        case 5:
            if (n != 0) {
                PlainItem *node = pool.make(next_id++);
                list_push_after(&list, &node->link, &model[at]->link);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at) + 1, node);
            }
            break;
        case 6:
            if (n != 0) {
                // The node has to be looked up before the erase, after which model[at] is its
                // successor or past the end.
                list_pop_item(&list, &model[at]->link);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            break;
        case 7:
            if (n != 0) {
                ASSERT_EQ(list_peek_prev(&list, &model[at]->link), at == 0 ? nullptr : &model[at - 1]->link);
            }
            break;
        default:
            // Split off a tail and join it back.
            if (n != 0) {
                // With n 5 and at 2, list keeps two nodes and spare gets three. The merge restores
                // the order and empties spare for the next split, so the model needs no change.
                list_split(&list, &model[at]->link, &spare);
                ASSERT_EQ(list.count, at);
                ASSERT_EQ(spare.count, n - at);
                ASSERT_TRUE(list_sound(spare));
                list_merge(&list, &spare);
            }
            break;
        }
        // ASSERT stops at the first bad step, as later ones would work on a broken list.
        ASSERT_TRUE(list_sound(list)) << "step " << step << " op " << op;
        std::vector<int> expected;
        for (PlainItem *item : model) expected.push_back(item->id);
        ASSERT_EQ(ids_of(list), expected) << "step " << step << " op " << op;
        // Four operations add a node and three remove one, so the list tends to grow. At 41 nodes
        // both sides drop their first 31, which keeps the full check after each step cheap.
        if (model.size() > 40) {
            while (list.count > 10) list_pop_front(&list);
            model.erase(model.begin(), model.end() - 10);
        }
    }
}

}  // namespace
