// The dynamic bounding-box tree on a record of its own (a box held by pointer) with
// split threshold 4 and a host allocator that can be told to fail: splitting,
// routing, moving, pruning, failures, and a seeded churn against a brute-force scan.
#include "scene/eDynamicAABBTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

struct Item {
    mBox box;
};

struct tObject {
    Item* item = nullptr;
    void GetAABB(mBox* b) const { *b = item->box; }
    static int Compare(const tObject& a, const tObject& b) { return cRedBlackTreeCompare<Item*>::Compare(a.item, b.item); }
};

// Counts live blocks; fails the allocation whose number (from 0) is failAt.
struct tAllocator {
    static inline int s_nLive = 0;
    static inline int s_nCalls = 0;
    static inline int s_nFailAt = -1;

    void* Alloc(int size, int alignment) {
        if (s_nCalls++ == s_nFailAt) return nullptr;
        const size_t a = alignment < 16 ? 16 : static_cast<size_t>(alignment);
        ++s_nLive;
        return std::aligned_alloc(a, (static_cast<size_t>(size) + a - 1) / a * a);
    }
    void Free(void* p) {
        if (!p) return;
        --s_nLive;
        std::free(p);
    }
};

using tTree = eDynamicAABBTree<tObject, eDynamicAABBTreeDefaultNode<tObject, 4>, tAllocator>;
using tNode = tTree::Node;

mBox BoxOf(float x0, float y0, float z0, float x1, float y1, float z1) {
    return mBox(mVec3(x0, y0, z0), mVec3(x1, y1, z1));
}
// A unit cube with its low corner at (x, y, z).
mBox Cube(float x, float y = 0.0f, float z = 0.0f) { return BoxOf(x, y, z, x + 1, y + 1, z + 1); }

// Objects of a node in ring order.
std::vector<const Item*> Ring(const tNode* n) {
    std::vector<const Item*> out;
    if (!n || !n->objects) return out;
    const tTree::NodeObject* e = n->objects;
    do {
        out.push_back(e->object.item);
        e = e->next;
    } while (e != n->objects);
    return out;
}

// What a walk of the tree meets inside the query, balancing as it goes.
std::set<const Item*> Query(tTree& tree, const mBox& query) {
    std::set<const Item*> found;
    cStack<tTree::eNodeIterator, 256> stack;
    if (tree.GetRoot()) stack.Push(tree.BalancedRoot());
    tTree::eNodeIterator it;
    while (stack.Pop(&it)) {
        mBox bounds;
        it.GetAABB(&bounds);
        if (bounds.Contains(query) == 0) continue;
        for (auto o = it.FirstObject(); o; ++o)
            if (o->item->box.Contains(query) != 0) found.insert(o->item);
        for (int i = 0; i < 3; ++i) {
            tTree::eNodeIterator child = it.GetChild(i);
            if (child) {
                EXPECT_TRUE(stack.Push(child));
            }
        }
    }
    return found;
}

class eDynamicAABBTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        tAllocator::s_nLive = 0;
        tAllocator::s_nCalls = 0;
        tAllocator::s_nFailAt = -1;
    }
    void TearDown() override {
        tree.reset();
        EXPECT_EQ(tAllocator::s_nLive, 0) << "blocks left behind";
    }

    Item* Add(const mBox& box) {
        items.push_back(std::make_unique<Item>(Item{box}));
        EXPECT_TRUE(tree->AddObject(tObject{items.back().get()}, true));
        return items.back().get();
    }
    void Move(Item* item, const mBox& box) {
        item->box = box;
        tree->UpdateObject(tObject{item});
    }
    void Remove(Item* item) { tree->RemoveObject(tObject{item}, true); }
    const tNode* NodeOf(const Item* item) {
        const tTree::NodeObject* e = tree->FindObject(tObject{const_cast<Item*>(item)});
        return e ? e->node : nullptr;
    }
    // A balancing walk of the whole tree.
    void Balance() { Query(*tree, BoxOf(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f)); }

    std::unique_ptr<tTree> tree = std::make_unique<tTree>();
    std::vector<std::unique_ptr<Item>> items;
};

