// Broadphase upkeep: 10,000 boxes wandering at random through a 100 x 100 x 20
// region, every box moved each step, the pairs of overlapping boxes kept by the
// engine's broadphase beside Bullet's btDbvtBroadphase on the same moves. Both must
// hold every pair whose shape boxes overlap; the check runs outside the timing.
// Bullet is measured here only, never linked into the programs.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collision/eBoxShape.h"
#include "collision/eCollisionMask.h"
#include "core/cManager.h"
#include "physics/eBroadphase.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "scene/eGeom.h"
#include "scene/eWorld.h"

#ifdef __GXX_RTTI
namespace {
// Drives two broadphases with one random set of boxes and checks each one's pairs against a sweep
// computed here. Both scenes start from TheMoves and advance by Moves::Step; after the timed loop,
// Pairs is compared with Overlapping at the final positions. The box number is the key they share:
// each scene maps its bodies or proxies back to it. With RTTI on, only a stub that reports an
// error is built.
void BM_BroadphaseNeedsNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_broadphase derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_BroadphaseNeedsNoRtti);
}  // namespace
#else

namespace {

constexpr int kBoxes = 10000;
constexpr int kSteps = 60;
// A box moves at most 2 / 30, about 0.067, per axis in a step, a third of the smallest half size,
// so the pairs change little from one step to the next.
constexpr float kDt = 1.0f / 30.0f;
constexpr float kSpeed = 2.0f;  // at most, per axis
const mVec3 kRegion(100.0f, 100.0f, 20.0f);

// One model per box: its one surface has a mask.
class tBoxOwner : public eDynamicGeom {
public:
    explicit tBoxOwner(cBase* owner) : eDynamicGeom(owner) {}
    // Empty, like Cull and Draw below, because the boxes are neither copied nor drawn here.
    void AssignCopy(const cBase*) override {}
    void Update(cTimeValue time, cTimeValue dt) override { eDynamicGeom::Update(time, dt); }
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
              unsigned int) const override {}
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {}
    cHandleT<eCollisionMask> GetCollisionMask(int) const override { return mask; }
    // EngineScene sets this before it adds the owner to the world.
    cHandleT<eCollisionMask> mask;
};

// The boxes' start, sizes and velocities, and how a step moves them: a box turns
// back at the region's walls.
struct Moves {
    // The seed is fixed, so a given build repeats its load from run to run. All values come from
    // one generator, so adding a draw changes every box after it.
    Moves() {
        std::mt19937 rng(52);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int i = 0; i < kBoxes; ++i) {
            // Half the edge of a cube, from 0.2 to 0.5; one number per box serves all three axes.
            half.push_back(0.2f + 0.3f * u(rng));
            start.emplace_back(u(rng) * kRegion.x, u(rng) * kRegion.y, u(rng) * kRegion.z);
            // Maps a draw from 0 to 1 onto -2 to 2: 0.75 gives (1.5 - 1) * 2 = 1.
            velocity.emplace_back((2.0f * u(rng) - 1.0f) * kSpeed, (2.0f * u(rng) - 1.0f) * kSpeed,
                                  (2.0f * u(rng) - 1.0f) * kSpeed);
        }
    }
    // Handles each axis alone and tests the centre, so a box may stick out of the region by its
    // half size.
    static void Step(mVec3* p, mVec3* v) {
        for (int a = 0; a < 3; ++a) {
            float x = (*p)[a] + (*v)[a] * kDt;
            if (x < 0.0f || x > kRegion[a]) {
                (*v)[a] = -(*v)[a];
                // Recomputed from the old position, not the one past the wall. At 0.01 with
                // velocity -2 the first try is -0.057; the velocity becomes 2 and the box lands at
                // 0.077. A step is tiny beside the region, so the second try stays inside.
                x = (*p)[a] + (*v)[a] * kDt;
            }
            (*p)[a] = x;
        }
    }
    std::vector<float> half;
    std::vector<mVec3> start;
    std::vector<mVec3> velocity;
};

// Built on the first call and then shared, so both scenes read the same data. The scenes'
// constructors make that call, before any timing.
const Moves& TheMoves() {
    static Moves s_moves;
    return s_moves;
}

using PairSet = std::set<std::pair<int, int>>;

