// The one spatial index of the engine for things that move: a loose ternary tree of
// axis-aligned boxes, split lazily when a balancing walk finds a crowded node, with
// bounds recomputed only when somebody asks for them. Every object is also kept in
// an ordered set, so finding, moving and removing one never searches the tree.
//
// Object records are small values naming the indexed thing. A record type gives
// `void GetAABB(mBox*) const` (its current box) and
// `static int Compare(const Record&, const Record&)` (-1, 0, 1) for the set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/cSet.h"
#include "core/cStack.h"
#include "math/mBox.h"

// The node policy: the object record and the split threshold N (a node splits when
// a balancing walk enters it holding more than N objects).
template <typename Object, int N>
struct eDynamicAABBTreeDefaultNode {
    using ObjectType = Object;
    static constexpr int kSplitThreshold = N;
};

template <typename Object>
struct eDynamicAABBTreeNode;

// One object as the tree holds it: the record, its node and its links in that
// node's ring. It lives inside the object set's red-black node, which never moves.
template <typename Object>
struct eDynamicAABBTreeNodeObject {
    eDynamicAABBTreeNodeObject() : object(), node(nullptr), next(nullptr), prev(nullptr) {}
    explicit eDynamicAABBTreeNodeObject(const Object& o) : object(o), node(nullptr), next(nullptr), prev(nullptr) {}

    Object object;
    eDynamicAABBTreeNode<Object>* node;  // null while unlinked
    eDynamicAABBTreeNodeObject* next;
    eDynamicAABBTreeNodeObject* prev;
};

// A node's box and split point without an mBox's and an mVec3's padding: the tree's
// work is bound by memory, and every node it need not fetch saves time.
struct eDynamicAABBTreeBounds {
    float lo[3];
    float hi[3];

    void Set(const mBox& b) {
        lo[0] = b.min.x, lo[1] = b.min.y, lo[2] = b.min.z;
        hi[0] = b.max.x, hi[1] = b.max.y, hi[2] = b.max.z;
    }
    mBox Get() const { return mBox(mVec3(lo[0], lo[1], lo[2]), mVec3(hi[0], hi[1], hi[2])); }
    operator mBox() const { return Get(); }
    int Contains(const mBox& b) const { return Get().Contains(b); }
    bool IsEmpty() const { return lo[0] > hi[0] && lo[1] > hi[1] && lo[2] > hi[2]; }
    // As mBox::Extend, in place.
    void Extend(const mBox& b) {
        if (b.IsEmpty()) return;
        if (IsEmpty()) {
            Set(b);
            return;
        }
        lo[0] = mMin(lo[0], b.min.x), lo[1] = mMin(lo[1], b.min.y), lo[2] = mMin(lo[2], b.min.z);
        hi[0] = mMax(hi[0], b.max.x), hi[1] = mMax(hi[1], b.max.y), hi[2] = mMax(hi[2], b.max.z);
    }
};
inline bool operator==(const eDynamicAABBTreeBounds& a, const mBox& b) { return a.Get() == b; }

struct eDynamicAABBTreePoint {
    float x, y, z;

    void Set(float x_, float y_, float z_) { x = x_, y = y_, z = z_; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    mVec3 Get() const { return mVec3(x, y, z); }
};

template <typename Object>
struct eDynamicAABBTreeNode {
    // Children by where an object lies against the split plane.
    enum { kStraddling, kBelow, kAbove, kChildren };

    // What a walk reads of every node it enters comes first, together: count,
    // flags and the first object, which it reads as it meets the node, then bounds
    // and children; what a removal reads follows on.
    // Wider than a short: a node may hold more than N objects (everything routed to
    // one child stays), and a wrapped count would keep a crowded node from splitting.
    unsigned int count;
    unsigned char split;
    unsigned char boundsValid;
    // Set only while this node and every node above it are stale, so that marking a
    // path stale stops where an earlier mark already reached the root.
    unsigned char staleToRoot;
    // The ring copied into an array, in ring order, for walks over crowded nodes:
    // valid until the ring next changes. See the tree's object iterator.
    unsigned char listValid;
    eDynamicAABBTreeNodeObject<Object>* objects;  // first of the ring; new ones go last
    eDynamicAABBTreeBounds bounds;  // empty for a fresh node; meaningful only while boundsValid
    eDynamicAABBTreeNode* children[kChildren];

