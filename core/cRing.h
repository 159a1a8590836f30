// Intrusive rings: circular doubly linked lists whose holder keeps only the first
// element. Each element carries its own previous and next links; `links(element)`
// answers them as a pair of references. An element is linked exactly when both of
// its links are set.
#pragma once
#include <utility>

template <typename T>
using cRingLinks = std::pair<T*&, T*&>;

// Appends at the end (before the first); nothing when the element is linked already.
template <typename T, typename Links>
void cRingAdd(T*& first, T* element, Links links) {
    T*& prev = links(element).first;
    T*& next = links(element).second;
    if (prev && next) return;
    if (!first) {
        first = prev = next = element;
        return;
    }
    T* last = links(first).first;
    prev = last;
    next = first;
    links(last).second = element;
    links(first).first = element;
}

// Unlinks; the first moves on when it was the element, and the ring empties when it
// was the only one. Nothing for an element that is not linked.
template <typename T, typename Links>
void cRingRemove(T*& first, T* element, Links links) {
    T*& prev = links(element).first;
    T*& next = links(element).second;
    if (!prev || !next) return;
    if (next == element) {
        first = nullptr;
    } else {
        if (first == element) first = next;
        links(prev).second = next;
        links(next).first = prev;
    }
    prev = next = nullptr;
}
