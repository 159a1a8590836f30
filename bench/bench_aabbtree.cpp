// The dynamic bounding-box tree beside Bullet's btDbvt on the same 10,000 boxes of a
// level-sized scene: inserts, small moves (every box nudged), large moves (every
// box moved across the level), removes and box queries. The engine's tree is
// measured with split thresholds 4 (occluders, physics) and 64 (room geoms), its
// nodes and records from the "Geom Manager" pool.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "BulletCollision/BroadphaseCollision/btDbvt.h"
#include "core/cStack.h"
#include "scene/eDynamicAABBTree.h"
#include "scene/eGeom.h"
#include "scene/eGeomAABBObjects.h"

namespace {

// Two wrappers, EngineTree and BulletTree, offer the same Insert, Move, Remove and Query, so each
// benchmark template is written once and instantiated for either. Both take their boxes from the
// one scene that GetScene holds, and box i means the same box in both. Insert has to come before
// Move or Remove, because those two look up what Insert stored. Built supplies a filled tree to
// the benchmarks that do not time insertion, and EnsurePool runs before a tree is made, since the
// engine's nodes come from that pool.
constexpr int kBoxes = 10000;
constexpr int kQueries = 1000;

struct Item {
    mBox box;
};

// A small handle that the tree holds in place of the box. Compare ranks by the item's address and
// not by its box, so an object keeps its identity while its box changes.
struct BenchObject {
    Item* item;
    void GetAABB(mBox* b) const { *b = item->box; }
    static int Compare(const BenchObject& a, const BenchObject& b) {
        return cRedBlackTreeCompare<Item*>::Compare(a.item, b.item);
    }
};

// Boxes of 0.5 to 4 units over a level of 1,000 by 1,000 by 50, and three further
// placements of each: nudged by up to 0.25, nudged back, and somewhere else.
struct Scene {
    std::vector<Item> items;
    std::vector<mBox> start, nudged, far, queries;

    // The fixed seed gives the same boxes on each run of one build, so the trees are measured on
    // equal work.
    Scene() {
        std::mt19937 rng(20260214);
        std::uniform_real_distribution<float> x(-500.0f, 500.0f), z(0.0f, 50.0f), h(0.25f, 2.0f), d(-0.25f, 0.25f);
        auto box = [&] {
            // e is a half extent: a draw of 0.25 makes a side of 0.5 and a draw of 2 makes a side
            // of 4.
            const mVec3 c(x(rng), x(rng), z(rng)), e(h(rng), h(rng), h(rng));
            return mBox(c - e, c + e);
        };
        for (int i = 0; i < kBoxes; ++i) {
            start.push_back(box());
            const mVec3 step(d(rng), d(rng), d(rng));
            // The one step is added to both corners, so the box shifts and keeps its size.
            nudged.push_back(mBox(start.back().min + step, start.back().max + step));
            far.push_back(box());
        }
        std::uniform_real_distribution<float> q(5.0f, 25.0f);
        for (int i = 0; i < kQueries; ++i) {
            // Queries are 10 to 50 units wide and 50 high, so they take in a good part of the
            // level's height and a small part of its area.
            const mVec3 c(x(rng), x(rng), z(rng)), e(q(rng), q(rng), 25.0f);
            queries.push_back(mBox(c - e, c + e));
        }
        items.resize(kBoxes);
    }
};

const Scene& GetScene() {
    static const Scene s;
    return s;
}

// The pool's memory, once.
void EnsurePool() {
    static const bool ready = eGeom::Initialize();
    (void)ready;
}

// N is handed to the tree's node type as its split threshold.
template <int N>
struct EngineTree {
    using Tree = eDynamicAABBTree<BenchObject, eDynamicAABBTreeDefaultNode<BenchObject, N>, eGeomAllocator>;
    Tree tree;
    // Sized once and not resized afterwards, because the tree's objects point at these elements
    // and a reallocation would leave them dangling.
    std::vector<Item> items{kBoxes};

    void Insert(const std::vector<mBox>& boxes) {
        for (int i = 0; i < kBoxes; ++i) {
            // The box is written before the call, since the object passed on has no box of its own
            // and GetAABB reads it from here.
            items[i].box = boxes[i];
            tree.AddObject(BenchObject{&items[i]}, true);
        }
    }
    void Move(const std::vector<mBox>& boxes) {
        for (int i = 0; i < kBoxes; ++i) {
            items[i].box = boxes[i];
            // A fresh object with the same item address compares equal to the one inserted, so no
            // handle has to be kept.
            tree.UpdateObject(BenchObject{&items[i]});
        }
    }
    void Remove() {
        for (int i = 0; i < kBoxes; ++i) tree.RemoveObject(BenchObject{&items[i]}, true);
    }
    // A balancing walk, as every user's walk is.
    int Query(const mBox& q) {
        int found = 0;
        cStack<typename Tree::eNodeIterator, 256> stack;
        // An empty tree has no root; nothing is pushed then, and the query returns 0.
        if (tree.GetRoot()) stack.Push(tree.BalancedRoot());
        typename Tree::eNodeIterator it;
        while (stack.Pop(&it)) {
            mBox b;
            it.GetAABB(&b);
            // Zero means the boxes do not meet, so the whole subtree below this node is dropped.
            if (b.Contains(q) == 0) continue;
            // A node's box can reach the query when some of its objects do not, so each object is
            // tested by itself.
            for (auto o = it.FirstObject(); o; ++o) found += o->item->box.Contains(q) != 0;
            // Up to three child slots are tried, and an empty one is not pushed.
            for (int i = 0; i < 3; ++i)
                if (auto c = it.GetChild(i)) stack.Push(c);
        }
        return found;
    }
};

struct BulletTree {
    btDbvt tree;
    // The leaf for box i, kept because btDbvt updates and removes by leaf and not by box.
    std::vector<btDbvtNode*> leaves = std::vector<btDbvtNode*>(kBoxes, nullptr);