    eDynamicAABBTreeNode* parent;
    eDynamicAABBTreeNodeObject<Object>** list;
    eDynamicAABBTreePoint splitPoint;  // the mean of the object centres when the node split
    unsigned short listCap;
    unsigned char splitAxis;  // 0 x, 1 y, 2 z
};

namespace eDynamicAABBTreeDetail {

// Box measures in double: an empty box spans the whole float range, and huge boxes
// from damaged data must not overflow on the way to a comparison.
inline double Volume(const mBox& b) {
    if (b.IsEmpty()) return 0.0;
    return (double(b.max.x) - b.min.x) * (double(b.max.y) - b.min.y) * (double(b.max.z) - b.min.z);
}
inline double Centre(const mBox& b, int axis) {
    if (b.IsEmpty()) return 0.0;
    return 0.5 * (double(b.min[axis]) + b.max[axis]);
}
inline double HalfSize(const mBox& b, int axis) {
    if (b.IsEmpty()) return 0.0;
    return 0.5 * (double(b.max[axis]) - b.min[axis]);
}

}  // namespace eDynamicAABBTreeDetail

template <typename Object, typename NodePolicy, typename Allocator>
class eDynamicAABBTree {
public:
    using Node = eDynamicAABBTreeNode<Object>;
    using NodeObject = eDynamicAABBTreeNodeObject<Object>;
    static constexpr int kSplitThreshold = NodePolicy::kSplitThreshold;

    // The traversal guard's states.
    enum : int { kIdle = 0, kGuarded = 1, kModifiedWhileGuarded = 2 };

    // The set orders node-objects by their records only.
    struct NodeObjectCompare {
        static int Compare(const NodeObject& a, const NodeObject& b) { return Object::Compare(a.object, b.object); }
    };
    using ObjectSet = cSet<NodeObject, Allocator, NodeObject, NodeObjectCompare>;

    // The objects of one node, in ring order. Following the ring makes every step
    // wait for the one before; a crowded node's walk reads the next object from the
    // node's array instead, taking it only when it is the current object's ring
    // successor, so a walk sees exactly what the ring gives even while the tree
    // changes under it. Once the array's memory may have gone (the tree's list
    // epoch moved), the ring alone is followed.
    class eConstObjectIterator {
    public:
        eConstObjectIterator()
            : m_pCurrent(nullptr), m_pFirst(nullptr), m_pTree(nullptr), m_pNext(nullptr), m_pEnd(nullptr), m_nEpoch(0) {}
        [[gnu::always_inline]] eConstObjectIterator(const NodeObject* first, const eDynamicAABBTree* tree)
            : m_pCurrent(first), m_pFirst(first), m_pTree(tree), m_pNext(nullptr), m_pEnd(nullptr), m_nEpoch(0) {
            if (first) __builtin_prefetch(first->next);
        }
        // A ring with its array: list[0] is first.
        [[gnu::always_inline]] eConstObjectIterator(NodeObject* const* list, unsigned int n, const eDynamicAABBTree* tree)
            : m_pCurrent(list[0]), m_pFirst(list[0]), m_pTree(tree), m_pNext(list + 1), m_pEnd(list + n),
              m_nEpoch(tree->m_nListEpoch) {
            for (unsigned int i = 1; i <= kListAhead && i < n; ++i) __builtin_prefetch(list[i]);
        }

        // Null after the last one (back at the first). The ring is scattered over the
        // set's nodes: the one after next is fetched while the caller reads this one.
        [[gnu::always_inline]] eConstObjectIterator& operator++() {
            if (!m_pCurrent) return *this;
            if (m_pNext) {
                const NodeObject* ring = m_pCurrent->next;
                if (m_pNext != m_pEnd && m_pTree->m_nListEpoch == m_nEpoch) {
                    const NodeObject* listed = *m_pNext;
                    if (listed == ring && listed != m_pFirst) {
                        // Taken from the array, not from the ring: the next step need
                        // not wait for this object's links, and objects a few steps on
                        // are fetched meanwhile.
                        m_pCurrent = listed;
                        ++m_pNext;
                        if (m_pEnd - m_pNext > kListAhead) __builtin_prefetch(m_pNext[kListAhead]);
                        return *this;
                    }
                }
                m_pNext = nullptr;
                m_pCurrent = ring == m_pFirst ? nullptr : ring;
                if (m_pCurrent) __builtin_prefetch(m_pCurrent->next);
                return *this;
            }
            m_pCurrent = m_pCurrent->next;
            if (m_pCurrent == m_pFirst) m_pCurrent = nullptr;
            else if (m_pCurrent) __builtin_prefetch(m_pCurrent->next);
            return *this;
        }
        explicit operator bool() const { return m_pCurrent != nullptr; }
        const Object& operator*() const { return m_pCurrent->object; }
        const Object* operator->() const { return &m_pCurrent->object; }
        const NodeObject* GetNodeObject() const { return m_pCurrent; }

