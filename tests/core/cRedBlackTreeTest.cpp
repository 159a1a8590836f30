// Red-black tree, sets and maps: shapes worked out by hand, removal with its
// fix-up, copies, node allocators, and seeded churn against std::set/std::map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/cFixedSizeAllocator.h"
#include "core/cHandle.h"
#include "core/cMap.h"
#include "core/cMemPool.h"
#include "core/cMemPoolAllocator.h"
#include "core/cRedBlackTree.h"
#include "core/cSet.h"

namespace {

// The pool is handed to cMemPoolAllocator as a template argument, so it must be a namespace-scope
// object; a pool local to a test could not be named there. PoolAlloc objects are made on the spot
// wherever one is needed, so what lasts between an Alloc and its Free is in this pool, not in the
// allocator.
cDynamicMemPool g_treePool("RBTreeTest", 0x200000, 0x40, 1.0f);

using PoolAlloc = cMemPoolAllocator<g_treePool>;

// Forwards to the test pool, counts blocks and can be told to run dry after a
// number of further allocations.
class CountingAlloc {
public:
    // The counters are static, so sets, copies and inner sets that use this allocator share them.
    // A test can therefore add up nodes over several containers, but must not assume that a count
    // belongs to one of them.
    static inline int s_allocs = 0;
    static inline int s_frees = 0;
    static inline int s_budget = -1;  // allocations still allowed; -1 is no limit

    // Static counters outlive a test. Without this call from SetUp, a budget left at 0 by one test
    // would starve the next.
    static void Reset() {
        s_allocs = s_frees = 0;
        s_budget = -1;
    }
    static int Live() { return s_allocs - s_frees; }

