// Entity Direction and Entity Distance per evaluation: a direction to a target entity
// led by a blend of 0.5 and lobbed under gravity, a plain heading, and a distance,
// each read from data and evaluated with two entities as participants.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcMap.h"
#include "script-nodes/entity/gcEntityGeometryValues.h"
#include "script/gcEvent.h"
#include "bench/NodeRecord.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/EntityQueryNodeWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kGuid = 0xBE950000u;

// Two entities, the source at the origin and the target 10 ahead and 5 up.
class Scene : public NodeBenchSet {
public:
    Scene() : NodeBenchSet("BenchEntityGeometry", 4u << 20, kGuid) {
        tmpl = Add<gcEntityTemplate>(1);
        source = Spawn(2, mVec3(0.0f, 0.0f, 0.0f));
        target = Spawn(3, mVec3(0.0f, 10.0f, 5.0f));
        params.m_pParticipants[0] = source;
        params.m_pParticipants[1] = target;
    }
    gcEntity* Spawn(unsigned int n, const mVec3& at) {
        gcEntity* e = Add<gcEntity>(n);
        e->SetTemplate(tmpl);
        e->Reset(&pool, true);
        mOCS frame = mOCS::Identity();
        frame.position = at;
        e->SetLocalToWorld(frame);
        return e;
    }

    gcEntityTemplate* tmpl = nullptr;
    gcEntity* source = nullptr;
    gcEntity* target = nullptr;
};

using Run = NodeBenchRun;

void Evaluate(benchmark::State& state, const Node& record, float expected, float tolerance) {
    Scene scene;
    const gcExpression* node = scene.Read<gcExpression>(record);
    if (!node) return state.SkipWithError("the node did not read");
    Run run(scene);
    float v = 0.0f;
    for (auto _ : state) {
        v = node->Evaluate();
        benchmark::DoNotOptimize(v);
    }
    if (v < expected - tolerance || v > expected + tolerance) state.SkipWithError("wrong value");
}

DirectionData Aim() {
    DirectionData d;
    d.source = EntitySel(1);
    d.target = EntitySel(2);
    d.targetKind = 1;
    return d;
}

void BM_EntityDirectionHeading(benchmark::State& state) { Evaluate(state, EntityDirection(Aim()), 0.0f, 1e-3f); }
BENCHMARK(BM_EntityDirectionHeading);

void BM_EntityDirectionLeadAndLob(benchmark::State& state) {
    DirectionData d = Aim();
    d.result = 1;
    d.leadTarget = 1;
    d.projectileSpeed = Num(30.0f);
    d.leadBlend = Num(0.5f);
    d.gravityScale = Num(1.0f);
    // A still target: the lead changes nothing. Under 9.8 the low launch angle at 30
    // to 10 across and 5 up has tan = (900 - sqrt(900^2 - 9.8 (9.8 100 + 2 5 900))) / 98.
    Evaluate(state, EntityDirection(d), 29.78f, 0.02f);
}
BENCHMARK(BM_EntityDirectionLeadAndLob);

void BM_EntityDistance(benchmark::State& state) {
    DistanceData d;
    d.source = EntitySel(1);
    d.target = EntitySel(2);
    Evaluate(state, EntityDistance(d), 11.18034f, 1e-3f);
}
BENCHMARK(BM_EntityDistance);

}  // namespace
