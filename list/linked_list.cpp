/*
 * Singly linked list operations that keep first, last and count in step on the caller's head. Some
 * of them detect an empty list by count and others by a null first or last, so all three must be
 * cleared together, and list_init has to run before any other call. The last node's next is null,
 * which ends the walks and lets appending link in constant time. A node passed as a position must
 * already be in the given list.
 */
#include "korvane.h"

// The singly linked list: no keys, no order, and no back links, so anything
// that needs a predecessor walks from the front. Nodes are records of the
// caller's that begin with a list_node_t; the list never allocates.

namespace {

// The node whose next is `node`; `node` must be linked behind the first node.
list_node_t *list_predecessor(list_t *head, list_node_t *node) {
    list_node_t *p = head->first;
    while (p->next != node) p = p->next;
    return p;
}

}  // namespace

extern "C" {

list_t *list_init(list_t *head) {
    head->first = nullptr;
    head->last = nullptr;
    head->count = 0;
    return head;
}

list_t *list_push_front(list_t *head, list_node_t *node) {
    node->next = head->first;
    head->first = node;
    if (head->last == nullptr) head->last = node;
    head->count++;
    return head;
}

list_t *list_push_back(list_t *head, list_node_t *node) {
    node->next = nullptr;
    if (head->count == 0)
        head->first = node;
    else
        head->last->next = node;
    head->last = node;
    head->count++;
    return head;
}

list_node_t *list_pop_front(list_t *head) {
    if (head->count == 0) return nullptr;
    list_node_t *node = head->first;
    head->first = node->next;
    if (head->first == nullptr) head->last = nullptr;
    head->count--;
    return node;
}

list_node_t *list_pop_back(list_t *head) {
    if (head->count == 0) return nullptr;
    list_node_t *node = head->last;
    // A sole node has no predecessor, so it must be handled before list_predecessor is called.
    if (head->first == node) {
        head->first = nullptr;
        head->last = nullptr;
    } else {
        list_node_t *p = list_predecessor(head, node);
        p->next = nullptr;
        head->last = p;
    }
    head->count--;
    return node;
}

list_node_t *list_peek_prev(list_t *head, list_node_t *node) {
    // Unlike list_predecessor, this walk checks for the end: a node that is not in the list gives
    // null.
    list_node_t *p = head->first;
    if (p == node) return nullptr;
    while (p != nullptr && p->next != node) p = p->next;
    return p;
}

list_t *list_push_before(list_t *head, list_node_t *node, list_node_t *pos) {
    node->next = pos;
    if (pos == head->first)
        head->first = node;
    else
        list_predecessor(head, pos)->next = node;
    head->count++;
    return head;
}

list_t *list_push_after(list_t *head, list_node_t *node, list_node_t *pos) {
    node->next = pos->next;
    pos->next = node;
    if (pos == head->last) head->last = node;
    head->count++;
    return head;
}

list_t *list_pop_item(list_t *head, list_node_t *node) {
    if (node == head->first) {
        head->first = node->next;
        // A sole node's next is null, so first is already null here and last must follow.
        if (node == head->last) head->last = nullptr;
    } else {
        list_node_t *p = list_predecessor(head, node);
        p->next = node->next;
        if (node == head->last) head->last = p;
    }
    head->count--;
    return head;
}

list_t *list_merge(list_t *a, list_t *b) {
    if (b->count == 0) return a;
    if (a->count != 0)
        a->last->next = b->first;
    else
        a->first = b->first;
    a->last = b->last;
    a->count += b->count;
    // The nodes now belong to a; b is left empty and can be reused.
    b->first = nullptr;
    b->last = nullptr;
    b->count = 0;
    return a;
}

list_t *list_split(list_t *a, list_node_t *node, list_t *b) {
    uint32_t ahead = 0;
    list_node_t *before = nullptr;
    // Splitting five nodes at the third gives ahead = 2 and before = the second node, so a keeps 2
    // and b receives 3. Splitting at the first node empties a.
    for (list_node_t *n = a->first; n != node; n = n->next) {
        before = n;
        ++ahead;
    }
    list_node_t *const former_last = a->last;
    if (before == nullptr) {
        a->first = nullptr;
        a->last = nullptr;
    } else {
        before->next = nullptr;
        a->last = before;
    }
    // b is overwritten without being read, so nodes it held are no longer reachable through it.
    b->first = node;
    b->last = former_last;
    b->count = a->count - ahead;
    a->count = ahead;
    return a;
}

}  // extern "C"