    void* Alloc(int size, int alignment) {
        // A budget of 4 lets four calls through, counting down to 0, and the fifth gets null. A
        // budget of -1 passes both tests untouched. The budget is spent before the pool is asked,
        // so a failure in the pool itself uses up one allocation too.
        if (s_budget == 0) return nullptr;
        if (s_budget > 0) --s_budget;
        void* p = PoolAlloc().Alloc(size, alignment);
        if (p) ++s_allocs;
        return p;
    }
    // Counts the call even for a null pointer. That is what lets a test that passes null to
    // DeleteNode see from s_frees that the call never got this far.
    void Free(void* p) {
        ++s_frees;
        PoolAlloc().Free(p);
    }
};

using IntSet = cSet<int, CountingAlloc>;
using FixedIntSet = cSet<int, cFixedSizeAllocator<cRedBlackTreeNode<int>, 200>>;

// Tests that use CountingAlloc or the shared pool belong on this fixture, since it resets the
// counters and checks the balance. The plain TEST cases further down use allocators that keep
// their own books.
class cRedBlackTreeTest : public testing::Test {
protected:
    void SetUp() override {
        CountingAlloc::Reset();
        // The pool's used size is recorded as well as the counters, because nodes taken through
        // PoolAlloc directly, such as those of SetMap, pass the counters by.
        m_usedBefore = g_treePool.GetAllocator()->GetUsedSize();
    }
    // Runs after the test body has returned, so containers local to the test are already
    // destroyed. Their destructors must have given back whatever the test did not remove itself.
    void TearDown() override {
        // Every node went back to the pool.
        EXPECT_EQ(CountingAlloc::Live(), 0);
        EXPECT_EQ(g_treePool.GetAllocator()->GetUsedSize(), m_usedBefore);
    }
    unsigned int m_usedBefore = 0;
};

// "value colour(left,right)" with '-' for a missing child; leaves have no brackets.
template <typename Node>
std::string Shape(const Node* n) {
    // Recursion goes as deep as the tree, so this suits the small trees compared by shape, not the
    // long chain in the deep test.
    if (!n) return "-";
    std::string s = std::to_string(n->GetValue()) + (n->IsBlack() ? "B" : "R");
    // Both children are written as soon as one exists, which shows the side a lone child hangs on:
    // a black 2 with a red left child 1 gives "2B(1R,-)", with the child on the right "2B(-,1R)".
    if (n->GetLeftChild() || n->GetRightChild())
        s += "(" + Shape(n->GetLeftChild()) + "," + Shape(n->GetRightChild()) + ")";
    return s;
}

// Walks the tree by hand and checks every invariant the tree keeps; with
// redBlack also the colour rules (a copy cut short by a dry allocator breaks them).
template <typename Tree, typename Less>
testing::AssertionResult CheckRedBlackTree(const Tree& tree, Less less, bool redBlack) {
    using Node = typename Tree::Node;
    const Node* root = tree.GetRoot();
    // An empty tree has nothing to walk, so the size and the iterator are checked against that
    // here, and the code below may rely on a root.
    if (!root) {
        if (tree.GetSize() != 0) return testing::AssertionFailure() << "no root but size " << tree.GetSize();
        if (tree.First().IsValid()) return testing::AssertionFailure() << "First of an empty tree is valid";
        return testing::AssertionSuccess();
    }
    // Shifting out bit zero drops the colour and leaves the parent address. A black root has the
    // word 1, which shifts to 0 and passes.
    if (root->GetParentWord() >> 1 != 0) return testing::AssertionFailure() << "root has a parent";
    if (!root->IsBlack()) return testing::AssertionFailure() << "red root";

    std::vector<const Node*> inOrder;
    std::string fault;
    // Returns the black height (null leaves count one), or -1 on a fault.
    std::function<int(const Node*)> walk = [&](const Node* n) -> int {
        if (!n) return 1;
        // Links are checked from the parent's side, before going down. The raw word is masked
        // rather than read through GetParent, so the stored bits themselves are tested.
        for (const Node* c : {n->GetLeftChild(), n->GetRightChild()}) {
            if (c && (c->GetParentWord() & ~uintptr_t(1)) != reinterpret_cast<uintptr_t>(n)) {
                fault = "child's parent link does not point to its parent";
                return -1;
            }
            if (redBlack && c && n->IsRed() && c->IsRed()) {
                fault = "red node with a red child";
                return -1;
            }
        }
        // Left subtree, node, right subtree: this order is what makes inOrder a sorted list if the
        // tree is ordered. A -1 is passed up at once, so it is never compared as a height and the
        // first fault's text survives.
        int lh = walk(n->GetLeftChild());
        if (lh < 0) return -1;
        inOrder.push_back(n);
        int rh = walk(n->GetRightChild());
        if (rh < 0) return -1;
        if (redBlack && lh != rh) {
            fault = "unequal black heights";
            return -1;
        }
        // In 2B(1B,4R(3B,6B(5R,7R))) the red leaves 5 and 7 return 1, so 6 returns 2, as does 3.
        // Red 4 adds nothing and returns 2, the same as black 1, and the root returns 3.
        return lh + (n->IsBlack() ? 1 : 0);
    };
    if (walk(root) < 0) return testing::AssertionFailure() << fault;
    // The walk counts nodes that can really be reached, so this catches a size that was not
    // adjusted as well as a subtree lost in a relink.
    if (static_cast<int>(inOrder.size()) != tree.GetSize())
        return testing::AssertionFailure() << inOrder.size() << " nodes but size " << tree.GetSize();
    // Comparing neighbours is enough, as the order is transitive. The comparison is strict, so two
    // equal elements side by side fail as well.
    for (size_t i = 1; i < inOrder.size(); ++i)
        if (!less(inOrder[i - 1]->GetValue(), inOrder[i]->GetValue()))
            return testing::AssertionFailure() << "in-order walk not strictly ascending at " << i;
    // The iterator walks the same nodes in the same order.
    size_t i = 0;
    // The bound is tested before inOrder is read, so an iterator that runs on too long, or goes
    // round in a circle, ends in a failure instead of a read past the end.
    for (auto it = tree.First(); it; ++it, ++i)
        if (i >= inOrder.size() || it.GetNode() != inOrder[i])
            return testing::AssertionFailure() << "iteration differs from the in-order walk at " << i;
    // Reached when the iterator became invalid by itself; a smaller count means that it missed
    // nodes at the end.
    if (i != inOrder.size()) return testing::AssertionFailure() << "iteration stopped early at " << i;
    return testing::AssertionSuccess();
}

template <typename Tree>
std::vector<int> Elements(const Tree& tree) {
    // The elements come out in the tree's own order and are not sorted here, so comparing with a
    // model also compares the order. The model must use a matching comparator.
    std::vector<int> v;
    for (auto it = tree.First(); it; ++it) v.push_back(*it);
    return v;
}

// --- Nodes ---------------------------------------------------------------------

TEST(cRedBlackTreeNode, ColourSharesBitZeroOfTheParentWord) {
    cRedBlackTreeNode<int> a(1), b(2);
    EXPECT_EQ(b.GetParentWord(), 0u);  // fresh: no parent, red
    EXPECT_TRUE(b.IsRed());
    b.SetBlack();
    // The parent is set on a node already black, and the colour must survive. The two can share a
    // word because a node's alignment leaves bit zero of its address free.
    b.SetParent(&a);
    EXPECT_EQ(b.GetParentWord(), reinterpret_cast<uintptr_t>(&a) | 1);
    EXPECT_EQ(b.GetParent(), &a);
    b.SetRed();
    EXPECT_EQ(b.GetParentWord(), reinterpret_cast<uintptr_t>(&a));
    // Taking the parent away from a red node must bring the whole word back to zero, just like a
    // fresh node.
    b.SetParent(nullptr);
    EXPECT_EQ(b.GetParentWord(), 0u);

    // Hanging a child re-parents it and keeps its colour.
    b.SetBlack();
    EXPECT_EQ(a.SetRightChild(&b), &b);
    EXPECT_EQ(b.GetParentWord(), reinterpret_cast<uintptr_t>(&a) | 1);
    EXPECT_TRUE(b.IsRightChild());
    EXPECT_FALSE(b.IsLeftChild());
    // Node a has no parent, so both questions must answer no without following a null link.
    EXPECT_FALSE(a.IsLeftChild());
    EXPECT_FALSE(a.IsRightChild());
    // A null child is a normal argument, used to cut a link; there is then no node whose parent
    // could be set.
    EXPECT_EQ(a.SetLeftChild(nullptr), nullptr);
    EXPECT_EQ(a.GetLeftChild(), nullptr);

    cRedBlackTreeNode<int> slot;  // a fixed allocator's slot: links zeroed
    EXPECT_EQ(slot.GetParentWord(), 0u);
    EXPECT_EQ(slot.GetLeftChild(), nullptr);
    EXPECT_EQ(slot.GetRightChild(), nullptr);
}

// --- Shapes worked out by hand -------------------------------------------------

struct ShapeCase {
    // Also becomes the test's name once unsuitable characters are replaced, so two cases must not
    // end up with the same text.
    const char* name;
    std::vector<int> ops;  // k adds k, -k removes k
    const char* shape;
};

// Adding 1..7 in order: 2B(1B,4R(3B,6B(5R,7R))). A node with two children is
// replaced by its in-order successor, then the colours are repaired.
const ShapeCase kShapes[] = {
    {"ascending", {1, 2, 3, 4, 5, 6, 7}, "2B(1B,4R(3B,6B(5R,7R)))"},
    {"descending three", {3, 2, 1}, "2B(1R,3R)"},
    {"zigzag three", {1, 3, 2}, "2B(1R,3R)"},
    {"remove black leaf", {1, 2, 3, 4, 5, 6, 7, -1}, "4B(2B(-,3R),6B(5R,7R))"},
    {"remove red leaf", {1, 2, 3, 4, 5, 6, 7, -7}, "2B(1B,4R(3B,6B(5R,-)))"},
    {"remove inner, successor is the right child", {1, 2, 3, 4, 5, 6, 7, -6}, "2B(1B,4R(3B,7B(5R,-)))"},
    {"remove inner, successor from further down", {1, 2, 3, 4, 5, 6, 7, -4}, "2B(1B,5R(3B,6B(-,7R)))"},
    {"remove root, black successor", {1, 2, 3, 4, 5, 6, 7, -2}, "3B(1B,6R(4B(-,5R),7B))"},
    {"root without right child", {2, 1, -2}, "1B"},
    {"only element", {5, -5}, "-"},
    {"absent key", {2, 1, -9}, "2B(1R,-)"},
    {"insert after removal", {1, 2, 3, 4, 5, 6, 7, -6, 6}, "2B(1B,4R(3B,6B(5R,7R)))"},
};

// Takes the allocator checks from the fixture and the cases from the parameter, so each row of the
// table is also a test for leaked nodes.
class ShapeTest : public cRedBlackTreeTest, public testing::WithParamInterface<ShapeCase> {};

// The removal rows can be followed on paper. Taking 1 out of the seven-node tree leaves a gap
// beside red 4. A left rotation lifts 4 to a black root over red 2, whose other child is black 3.
// Then 3 turns red and 2 black: 4B(2B(-,3R),6B(5R,7R)).
TEST_P(ShapeTest, MatchesHandWorkedTree) {
    const ShapeCase& c = GetParam();
    std::set<int> model;
    {
        IntSet set;
        for (int op : c.ops) {
            // Zero would land in the removal branch, so keys in the table start at 1. An add must
            // succeed here, so a case may not add a key that is still present.
            if (op > 0) {
                EXPECT_TRUE(set.Add(op).IsValid());
                model.insert(op);
            } else {
                set.Remove(-op);
                // Erasing an absent key leaves the model alone, so the row that removes 9 from a
                // set of 2 and 1 expects size 2 on both sides.
                model.erase(-op);
            }
        }
        EXPECT_EQ(Shape(set.GetRoot()), c.shape);
        EXPECT_EQ(set.GetSize(), static_cast<int>(model.size()));
        // One block per element: a removal that unlinked a node without freeing it would show
        // here, before the destructor could hide it.
        EXPECT_EQ(CountingAlloc::Live(), set.GetSize());
        EXPECT_TRUE(CheckRedBlackTree(set, std::less<int>(), true));
    }
}

INSTANTIATE_TEST_SUITE_P(cRedBlackTree, ShapeTest, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             std::string n;
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names. A comma and the space after it each become an
                             // underscore, so "root, black" turns into "root__black".
                             for (const char* p = info.param.name; *p; ++p) n += isalnum(*p) ? *p : '_';
                             return n;
                         });