    static btDbvtVolume Volume(const mBox& b) {
        return btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z), btVector3(b.max.x, b.max.y, b.max.z));
    }
    void Insert(const std::vector<mBox>& boxes) {
        // The second argument is the leaf's user data. Nothing here reads it back, since Query
        // just counts leaves.
        for (int i = 0; i < kBoxes; ++i) leaves[i] = tree.insert(Volume(boxes[i]), &leaves[i]);
    }
    void Move(const std::vector<mBox>& boxes) {
        for (int i = 0; i < kBoxes; ++i) {
            // A named variable is needed because update takes the volume by non-const reference.
            // This overload adds no margin, so the leaf is reinserted with the exact box.
            btDbvtVolume v = Volume(boxes[i]);
            tree.update(leaves[i], v);
        }
    }
    void Remove() {
        // The leaves are freed here, so the stored pointers may not be used again until Insert
        // replaces them.
        for (int i = 0; i < kBoxes; ++i) tree.remove(leaves[i]);
    }
    int Query(const mBox& q) {
        // collideTV calls Process once for each leaf whose volume overlaps the query, so n matches
        // what the engine's Query counts.
        struct Count : btDbvt::ICollide {
            int n = 0;
            void Process(const btDbvtNode*) override { ++n; }
        } count;
        tree.collideTV(tree.m_root, Volume(q), count);
        return count.n;
    }
};

// A tree holding the scene, walked once so that its nodes are split.
template <typename T>
std::unique_ptr<T> Built() {
    auto t = std::make_unique<T>();
    t->Insert(GetScene().start);
    for (const mBox& q : GetScene().queries) t->Query(q);
    return t;
}

template <typename T>
void BM_Insert(benchmark::State& state) {
    EnsurePool();
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<T>();
        state.ResumeTiming();
        t->Insert(GetScene().start);
        state.PauseTiming();
        // Tearing the tree down happens while the clock is stopped, so the figure holds insertion
        // alone.
        t.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

template <typename T>
void BM_SmallMoves(benchmark::State& state) {
    EnsurePool();
    auto t = Built<T>();
    bool there = false;
    for (auto _ : state) {
        // Successive iterations go to the nudged boxes and back to the start, so each one really
        // moves the boxes and they never drift away.
        t->Move(there ? GetScene().start : GetScene().nudged);
        there = !there;
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

template <typename T>
void BM_LargeMoves(benchmark::State& state) {
    EnsurePool();
    auto t = Built<T>();
    bool there = false;
    for (auto _ : state) {
        t->Move(there ? GetScene().start : GetScene().far);
        there = !there;
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

template <typename T>
void BM_Remove(benchmark::State& state) {
    EnsurePool();
    for (auto _ : state) {
        state.PauseTiming();
        // Removal empties the tree, so a full one is built for each iteration with the clock
        // stopped.
        auto t = Built<T>();
        state.ResumeTiming();
        t->Remove();
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

template <typename T>
void BM_Query(benchmark::State& state) {
    EnsurePool();
    auto t = Built<T>();
    int found = 0;
    for (auto _ : state)
        for (const mBox& q : GetScene().queries) found += t->Query(q);
    // Using the sum keeps the compiler from discarding the queries.
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

// Registers one benchmark for the three trees. Adjacent string literals join, so work "box
// queries" gives the name "box queries/engine split 4". The last line has no semicolon because the
// place of use supplies it.
#define TREES(bm, work)                                                    \
    BENCHMARK_TEMPLATE(bm, EngineTree<4>)->Name(work "/engine split 4");   \
    BENCHMARK_TEMPLATE(bm, EngineTree<64>)->Name(work "/engine split 64"); \
    BENCHMARK_TEMPLATE(bm, BulletTree)->Name(work "/peer btDbvt")

TREES(BM_Insert, "insert 10k boxes");
TREES(BM_SmallMoves, "small moves of 10k boxes");
TREES(BM_LargeMoves, "large moves of 10k boxes");
TREES(BM_Remove, "remove 10k boxes");
TREES(BM_Query, "box queries");

}  // namespace