TEST_F(eDynamicAABBTreeTest, ABalancingWalkSplitsANodeOnlyAboveTheThreshold) {
    for (int i = 0; i < 4; ++i) Add(Cube(10.0f * i));
    Balance();
    EXPECT_FALSE(tree->GetRoot()->split);
    EXPECT_EQ(tree->GetRoot()->count, 4u);

    // Five cubes along x: the mean of the centres is 20.5, the largest size x.
    Add(Cube(40));
    Balance();
    const tNode* root = tree->GetRoot();
    ASSERT_TRUE(root->split);
    EXPECT_EQ(root->splitAxis, 0);
    EXPECT_EQ(root->splitPoint.x, 20.5f);
    EXPECT_EQ(root->splitPoint.y, 0.5f);
    EXPECT_EQ(root->count, 0u);
    ASSERT_TRUE(root->children[0] && root->children[1] && root->children[2]);
    EXPECT_EQ(Ring(root->children[0]), (std::vector<const Item*>{items[2].get()}));  // 20..21 crosses 20.5
    EXPECT_EQ(Ring(root->children[1]), (std::vector<const Item*>{items[0].get(), items[1].get()}));
    EXPECT_EQ(Ring(root->children[2]), (std::vector<const Item*>{items[3].get(), items[4].get()}));
    // The children's bounds are computed by the split.
    EXPECT_TRUE(root->children[1]->boundsValid);
    EXPECT_EQ(root->children[1]->bounds, BoxOf(0, 0, 0, 11, 1, 1));
}

TEST_F(eDynamicAABBTreeTest, ASplitThatSendsEverythingOneWayKeepsTheObjectsAndMakesNoChild) {
    // Long thin boxes, spread diagonally in y and z: the node is longest in x, and
    // every box crosses the mean x of 10.
    for (int i = 0; i < 5; ++i) Add(BoxOf(0, 4.0f * i, 4.0f * i, 20, 4.0f * i + 0.1f, 4.0f * i + 0.1f));
    Balance();
    const tNode* root = tree->GetRoot();
    EXPECT_TRUE(root->split);
    EXPECT_EQ(root->splitAxis, 0);
    EXPECT_EQ(root->count, 5u);
    EXPECT_FALSE(root->children[0] || root->children[1] || root->children[2]);

    // Later insertions are routed below it.
    Item* low = Add(BoxOf(0, 0, 0, 1, 0.1f, 0.1f));
    ASSERT_TRUE(root->children[1]);
    EXPECT_EQ(NodeOf(low), root->children[1]);
}

TEST_F(eDynamicAABBTreeTest, ASplitMakesChildrenOnlyForTheSidesThatReceiveObjects) {
    // Centres 0.5, 10.5, 30.5, 40.5, 50.5: the mean 26.5 lies in the gap, so two cubes
    // go below, three above and none straddles.
    for (float x : {0.0f, 10.0f, 30.0f, 40.0f, 50.0f}) Add(Cube(x));
    Balance();
    const tNode* root = tree->GetRoot();
    ASSERT_TRUE(root->split);
    EXPECT_EQ(root->splitPoint.x, 26.5f);
    EXPECT_EQ(root->children[0], nullptr);
    ASSERT_TRUE(root->children[1] && root->children[2]);
    EXPECT_EQ(Ring(root->children[1]), (std::vector<const Item*>{items[0].get(), items[1].get()}));
    EXPECT_EQ(Ring(root->children[2]), (std::vector<const Item*>{items[2].get(), items[3].get(), items[4].get()}));
    // No node a walk can reach is without objects and children: none has an empty box.
    cStack<tTree::eNodeIterator, 256> stack;
    stack.Push(tree->BalancedRoot());
    tTree::eNodeIterator it;
    while (stack.Pop(&it)) {
        mBox bounds;
        it.GetAABB(&bounds);
        EXPECT_FALSE(bounds.IsEmpty());
        for (int i = 0; i < 3; ++i)
            if (tTree::eNodeIterator child = it.GetChild(i)) stack.Push(child);
    }
    // A later box that straddles the plane still gets its child.
    Item* across = Add(BoxOf(26, 0, 0, 27, 1, 1));
    ASSERT_TRUE(root->children[0]);
    EXPECT_EQ(NodeOf(across), root->children[0]);
}