TEST_F(cRedBlackTreeTest, RemovingThroughAnIteratorAndInvalidIteratorsAreQuiet) {
    IntSet set;
    for (int v : {1, 2, 3, 4, 5, 6, 7}) set.Add(v);
    // A default-built iterator refers to no node, as does one from a failed Find. Removing through
    // it must do nothing, which is why callers may pass the result of Find straight to Remove.
    set.Remove(IntSet::cConstIterator());
    EXPECT_EQ(set.GetSize(), 7);
    // Gives the same shape as the table's row that removes 4 by key, so both ways of removing must
    // relink alike.
    set.Remove(set.Find(4));
    EXPECT_EQ(Shape(set.GetRoot()), "2B(1B,5R(3B,6B(-,7R)))");
    EXPECT_FALSE(set.Find(4).IsValid());
    set.DeleteNode(nullptr);
    // Seven nodes were added and one was really removed. A second free would mean that the invalid
    // iterator or the null node had reached the allocator.
    EXPECT_EQ(CountingAlloc::s_frees, 1);
}

TEST_F(cRedBlackTreeTest, AddingToAnEmptyTreeGivesABlackRoot) {
    IntSet set;
    auto it = set.Add(42);
    ASSERT_TRUE(it.IsValid());
    EXPECT_EQ(*it, 42);
    EXPECT_EQ(set.GetSize(), 1);
    EXPECT_EQ(set.GetRoot(), it.GetNode());
    EXPECT_EQ(set.GetRoot()->GetParentWord(), 1u);  // no parent, black
}

// The tag takes no part in operator<, so two values with the same key are equal to the set, yet a
// test can still tell which of them is stored.
struct Tagged {
    int key;
    char tag;
    bool operator<(const Tagged& o) const { return key < o.key; }
};

TEST_F(cRedBlackTreeTest, AddingAnEqualElementKeepsTheStoredOne) {
    cSet<Tagged, CountingAlloc> set;
    ASSERT_TRUE(set.Add({5, 'a'}).IsValid());
    set.Add({3, 'x'});
    EXPECT_FALSE(set.Add({5, 'b'}).IsValid());
    EXPECT_EQ(set.GetSize(), 2);
    // Still two after three calls to Add: the duplicate is found before a node is taken, so a
    // refusal needs no memory and leaves nothing to free.
    EXPECT_EQ(CountingAlloc::s_allocs, 2);
    auto it = set.Find({5, '?'});
    ASSERT_TRUE(it.IsValid());
    EXPECT_EQ(it->tag, 'a');
}