    private:
        const NodeObject* m_pCurrent;
        const NodeObject* m_pFirst;
        const eDynamicAABBTree* m_pTree;
        NodeObject* const* m_pNext;  // the array entry after the current one; null on the ring
        NodeObject* const* m_pEnd;
        unsigned int m_nEpoch;
    };

    // A node as a walk sees it. With the balance flag set, making one balances the
    // node first, so a walk splits crowded nodes as it goes.
    class eNodeIterator {
    public:
        eNodeIterator() : m_pNode(nullptr), m_bBalance(0), m_pTree(nullptr) {}
        [[gnu::always_inline]] eNodeIterator(Node* node, bool balance, eDynamicAABBTree* tree)
            : m_pNode(node), m_bBalance(balance ? 1 : 0), m_pTree(tree) {
            if (m_pNode) {
                if (m_bBalance) m_pTree->Balance(m_pNode);
                // Its first object, beside what was just read, is on the way
                // before the walk comes back to this node.
                __builtin_prefetch(m_pNode->objects);
            }
        }

        Node* GetNode() const { return m_pNode; }
        explicit operator bool() const { return m_pNode != nullptr; }
        // The node's bounds, recomputed when stale.
        [[gnu::always_inline]] void GetAABB(mBox* box) const {
            if (m_bBalance) m_pTree->Balance(m_pNode);
            *box = m_pTree->GetExtents(m_pNode);
        }
        bool HasObjects() const { return m_pNode && m_pNode->objects; }
        // Only a balancing walk, which changes the tree anyway, builds a node's array;
        // other walks use one that is there, so that they still only read.
        // Always inline, like the other steps of a walk: a call would hand the
        // iterator back through memory, and a walk's every node pays for that.
        [[gnu::always_inline]] eConstObjectIterator FirstObject() const {
            if (m_pNode->count >= kListMin) {
                if (m_pNode->listValid) return eConstObjectIterator(m_pNode->list, m_pNode->count, m_pTree);
                if (m_bBalance)
                    if (NodeObject* const* list = m_pTree->ObjectList(m_pNode))
                        return eConstObjectIterator(list, m_pNode->count, m_pTree);
            }
            return eConstObjectIterator(m_pNode->objects, m_pTree);
        }
        // A missing child gives an iterator without a node.
        [[gnu::always_inline]] eNodeIterator GetChild(int i) const { return eNodeIterator(m_pNode->children[i], m_bBalance != 0, m_pTree); }
        int GetSplitAxis(mVec3* point) const {
            if (point) *point = m_pNode->splitPoint.Get();
            return m_pNode->splitAxis;
        }

    private:
        Node* m_pNode;
        unsigned char m_bBalance;
        eDynamicAABBTree* m_pTree;
    };

    // Marks walks: a change made while a guard lives is remembered (state 2).
    class eTraverse {
    public:
        explicit eTraverse(eDynamicAABBTree* tree) : m_pTree(tree) { m_pTree->m_nTraversalState = kGuarded; }
        ~eTraverse() { m_pTree->m_nTraversalState = kIdle; }
        eTraverse(const eTraverse&) = delete;
        eTraverse& operator=(const eTraverse&) = delete;

    private:
        eDynamicAABBTree* m_pTree;
    };

    eDynamicAABBTree() : m_pRoot(nullptr), m_nTraversalState(kIdle), m_nListEpoch(0) {}
    ~eDynamicAABBTree() {
        DeleteNode(m_pRoot);
        m_pRoot = nullptr;
    }
    eDynamicAABBTree(const eDynamicAABBTree&) = delete;
    eDynamicAABBTree& operator=(const eDynamicAABBTree&) = delete;