TEST_F(eDynamicAABBTreeTest, LargeBoxesStayAndBoxesTouchingTheSplitPlaneStraddle) {
    for (int i = 0; i < 5; ++i) Add(Cube(10.0f * i));
    Balance();  // bounds 41 x 1 x 1: one eighth is 5.125
    const tNode* root = tree->GetRoot();

    struct Case {
        const char* what;
        mBox box;
        int child;  // -1: the root itself
    };
    const Case cases[] = {
        {"volume 6 is above one eighth", BoxOf(0, 0, 0, 6, 1, 1), -1},
        {"volume 5 is not", BoxOf(0, 0, 0, 5, 1, 1), 1},
        {"touching the plane from below", BoxOf(19.5f, 0, 0, 20.5f, 1, 1), 0},
        {"touching the plane from above", BoxOf(20.5f, 0, 0, 21.5f, 1, 1), 0},
        {"just below", BoxOf(19.25f, 0, 0, 20.25f, 1, 1), 1},
        {"just above", BoxOf(20.75f, 0, 0, 21.75f, 1, 1), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Item* item = Add(c.box);
        EXPECT_EQ(NodeOf(item), c.child < 0 ? root : root->children[c.child]);
        Remove(item);
    }
}

TEST_F(eDynamicAABBTreeTest, TiedLongestSizesChooseTheZAxis) {
    struct Case {
        mBox spread;  // the fifth box; four unit cubes sit at the origin corner
        int axis;
    };
    const Case cases[] = {
        {Cube(9, 9, 0), 2},  // x = y = 10 > z: z
        {Cube(9, 0, 9), 2},  // x = z > y: z
        {Cube(0, 9, 9), 2},  // y = z > x: z
        {Cube(9, 4, 0), 0},
        {Cube(4, 9, 0), 1},
    };
    for (const Case& c : cases) {
        tree = std::make_unique<tTree>();
        for (int i = 0; i < 4; ++i) Add(Cube(0));
        Add(c.spread);
        Balance();
        ASSERT_TRUE(tree->GetRoot()->split);
        EXPECT_EQ(tree->GetRoot()->splitAxis, c.axis);
    }
}

TEST_F(eDynamicAABBTreeTest, RemovingTheLastObjectsPrunesToAnUnsplitRoot) {
    for (int i = 0; i < 5; ++i) Add(Cube(10.0f * i));
    Balance();
    ASSERT_TRUE(tree->GetRoot()->split);
    const int rootOnly = tAllocator::s_nLive - 5 - 3;  // five set nodes, three children
    EXPECT_EQ(rootOnly, 1);
    for (auto& item : items) Remove(item.get());
    const tNode* root = tree->GetRoot();
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->split);
    EXPECT_FALSE(root->children[0] || root->children[1] || root->children[2]);
    EXPECT_EQ(root->count, 0u);
    EXPECT_EQ(tAllocator::s_nLive, 1);
    EXPECT_TRUE(tree->IsEmpty());
}

