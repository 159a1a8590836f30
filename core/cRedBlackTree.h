// Ordered container of unique keys: a red-black tree with parent links whose
// nodes come from an allocator class, either a stateless one forwarding to a
// subsystem's pool or a cFixedSizeAllocator of nodes held inside the tree.
#pragma once
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/cFixedSizeAllocator.h"

// Three-way order by the element's less-than.
template <typename T>
class cRedBlackTreeCompare {
public:
    static int Compare(const T& a, const T& b) {
        // Numbers compare without a branch, so a search can pick a side without one.
        if constexpr (std::is_arithmetic_v<T>) return static_cast<int>(b < a) - static_cast<int>(a < b);
        if (a < b) return -1;
        if (b < a) return 1;
        return 0;
    }
};

// Pointers order by their unsigned address value.
template <typename P>
class cRedBlackTreeCompare<P*> {
public:
    static int Compare(const P* a, const P* b) {
        uintptr_t x = reinterpret_cast<uintptr_t>(a);
        uintptr_t y = reinterpret_cast<uintptr_t>(b);
        return static_cast<int>(y < x) - static_cast<int>(x < y);
    }
};

class cHandle;
template <typename T>
class cHandleT;

// Handles order by their unsigned value, never through their conversion to the
// object they reach: every stale handle reaches null, and would compare equal.
// (Member templates, so cHandle need only be complete where a tree compares.)
template <>
class cRedBlackTreeCompare<cHandle> {
public:
    template <typename H>
    static int Compare(const H& a, const H& b) {
        unsigned int x = a.GetValue();
        unsigned int y = b.GetValue();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
};

template <typename T>
class cRedBlackTreeCompare<cHandleT<T>> : public cRedBlackTreeCompare<cHandle> {};

template <typename T>
class cRedBlackTreeNode {
public:
    // Slots of a fixed-size allocator start out like this.
    cRedBlackTreeNode() : m_value(), m_parent(0), m_pLeft(nullptr), m_pRight(nullptr) {}
    // A fresh node is red, with no parent and no children.
    explicit cRedBlackTreeNode(const T& value) : m_value(value), m_parent(0), m_pLeft(nullptr), m_pRight(nullptr) {}
    cRedBlackTreeNode(const cRedBlackTreeNode&) = delete;
    cRedBlackTreeNode& operator=(const cRedBlackTreeNode&) = delete;

    T& GetValue() { return m_value; }
    const T& GetValue() const { return m_value; }

    cRedBlackTreeNode* GetLeftChild() const { return m_pLeft; }
    cRedBlackTreeNode* GetRightChild() const { return m_pRight; }
    cRedBlackTreeNode* GetParent() const { return reinterpret_cast<cRedBlackTreeNode*>(m_parent & ~uintptr_t(1)); }
    // The raw parent-and-colour word: parent address, colour in bit 0 (1 = black).
    uintptr_t GetParentWord() const { return m_parent; }

    bool IsLeftChild() const {
        cRedBlackTreeNode* p = GetParent();
        return p && p->m_pLeft == this;
    }
    bool IsRightChild() const {
        cRedBlackTreeNode* p = GetParent();
        return p && p->m_pRight == this;
    }

    bool IsBlack() const { return (m_parent & 1) != 0; }
    bool IsRed() const { return !IsBlack(); }
    void SetBlack() { m_parent |= 1; }
    void SetRed() { m_parent &= ~uintptr_t(1); }

    void SetParent(cRedBlackTreeNode* parent) { m_parent = reinterpret_cast<uintptr_t>(parent) | (m_parent & 1); }

    cRedBlackTreeNode* SetLeftChild(cRedBlackTreeNode* child) {
        m_pLeft = child;
        if (child) child->SetParent(this);
        return child;
    }
    cRedBlackTreeNode* SetRightChild(cRedBlackTreeNode* child) {
        m_pRight = child;
        if (child) child->SetParent(this);
        return child;
    }

private:
    // The value comes first, so a node's address is also its value's.
    T m_value;
    uintptr_t m_parent;
    cRedBlackTreeNode* m_pLeft;
    cRedBlackTreeNode* m_pRight;
};

template <typename T, typename Allocator, typename Key = T, typename Compare = cRedBlackTreeCompare<T>>
class cRedBlackTree {
public:
    using Node = cRedBlackTreeNode<T>;

    class cConstIterator {
    public:
        cConstIterator() : m_pNode(nullptr) {}
        // At the leftmost node of the subtree when first, else at its rightmost.
        cConstIterator(Node* node, bool first) : m_pNode(first ? Min(node) : Max(node)) {}
        // At exactly this node (null gives an invalid iterator).
        explicit cConstIterator(Node* node) : m_pNode(node) {}

