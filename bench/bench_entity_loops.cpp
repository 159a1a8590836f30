// The entity loops per evaluation: a for-each over 4,000 active entities with an empty
// body, with a group-mask filter that half of them pass and a body of one action, and
// with a range test; a for-each-attached over 32 children.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcMap.h"
#include "script-nodes/entity/gcEntityAttachNodes.h"
#include "script/gcEvent.h"
#include "tests/support/DiscFolder.h"
#include "bench/NodeRecord.h"
#include "tools/lib/EntityActionNodeWriter.h"

namespace {

using namespace fixture;

// Times script loop nodes on a row of active entities. Scene builds the entities and puts the
// first one in participant slot 0, then a node is read from a freshly written record and evaluated
// under a gcStack frame that lives through the timed loop. ForEach carries the three for-each
// cases; the attached case repeats its steps on a smaller scene. Counting bodies add 1 to local 0,
// which is cleared before each evaluation and compared after the last one.
constexpr uint32_t kGuid = 0xBE940000u;

// A data set with one template and `count` active entities built from it, placed on a
// line one unit apart; odd ones carry group bit 0x2.
class Scene : public NodeBenchSet {
public:
    explicit Scene(int count) : NodeBenchSet("BenchEntityLoops", 32u << 20, kGuid) {
        tmpl = Add<gcEntityTemplate>(1);
        for (int i = 0; i < count; ++i) {
            gcEntity* e = Add<gcEntity>(100 + i);
            e->SetTemplate(tmpl);
            e->Reset(&pool, true);
            mOCS at = mOCS::Identity();
            at.position = mVec3(static_cast<float>(i), 0.0f, 0.0f);
            e->SetLocalToWorld(at);
            e->SetActivationGroups(i % 2 ? 0x2u : 0x1u);
            e->Activate(true, false);
            entities.push_back(e);
        }
        // The selector EntitySel(1) in the benchmarks resolves to this slot, so the range centre
        // and the attach parent are both the entity at x = 0. An empty scene leaves it null.
        params.m_pParticipants[0] = entities.empty() ? nullptr : entities[0];
    }
    // The active list is static and outlives the scene, so the entities must leave it before the
    // base class and its pool go. Leftovers would also break the 4000 check of the next scene.
    ~Scene() {
        for (gcEntity* e : entities) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
    }

    gcEntityTemplate* tmpl = nullptr;
    std::vector<gcEntity*> entities;
};

// A negative expectedPasses turns the final count check off.
void ForEach(benchmark::State& state, const ForEachData& d, int expectedPasses) {
    Scene scene(4000);
    if (gcEntity::GetNumActiveEntities() != 4000) return state.SkipWithError("the entities are not active");
    const auto* node = scene.Read<gcDoEntityForEach>(EntityForEach(d));
    if (!node) return state.SkipWithError("the node did not read");
    gcEvent::gcStack frame(scene.params, scene.data, nullptr);
    for (auto _ : state) {
        // Without this reset the count would grow over the iterations, and the check below expects
        // the passes of a single evaluation.
        scene.data.m_fLocals[0] = 0.0f;
        benchmark::DoNotOptimize(node->Evaluate());
    }
    if (expectedPasses >= 0 && scene.data.m_fLocals[0] != static_cast<float>(expectedPasses))
        state.SkipWithError("wrong number of passes");
    // The inverted rate gives seconds per entity: an evaluation of 40 microseconds over 4000
    // entities shows as 10 ns.
    state.counters["per_entity"] =
        benchmark::Counter(4000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ForEach4000Active(benchmark::State& state) {
    ForEachData d;
    // The empty body never touches local 0, so there is no count to compare.
    ForEach(state, d, -1);
}
BENCHMARK(BM_ForEach4000Active)->Unit(benchmark::kMicrosecond);

void BM_ForEach4000GroupMaskHalfCounted(benchmark::State& state) {
    ForEachData d;
    d.filter = 5;
    d.mask = 0x2;
    d.body = {Set(1, Local(0), Num(1))};
    ForEach(state, d, 2000);
}
BENCHMARK(BM_ForEach4000GroupMaskHalfCounted)->Unit(benchmark::kMicrosecond);

void BM_ForEach4000InRange100Counted(benchmark::State& state) {
    ForEachData d;
    d.centre = EntitySel(1);
    d.radius = Num(100.0f);
    d.body = {Set(1, Local(0), Num(1))};
    // Entities stand at x = 0 to 100 within the radius: 101 passes, counting the centre itself and
    // the one at exactly 100.
    ForEach(state, d, 101);
}
BENCHMARK(BM_ForEach4000InRange100Counted)->Unit(benchmark::kMicrosecond);

void BM_ForEachAttached32(benchmark::State& state) {
    // One parent and 32 children; the parent is not a pass of its own loop, hence 32 below.
    Scene scene(33);
    for (int i = 1; i < 33; ++i)
        if (!scene.entities[i]->AttachToParent(scene.entities[0], -1, mOCS::Identity(), false))
            return state.SkipWithError("a child did not attach");
    FindAttachedData d;
    d.entity = EntitySel(1);
    const auto* node = scene.Read<gcDoEntityForEachAttached>(EntityForEachAttached(d, {Set(1, Local(0), Num(1))}));
    if (!node) return state.SkipWithError("the node did not read");
    gcEvent::gcStack frame(scene.params, scene.data, nullptr);
    for (auto _ : state) {
        scene.data.m_fLocals[0] = 0.0f;
        benchmark::DoNotOptimize(node->Evaluate());
    }
    if (scene.data.m_fLocals[0] != 32.0f) state.SkipWithError("wrong number of passes");
}
BENCHMARK(BM_ForEachAttached32);

}  // namespace