TEST_F(eDynamicAABBTreeTest, AnEmptiedTreeStartsAfreshWhateverItsMovesLeftBehind) {
    // Moves do not prune: the cubes moved out of their children leave empty nodes
    // that the removals below never pass.
    for (int i = 0; i < 5; ++i) Add(Cube(10.0f * i));
    Item* wide = Add(BoxOf(0, 0, 0, 50, 1, 1));  // straddles every split: stays in the root
    Balance();
    ASSERT_TRUE(tree->GetRoot()->split);
    ASSERT_EQ(NodeOf(wide), tree->GetRoot());
    for (int i = 0; i < 5; ++i) Move(items[i].get(), BoxOf(0, 0, 0, 50, 1, 1 + 0.1f * i));
    for (auto& item : items) Remove(item.get());
    ASSERT_TRUE(tree->IsEmpty());
    // The next object finds an unsplit root and nothing else: the walks of a refilled
    // tree do not depend on what it held before.
    Item* a = Add(Cube(0));
    const tNode* root = tree->GetRoot();
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->split);
    EXPECT_FALSE(root->children[0] || root->children[1] || root->children[2]);
    EXPECT_EQ(NodeOf(a), root);
}

TEST_F(eDynamicAABBTreeTest, ANodeLeftWithOneChildUnderAParentIsReplacedByIt) {
    for (int i = 0; i < 5; ++i) Add(Cube(10.0f * i));  // root children: 0 {20}, 1 {0, 10}, 2 {30, 40}
    Balance();
    Item* c25 = Add(Cube(25));
    Item* c35 = Add(Cube(35));
    Add(Cube(45));
    Balance();  // child 2 holds five: split at 35.5 into 0 {35}, 1 {25, 30}, 2 {40, 45}
    const tNode* root = tree->GetRoot();
    const tNode* upper = root->children[2];
    ASSERT_TRUE(upper && upper->split);
    const tNode* far = upper->children[2];
    ASSERT_TRUE(far);
    EXPECT_EQ(Ring(far), (std::vector<const Item*>{items[4].get(), items[7].get()}));

    Remove(c35);
    EXPECT_EQ(root->children[2], upper);  // two children left: it stays
    Remove(c25);
    Remove(items[3].get());  // the cube at 30 empties the lower child
    EXPECT_EQ(root->children[2], far);
    EXPECT_EQ(far->parent, root);
    EXPECT_EQ(NodeOf(items[4].get()), far);

    // A root with one child stays as it is.
    Remove(items[0].get());
    Remove(items[1].get());
    Remove(items[2].get());
    EXPECT_EQ(tree->GetRoot(), root);
    EXPECT_EQ(root->children[2], far);
}

TEST_F(eDynamicAABBTreeTest, AnUpdateDoesNothingOnlyWhenTheBoxEqualsItsNodesBounds) {
    Item* a = Add(Cube(0));
    Balance();  // the root's bounds are a's box now
    ASSERT_TRUE(tree->GetRoot()->boundsValid);
    {
        tTree::eTraverse guard(tree.get());
        tree->UpdateObject(tObject{a});
        EXPECT_EQ(tree->GetTraversalState(), tTree::kGuarded);
        EXPECT_TRUE(tree->GetRoot()->boundsValid);
    }
    // With a second object the bounds differ from a's box: the same box is filed
    // again, and a box touching a face of the bounds makes them stale.
    Add(Cube(5));
    Balance();
    {
        tTree::eTraverse guard(tree.get());
        tree->UpdateObject(tObject{a});
        EXPECT_EQ(tree->GetTraversalState(), tTree::kModifiedWhileGuarded);
        EXPECT_FALSE(tree->GetRoot()->boundsValid);
    }
    EXPECT_EQ(tree->GetTraversalState(), tTree::kIdle);
}

