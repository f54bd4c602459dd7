#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane.h"

// Records of the caller's with the list link first, as the lists require.
struct Item {
    ordered_node_t link;
    int id;
};

struct PlainItem {
    list_node_t link;
    int id;
};

// Walks no further than this, so that a cycle fails the check instead of hanging.
constexpr uint32_t kWalkLimit = 100000;

// count equals the nodes reachable from first, every prev link mirrors its
// next link, first.prev and last.next are null, and an empty list has null ends.
inline ::testing::AssertionResult ordered_list_sound(const ordered_list_t &list) {
    if (list.count == 0) {
        if (list.first != nullptr || list.last != nullptr)
            return ::testing::AssertionFailure() << "empty list with non-null ends";
        return ::testing::AssertionSuccess();
    }
    if (list.first == nullptr || list.last == nullptr)
        return ::testing::AssertionFailure() << "count " << list.count << " with a null end";
    if (list.first->prev != nullptr) return ::testing::AssertionFailure() << "first.prev is not null";
    uint32_t reached = 0;
    const ordered_node_t *prev = nullptr;
    for (const ordered_node_t *n = list.first; n != nullptr; n = n->next) {
        if (n->prev != prev) return ::testing::AssertionFailure() << "prev link broken at node " << reached;
        prev = n;
        if (++reached > kWalkLimit) return ::testing::AssertionFailure() << "no end reached";
    }
    if (prev != list.last) return ::testing::AssertionFailure() << "last is not the final reachable node";
    if (reached != list.count)
        return ::testing::AssertionFailure() << "count " << list.count << " but " << reached << " reachable";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult list_sound(const list_t &list) {
    if (list.count == 0) {
        if (list.first != nullptr || list.last != nullptr)
            return ::testing::AssertionFailure() << "empty list with non-null ends";
        return ::testing::AssertionSuccess();
    }
    if (list.first == nullptr || list.last == nullptr)
        return ::testing::AssertionFailure() << "count " << list.count << " with a null end";
    uint32_t reached = 0;
    const list_node_t *prev = nullptr;
    for (const list_node_t *n = list.first; n != nullptr; n = n->next) {
        prev = n;
        if (++reached > kWalkLimit) return ::testing::AssertionFailure() << "no end reached";
    }
    if (prev != list.last) return ::testing::AssertionFailure() << "last is not the final reachable node";
    if (reached != list.count)
        return ::testing::AssertionFailure() << "count " << list.count << " but " << reached << " reachable";
    return ::testing::AssertionSuccess();
}

// The ids of the linked items, front to back.
inline std::vector<int> ids_of(const ordered_list_t &list) {
    std::vector<int> ids;
    for (const ordered_node_t *n = list.first; n != nullptr && ids.size() < kWalkLimit; n = n->next)
        ids.push_back(reinterpret_cast<const Item *>(n)->id);
    return ids;
}

inline std::vector<uint32_t> keys_of(const ordered_list_t &list) {
    std::vector<uint32_t> keys;
    for (const ordered_node_t *n = list.first; n != nullptr && keys.size() < kWalkLimit; n = n->next)
        keys.push_back(n->key);
    return keys;
}

inline std::vector<int> ids_of(const list_t &list) {
    std::vector<int> ids;
    for (const list_node_t *n = list.first; n != nullptr && ids.size() < kWalkLimit; n = n->next)
        ids.push_back(reinterpret_cast<const PlainItem *>(n)->id);
    return ids;
}

// Item storage whose addresses stay put while items are added. Fresh links
// point at their own node, so a link an operation fails to write shows up as
// a cycle or a broken prev link.
class ItemPool {
public:
    Item *make(int id) {
        items_.push_back(Item{});
        Item &item = items_.back();
        item.link.next = &item.link;
        item.link.prev = &item.link;
        item.link.key = 0xDEADBEEF;
        item.id = id;
        return &item;
    }

private:
    std::deque<Item> items_;
};

class PlainPool {
public:
    PlainItem *make(int id) {
        items_.push_back(PlainItem{});
        PlainItem &item = items_.back();
        item.link.next = &item.link;
        item.id = id;
        return &item;
    }

private:
    std::deque<PlainItem> items_;
};

constexpr uint32_t kAscBefore = ORDER_ASCENDING | INSERT_BEFORE_EQUAL;    // 0x1001
constexpr uint32_t kAscAfter = ORDER_ASCENDING | INSERT_AFTER_EQUAL;      // 0x2001
constexpr uint32_t kDescBefore = ORDER_DESCENDING | INSERT_BEFORE_EQUAL;  // 0x1002
constexpr uint32_t kDescAfter = ORDER_DESCENDING | INSERT_AFTER_EQUAL;    // 0x2002

inline ordered_list_t make_list(uint32_t mode) {
    ordered_list_t list;
    ordered_list_init(&list, mode & 0x0FFF, mode & 0xF000);
    return list;
}

// Links the keys in the given order without comparing them, items numbered
// from first_id.
inline std::vector<Item *> link_unsorted(ordered_list_t &list, ItemPool &pool, const std::vector<uint32_t> &keys,
                                         int first_id = 0) {
    std::vector<Item *> items;
    for (uint32_t key : keys) {
        Item *item = pool.make(first_id + static_cast<int>(items.size()));
        item->link.key = key;
        if (list.count == 0) {
            item->link.next = nullptr;
            item->link.prev = nullptr;
            list.first = list.last = &item->link;
            list.count = 1;
        } else {
            ordered_list_push_after(&list, &item->link, list.last);
        }
        items.push_back(item);
    }
    EXPECT_TRUE(ordered_list_sound(list));
    return items;
}
