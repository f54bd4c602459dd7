/*
 * Checks that five read-only list operations behave the same under their list_ and ordered_list_
 * names. Two tests compare addresses, first as linked into the test program and then as looked up
 * in the shared library. The fixture tests build one list of each kind and call the operations
 * under both names, casting heads and nodes to the other type. That works only while both kinds
 * keep the fields these operations read in the same places, so a layout change in either type
 * should show up here.
 */
#include <dlfcn.h>

#include <sys/stat.h>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "korvane.h"
#include "list_checks.h"

// The five read-only operations are one body each, exported under the list_
// and the ordered_list_ name.

namespace {

// Through a volatile: clang folds the comparison of two distinct functions'
// addresses to false at compile time, which is what the aliases defeat.
template <typename F>
uintptr_t address_of(F *function) {
    const volatile uintptr_t address = reinterpret_cast<uintptr_t>(function);
    return address;
}

TEST(SharedListOps, BothNamesAreOneFunction) {
    // The two functions of a pair take different pointer types, so their addresses are compared as
    // integers and not as function pointers.
    EXPECT_EQ(address_of(&list_size), address_of(&ordered_list_size));
    EXPECT_EQ(address_of(&list_peek_front), address_of(&ordered_list_peek_front));
    EXPECT_EQ(address_of(&list_peek_back), address_of(&ordered_list_peek_back));
    EXPECT_EQ(address_of(&list_peek_next), address_of(&ordered_list_peek_next));
    EXPECT_EQ(address_of(&list_linear_search), address_of(&ordered_list_linear_search));
}

// The shared object the host loads exports each pair at one address too.
TEST(SharedListOps, SharedObjectExportsEachPairAtOneAddress) {
    const std::string path = KORVANE_SHARED_LIBRARY;
    struct stat st {};
    // A library that has not been built skips the test, while one that exists but cannot be loaded
    // fails it at the check on the handle.
    if (stat(path.c_str(), &st) != 0) GTEST_SKIP() << path << " not built";
    // RTLD_NOW resolves undefined functions at load time, so a missing one shows up here as a load
    // error. The lookups below go through this handle and so do not find the copies linked into
    // the test program.
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    static const char *const kPairs[][2] = {
        {"list_size", "ordered_list_size"},
        {"list_peek_front", "ordered_list_peek_front"},
        {"list_peek_back", "ordered_list_peek_back"},
        {"list_peek_next", "ordered_list_peek_next"},
        {"list_linear_search", "ordered_list_linear_search"},
    };
    for (const auto &pair : kPairs) {
        void *plain = dlsym(lib, pair[0]);
        void *ordered = dlsym(lib, pair[1]);
        // Needed beside the comparison: if both names were missing, dlsym would return null twice
        // and the pair would count as equal.
        EXPECT_NE(plain, nullptr) << pair[0];
        EXPECT_EQ(plain, ordered) << pair[0] << " and " << pair[1];
    }
    dlclose(lib);
}

// Casts the node straight to its item, which is right only while link sits at the very start of
// Item. The same holds for PlainItem in the next function.
int id_is(void *node, void *user_data) { return reinterpret_cast<Item *>(node)->id == *static_cast<int *>(user_data); }

int plain_id_is(void *node, void *user_data) {
    return reinterpret_cast<PlainItem *>(node)->id == *static_cast<int *>(user_data);
}

// Three nodes with ids 10, 11, 12 in each kind of list, read through both names.
class SharedListOpsOnBothKinds : public ::testing::Test {
protected:
    void SetUp() override {
        // Keys 0, 1, 2 are pushed in ascending order, so list position, array index and key agree,
        // and the id is the index plus 10.
        ordered_list_init(&ordered, ORDER_ASCENDING, INSERT_BEFORE_EQUAL);
        for (int i = 0; i < 3; ++i) {
            ordered_items[i] = pool.make(10 + i);
            ordered_list_push(&ordered, &ordered_items[i]->link, static_cast<uint32_t>(i));
        }
        plain = list_t{};
        for (int i = 0; i < 3; ++i) {
            plain_items[i] = plain_pool.make(10 + i);
            // The plain list is chained by hand, so each new node has to end the chain itself.
            // Searches and the check that the last node has no next depend on this null.
            plain_items[i]->link.next = nullptr;
            if (i == 0)
                plain.first = &plain_items[i]->link;
            else
                plain_items[i - 1]->link.next = &plain_items[i]->link;
            plain.last = &plain_items[i]->link;
        }
        // The count is not derived from the links; it has to be changed together with the loop
        // bound above.
        plain.count = 3;
    }