// Valid bounds grow in place as objects arrive, to exactly the union of the boxes;
// an empty box leaves them as they are, and empty valid bounds take the first real box.
TEST_F(eDynamicAABBTreeTest, ValidBoundsGrowToExactlyTheUnionOfTheBoxesAdded) {
    mBox empty;
    empty.SetEmpty();
    const struct {
        mBox first, second, bounds;
    } cases[] = {
        {Cube(0), BoxOf(-2, 3, 0.5f, -1, 4, 7), BoxOf(-2, 0, 0, 1, 4, 7)},
        {Cube(0), empty, Cube(0)},
        {empty, Cube(2, 3, 4), Cube(2, 3, 4)},
    };
    for (const auto& c : cases) {
        tree = std::make_unique<tTree>();
        Add(c.first);
        Balance();
        ASSERT_TRUE(tree->GetRoot()->boundsValid);
        Add(c.second);
        ASSERT_TRUE(tree->GetRoot()->boundsValid) << "an addition grows valid bounds";
        EXPECT_EQ(tree->GetRoot()->bounds, c.bounds);
    }
}

TEST_F(eDynamicAABBTreeTest, EmptyTreesAnswerEmptyAndTheFirstObjectIsTheSmallestKey) {
    EXPECT_TRUE(tree->IsEmpty());
    EXPECT_EQ(tree->GetFirstObject(), nullptr);
    Add(Cube(0));
    Add(Cube(3));
    Add(Cube(6));
    const Item* smallest = std::min({items[0].get(), items[1].get(), items[2].get()});
    ASSERT_TRUE(tree->GetFirstObject());
    EXPECT_EQ(tree->GetFirstObject()->object.item, smallest);
    tree->RemoveAll();
    EXPECT_TRUE(tree->IsEmpty());
    EXPECT_EQ(tree->GetFirstObject(), nullptr);
    EXPECT_EQ(tree->GetRoot(), nullptr);
    EXPECT_EQ(tAllocator::s_nLive, 0);
    // Adding an object again makes a new root; one already present is only moved.
    Item* again = Add(Cube(1));
    again->box = Cube(2);
    EXPECT_TRUE(tree->AddObject(tObject{again}, true));
    EXPECT_EQ(tree->GetNumObjects(), 1);
}

TEST_F(eDynamicAABBTreeTest, FailedAllocationsLeaveTheTreeAsItWas) {
    items.push_back(std::make_unique<Item>(Item{Cube(0)}));
    Item* item = items.back().get();
    // The root cannot be made: nothing is routed from a missing root.
    tAllocator::s_nFailAt = tAllocator::s_nCalls;
    EXPECT_FALSE(tree->AddObject(tObject{item}, true));
    EXPECT_EQ(tree->GetRoot(), nullptr);
    EXPECT_TRUE(tree->IsEmpty());
    // The root can, the object's record cannot: the fresh root goes again.
    tAllocator::s_nFailAt = tAllocator::s_nCalls + 1;
    EXPECT_FALSE(tree->AddObject(tObject{item}, true));
    EXPECT_EQ(tree->GetRoot(), nullptr);
    EXPECT_EQ(tAllocator::s_nLive, 0);
    // With a root in place only the record is needed.
    Add(Cube(5));
    tAllocator::s_nFailAt = tAllocator::s_nCalls;
    EXPECT_FALSE(tree->AddObject(tObject{item}, true));
    EXPECT_EQ(tree->GetNumObjects(), 1);
    EXPECT_EQ(NodeOf(item), nullptr);
}

TEST_F(eDynamicAABBTreeTest, AChildThatCannotBeMadeKeepsItsObjectsInTheSplitNode) {
    for (int i = 0; i < 5; ++i) Add(Cube(10.0f * i));
    // The split asks for child 0, then 1, then 2: the second is refused.
    tAllocator::s_nFailAt = tAllocator::s_nCalls + 1;
    Balance();
    const tNode* root = tree->GetRoot();
    ASSERT_TRUE(root->split);
    EXPECT_TRUE(root->children[0]);
    EXPECT_FALSE(root->children[1]);
    EXPECT_EQ(Ring(root), (std::vector<const Item*>{items[0].get(), items[1].get()}));
    // Routing to the missing child tries again and keeps the object where it got.
    tAllocator::s_nFailAt = tAllocator::s_nCalls + 1;  // the record, then the child
    Item* low = Add(Cube(2));
    EXPECT_EQ(NodeOf(low), root);
}