TEST_F(cRedBlackTreeTest, AddWithoutANodeLeavesTheTreeUnchanged) {
    IntSet set;
    // The failure is tried first on an empty tree, where the new node would have become the root,
    // and then on a filled one, where it would have been linked and perhaps recoloured.
    CountingAlloc::s_budget = 0;
    EXPECT_FALSE(set.Add(1).IsValid());
    EXPECT_EQ(set.GetRoot(), nullptr);
    EXPECT_EQ(set.GetSize(), 0);
    CountingAlloc::s_budget = -1;
    for (int v : {1, 2, 3}) set.Add(v);
    CountingAlloc::s_budget = 0;
    EXPECT_FALSE(set.Add(4).IsValid());
    // A normal insertion of 4 would have turned 1 and 3 black. The old colours show that no repair
    // began before the node was in hand.
    EXPECT_EQ(Shape(set.GetRoot()), "2B(1R,3R)");
    EXPECT_EQ(set.GetSize(), 3);
}

// --- Iteration -----------------------------------------------------------------

TEST_F(cRedBlackTreeTest, IterationEndsInvalidAndStaysInvalid) {
    IntSet set;
    EXPECT_FALSE(set.First().IsValid());
    EXPECT_FALSE(static_cast<bool>(set.First()));
    for (int v : {4, 2, 6, 1, 3, 5, 7}) set.Add(v);
    EXPECT_EQ(Elements(set), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    // The flag picks the end to start from: true gives the smallest element, false the largest.
    // Both forms take a subtree's root, here the whole tree's.
    IntSet::cConstIterator last(set.GetRoot(), false);
    ASSERT_TRUE(last.IsValid());
    EXPECT_EQ(*last, 7);
    EXPECT_EQ(*IntSet::cConstIterator(set.GetRoot(), true), 1);
    ++last;
    EXPECT_FALSE(last.IsValid());
    // Stepping an iterator that is already past the end must leave it invalid, without wrapping
    // round or following a null node.
    ++last;
    EXPECT_FALSE(last.IsValid());
    EXPECT_FALSE(IntSet::cConstIterator(nullptr, true).IsValid());
    EXPECT_EQ(IntSet::cConstIterator::Min(nullptr), nullptr);
}

// Pointers order by their unsigned value, so an address with the top bit set
// sorts after a small one.
TEST_F(cRedBlackTreeTest, PointersOrderAsUnsignedNumbers) {
    // The type is never completed, so the set cannot look inside the objects. The addresses below
    // are made up and may be compared but not followed.
    struct Obj;
    cSet<const Obj*, CountingAlloc> set;
    // As a signed number this is -16 and would sort before 0x10. The next value does the same to a
    // comparison cut down to 32 signed bits, so both mistakes would change the expected order.
    const Obj* high = reinterpret_cast<const Obj*>(~uintptr_t(0) - 15);
    const Obj* bit31 = reinterpret_cast<const Obj*>(uintptr_t(0x80000000u));
    const Obj* low = reinterpret_cast<const Obj*>(uintptr_t(0x10));
    for (const Obj* p : {high, low, bit31}) set.Add(p);
    std::vector<const Obj*> order;
    for (auto it = set.First(); it; ++it) order.push_back(*it);
    EXPECT_EQ(order, (std::vector<const Obj*>{low, bit31, high}));
    EXPECT_TRUE(set.Find(bit31).IsValid());
}

// Writes the value straight into the handle, so a test can have any value without an object behind
// it. The assertion guards the copy: it would overrun or leave bytes unset if the sizes ever
// differed.
cHandle HandleOf(unsigned int value) {
    cHandle h;
    static_assert(sizeof h == sizeof value);
    memcpy(static_cast<void*>(&h), &value, sizeof value);
    return h;
}

// Handles order by their value, even when none of them reaches an object (which
// would make them all equal through their conversion to an object pointer).
TEST_F(cRedBlackTreeTest, HandlesOrderByTheirUnsignedValue) {
    // The three values are added out of order, and the largest has its top bit set, so a signed
    // comparison would put it first.
    const cHandle high = HandleOf(0x80000001u), low = HandleOf(0x00010002u), mid = HandleOf(0x00030001u);
    cSet<cHandle, CountingAlloc> set;
    for (const cHandle& h : {high, low, mid}) EXPECT_TRUE(set.Add(h).IsValid());
    std::vector<unsigned int> order;
    for (auto it = set.First(); it; ++it) order.push_back(it->GetValue());
    EXPECT_EQ(order, (std::vector<unsigned int>{0x00010002u, 0x00030001u, 0x80000001u}));

    cMap<cHandle, int, CountingAlloc> map;
    map.FindOrAdd(high, 1);
    map.FindOrAdd(low, 2);
    // If handles without an object compared equal, the second FindOrAdd would return the first
    // entry and the size would stay at 1.
    EXPECT_EQ(map.GetSize(), 2);
    EXPECT_EQ(map.Find(low).GetValue(), 2);
    EXPECT_EQ(map.First().GetKey().GetValue(), 0x00010002u);
}

// --- Copies --------------------------------------------------------------------

template <typename Node>
void CollectNodes(const Node* n, std::set<const void*>* out) {
    // Gathers bare addresses, so the nodes of two trees can be compared by identity and not by the
    // values they hold.
    if (!n) return;
    out->insert(n);
    CollectNodes(n->GetLeftChild(), out);
    CollectNodes(n->GetRightChild(), out);
}

TEST_F(cRedBlackTreeTest, CopyKeepsShapeAndColoursAndSharesNoNodes) {
    IntSet src;
    // Remove 4 first, so the shape is not one that insertion alone makes.
    for (int v : {1, 2, 3, 4, 5, 6, 7, 8}) src.Add(v);
    src.Remove(4);
    const std::string shape = Shape(src.GetRoot());
    IntSet copy(src);
    EXPECT_EQ(Shape(copy.GetRoot()), shape);
    EXPECT_EQ(copy.GetSize(), 7);
    EXPECT_TRUE(CheckRedBlackTree(copy, std::less<int>(), true));
    std::set<const void*> a, b;
    CollectNodes(src.GetRoot(), &a);
    CollectNodes(copy.GetRoot(), &b);
    for (const void* p : b) EXPECT_EQ(a.count(p), 0u);
    // Eight added and one removed leaves seven, and the copy has seven of its own. A shared node
    // would make this total smaller.
    EXPECT_EQ(CountingAlloc::Live(), 14);
}

TEST_F(cRedBlackTreeTest, AssigningOntoItselfChangesNothingAndOntoAnotherReplacesIt) {
    IntSet set, other;
    for (int v : {1, 2, 3, 4, 5, 6, 7}) set.Add(v);
    for (int v : {10, 20}) other.Add(v);
    const int allocs = CountingAlloc::s_allocs;
    // The assignment goes through a reference because compilers warn about a plain
    // self-assignment. The counters below show that it returned before it freed or copied
    // anything.
    IntSet& alias = set;
    set = alias;
    EXPECT_EQ(Shape(set.GetRoot()), "2B(1B,4R(3B,6B(5R,7R)))");
    EXPECT_EQ(CountingAlloc::s_allocs, allocs);
    EXPECT_EQ(CountingAlloc::s_frees, 0);

    other = set;
    // The two old nodes, 10 and 20, are freed by the assignment itself. Elements left over from
    // the old contents would also show in the shape and the size.
    EXPECT_EQ(CountingAlloc::s_frees, 2);
    EXPECT_EQ(Shape(other.GetRoot()), "2B(1B,4R(3B,6B(5R,7R)))");
    EXPECT_EQ(other.GetSize(), 7);
}

// Pre-order of 2B(1B,4R(3B,6B(5R,7R))) is 2,1,4,3,6,5,7: with room for four
// nodes the copy holds the first four and is still a consistent tree.
TEST_F(cRedBlackTreeTest, CopyThatRunsOutOfNodesStopsConsistent) {
    IntSet src;
    for (int v : {1, 2, 3, 4, 5, 6, 7}) src.Add(v);
    // The budgets cut the pre-order at different places. Six gives 2,1,4,3,6,5, so 6 ends up with
    // a left child and no right one; zero must leave a proper empty set.
    struct Case {
        int budget;
        const char* shape;
        int size;
    } cases[] = {{4, "2B(1B,4R(3B,-))", 4}, {0, "-", 0}, {1, "2B", 1}, {6, "2B(1B,4R(3B,6B(5R,-)))", 6}};
    for (const Case& c : cases) {
        CountingAlloc::s_budget = c.budget;
        IntSet copy(src);
        // Lifted at once, since the copy is already made and the Add below needs a node.
        CountingAlloc::s_budget = -1;
        EXPECT_EQ(Shape(copy.GetRoot()), c.shape) << c.budget;
        EXPECT_EQ(copy.GetSize(), c.size) << c.budget;
        // The colour rules are left out: with four nodes, 4 has black 3 on the left and nothing on
        // the right, so the black heights differ. Links, order, size and the black root must still
        // hold.
        EXPECT_TRUE(CheckRedBlackTree(copy, std::less<int>(), false)) << c.budget;
        // Still fully usable.
        EXPECT_TRUE(copy.Add(100).IsValid());
        // Removes the root, which is the hardest case for the repair in a tree with uneven
        // heights. With a budget of zero the copy holds just 100 and this removes nothing.
        copy.Remove(2);
        EXPECT_TRUE(CheckRedBlackTree(copy, std::less<int>(), false)) << c.budget;
    }
}

// The host heap, for a tree too big for the test pool.
class MallocAlloc {
public:
    static inline int s_live = 0;
    void* Alloc(int size, int alignment) {
        // aligned_alloc is traditionally required to get a size that is a multiple of the
        // alignment, so the size is rounded up: 20 bytes aligned to 8 become 27 / 8 * 8 = 24.
        void* p = std::aligned_alloc(static_cast<size_t>(alignment), static_cast<size_t>((size + alignment - 1) / alignment * alignment));
        if (p) ++s_live;
        return p;
    }
    void Free(void* p) {
        --s_live;
        std::free(p);
    }
};

// A chain far deeper than the call stack could recurse (as removals can leave
// a tree) copies and empties without recursion.
TEST(cRedBlackTreeDeep, CopyAndRemoveAllOfADegenerateTreeNeedNoRecursion) {
    using DeepSet = cSet<int, MallocAlloc>;
    DeepSet src;
    // Hang a long right spine by hand: the tree's own insertion would balance it.
    const int n = 400000;
    DeepSet::Node* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        // NewNode makes a node without placing it in the tree, so the loop links each one itself.
        // SetRightChild also sets the parent link, which a walk without a stack needs to find its
        // way back up.
        DeepSet::Node* node = src.NewNode(i);
        ASSERT_NE(node, nullptr);
        // Fresh nodes are red, so black is a colour that the copy has to carry over on purpose.
        // The loop over the copy checks for it.
        node->SetBlack();
        if (prev)
            prev->SetRightChild(node);
        else
            src.SetRoot(node);
        prev = node;
    }
    int made = 0;
    // Returns a detached tree that belongs to no set yet, and reports through made how many nodes
    // were built.
    DeepSet::Node* copy = src.CopyNode(src.GetRoot(), &made);
    EXPECT_EQ(made, n);
    int depth = 0;
    bool ordered = true;
    // Follows the right links in a loop, as a recursive check would itself run out of stack here.
    // The values were given out in order, so each must equal its depth.
    for (DeepSet::Node* c = copy; c; c = c->GetRightChild()) {
        ordered = ordered && c->GetValue() == depth && !c->GetLeftChild() && c->IsBlack();
        ++depth;
    }
    EXPECT_TRUE(ordered);
    EXPECT_EQ(depth, n);
    EXPECT_EQ(MallocAlloc::s_live, 2 * n);
    // Hand the copy to a tree of its own; both RemoveAlls walk without recursion.
    DeepSet holder;
    // The copy's nodes were made by src and are freed by holder. That works because MallocAlloc
    // keeps nothing per object; with a fixed pool, nodes could not change sets like this.
    holder.SetRoot(copy);
    holder.RemoveAll();
    src.RemoveAll();
    EXPECT_EQ(MallocAlloc::s_live, 0);
}

