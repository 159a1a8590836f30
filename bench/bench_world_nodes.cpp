// Script nodes over placed objects: a Point Value (heading of a named point) and an
// Evaluate Graph (a named data curve of 64 keys at a moving x) per evaluation, and a
// Trigger Activate in group mode over 1,000 triggers spread over the map and two
// loaded regions (each evaluation switches the 250 triggers of one group bit on and
// the next evaluation off again).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "game/gcMap.h"
#include "game/gcTrigger.h"
#include "math/eGraphObject.h"
#include "navigation/ePoint.h"
#include "script/gcEvent.h"
#include "script-nodes/world/gcWorldNodes.h"
#include "bench/NodeRecord.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/SystemNodeWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kGuid = 0xBE4C0000u;

// A map and two regions with every group, their objects, and nodes read from data
// that name them.
class World {
public:
    World() {
        map = static_cast<gcMap*>(gcMap::New(&pool, nullptr));
        map->CreateGroups(true, true, true, nullptr);
        for (gcRegion*& r : regions) {
            r = static_cast<gcRegion*>(gcRegion::New(&pool, nullptr));
            r->CreateGroups(true, true, true, nullptr);
        }
        pool.SetFactory(map);
    }
    ~World() {
        for (cBase* n : nodes) delete n;
        pool.SetFactory(nullptr);
        if (gcMap::s_pMap == map) gcMap::s_pMap = nullptr;
        map->SetLoadedRegion(0, nullptr);
        map->SetLoadedRegion(1, nullptr);
        for (gcRegion* r : regions) {
            r->DeleteGroups();
            delete r;
        }
        map->DeleteGroups();
        delete map;
    }

    template <typename T>
    T* Add(cFactory* factory, unsigned int n) {
        cGroup* group = factory->FindGroup(T::Type());
        T* object = static_cast<T*>(T::New(&pool, group));
        group->AddObject(object, cGUID(kGuid, n), false, false);
        object->SetFlags(cObject::kLoaded);
        return object;
    }

    // The node of the record, read as the first action of an event would be.
    template <typename T>
    T* Read(const Node& node) {
        bool ok = false;
        cBase* object = ReadNodeRecord(disc, pool, node, T::Type(), &ok);
        if (object) nodes.push_back(object);
        return ok ? static_cast<T*>(object) : nullptr;
    }

    DiscFolder disc;
    cDynamicMemPool pool{"BenchWorldNodes", 4u << 20, 0, 1.0f};
    gcMap* map = nullptr;
    gcRegion* regions[2] = {};
    std::vector<cBase*> nodes;
};

// Evaluation happens under a frame of the script call stack, as inside an event.
struct Run {
    gcEventParams params;
    gcEventStackData data;
    gcEvent::gcStack frame{params, data, nullptr};
};

void BM_PointValueHeadingOfANamedPoint(benchmark::State& state) {
    World world;
    ePoint* point = world.Add<ePoint>(world.map, 1);
    mBasis basis;
    basis.SetHPR(30.0f, 20.0f, 10.0f);
    point->SetFrame(mOCS(mVec3(1, 2, 3), basis));
    const gcValPointValue* node =
        world.Read<gcValPointValue>(PointValue(0, 0, 7, {ePoint::Type()->GetTypeId(), kGuid, 1}));
    if (!node) {
        state.SkipWithError("the node did not read");
        return;
    }
    Run run;
    float h = 0.0f;
    for (auto _ : state) {
        h = node->Evaluate();
        benchmark::DoNotOptimize(h);
    }
    if (h < 29.99f || h > 30.01f) state.SkipWithError("wrong heading");
}
BENCHMARK(BM_PointValueHeadingOfANamedPoint);

void BM_EvaluateGraphOfANamedCurve(benchmark::State& state) {
    World world;
    eDataGraph& graph = world.Add<eDataGraphObject>(world.map, 1)->GetDataGraph();
    for (int i = 0; i < 64; ++i) graph.AddPoint(static_cast<float>(i), static_cast<float>(i * i));
    for (int i = 0; i < 63; ++i) graph.SetCurveType(i, eGraph::kLinear);
    const gcValEvaluateGraph* node = world.Read<gcValEvaluateGraph>(
        EvaluateGraph(7, {eGraphObject::Type()->GetTypeId(), kGuid, 1}, Local(0)));
    if (!node) {
        state.SkipWithError("the node did not read");
        return;
    }
    Run run;
    float x = 0.0f;
    for (auto _ : state) {
        run.data.m_fLocals[0] = x;
        benchmark::DoNotOptimize(node->Evaluate());
        x = x < 62.0f ? x + 0.37f : 0.0f;
    }
    run.data.m_fLocals[0] = 2.5f;
    if (node->Evaluate() != 6.5f) state.SkipWithError("wrong value");
}
BENCHMARK(BM_EvaluateGraphOfANamedCurve);

void BM_TriggerActivateGroupsOverAThousandTriggers(benchmark::State& state) {
    World world;
    // 400 in the map and 300 in each region; group bits cycle through 0x1 to 0x8.
    cFactory* owners[3] = {world.map, world.regions[0], world.regions[1]};
    const int counts[3] = {400, 300, 300};
    unsigned int n = 1;
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < counts[f]; ++i, ++n) world.Add<gcTrigger>(owners[f], n)->SetGroupBits(1u << (n % 4));
    world.map->SetLoadedRegion(0, world.regions[0]);
    world.map->SetLoadedRegion(1, world.regions[1]);
    gcMap::s_pMap = world.map;
    const gcDoTriggerActivate* on = world.Read<gcDoTriggerActivate>(TriggerActivate(0, {}, true, 0x4, 1));
    const gcDoTriggerActivate* off = world.Read<gcDoTriggerActivate>(TriggerActivate(0, {}, false, 0x4, 1));
    if (!on || !off) {
        state.SkipWithError("the nodes did not read");
        return;
    }
    Run run;
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize((flip ? off : on)->Evaluate());
        flip = !flip;
    }
    state.counters["per_trigger"] =
        benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TriggerActivateGroupsOverAThousandTriggers)->Unit(benchmark::kMicrosecond);

}  // namespace