    // An object already present is moved instead. False, with the tree unchanged,
    // when no memory can be had for the object or for a missing root.
    bool AddObject(const Object& object, bool locate) {
        if (NodeObject* entry = Find(object)) {
            Update(entry);
            return true;
        }
        // An emptied tree starts afresh: nodes its moves left behind would otherwise
        // shape where new objects go and the order walks find them in, so one scene
        // run twice in one world would not be stepped the same.
        if (m_pRoot && m_objects.GetSize() == 0) {
            DeleteNode(m_pRoot);
            m_pRoot = nullptr;
        }
        const bool madeRoot = !m_pRoot;
        if (madeRoot && !(m_pRoot = NewNode(nullptr))) return false;
        auto added = m_objects.Add(NodeObject(object));
        if (!added) {
            if (madeRoot) {
                DeleteNode(m_pRoot);
                m_pRoot = nullptr;
            }
            return false;
        }
        NodeObject* entry = &added.GetNode()->GetValue();
        mBox box;
        entry->object.GetAABB(&box);
        Node* node = locate ? LocateBestNode(m_pRoot, box) : m_pRoot;
        InsertObject(node, entry);
        GrowExtents(node, box);
        OnModified();
        return true;
    }

    // Re-files an object whose box changed; one not in the tree is ignored.
    void UpdateObject(const Object& object) {
        if (NodeObject* entry = Find(object)) Update(entry);
    }

    void RemoveObject(const Object& object, bool tidy) {
        typename ObjectSet::Node* found = FindForRemoval(NodeObject(object));
        if (!found) return;
        NodeObject* entry = &found->GetValue();
        Node* node = entry->node;
        // The object's node and its ring neighbours are far from its set node in
        // memory: the set's own relinking runs while they come. The set node's
        // memory goes back last, as it always has, so the pool hands out the same
        // addresses afterwards.
        __builtin_prefetch(node, 1);
        __builtin_prefetch(&node->parent, 1);
        __builtin_prefetch(entry->next, 1);
        __builtin_prefetch(entry->prev, 1);
        m_objects.UnlinkNode(found);
        DeleteObject(node, entry);
        if (tidy) {
            __builtin_prefetch(node->parent, 1);
            ShrinkExtents(node);
            CheckEmpty(node);
        }
        m_objects.DeleteNode(found);
        OnModified();
    }

    void RemoveAll() {
        m_objects.RemoveAll();
        DeleteNode(m_pRoot);
        m_pRoot = nullptr;
        OnModified();
    }

    bool IsEmpty() const { return m_objects.GetSize() == 0; }
    int GetNumObjects() const { return m_objects.GetSize(); }
    // The object with the smallest key, or null.
    const NodeObject* GetFirstObject() const {
        auto it = m_objects.First();
        return it ? &*it : nullptr;
    }
    // The tree's record of an object, or null when it is not in the tree.
    const NodeObject* FindObject(const Object& object) const { return Find(object); }

    // The root, balanced, to start a walk with.
    eNodeIterator BalancedRoot() { return eNodeIterator(m_pRoot, true, this); }
    eNodeIterator Root() { return eNodeIterator(m_pRoot, false, this); }
    const Node* GetRoot() const { return m_pRoot; }

    void OnModified() {
        if (m_nTraversalState == kGuarded) m_nTraversalState = kModifiedWhileGuarded;
    }
    int GetTraversalState() const { return m_nTraversalState; }

private:
    friend class eNodeIterator;

    // Rings shorter than this are walked as rings: their array would save little.
    static constexpr unsigned int kListMin = 8;
    static constexpr int kListAhead = 4;
    // Nothing in a node needs more; a wider alignment would pad every node.
    static constexpr int kNodeAlignment = 8;
    static_assert(sizeof(Node) == 96 && alignof(Node) <= kNodeAlignment, "a node stays small");

