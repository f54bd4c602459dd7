#include "korvane.h"

// Moving whole runs of nodes between ordered lists. None of these compares
// keys: nodes go where they are told.

extern "C" {

void ordered_list_append(ordered_list_t *receiving, ordered_list_t *giving) {
    if (giving->count == 0) return;
    if (receiving->count != 0) {
        receiving->last->next = giving->first;
        giving->first->prev = receiving->last;
    } else {
        receiving->first = giving->first;
    }
    receiving->last = giving->last;
    receiving->count += giving->count;
    giving->first = nullptr;
    giving->last = nullptr;
    giving->count = 0;
}

void ordered_list_swap(ordered_list_t *a, ordered_list_t *b) {
    const ordered_list_t held = *a;
    *a = *b;
    *b = held;
}

ordered_list_t *ordered_list_split(ordered_list_t *a, ordered_node_t *node, ordered_list_t *b) {
    uint32_t ahead = 0;
    for (ordered_node_t *n = a->first; n != node; n = n->next) ++ahead;
    ordered_node_t *const former_last = a->last;
    if (node == a->first) {
        a->first = nullptr;
        a->last = nullptr;
    } else {
        a->last = node->prev;
        a->last->next = nullptr;
    }
    node->prev = nullptr;
    // b's mode is left as its owner set it.
    b->first = node;
    b->last = former_last;
    b->count = a->count - ahead;
    a->count = ahead;
    return a;
}

}  // extern "C"
