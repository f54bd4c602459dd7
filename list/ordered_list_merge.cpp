#include "korvane.h"
#include "list/ordered_list_order.h"

// Merging two ordered lists of one mode. The giving list's nodes move in runs:
// each run is found against one node of the receiving list and linked in ahead
// of it as a whole, and the merge ends as soon as the rest of the giving list
// belongs behind the receiving list's last node.

extern "C" void ordered_list_merge(ordered_list_t *receiving, ordered_list_t *giving) {
    ordered_list_t *const a = receiving;
    ordered_list_t *const b = giving;
    if (a->count == 0) {
        a->first = b->first;
        a->last = b->last;
        a->count = b->count;
        b->first = nullptr;
        b->last = nullptr;
        b->count = 0;
        return;
    }
    if (b->count == 0) return;
    const uint32_t mode = a->mode;
    if (b->mode != mode || !ordered_list_mode_valid(mode)) return;
    const auto ahead = [mode](const ordered_node_t *given, const ordered_node_t *received) {
        return ordered_list_merge_ahead(mode, given->key, received->key);
    };

    if (!ahead(b->first, a->last)) {
        ordered_list_append(a, b);
        return;
    }
    if (ahead(b->last, a->first)) {
        ordered_list_swap(a, b);
        ordered_list_append(a, b);
        return;
    }

    ordered_node_t *p = a->first;
    ordered_node_t *new_last = a->last;
    while (b->first != nullptr) {
        ordered_node_t *const run_first = b->first;
        if (!ahead(run_first, a->last)) {
            a->last->next = run_first;
            run_first->prev = a->last;
            new_last = b->last;
            b->first = nullptr;
            break;
        }
        // run_first goes ahead of a's last node, so p stops there at the latest.
        while (!ahead(run_first, p)) p = p->next;
        ordered_node_t *run_last = b->last;
        if (!ahead(b->last, p)) {
            // b's last node stays behind p, so this walk ends before it.
            run_last = run_first;
            while (ahead(run_last->next, p)) run_last = run_last->next;
        }
        b->first = run_last->next;
        if (b->first != nullptr) b->first->prev = nullptr;

        run_first->prev = p->prev;
        if (p->prev != nullptr)
            p->prev->next = run_first;
        else
            a->first = run_first;
        run_last->next = p;
        p->prev = run_last;
    }
    a->last = new_last;
    a->count += b->count;
    b->count = 0;
    b->last = nullptr;
}