// --- Fixed node pool -----------------------------------------------------------

TEST(cRedBlackTreeFixed, TwoHundredNodeSetRefusesTheNextAndAcceptsAfterARemoval) {
    FixedIntSet set;
    // Multiples of 3 from 0 to 597 fill all 200 slots. So 300 is present for the removal below,
    // and 1000 is absent and can be refused only for lack of a slot.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(set.Add(i * 3).IsValid()) << i;
    EXPECT_EQ(set.GetAllocator().GetLiveCount(), 200);
    EXPECT_FALSE(set.Add(1000).IsValid());
    EXPECT_EQ(set.GetSize(), 200);
    EXPECT_FALSE(set.Find(1000).IsValid());
    EXPECT_TRUE(CheckRedBlackTree(set, std::less<int>(), true));

    set.Remove(300);
    EXPECT_EQ(set.GetAllocator().GetLiveCount(), 199);
    // The same key that was refused now fits, so the slot that 300 gave back must have been taken
    // up again.
    auto it = set.Add(1000);
    ASSERT_TRUE(it.IsValid());
    EXPECT_EQ(*it, 1000);
    EXPECT_EQ(set.GetSize(), 200);
    // Nodes live inside the set's own pool.
    const auto* slots = set.GetAllocator().GetSlots();
    for (auto i = set.First(); i; ++i) {
        // The pointers are compared in whole nodes: valid ones run from the first slot up to, but
        // not including, slots + 200.
        EXPECT_GE(i.GetNode(), slots);
        EXPECT_LT(i.GetNode(), slots + 200);
    }
    set.RemoveAll();
    EXPECT_EQ(set.GetAllocator().GetLiveCount(), 0);
    EXPECT_TRUE(set.Add(7).IsValid());
}

