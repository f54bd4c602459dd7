#pragma once

#include <cstdint>

#include "korvane.h"

// The key relations of the four ordering modes. Keys compare as unsigned
// 32-bit numbers. A push and a merge place equal keys on opposite sides: a
// pushed node goes to the tie side its mode names, while a merge keeps the
// receiving list's nodes on the other side.

constexpr uint32_t kOrderAscBefore = ORDER_ASCENDING | INSERT_BEFORE_EQUAL;
constexpr uint32_t kOrderAscAfter = ORDER_ASCENDING | INSERT_AFTER_EQUAL;
constexpr uint32_t kOrderDescBefore = ORDER_DESCENDING | INSERT_BEFORE_EQUAL;
constexpr uint32_t kOrderDescAfter = ORDER_DESCENDING | INSERT_AFTER_EQUAL;

constexpr bool ordered_list_mode_valid(uint32_t mode) {
    return mode == kOrderAscBefore || mode == kOrderAscAfter || mode == kOrderDescBefore || mode == kOrderDescAfter;
}

// A node being pushed with `key` goes ahead of a linked node with `linked`.
// The mode must be valid.
constexpr bool ordered_list_push_ahead(uint32_t mode, uint32_t key, uint32_t linked) {
    switch (mode) {
    case kOrderAscBefore: return key <= linked;
    case kOrderAscAfter: return key < linked;
    case kOrderDescBefore: return key >= linked;
    default: return key > linked;
    }
}

// A node of the giving list with `given` goes ahead of a node of the
// receiving list with `received`. The mode must be valid.
constexpr bool ordered_list_merge_ahead(uint32_t mode, uint32_t given, uint32_t received) {
    switch (mode) {
    case kOrderAscBefore: return given < received;
    case kOrderAscAfter: return given <= received;
    case kOrderDescBefore: return given > received;
    default: return given >= received;
    }
}
