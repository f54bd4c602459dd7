#include "korvane.h"

// The read-only operations of both list kinds. ordered_list_t and ordered_node_t
// begin with the fields of list_t and list_node_t (pinned in korvane.h), so one
// body serves both; the ordered_list_ names are symbol aliases of the list_
// ones, the same code at the same address.

extern "C" {

uint32_t list_size(list_t *head) { return head->count; }

list_node_t *list_peek_front(list_t *head) { return head->first; }

list_node_t *list_peek_back(list_t *head) { return head->last; }

list_node_t *list_peek_next(list_t *, list_node_t *node) { return node->next; }

list_node_t *list_linear_search(list_t *head, list_predicate_t predicate, void *user_data) {
    if (head->count == 0) return nullptr;
    for (list_node_t *node = head->first; node != nullptr; node = node->next) {
        if (predicate(node, user_data) != 0) return node;
    }
    return nullptr;
}

// The pointer types differ only by the shared prefix, which GCC's alias check
// cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-alias"
#endif

uint32_t ordered_list_size(ordered_list_t *head) __attribute__((alias("list_size")));
ordered_node_t *ordered_list_peek_front(ordered_list_t *head) __attribute__((alias("list_peek_front")));
ordered_node_t *ordered_list_peek_back(ordered_list_t *head) __attribute__((alias("list_peek_back")));
ordered_node_t *ordered_list_peek_next(ordered_list_t *head, ordered_node_t *node)
    __attribute__((alias("list_peek_next")));
ordered_node_t *ordered_list_linear_search(ordered_list_t *head, list_predicate_t predicate, void *user_data)
    __attribute__((alias("list_linear_search")));

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // extern "C"