TEST_F(eDynamicAABBTreeTest, TheGuardMarksChangesMadeWhileItLives) {
    Item* a = Add(Cube(0));
    {
        tTree::eTraverse guard(tree.get());
        EXPECT_EQ(tree->GetTraversalState(), tTree::kGuarded);
        Query(*tree, Cube(0));  // walking changes nothing that counts
        EXPECT_EQ(tree->GetTraversalState(), tTree::kGuarded);
        Move(a, Cube(50));
        EXPECT_EQ(tree->GetTraversalState(), tTree::kModifiedWhileGuarded);
    }
    EXPECT_EQ(tree->GetTraversalState(), tTree::kIdle);
    Remove(a);  // no guard: the state stays idle
    EXPECT_EQ(tree->GetTraversalState(), tTree::kIdle);
}

// --- Churn ---

// Walks the nodes below n: links, counts, one ring per object, bounds that hold
// what they cover. Answers the union of the subtree's boxes.
mBox CheckNode(const tNode* n, const tNode* parent, std::set<const Item*>* seen) {
    EXPECT_EQ(n->parent, parent);
    mBox all;
    all.SetEmpty();
    const std::vector<const Item*> ring = Ring(n);
    EXPECT_EQ(ring.size(), n->count);
    if (n->objects) {
        const tTree::NodeObject* e = n->objects;
        do {
            EXPECT_EQ(e->node, n);
            EXPECT_EQ(e->next->prev, e);
            e = e->next;
        } while (e != n->objects);
    }
    for (const Item* item : ring) {
        EXPECT_TRUE(seen->insert(item).second) << "an object in two rings";
        all.Extend(item->box);
    }
    if (!n->split) {
        EXPECT_FALSE(n->children[0] || n->children[1] || n->children[2]);
    }
    for (const tNode* c : n->children)
        if (c) all.Extend(CheckNode(c, n, seen));
    if (n->boundsValid && !all.IsEmpty()) {
        EXPECT_EQ(n->bounds.Contains(all), 2) << "stale bounds marked valid";
    }
    // Marking a path stale stops at such a node, so everything above it must be stale.
    if (n->staleToRoot) {
        for (const tNode* a = n; a; a = a->parent) {
            EXPECT_FALSE(a->boundsValid) << "stale to the root under valid bounds";
        }
    }
    return all;
}

