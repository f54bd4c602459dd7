#include "korvane.h"
#include "list/ordered_list_order.h"

// Linking and unlinking single nodes of an ordered list. The list never
// allocates: nodes are records of the caller's that begin with an
// ordered_node_t. Emptiness is judged by count alone.

extern "C" {

ordered_list_t *ordered_list_init(ordered_list_t *head, uint32_t direction, uint32_t tie) {
    head->first = nullptr;
    head->last = nullptr;
    head->count = 0;
    head->mode = direction | tie;
    return head;
}

ordered_list_t *ordered_list_push_before(ordered_list_t *head, ordered_node_t *node, ordered_node_t *pos) {
    node->next = pos;
    node->prev = pos->prev;
    if (pos->prev != nullptr)
        pos->prev->next = node;
    else
        head->first = node;
    pos->prev = node;
    head->count++;
    return head;
}

ordered_list_t *ordered_list_push_after(ordered_list_t *head, ordered_node_t *node, ordered_node_t *pos) {
    node->prev = pos;
    node->next = pos->next;
    if (pos->next != nullptr)
        pos->next->prev = node;
    else
        head->last = node;
    pos->next = node;
    head->count++;
    return head;
}

ordered_list_t *ordered_list_push(ordered_list_t *head, ordered_node_t *node, uint32_t key) {
    node->key = key;
    if (head->count == 0) {
        node->next = nullptr;
        node->prev = nullptr;
        head->first = node;
        head->last = node;
        head->count = 1;
        return head;
    }
    const uint32_t mode = head->mode;
    if (!ordered_list_mode_valid(mode)) return head;
    // Segments and sessions mostly arrive in key order: one comparison with
    // the last node settles them.
    if (!ordered_list_push_ahead(mode, key, head->last->key)) return ordered_list_push_after(head, node, head->last);
    // The last node itself satisfies the test, so the walk ends there at the latest.
    ordered_node_t *pos = head->first;
    while (!ordered_list_push_ahead(mode, key, pos->key)) pos = pos->next;
    return ordered_list_push_before(head, node, pos);
}

ordered_node_t *ordered_list_pop_front(ordered_list_t *head) {
    if (head->count == 0) return nullptr;
    ordered_node_t *node = head->first;
    head->first = node->next;
    if (head->first != nullptr)
        head->first->prev = nullptr;
    else
        head->last = nullptr;
    head->count--;
    return node;
}

ordered_node_t *ordered_list_pop_back(ordered_list_t *head) {
    if (head->count == 0) return nullptr;
    ordered_node_t *node = head->last;
    head->last = node->prev;
    if (head->last != nullptr)
        head->last->next = nullptr;
    else
        head->first = nullptr;
    head->count--;
    return node;
}

ordered_list_t *ordered_list_pop_item(ordered_list_t *head, ordered_node_t *node) {
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        head->first = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        head->last = node->prev;
    head->count--;
    return head;
}

ordered_node_t *ordered_list_peek_prev(ordered_list_t *, ordered_node_t *node) { return node->prev; }

}  // extern "C"