        static Node* Min(Node* node) {
            if (node)
                while (node->GetLeftChild()) node = node->GetLeftChild();
            return node;
        }
        static Node* Max(Node* node) {
            if (node)
                while (node->GetRightChild()) node = node->GetRightChild();
            return node;
        }

        // In-order successor; past the largest element the iterator is invalid.
        cConstIterator& operator++() {
            if (!m_pNode) return *this;
            if (m_pNode->GetRightChild()) {
                m_pNode = Min(m_pNode->GetRightChild());
                return *this;
            }
            while (m_pNode->IsRightChild()) m_pNode = m_pNode->GetParent();
            m_pNode = m_pNode->GetParent();
            return *this;
        }

        bool IsValid() const { return m_pNode != nullptr; }
        explicit operator bool() const { return m_pNode != nullptr; }
        bool operator==(const cConstIterator& other) const { return m_pNode == other.m_pNode; }

        const T& operator*() const { return m_pNode->GetValue(); }
        const T* operator->() const { return &m_pNode->GetValue(); }
        Node* GetNode() const { return m_pNode; }

        // Map entries: the key, and the value, which callers may change in place.
        decltype(auto) GetKey() const { return m_pNode->GetValue().GetKey(); }
        decltype(auto) GetValue() const { return m_pNode->GetValue().GetValue(); }

    private:
        Node* m_pNode;
    };

    cRedBlackTree() : m_pRoot(nullptr), m_count(0) {}
    // Copying builds this tree's own nodes from its own (fresh) allocator.
    cRedBlackTree(const cRedBlackTree& other) : m_pRoot(nullptr), m_count(0), m_allocator() { CopyFrom(other); }
    cRedBlackTree& operator=(const cRedBlackTree& other) {
        CopyFrom(other);
        return *this;
    }
    ~cRedBlackTree() { RemoveAll(); }

    // Invalid when an equal element is stored (which stays as it was) or when no
    // node could be had; the tree is unchanged then.
    cConstIterator Add(const T& value) {
        Node* parent;
        int side;
        if (Descend(value, &parent, &side)) return cConstIterator();
        return Attach(parent, side, value);
    }

    Node* FindNode(const Key& key) const {
        Node* n = m_pRoot;
        while (n) {
            int c = Compare::Compare(key, n->GetValue());
            if (c == 0) return n;
            n = c < 0 ? n->GetLeftChild() : n->GetRightChild();
        }
        return nullptr;
    }
    cConstIterator Find(const Key& key) const { return cConstIterator(FindNode(key)); }

    void Remove(const Key& key) {
        if (Node* n = FindNode(key)) RemoveNode(n);
    }
    void Remove(const cConstIterator& it) {
        if (it.GetNode()) RemoveNode(it.GetNode());
    }

    void RemoveNode(Node* node) {
        UnlinkNode(node);
        DeleteNode(node);
    }

    // Unlinks the node and restores the red-black rules, leaving the node and its
    // value to the caller, who gives it to DeleteNode. A node with two children is
    // replaced by its in-order successor, moved into its place: nodes are relinked,
    // never have their values copied, so references and iterators to every other
    // element stay valid.
    void UnlinkNode(Node* node) {
        Node* child;       // takes the place of the node that leaves its position
        Node* parent;      // child's parent afterwards (child may be null)
        bool blackRemoved;
        if (!node->GetLeftChild() || !node->GetRightChild()) {
            child = node->GetLeftChild() ? node->GetLeftChild() : node->GetRightChild();
            parent = node->GetParent();
            blackRemoved = node->IsBlack();
            Replace(node, child);
        } else {
            Node* next = cConstIterator::Min(node->GetRightChild());
            child = next->GetRightChild();
            blackRemoved = next->IsBlack();
            if (next->GetParent() == node) {
                parent = next;
            } else {
                parent = next->GetParent();
                Replace(next, child);
                next->SetRightChild(node->GetRightChild());
            }
            Replace(node, next);
            next->SetLeftChild(node->GetLeftChild());
            if (node->IsBlack())
                next->SetBlack();
            else
                next->SetRed();
        }
        if (blackRemoved) RemoveFixUp(child, parent);
        --m_count;
    }

    // Post-order over the parent links: no recursion and no stack, whatever the depth.
    void RemoveAll() {
        Node* n = Leaf(m_pRoot);
        while (n) {
            Node* done = n;
            Node* parent = n->GetParent();
            if (parent && parent->GetLeftChild() == done && parent->GetRightChild())
                n = Leaf(parent->GetRightChild());
            else
                n = parent;
            DeleteNode(done);
        }
        m_pRoot = nullptr;
        m_count = 0;
    }