TEST(cRedBlackTreeFixed, CopyBuildsNodesInTheCopysOwnPool) {
    FixedIntSet src;
    for (int v : {1, 2, 3, 4, 5, 6, 7}) src.Add(v);
    FixedIntSet copy(src);
    EXPECT_EQ(Shape(copy.GetRoot()), "2B(1B,4R(3B,6B(5R,7R)))");
    EXPECT_EQ(copy.GetAllocator().GetLiveCount(), 7);
    // The range test uses the copy's slots. A copy that kept the source's links would show the
    // right shape and still point into another set's memory.
    const auto* slots = copy.GetAllocator().GetSlots();
    for (auto i = copy.First(); i; ++i) {
        EXPECT_GE(i.GetNode(), slots);
        EXPECT_LT(i.GetNode(), slots + 200);
    }
}

// --- Maps ----------------------------------------------------------------------

TEST_F(cRedBlackTreeTest, FindOrAddFindsOrAddsByKey) {
    cMap<int, int, CountingAlloc> map;
    auto a = map.FindOrAdd(5, 50);
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(a.GetKey(), 5);
    EXPECT_EQ(a.GetValue(), 50);
    map.FindOrAdd(2, 20);

    // The key exists, so the value 99 is dropped and the stored 50 stays. The equal iterators and
    // the unchanged allocation count show that no second node was made.
    auto again = map.FindOrAdd(5, 99);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again.GetValue(), 50);
    EXPECT_EQ(map.GetSize(), 2);
    EXPECT_EQ(CountingAlloc::s_allocs, 2);

    // Changing a value cannot upset the tree, because entries are ordered by key alone.
    a.GetValue() = 51;  // values change in place
    EXPECT_EQ(map.Find(5).GetValue(), 51);
    EXPECT_FALSE(map.Find(3).IsValid());
    EXPECT_FALSE(map.Add(cMapKeyValue<int, int>(2, 0)).IsValid());
    EXPECT_TRUE(map.Add(cMapKeyValue<int, int>(3, 30)).IsValid());

    // Without memory a new key gives an invalid iterator, so callers must check the result, while
    // a present key is still found because that needs no node.
    CountingAlloc::s_budget = 0;
    EXPECT_FALSE(map.FindOrAdd(9, 90).IsValid());
    EXPECT_TRUE(map.FindOrAdd(3, 0).IsValid());
    EXPECT_EQ(map.GetSize(), 3);
    CountingAlloc::s_budget = -1;

    std::vector<int> keys;
    for (auto it = map.First(); it; ++it) keys.push_back(it.GetKey());
    EXPECT_EQ(keys, (std::vector<int>{2, 3, 5}));
}