    // These views alias the same head and copy nothing, so both names read the very same fields.
    list_t *ordered_as_plain() { return reinterpret_cast<list_t *>(&ordered); }
    ordered_list_t *plain_as_ordered() { return reinterpret_cast<ordered_list_t *>(&plain); }

    ItemPool pool;
    PlainPool plain_pool;
    ordered_list_t ordered{};
    list_t plain{};
    Item *ordered_items[3]{};
    PlainItem *plain_items[3]{};
};

TEST_F(SharedListOpsOnBothKinds, OrderedListThroughEitherName) {
    ordered_node_t *n1 = &ordered_items[1]->link;
    EXPECT_EQ(ordered_list_size(&ordered), 3u);
    EXPECT_EQ(list_size(ordered_as_plain()), 3u);
    EXPECT_EQ(ordered_list_peek_front(&ordered), &ordered_items[0]->link);
    // The list_ functions return a different node type, so the result goes through void * to be
    // comparable with the ordered node's address.
    EXPECT_EQ(reinterpret_cast<void *>(list_peek_front(ordered_as_plain())), &ordered_items[0]->link);
    EXPECT_EQ(ordered_list_peek_back(&ordered), &ordered_items[2]->link);
    EXPECT_EQ(reinterpret_cast<void *>(list_peek_back(ordered_as_plain())), &ordered_items[2]->link);
    EXPECT_EQ(ordered_list_peek_next(&ordered, n1), &ordered_items[2]->link);
    // The head is null here: the next node is found from the node alone.
    EXPECT_EQ(reinterpret_cast<void *>(list_peek_next(nullptr, reinterpret_cast<list_node_t *>(n1))),
              &ordered_items[2]->link);
    int wanted = 11;
    EXPECT_EQ(ordered_list_linear_search(&ordered, id_is, &wanted), n1);
    EXPECT_EQ(reinterpret_cast<void *>(list_linear_search(ordered_as_plain(), id_is, &wanted)), n1);
    wanted = 99;
    EXPECT_EQ(ordered_list_linear_search(&ordered, id_is, &wanted), nullptr);
}

TEST_F(SharedListOpsOnBothKinds, PlainListThroughEitherName) {
    list_node_t *n1 = &plain_items[1]->link;
    EXPECT_EQ(list_size(&plain), 3u);
    EXPECT_EQ(ordered_list_size(plain_as_ordered()), 3u);
    EXPECT_EQ(list_peek_front(&plain), &plain_items[0]->link);
    EXPECT_EQ(reinterpret_cast<void *>(ordered_list_peek_front(plain_as_ordered())), &plain_items[0]->link);
    EXPECT_EQ(list_peek_back(&plain), &plain_items[2]->link);
    EXPECT_EQ(reinterpret_cast<void *>(ordered_list_peek_back(plain_as_ordered())), &plain_items[2]->link);
    EXPECT_EQ(list_peek_next(&plain, n1), &plain_items[2]->link);
    EXPECT_EQ(reinterpret_cast<void *>(ordered_list_peek_next(nullptr, reinterpret_cast<ordered_node_t *>(n1))),
              &plain_items[2]->link);
    EXPECT_EQ(list_peek_next(&plain, &plain_items[2]->link), nullptr) << "last has no next";
    // Id 12 belongs to the last node, so the search has to follow the chain to its end; 99 matches
    // nothing and must run off the end to null.
    int wanted = 12;
    EXPECT_EQ(list_linear_search(&plain, plain_id_is, &wanted), &plain_items[2]->link);
    EXPECT_EQ(reinterpret_cast<void *>(ordered_list_linear_search(plain_as_ordered(), plain_id_is, &wanted)),
              &plain_items[2]->link);
    wanted = 99;
    EXPECT_EQ(list_linear_search(&plain, plain_id_is, &wanted), nullptr);
}

TEST(SharedListOps, EmptyHeadsGiveNull) {
    ordered_list_t ordered{};
    ordered_list_init(&ordered, ORDER_ASCENDING, INSERT_AFTER_EQUAL);
    list_t plain{};
    int wanted = 0;
    EXPECT_EQ(ordered_list_size(&ordered), 0u);
    EXPECT_EQ(ordered_list_peek_front(&ordered), nullptr);
    EXPECT_EQ(ordered_list_peek_back(&ordered), nullptr);
    // The predicate reads its node without a null check, so the search must return before calling
    // it on an empty list.
    EXPECT_EQ(ordered_list_linear_search(&ordered, id_is, &wanted), nullptr);
    EXPECT_EQ(list_size(&plain), 0u);
    EXPECT_EQ(list_peek_front(&plain), nullptr);
    EXPECT_EQ(list_peek_back(&plain), nullptr);
    EXPECT_EQ(list_linear_search(&plain, plain_id_is, &wanted), nullptr);
}

}  // namespace