    // The node's ring as an array, built when stale; null when there is no memory
    // for it or the ring is too long for its count. An array is rebuilt in place
    // while it is large enough; a walk on an older copy checks each entry against
    // the ring. Memory is let go only with the epoch moved on, so that such a walk
    // stops reading it.
    NodeObject* const* ObjectList(Node* n) {
        if (n->listValid) return n->list;
        const unsigned int count = n->count;
        if (count > n->listCap) {
            if (count > 0xFFFFu) return nullptr;
            unsigned int cap = n->listCap ? n->listCap : kListMin;
            while (cap < count) cap *= 2;
            if (cap > 0xFFFFu) cap = 0xFFFFu;
            void* p = m_allocator.Alloc(static_cast<int>(cap * sizeof(NodeObject*)), 8);
            if (!p) return nullptr;
            FreeList(n);
            n->list = static_cast<NodeObject**>(p);
            n->listCap = static_cast<unsigned short>(cap);
        }
        NodeObject* e = n->objects;
        for (unsigned int i = 0; i < count; ++i, e = e->next) n->list[i] = e;
        n->listValid = 1;
        return n->list;
    }

    void FreeList(Node* n) {
        if (!n->list) return;
        m_allocator.Free(n->list);
        n->list = nullptr;
        n->listCap = 0;
        n->listValid = 0;
        ++m_nListEpoch;
    }

    void FreeNode(Node* n) {
        FreeList(n);
        m_allocator.Free(n);
    }

    // The set's lookup, fetching both children of each node while it compares. A
    // removal's path is seldom in the cache, and waiting for each node in turn is
    // most of its time; adds and moves find theirs there, and keep the plain lookup.
    typename ObjectSet::Node* FindForRemoval(const NodeObject& key) const {
        typename ObjectSet::Node* n = m_objects.GetRoot();
        while (n) {
            // A missing child fetches this node again: no null address.
            auto* l = n->GetLeftChild();
            auto* r = n->GetRightChild();
            __builtin_prefetch(l ? l : n);
            __builtin_prefetch(r ? r : n);
            const int c = NodeObjectCompare::Compare(key, n->GetValue());
            if (c == 0) return n;
            n = c < 0 ? l : r;
        }
        return nullptr;
    }

    NodeObject* Find(const Object& object) const {
        auto* n = m_objects.FindNode(NodeObject(object));
        return n ? &n->GetValue() : nullptr;
    }

    Node* NewNode(Node* parent) {
        void* p = m_allocator.Alloc(static_cast<int>(sizeof(Node)), kNodeAlignment);
        if (!p) return nullptr;
        Node* n = static_cast<Node*>(p);
        mBox empty;
        empty.SetEmpty();
        n->bounds.Set(empty);
        n->splitPoint.Set(0.0f, 0.0f, 0.0f);
        n->splitAxis = 0;
        n->parent = parent;
        n->children[0] = n->children[1] = n->children[2] = nullptr;
        n->objects = nullptr;
        n->count = 0;
        n->split = 0;
        n->boundsValid = 0;
        n->staleToRoot = 0;
        n->listValid = 0;
        n->listCap = 0;
        n->list = nullptr;
        return n;
    }

    // The whole subtree, children before their parent; without recursion, since a
    // tree of moving objects may grow deep in one place.
    void DeleteNode(Node* node) {
        if (!node) return;
        Node* stop = node->parent;
        Node* n = node;
        while (n != stop) {
            Node* child = nullptr;
            for (Node*& c : n->children)
                if (c) {
                    child = c;
                    c = nullptr;
                    break;
                }
            if (child) {
                n = child;
                continue;
            }
            Node* up = n->parent;
            if (n == node) up = stop;
            FreeNode(n);
            n = up;
        }
    }

    // --- Bounds ---

    void UpdateExtents(Node* node) {
        mBox b;
        b.SetEmpty();
        if (NodeObject* first = node->objects) {
            NodeObject* e = first;
            do {
                mBox ob;
                e->object.GetAABB(&ob);
                b.Extend(ob);
                e = e->next;
            } while (e != first);
        }
        for (Node* c : node->children)
            if (c) b.Extend(GetExtents(c));
        node->bounds.Set(b);
        node->boundsValid = 1;
        // Stale nodes below that were marked up to the root were all recomputed on
        // the way here; only this one is left to clear.
        node->staleToRoot = 0;
    }

    mBox GetExtents(Node* node) {
        if (!node->boundsValid) UpdateExtents(node);
        return node->bounds.Get();
    }