// Inner sets count their nodes; the map's own nodes come from elsewhere.
using InnerSet = cSet<int, CountingAlloc>;
using SetMap = cMap<int, InnerSet, PoolAlloc>;

TEST_F(cRedBlackTreeTest, RemovingAMapEntryFreesItsInnerSet) {
    {
        SetMap map;
        // Has no nodes, so each entry built from it starts at a cost of zero and the counters show
        // just what is added to the inner sets afterwards.
        InnerSet empty;
        // The reference stays good while other entries are added, because entries stay in their
        // nodes.
        InnerSet& one = map.FindOrAdd(1, empty).GetValue();
        for (int v : {10, 11, 12}) one.Add(v);
        map.FindOrAdd(2, empty).GetValue().Add(20);
        EXPECT_EQ(CountingAlloc::Live(), 4);

        map.Remove(map.Find(1));
        // Removing the entry destroys its value, and the inner set's destructor then frees 10, 11
        // and 12. Freeing the map node without destroying the value would leave this at 0.
        EXPECT_EQ(CountingAlloc::s_frees, 3);
        EXPECT_EQ(map.GetSize(), 1);
        map.FindOrAdd(3, empty).GetValue().Add(30);
        map.Remove(3);
        EXPECT_EQ(CountingAlloc::s_frees, 4);
        map.RemoveAll();
        EXPECT_EQ(CountingAlloc::Live(), 0);
        EXPECT_EQ(map.GetSize(), 0);
    }
}

TEST_F(cRedBlackTreeTest, CopyingAMapCopiesItsInnerSetsDeeply) {
    SetMap map;
    InnerSet empty;
    for (int k : {1, 2}) {
        InnerSet& s = map.FindOrAdd(k, empty).GetValue();
        for (int v = 0; v < 3; ++v) s.Add(k * 10 + v);
    }
    {
        SetMap copy(map);
        // Two entries of three elements each make 6, and the copy doubles that to 12. A shallow
        // copy would still count 6 and would later free the same nodes twice.
        EXPECT_EQ(CountingAlloc::Live(), 12);
        InnerSet& c1 = copy.Find(1).GetValue();
        InnerSet& m1 = map.Find(1).GetValue();
        EXPECT_EQ(Elements(c1), (std::vector<int>{10, 11, 12}));
        EXPECT_NE(c1.GetRoot(), m1.GetRoot());
        c1.Add(13);
        EXPECT_EQ(m1.GetSize(), 3);
    }
    // The copy has been destroyed with its seven inner nodes, counting the added 13, and the
    // source's six are still there.
    EXPECT_EQ(CountingAlloc::Live(), 6);
}

// --- Churn against the standard library ----------------------------------------

// Descending order, to show the tree follows its comparator, not operator<.
struct Descending {
    // A negative result puts a first: Compare(5, 3) is -1, so 5 comes before 3. Comparing rather
    // than subtracting avoids overflow with values far apart.
    static int Compare(int a, int b) { return a > b ? -1 : (a < b ? 1 : 0); }
};

// Besides the elements, every element must stay in the node it was added in:
// removals relink nodes, so references to the other elements stay valid.
template <typename Set, typename StdSet>
void SetChurn(uint32_t seed, int keyRange, int steps) {
    // The C++ standard fixes this generator's sequence, so a failing seed and step can be replayed
    // exactly. Each step draws the key and then the operation.
    std::mt19937 rng(seed);
    Set set;
    StdSet model;
    std::map<int, const void*> nodeOf;
    auto less = model.key_comp();
    for (int step = 0; step < steps; ++step) {
        int key = static_cast<int>(rng() % keyRange);
        int op = static_cast<int>(rng() % 100);
        // Out of 100 draws, 45 add, 30 remove by key, 10 remove through an iterator and 15 just
        // look up. The key is often absent, so failed removals and lookups are covered too.
        if (op < 45) {
            auto it = set.Add(key);
            bool added = model.insert(key).second;
            ASSERT_EQ(it.IsValid(), added) << "step " << step << " add " << key;
            if (added) {
                ASSERT_EQ(*it, key);
                // Remembers the node when the element goes in. It is forgotten when the element is
                // removed, as the key may come back in another node.
                nodeOf[key] = it.GetNode();
            }
        } else if (op < 75) {
            set.Remove(key);
            model.erase(key);
            nodeOf.erase(key);
        } else if (op < 85) {
            set.Remove(set.Find(key));
            model.erase(key);
            nodeOf.erase(key);
        } else {
            auto it = set.Find(key);
            ASSERT_EQ(it.IsValid(), model.count(key) == 1) << "step " << step << " find " << key;
            if (it) {
                ASSERT_EQ(*it, key);
            }
        }
        ASSERT_TRUE(CheckRedBlackTree(set, less, true)) << "step " << step;
        ASSERT_EQ(Elements(set), std::vector<int>(model.begin(), model.end())) << "step " << step;
        for (auto it = set.First(); it; ++it)
            ASSERT_EQ(it.GetNode(), nodeOf[*it]) << "step " << step << ": element " << *it << " moved";
    }
}

TEST_F(cRedBlackTreeTest, SetChurnMatchesStdSet) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A range of 16 gives many duplicates and keeps emptying and refilling the tree, 200 gives
        // a middling tree, and 1000 gives a larger one with many lookups that fail.
        int range = seed % 3 == 0 ? 16 : (seed % 3 == 1 ? 200 : 1000);
        SetChurn<IntSet, std::set<int>>(seed, range, 1500);
        // A fatal assertion in SetChurn returns from that function alone, so the caller has to ask
        // and stop by itself.
        if (HasFatalFailure()) return;
        SetChurn<cSet<int, CountingAlloc, int, Descending>, std::set<int, std::greater<int>>>(seed, range, 1500);
        if (HasFatalFailure()) return;
    }
}

