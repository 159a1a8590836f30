// The children of a widget, data or live alike: a circular doubly linked ring whose
// head is the parent's first child, linked through each child's previous and next
// members. A node outside any ring links to itself.
#pragma once

template <typename T>
struct gcUIChildRing {
    // Null after the last child or without a parent.
    static T* Next(const T* parent, const T* c) {
        return parent && c->m_pNext != parent->m_pFirstChild ? c->m_pNext : nullptr;
    }
    // Null before the first child or without a parent.
    static T* Prev(const T* parent, const T* c) { return parent && parent->m_pFirstChild != c ? c->m_pPrev : nullptr; }

    // Out of the parent's ring (when it has one); the node then links to itself.
    static void Unlink(T* parent, T* c) {
        if (parent) {
            if (parent->m_pFirstChild == c) parent->m_pFirstChild = c->m_pNext == c ? nullptr : c->m_pNext;
            c->m_pPrev->m_pNext = c->m_pNext;
            c->m_pNext->m_pPrev = c->m_pPrev;
        }
        c->m_pPrev = c->m_pNext = c;
    }

    // An unlinked node goes in before `before`, a child of the parent, or at the end
    // when that is null; before the first child it becomes the first.
    static void Insert(T* parent, T* c, T* before) {
        T* first = parent->m_pFirstChild;
        if (!first) {
            parent->m_pFirstChild = c;
            c->m_pPrev = c->m_pNext = c;
            return;
        }
        T* next = before ? before : first;
        c->m_pPrev = next->m_pPrev;
        c->m_pNext = next;
        next->m_pPrev->m_pNext = c;
        next->m_pPrev = c;
        if (before == first) parent->m_pFirstChild = c;
    }

    static int Count(const T* parent) {
        int n = 0;
        for (const T* c = parent->m_pFirstChild; c; c = Next(parent, c)) ++n;
        return n;
    }
    // Ring position of the child, -1 when it is none of the parent's.
    static int IndexOf(const T* parent, const T* child) {
        int i = 0;
        for (const T* c = parent->m_pFirstChild; c; c = Next(parent, c), ++i)
            if (c == child) return i;
        return -1;
    }
    // Null for a negative index or one past the end.
    static T* At(const T* parent, int index) {
        if (index < 0) return nullptr;
        T* c = parent->m_pFirstChild;
        for (int i = 0; c && i < index; ++i) c = Next(parent, c);
        return c;
    }
};

// Whether `self` may align to `target` on one axis: null and the parent may be
// anchors, `self` and strangers may not; a sibling may unless following the anchors
// from it (`next` gives a node's anchor) comes back to `self`. Data can close the
// siblings' anchors into a ring that misses `self`: the walk takes no more steps than
// there are siblings and then refuses.
template <typename T, typename F>
bool gcUIAnchorAllowed(const T* self, const T* target, F next) {
    if (!target) return true;
    if (target == self) return false;
    const T* parent = self->GetParent();
    if (target == parent) return true;
    if (target->GetParent() != parent) return false;
    const int limit = parent ? gcUIChildRing<T>::Count(parent) : 1;
    const T* w = target;
    for (int steps = 0; steps <= limit; ++steps) {
        const T* n = next(w);
        if (!n || n == parent) return true;
        if (n == self) return false;
        w = n;
    }
    return false;
}