// A crowded node's walk takes its objects from an array copy of the ring; what it
// meets must still be what the ring gives, with the tree changed under the walk.
TEST_F(eDynamicAABBTreeTest, AWalkOverACrowdedNodeMeetsWhatTheRingGivesWhileTheTreeChanges) {
    enum Change { kNone, kRemoveAhead, kRemoveAheadThenRewalk, kAddThenRewalk, kAddManyThenRewalk };
    struct Case {
        Change change;
        std::vector<int> met;  // item numbers in the order the walk meets them
    };
    const Case cases[] = {
        {kNone, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        // Items 5 and 6 leave after item 3 is met.
        {kRemoveAhead, {0, 1, 2, 3, 4, 7, 8, 9, 10, 11}},
        // The same, and a second walk of the node rebuilds its array in place.
        {kRemoveAheadThenRewalk, {0, 1, 2, 3, 4, 7, 8, 9, 10, 11}},
        // Item 12 joins the ring's end after item 3 is met; a second walk.
        {kAddThenRewalk, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // Items 12 to 21 join: the second walk needs a larger array.
        {kAddManyThenRewalk, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.change));
        tree = std::make_unique<tTree>();
        items.clear();
        // Twelve boxes each larger than an eighth of the root: they stay in it when a
        // balancing walk splits it, and so do the ones added below.
        auto wide = [](float x) { return BoxOf(x, 0, 0, x + 20, 1, 1); };
        for (int i = 0; i < 12; ++i) Add(wide(0.5f * static_cast<float>(i)));
        auto walkAll = [&] {
            int n = 0;
            for (auto o = tree->BalancedRoot().FirstObject(); o; ++o) ++n;
            return n;
        };
        std::vector<int> met;
        for (auto o = tree->BalancedRoot().FirstObject(); o; ++o) {
            int number = -1;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].get() == o->item) number = static_cast<int>(i);
            met.push_back(number);
            if (number != 3) continue;
            if (c.change == kRemoveAhead || c.change == kRemoveAheadThenRewalk) {
                Remove(items[5].get());
                Remove(items[6].get());
            }
            if (c.change == kAddThenRewalk) Add(wide(2.0f));
            if (c.change == kAddManyThenRewalk)
                for (int i = 0; i < 10; ++i) Add(wide(2.0f + 0.5f * static_cast<float>(i)));
            if (c.change != kNone && c.change != kRemoveAhead) walkAll();
        }
        EXPECT_EQ(met, c.met);
        EXPECT_EQ(walkAll(), static_cast<int>(c.met.size()));
        EXPECT_TRUE(tree->GetRoot()->split);
        EXPECT_EQ(Ring(tree->GetRoot()).size(), c.met.size());
    }
}

TEST_F(eDynamicAABBTreeTest, SeededChurnKeepsTheTreeWholeAndAgreesWithABruteForceScan) {
    for (uint32_t seed : {1u, 7u, 0xC0FFEEu, 20260101u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-100.0f, 100.0f), unit(0.0f, 1.0f);
        auto randomBox = [&](float maxHalf) {
            const mVec3 c(pos(rng), pos(rng), pos(rng));
            const mVec3 h(0.1f + maxHalf * unit(rng), 0.1f + maxHalf * unit(rng), 0.1f + maxHalf * unit(rng));
            return mBox(c - h, c + h);
        };
        tree = std::make_unique<tTree>();
        items.clear();
        std::vector<Item*> inTree;
        for (int step = 0; step < 3000; ++step) {
            const float r = unit(rng);
            if (r < 0.3f || inTree.empty()) {
                items.push_back(std::make_unique<Item>(Item{randomBox(unit(rng) < 0.1f ? 60.0f : 4.0f)}));
                ASSERT_TRUE(tree->AddObject(tObject{items.back().get()}, true));
                inTree.push_back(items.back().get());
            } else if (r < 0.55f) {  // a small move
                Item* it = inTree[rng() % inTree.size()];
                const mVec3 d(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f);
                Move(it, mBox(it->box.min + d, it->box.max + d));
            } else if (r < 0.7f) {  // a jump across the world
                Move(inTree[rng() % inTree.size()], randomBox(4.0f));
            } else if (r < 0.85f) {
                const size_t i = rng() % inTree.size();
                Remove(inTree[i]);
                inTree.erase(inTree.begin() + static_cast<long>(i));
            } else if (r < 0.998f) {
                const mBox q = randomBox(30.0f);
                std::set<const Item*> want;
                for (Item* it : inTree)
                    if (it->box.Contains(q) != 0) want.insert(it);
                ASSERT_EQ(Query(*tree, q), want) << "step " << step;
            } else {
                tree->RemoveAll();
                inTree.clear();
            }
            ASSERT_EQ(tree->GetNumObjects(), static_cast<int>(inTree.size()));
            std::set<const Item*> seen;
            if (const tNode* root = tree->GetRoot()) CheckNode(root, nullptr, &seen);
            ASSERT_EQ(seen, std::set<const Item*>(inTree.begin(), inTree.end())) << "step " << step;
            if (HasFailure()) FAIL() << "step " << step;
        }
    }
}

}  // namespace