TEST(cRedBlackTreeFixed, FixedPoolChurnMatchesStdSetUntilFull) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        FixedIntSet set;
        std::set<int> model;
        for (int step = 0; step < 3000; ++step) {
            // With 400 keys and 60 adds to 40 removals, the set drifts towards the size where adds
            // and removals balance, at 60 percent of the keys or 240. That is above the 200 slots,
            // so the pool does fill up.
            int key = static_cast<int>(rng() % 400);
            if (rng() % 100 < 60) {
                bool present = model.count(key) == 1;
                bool valid = set.Add(key).IsValid();
                // Refused only when present or when every slot is taken.
                ASSERT_EQ(valid, !present && model.size() < 200) << "step " << step;
                if (valid) model.insert(key);
            } else {
                set.Remove(key);
                model.erase(key);
            }
            // Slots in use must match the size after each step, including after a refused add,
            // which may not keep a slot.
            ASSERT_EQ(set.GetAllocator().GetLiveCount(), set.GetSize());
            ASSERT_TRUE(CheckRedBlackTree(set, std::less<int>(), true)) << "step " << step;
            ASSERT_EQ(Elements(set), std::vector<int>(model.begin(), model.end())) << "step " << step;
        }
    }
}

TEST_F(cRedBlackTreeTest, MapChurnMatchesStdMap) {
    using Map = cMap<int, int, CountingAlloc, Descending>;
    using Entry = cMapKeyValue<int, int>;
    // Must agree with Descending, so that an entry with a larger key counts as less. It takes
    // whole entries because those are what the map's nodes hold.
    auto entryLess = [](const Entry& a, const Entry& b) { return a.GetKey() > b.GetKey(); };
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        Map map;
        std::map<int, int, std::greater<int>> model;
        int range = seed % 2 ? 64 : 500;
        for (int step = 0; step < 1500; ++step) {
            int key = static_cast<int>(rng() % range);
            // Drawn on each step, even where it goes unused, so every operation takes the same
            // number of random values.
            int value = static_cast<int>(rng() % 1000);
            int op = static_cast<int>(rng() % 100);
            if (op < 30) {
                auto it = map.FindOrAdd(key, value);
                // emplace leaves an existing entry as it is, which matches FindOrAdd. The value
                // compared below is the new one or the older stored one, whichever the model
                // holds.
                auto res = model.emplace(key, value);
                ASSERT_TRUE(it.IsValid());
                ASSERT_EQ(it.GetKey(), key);
                ASSERT_EQ(it.GetValue(), res.first->second) << "step " << step;
            } else if (op < 45) {
                auto it = map.Add(Entry(key, value));
                ASSERT_EQ(it.IsValid(), model.emplace(key, value).second) << "step " << step;
            } else if (op < 65) {
                map.Remove(key);
                model.erase(key);
            } else if (op < 75) {
                map.Remove(map.Find(key));
                model.erase(key);
            } else if (op < 85) {
                if (auto it = map.Find(key)) {
                    it.GetValue() = value;
                    // The key was found in the map, and the two were equal after the previous
                    // step, so this overwrites an entry and does not insert one.
                    model[key] = value;
                }
            } else {
                auto it = map.Find(key);
                auto m = model.find(key);
                ASSERT_EQ(it.IsValid(), m != model.end()) << "step " << step;
                if (it) {
                    ASSERT_EQ(it.GetValue(), m->second);
                }
            }
            ASSERT_TRUE(CheckRedBlackTree(map, entryLess, true)) << "step " << step;
            std::vector<std::pair<int, int>> got;
            for (auto it = map.First(); it; ++it) got.emplace_back(it.GetKey(), it.GetValue());
            ASSERT_EQ(got, (std::vector<std::pair<int, int>>(model.begin(), model.end()))) << "step " << step;
            ASSERT_EQ(CountingAlloc::Live(), map.GetSize());
        }
    }
}

// Insertions alone keep the red-black rules, whatever the order.
TEST_F(cRedBlackTreeTest, InsertionsAloneKeepTheColourRules) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::vector<int> keys(600);
        for (int i = 0; i < 600; ++i) keys[i] = i;
        if (seed == 1) {
            // ascending as it stands
        } else if (seed == 2) {
            std::reverse(keys.begin(), keys.end());
        } else {
            std::shuffle(keys.begin(), keys.end(), rng);
            // Folds 0 to 599 onto 0 to 299, so each key occurs twice and the set ends with 300
            // elements. The tree is checked after each refused insertion as well.
            for (int& k : keys) k %= 300;  // duplicates too
        }
        IntSet set;
        for (size_t i = 0; i < keys.size(); ++i) {
            set.Add(keys[i]);
            ASSERT_TRUE(CheckRedBlackTree(set, std::less<int>(), true)) << "insert " << i;
        }
        // A red-black tree of n nodes is at most 2 log2(n + 1) deep.
        std::function<int(const IntSet::Node*)> depth = [&](const IntSet::Node* n) {
            return n ? 1 + std::max(depth(n->GetLeftChild()), depth(n->GetRightChild())) : 0;
        };
        // For 600 nodes the bound is about 18.5, so at most 18 levels; for 300 it is about 16.5,
        // so 16. An unbalanced tree built from ascending keys would be 600 deep.
        EXPECT_LE(depth(set.GetRoot()), 2 * std::log2(set.GetSize() + 1));
    }
}

}  // namespace