    cConstIterator First() { return cConstIterator(m_pRoot, true); }
    cConstIterator First() const { return cConstIterator(m_pRoot, true); }
    int GetSize() const { return m_count; }
    Node* GetRoot() const { return m_pRoot; }
    Allocator& GetAllocator() { return m_allocator; }
    const Allocator& GetAllocator() const { return m_allocator; }

    template <typename X>
    Node* NewNode(const X& value) {
        if constexpr (kFixedPool) {
            return m_allocator.New(value);
        } else {
            void* p = m_allocator.Alloc(static_cast<int>(sizeof(Node)), static_cast<int>(alignof(Node)));
            return p ? new (p) Node(value) : nullptr;
        }
    }

    void DeleteNode(Node* node) {
        if (!node) return;
        node->~Node();
        if constexpr (kFixedPool)
            m_allocator.Delete(node);
        else
            m_allocator.Free(node);
    }

    // Copy of a subtree with the same shape and colours. It walks the source in
    // pre-order over the parent links (no recursion, so a tree left deep by
    // removals cannot exhaust the call stack). When the allocator runs dry the
    // copy stops there: what was copied is still a valid search tree. The number
    // of nodes made is added to *made.
    Node* CopyNode(const Node* src, int* made = nullptr) {
        if (!src) return nullptr;
        Node* root = CopyOne(src, made);
        if (!root) return nullptr;
        const Node* s = src;
        Node* d = root;
        for (;;) {
            if (s->GetLeftChild() && !d->GetLeftChild()) {
                Node* n = CopyOne(s->GetLeftChild(), made);
                if (!n) return root;
                d->SetLeftChild(n);
                s = s->GetLeftChild();
                d = n;
            } else if (s->GetRightChild() && !d->GetRightChild()) {
                Node* n = CopyOne(s->GetRightChild(), made);
                if (!n) return root;
                d->SetRightChild(n);
                s = s->GetRightChild();
                d = n;
            } else {
                if (s == src) return root;
                s = s->GetParent();
                d = d->GetParent();
            }
        }
    }

    void RotateLeft(Node* x) {
        Node* y = x->GetRightChild();
        x->SetRightChild(y->GetLeftChild());
        if (x->IsLeftChild())
            x->GetParent()->SetLeftChild(y);
        else if (x->IsRightChild())
            x->GetParent()->SetRightChild(y);
        else
            SetRoot(y);
        y->SetLeftChild(x);
    }

    void RotateRight(Node* x) {
        Node* y = x->GetLeftChild();
        x->SetLeftChild(y->GetRightChild());
        if (x->IsLeftChild())
            x->GetParent()->SetLeftChild(y);
        else if (x->IsRightChild())
            x->GetParent()->SetRightChild(y);
        else
            SetRoot(y);
        y->SetRightChild(x);
    }

    void SetRoot(Node* node) {
        m_pRoot = node;
        if (node) {
            node->SetParent(nullptr);
            node->SetBlack();
        }
    }

protected:
    static constexpr bool kFixedPool = std::is_base_of_v<cFixedSizeAllocatorBase<Node>, Allocator>;

    // Finds the node equal to the key, or the empty place below *parent (on the
    // side of the sign of *side) where it would hang.
    template <typename X>
    Node* Descend(const X& key, Node** parent, int* side) const {
        // No exit on an equal key inside the loop: with only a side to pick, the
        // step compiles to a conditional move, and random keys cost no
        // mispredicted branch per level. An equal node is the last one the walk
        // passed on its right (every node after it is greater): p itself, or the
        // nearest ancestor that p hangs below on the right.
        Node* p = nullptr;
        bool right = false;
        for (Node* n = m_pRoot; n;) {
            // Both children are read before the comparison is known, so their
            // loads overlap the key's instead of waiting for it.
            Node* left = n->GetLeftChild();
            Node* r = n->GetRightChild();
            p = n;
            right = Compare::Compare(key, n->GetValue()) >= 0;
            n = right ? r : left;
        }
        *parent = p;
        *side = right ? 1 : -1;
        if (!p) return nullptr;
        Node* last = p;
        if (!right) {
            Node* below = p;
            last = p->GetParent();
            while (last && last->GetLeftChild() == below) {
                below = last;
                last = last->GetParent();
            }
        }
        if (last && Compare::Compare(key, last->GetValue()) == 0) return last;
        return nullptr;
    }

    // Hangs a new node built from the value at a place found by Descend.
    template <typename X>
    cConstIterator Attach(Node* parent, int side, const X& value) {
        Node* node = NewNode(value);
        if (!node) return cConstIterator();
        ++m_count;
        if (!parent)
            m_pRoot = node;
        else if (side < 0)
            parent->SetLeftChild(node);
        else
            parent->SetRightChild(node);
        InsertFixUp(node);
        return cConstIterator(node);
    }