    // Stale nodes are left stale: they will be recomputed whole.
    static void GrowExtents(Node* node, const mBox& box) {
        for (Node* n = node; n; n = n->parent)
            if (n->boundsValid) n->bounds.Extend(box);
    }

    static void ShrinkExtents(Node* node) {
        for (Node* n = node; n && !n->staleToRoot; n = n->parent) {
            n->boundsValid = 0;
            n->staleToRoot = 1;
        }
    }

    // --- Routing ---

    // -1 keeps the box in this node: the node is not split, or the box is larger than
    // one eighth of the node. Otherwise the side of the split plane, 0 when touching.
    int WhichChild(Node* node, const mBox& box) {
        using namespace eDynamicAABBTreeDetail;
        if (!node->split) return -1;
        const mBox b = GetExtents(node);
        if (Volume(box) > 0.125 * Volume(b)) return -1;
        const int a = node->splitAxis;
        const double c = Centre(box, a), h = HalfSize(box, a), s = node->splitPoint[a];
        if (c + h < s) return Node::kBelow;
        if (c - h > s) return Node::kAbove;
        return Node::kStraddling;
    }

    Node* GetOrAllocChild(Node* node, int i) {
        if (i < 0) return nullptr;
        if (!node->children[i]) node->children[i] = NewNode(node);
        return node->children[i];
    }

    Node* LocateBestNode(Node* start, const mBox& box) {
        Node* n = start;
        for (;;) {
            const int i = WhichChild(n, box);
            if (i < 0) return n;
            n = GetOrAllocChild(n, i);
            if (!n) return start;
        }
    }

    // --- Object rings ---

    static void LinkLast(NodeObject*& first, NodeObject* entry) {
        if (!first) {
            first = entry->next = entry->prev = entry;
            return;
        }
        NodeObject* last = first->prev;
        entry->prev = last;
        entry->next = first;
        last->next = entry;
        first->prev = entry;
    }

    static void InsertObject(Node* node, NodeObject* entry) {
        node->listValid = 0;
        LinkLast(node->objects, entry);
        entry->node = node;
        ++node->count;
    }

    static void DeleteObject(Node* node, NodeObject* entry) {
        node->listValid = 0;
        if (entry->next == entry) {
            node->objects = nullptr;
        } else {
            if (node->objects == entry) node->objects = entry->next;
            entry->prev->next = entry->next;
            entry->next->prev = entry->prev;
        }
        entry->next = entry->prev = nullptr;
        entry->node = nullptr;
        --node->count;
    }

    // --- Splitting ---

    // Every node a walk enters comes here, and nearly all are split already or small
    // with valid bounds: that answer is one test, without a branch between its parts.
    // Whether a node is split follows no pattern a processor could predict, and a
    // walk meets its children before their memory has come: a branch on it would
    // be mispredicted, and every load after it made again.
    [[gnu::always_inline]] void Balance(Node* node) {
        const unsigned int unsplit = node->split ^ 1u;
        const unsigned int stale = node->boundsValid ^ 1u;
        const unsigned int crowded = node->count > static_cast<unsigned int>(kSplitThreshold);
        if (__builtin_expect((unsplit & (stale | crowded)) != 0, 0)) Settle(node);
    }

    [[gnu::noinline]] void Settle(Node* node) {
        if (!node->boundsValid) UpdateExtents(node);
        if (node->count <= static_cast<unsigned int>(kSplitThreshold)) return;
        Split(node);
    }

    [[gnu::noinline]] void Split(Node* node) {
        using namespace eDynamicAABBTreeDetail;
        const mBox b = node->bounds.Get();

        double sum[3] = {0.0, 0.0, 0.0};
        unsigned int n = 0;
        NodeObject* e = node->objects;
        do {
            mBox ob;
            e->object.GetAABB(&ob);
            for (int a = 0; a < 3; ++a) sum[a] += Centre(ob, a);
            ++n;
            e = e->next;
        } while (e != node->objects);
        node->splitPoint.Set(static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n),
                             static_cast<float>(sum[2] / n));

        node->split = 1;
        const double sx = HalfSize(b, 0), sy = HalfSize(b, 1), sz = HalfSize(b, 2);
        node->splitAxis = static_cast<unsigned char>((sx > sy && sx > sz) ? 0 : (sy > sx && sy > sz) ? 1 : 2);