// The pairs whose boxes overlap, by a sweep along X.
PairSet Overlapping(const std::vector<mVec3>& at, const std::vector<float>& half) {
    std::vector<int> order(at.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Box numbers are sorted by their low X edge instead of the boxes themselves, so the pairs can
    // still name the original boxes.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return at[a].x - half[a] < at[b].x - half[b]; });
    PairSet pairs;
    for (size_t i = 0; i < order.size(); ++i) {
        const int a = order[i];
        for (size_t j = i + 1; j < order.size(); ++j) {
            const int b = order[j];
            // The sort makes this break valid: every later box starts at least as far along X, so
            // none can reach a. If a ends at 2, a box starting at 2 still counts as touching and
            // one at 2.1 ends the search.
            if (at[b].x - half[b] > at[a].x + half[a]) break;
            // X overlap is already settled by the order and the break, leaving Y and Z. Half sizes
            // 0.3 and 0.4 overlap at centres 0.6 apart.
            if (std::abs(at[a].y - at[b].y) <= half[a] + half[b] && std::abs(at[a].z - at[b].z) <= half[a] + half[b])
                pairs.insert({std::min(a, b), std::max(a, b)});
        }
    }
    return pairs;
}

// Counts the true pairs a broadphase's pair set misses.
int Missed(const PairSet& truth, const PairSet& found) {
    int missed = 0;
    // Extra pairs in found are not counted, since a broadphase may also keep boxes that are merely
    // close. With 3 true pairs of which found holds 2, the result is 1, however many others it
    // has.
    for (const auto& p : truth) missed += found.count(p) ? 0 : 1;
    return missed;
}

// --- Engine ----------------------------------------------------------------------------------------

struct EngineScene {
    EngineScene() : pool("BenchBroadphase", 1u << 20, 0, 1.0f) {
        // Room for the pairs of 10,000 wandering boxes beyond the default budget.
        ePhysics::Uninitialize();
        cMemAllocator* allocator = ePhysics::s_physicsPool.GetAllocator();
        // The pool needs its memory before Initialize. An allocator that already has some keeps
        // it, so this size applies only when none is set.
        if (!allocator->GetStart()) allocator->AllocPoolMemory(24u << 20, nullptr);
        if (!ePhysics::Initialize()) abort();
        mask = static_cast<eCollisionMask*>(eCollisionMask::New(&pool, nullptr));
        mask->SetGUID(cGUID(126, 52));
        if (!cManager::Add(mask)) abort();
        mask->SetCollisionBits(1);
        const Moves& m = TheMoves();
        for (int i = 0; i < kBoxes; ++i) {
            tBoxOwner& owner = owners.emplace_back(nullptr);
            owner.mask = cHandleT<eCollisionMask>(mask);
            owner.AddToWorld(&world);
            eBoxShape& shape = shapes.emplace_back(nullptr);
            shape.SetHalfExtents(mVec3(m.half[i], m.half[i], m.half[i]));
            shape.SetBasicShapeProperties(mOCS::Identity(), cName("box"), 1.0f, mVec3(0.0f, 0.0f, 0.0f), 0, 0);
            shape.FinishShape(false, 1.0f);
            eRigidBodyState& b = bodies.emplace_back();
            b.SetGeom(&owner);
            b.SetShape(&shape);
            mOCS f = mOCS::Identity();
            f.position = m.start[i];
            b.SetLocalToWorld(f);
            b.SetSimulated(true);
            // The hit mask and the cached collision mask share a bit, so any box may pair with any
            // other, like the group and mask of 1 given to Bullet's proxies.
            b.SetHitMask(1);
            b.SetCachedCollisionMask(1);
            b.SetFlag(false, eRigidBodyState::kSleeping);
            b.SetLinearVelocity(m.velocity[i]);
            index[&b] = i;
        }
        // A separate pass, so that every body has its shape, place and masks before the first one
        // is checked.
        for (eRigidBodyState& b : bodies) ePhysics::Get()->GetBroadphase()->CheckRigidBody(&b);
    }
    ~EngineScene() {
        // Bodies leave the broadphase while the physics still exists; Uninitialize must come
        // after.
        for (eRigidBodyState& b : bodies) ePhysics::Get()->GetBroadphase()->RemoveRigidBody(&b);
        ePhysics::Uninitialize();
        delete mask;
    }
    // No broadphase call appears here: the upkeep being timed is whatever the body's setters do.
    void Step() {
        for (eRigidBodyState& b : bodies) {
            mVec3 p = b.GetLocalToWorld().position;
            mVec3 v = b.GetLinearVelocity();
            Moves::Step(&p, &v);
            b.SetLinearVelocity(v);
            b.SetPosition(p);
        }
    }
    PairSet Pairs() const {
        PairSet out;
        for (auto it = ePhysics::Get()->GetBroadphase()->GetPairs().First(); it; ++it) {
            const int a = index.at(it->GetBodyA());
            const int b = index.at(it->GetBodyB());
            // Lower number first, as Overlapping stores them; to the set, (2, 7) and (7, 2) would
            // be different pairs.
            out.insert({std::min(a, b), std::max(a, b)});
        }
        return out;
    }
    std::vector<mVec3> Positions() const {
        std::vector<mVec3> at;
        for (const eRigidBodyState& b : bodies) at.push_back(b.GetLocalToWorld().position);
        return at;
    }

    // Declared first and so destroyed last, after the destructor body has deleted the mask made
    // from it.
    cDynamicMemPool pool;
    eWorld world;
    eCollisionMask* mask = nullptr;
    // Deques, because growing one at the end leaves its elements in place. The bodies are given
    // pointers to owners and shapes, and the index is keyed by body address; a vector would move
    // them.
    std::deque<tBoxOwner> owners;
    std::deque<eBoxShape> shapes;
    std::deque<eRigidBodyState> bodies;
    std::unordered_map<const eRigidBodyState*, int> index;
};

void BM_EngineBroadphase(benchmark::State& state) {
    auto scene = std::make_unique<EngineScene>();
    for (auto _ : state)
        for (int s = 0; s < kSteps; ++s) scene->Step();
    // An item is one box moved once: 3 iterations of 60 steps make 1,800,000.
    state.SetItemsProcessed(state.iterations() * kSteps * kBoxes);
    const PairSet found = scene->Pairs();
    state.counters["pairs"] = static_cast<double>(found.size());
    // Judges the state after the last step, with positions read back from the bodies themselves.
    state.counters["missed"] = Missed(Overlapping(scene->Positions(), TheMoves().half), found);
}
BENCHMARK(BM_EngineBroadphase)->Name("broadphase of 10k moving boxes/engine")->Iterations(3)->Unit(benchmark::kMillisecond);

// --- Bullet ----------------------------------------------------------------------------------------

struct BulletScene {
    BulletScene() : dispatcher(&config) {
        const Moves& m = TheMoves();
        // Copied, because Step writes to both while TheMoves stays as the shared starting point.
        at = m.start;
        velocity = m.velocity;
        for (int i = 0; i < kBoxes; ++i) {
            // The box number itself travels in the client pointer, and Pairs casts it back; it is
            // not an address to follow.
            proxies.push_back(broadphase.createProxy(Min(i), Max(i), BOX_SHAPE_PROXYTYPE,
                                                     reinterpret_cast<void*>(static_cast<intptr_t>(i)), 1, 1,
                                                     &dispatcher));
        }
        // Finds the pairs of the starting positions here, so that the timed steps pay only for
        // later changes.
        broadphase.calculateOverlappingPairs(&dispatcher);
    }
    btVector3 Min(int i) const {
        const float h = TheMoves().half[i];
        return btVector3(at[i].x - h, at[i].y - h, at[i].z - h);
    }
    btVector3 Max(int i) const {
        const float h = TheMoves().half[i];
        return btVector3(at[i].x + h, at[i].y + h, at[i].z + h);
    }
    void Step() {
        for (int i = 0; i < kBoxes; ++i) {
            Moves::Step(&at[i], &velocity[i]);
            broadphase.setAabb(proxies[i], Min(i), Max(i), &dispatcher);
        }
        // Once per step, after all boxes have moved, so the pairs reflect one common moment.
        broadphase.calculateOverlappingPairs(&dispatcher);
    }
    PairSet Pairs() {
        PairSet out;
        btOverlappingPairCache* cache = broadphase.getOverlappingPairCache();
        for (int i = 0; i < cache->getNumOverlappingPairs(); ++i) {
            const btBroadphasePair& p = cache->getOverlappingPairArray()[i];
            const int a = static_cast<int>(reinterpret_cast<intptr_t>(p.m_pProxy0->m_clientObject));
            const int b = static_cast<int>(reinterpret_cast<intptr_t>(p.m_pProxy1->m_clientObject));
            out.insert({std::min(a, b), std::max(a, b)});
        }
        return out;
    }

    // Must stay above dispatcher, which is built from its address; members are constructed in the
    // order declared.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    // Entry i belongs to box i, as in at and velocity below.
    std::vector<btBroadphaseProxy*> proxies;
    std::vector<mVec3> at;
    std::vector<mVec3> velocity;
};

void BM_BulletDbvtBroadphase(benchmark::State& state) {
    auto scene = std::make_unique<BulletScene>();
    for (auto _ : state)
        for (int s = 0; s < kSteps; ++s) scene->Step();
    state.SetItemsProcessed(state.iterations() * kSteps * kBoxes);
    const PairSet found = scene->Pairs();
    state.counters["pairs"] = static_cast<double>(found.size());
    state.counters["missed"] = Missed(Overlapping(scene->at, TheMoves().half), found);
}
BENCHMARK(BM_BulletDbvtBroadphase)->Name("broadphase of 10k moving boxes/peer btDbvtBroadphase")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