    void InsertFixUp(Node* x) {
        while (x->GetParent() && x->GetParent()->IsRed()) {
            Node* p = x->GetParent();
            Node* g = p->GetParent();
            if (!g) break;  // a red root; coloured black below
            if (p == g->GetLeftChild()) {
                Node* u = g->GetRightChild();
                if (u && u->IsRed()) {
                    p->SetBlack();
                    u->SetBlack();
                    g->SetRed();
                    x = g;
                    continue;
                }
                if (x->IsRightChild()) {
                    x = p;
                    RotateLeft(x);
                }
                x->GetParent()->SetBlack();
                x->GetParent()->GetParent()->SetRed();
                RotateRight(x->GetParent()->GetParent());
            } else {
                Node* u = g->GetLeftChild();
                if (u && u->IsRed()) {
                    p->SetBlack();
                    u->SetBlack();
                    g->SetRed();
                    x = g;
                    continue;
                }
                if (x->IsLeftChild()) {
                    x = p;
                    RotateRight(x);
                }
                x->GetParent()->SetBlack();
                x->GetParent()->GetParent()->SetRed();
                RotateLeft(x->GetParent()->GetParent());
            }
        }
        m_pRoot->SetBlack();
    }

    // Hangs `by` (possibly null) where `node` hangs; node's own links are left alone.
    void Replace(Node* node, Node* by) {
        Node* parent = node->GetParent();
        if (!parent)
            SetRoot(by);
        else if (parent->GetLeftChild() == node)
            parent->SetLeftChild(by);
        else
            parent->SetRightChild(by);
    }

    // The path through x (possibly null, below parent) lost one black node.
    void RemoveFixUp(Node* x, Node* parent) {
        while (x != m_pRoot && (!x || x->IsBlack())) {
            if (x == parent->GetLeftChild()) {
                Node* w = parent->GetRightChild();
                if (w->IsRed()) {
                    w->SetBlack();
                    parent->SetRed();
                    RotateLeft(parent);
                    w = parent->GetRightChild();
                }
                if (IsBlackOrNull(w->GetLeftChild()) && IsBlackOrNull(w->GetRightChild())) {
                    w->SetRed();
                    x = parent;
                    parent = x->GetParent();
                    continue;
                }
                if (IsBlackOrNull(w->GetRightChild())) {
                    w->GetLeftChild()->SetBlack();
                    w->SetRed();
                    RotateRight(w);
                    w = parent->GetRightChild();
                }
                if (parent->IsBlack())
                    w->SetBlack();
                else
                    w->SetRed();
                parent->SetBlack();
                w->GetRightChild()->SetBlack();
                RotateLeft(parent);
            } else {
                Node* w = parent->GetLeftChild();
                if (w->IsRed()) {
                    w->SetBlack();
                    parent->SetRed();
                    RotateRight(parent);
                    w = parent->GetLeftChild();
                }
                if (IsBlackOrNull(w->GetLeftChild()) && IsBlackOrNull(w->GetRightChild())) {
                    w->SetRed();
                    x = parent;
                    parent = x->GetParent();
                    continue;
                }
                if (IsBlackOrNull(w->GetLeftChild())) {
                    w->GetRightChild()->SetBlack();
                    w->SetRed();
                    RotateLeft(w);
                    w = parent->GetLeftChild();
                }
                if (parent->IsBlack())
                    w->SetBlack();
                else
                    w->SetRed();
                parent->SetBlack();
                w->GetLeftChild()->SetBlack();
                RotateRight(parent);
            }
            x = m_pRoot;
        }
        if (x) x->SetBlack();
    }

    static bool IsBlackOrNull(const Node* n) { return !n || n->IsBlack(); }

    Node* m_pRoot;
    int m_count;
    [[no_unique_address]] Allocator m_allocator;

private:
    // First node of a post-order walk of the subtree.
    static Node* Leaf(Node* n) {
        while (n) {
            if (n->GetLeftChild())
                n = n->GetLeftChild();
            else if (n->GetRightChild())
                n = n->GetRightChild();
            else
                break;
        }
        return n;
    }

    Node* CopyOne(const Node* src, int* made) {
        Node* n = NewNode(src->GetValue());
        if (!n) return nullptr;
        if (src->IsBlack())
            n->SetBlack();
        else
            n->SetRed();
        if (made) ++*made;
        return n;
    }

    void CopyFrom(const cRedBlackTree& other) {
        if (&other == this) return;
        if (m_pRoot) RemoveAll();
        // The count is what was really copied, which is less than the source's
        // only when the allocator ran dry.
        int made = 0;
        m_pRoot = CopyNode(other.m_pRoot, &made);
        m_count = made;
    }
};