        // Everything out of the node in ring order, into the ring of its child or
        // aside when it is too large for any.
        NodeObject* aside = nullptr;
        NodeObject* bins[Node::kChildren] = {nullptr, nullptr, nullptr};
        while (NodeObject* o = node->objects) {
            DeleteObject(node, o);
            mBox ob;
            o->object.GetAABB(&ob);
            const int i = WhichChild(node, ob);
            LinkLast(i < 0 ? aside : bins[i], o);
        }
        while (NodeObject* o = aside) {
            Unlink(aside, o);
            InsertObject(node, o);
        }
        int filled = 0;
        for (NodeObject* r : bins) filled += r ? 1 : 0;
        for (int i = 0; i < Node::kChildren; ++i) {
            // Only a side that receives objects gets a child: an empty one would hold
            // an empty box, which a walk's box test must then meet. A split that sends
            // everything one way makes no child: the objects stay.
            if (!bins[i]) continue;
            Node* to = filled == 1 ? node : GetOrAllocChild(node, i);
            if (!to) to = node;
            while (NodeObject* o = bins[i]) {
                Unlink(bins[i], o);
                InsertObject(to, o);
            }
        }
        for (Node* c : node->children)
            if (c) UpdateExtents(c);
    }

    // Unlinks from a ring that belongs to no node.
    static void Unlink(NodeObject*& first, NodeObject* o) {
        if (o->next == o) {
            first = nullptr;
        } else {
            if (first == o) first = o->next;
            o->prev->next = o->next;
            o->next->prev = o->prev;
        }
        o->next = o->prev = nullptr;
    }

    // --- Moving ---

    void Update(NodeObject* entry) {
        Node* home = entry->node;
        mBox box;
        entry->object.GetAABB(&box);
        if (home->bounds == box) return;

        Node* n = home;
        GetExtents(n);
        while (n->parent && n->bounds.Get().Contains(box) != 2) {
            n = n->parent;
            GetExtents(n);
        }
        Node* target = LocateBestNode(n, box);
        if (target == home) {
            GrowExtents(home, box);
            for (Node* a = home; a; a = a->parent) {
                const mBox b = a->bounds.Get();
                if (box.min.x <= b.min.x || box.min.y <= b.min.y || box.min.z <= b.min.z || box.max.x >= b.max.x ||
                    box.max.y >= b.max.y || box.max.z >= b.max.z)
                    a->boundsValid = 0;
            }
        } else {
            DeleteObject(home, entry);
            entry->object.GetAABB(&box);
            Node* to = LocateBestNode(target, box);
            InsertObject(to, entry);
            GrowExtents(to, box);
            ShrinkExtents(home);
            CheckEmpty(home);
        }
        OnModified();
    }

    // --- Pruning ---

    void CheckEmpty(Node* node) {
        while (node) {
            int k = 0;
            Node* only = nullptr;
            for (Node* c : node->children)
                if (c) {
                    ++k;
                    only = c;
                }
            Node* parent = node->parent;
            if (node->objects || k) {
                // A chain link with one child and a parent is cut out of the tree.
                if (k == 1 && parent) {
                    while (NodeObject* o = node->objects) {
                        DeleteObject(node, o);
                        InsertObject(parent, o);
                    }
                    ShrinkExtents(parent);
                    for (Node*& c : parent->children)
                        if (c == node) c = only;
                    only->parent = parent;
                    node->children[0] = node->children[1] = node->children[2] = nullptr;
                    FreeNode(node);
                }
                return;
            }
            if (!parent) {
                if (node->split) UnsplitNode(node);
                return;
            }
            for (Node*& c : parent->children)
                if (c == node) c = nullptr;
            FreeNode(node);
            if (!parent->children[0] && !parent->children[1] && !parent->children[2]) UnsplitNode(parent);
            node = parent;
        }
    }

    static void UnsplitNode(Node* node) {
        node->children[0] = node->children[1] = node->children[2] = nullptr;
        node->split = 0;
    }

    Node* m_pRoot;
    [[no_unique_address]] Allocator m_allocator;
    ObjectSet m_objects;
    int m_nTraversalState;
    unsigned int m_nListEpoch;  // moves on whenever an object array's memory is let go
};
