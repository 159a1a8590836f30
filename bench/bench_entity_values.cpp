// Script values over entities and the console, per evaluation: an Entity Variable read
// and written through a participant selector, an Entity Timer written, a Console Info
// of the game pool's used size; and an event of 200 Entity Variable writes read from
// data (per node).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/cFile.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "script-nodes/entity/gcValEntityVariable.h"
#include "script-nodes/world/gcConsoleNodes.h"
#include "script/gcEvent.h"
#include "script/gcNamedSet.h"
#include "bench/NodeRecord.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/ScriptNodeWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kGuid = 0xBE4D0000u;

// A data set holding an enumeration of four variables and four timers, a template
// that lists them, and one entity built from it; nodes read from data name them.
class Scene : public NodeBenchSet {
public:
    Scene() : NodeBenchSet("BenchEntityValues", 4u << 20, kGuid) {
        names = Add<cEnumeration>(1);
        for (int i = 0; i < 4; ++i) names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        tmpl = Add<gcEntityTemplate>(2);
        auto* vars = static_cast<gcFloatSet*>(gcFloatSet::New(&pool, tmpl));
        vars->m_enumeration = cHandleT<cEnumeration>(names);
        vars->m_values.SetSize(4, 1.0f);
        tmpl->m_variableSets.Add(vars);
        tmpl->m_timerSets.SetSize(1, cHandleT<cEnumeration>(names));
        entity = Add<gcEntity>(3);
        entity->SetTemplate(tmpl);
        entity->Reset(&pool, true);
        params.m_pParticipants[0] = entity;
    }
    EntrySel Entry(int i) const {
        return EntrySel{1, 0, {cEnumeration::Type()->GetTypeId(), kGuid, 1}, names->Get(i).GetSubHandle().GetValue()};
    }

    cEnumeration* names = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    gcEntity* entity = nullptr;
};

// Evaluation under a frame of the script call stack with the entity as participant 1.
using Run = NodeBenchRun;

void BM_EntityVariableRead(benchmark::State& state) {
    Scene scene;
    const auto* node = scene.Read<gcValEntityVariable>(EntityVariable(EntitySel(1), scene.Entry(2)));
    if (!node) return state.SkipWithError("the node did not read");
    Run run(scene);
    float v = 0.0f;
    for (auto _ : state) {
        v = node->Evaluate();
        benchmark::DoNotOptimize(v);
    }
    if (v != 1.0f) state.SkipWithError("wrong value");
}
BENCHMARK(BM_EntityVariableRead);

void BM_EntityVariableWrite(benchmark::State& state) {
    Scene scene;
    auto* node = scene.Read<gcValEntityVariable>(EntityVariable(EntitySel(1), scene.Entry(3)));
    if (!node) return state.SkipWithError("the node did not read");
    Run run(scene);
    float x = 0.0f;
    for (auto _ : state) {
        node->Set(x);
        x += 1.0f;
    }
    if (scene.entity->GetVariables()[0][3] != x - 1.0f) state.SkipWithError("not written");
}
BENCHMARK(BM_EntityVariableWrite);

void BM_EntityTimerWrite(benchmark::State& state) {
    Scene scene;
    auto* node = scene.Read<gcValEntityTimer>(EntityTimer(EntitySel(1), scene.Entry(1)));
    if (!node) return state.SkipWithError("the node did not read");
    Run run(scene);
    for (auto _ : state) node->Set(0.001f);
    if (static_cast<int>(scene.entity->GetTimer(scene.names->Get(1))) != 1) state.SkipWithError("not one tick");
}
BENCHMARK(BM_EntityTimerWrite);

void BM_ConsoleInfoGamePoolUsed(benchmark::State& state) {
    Scene scene;
    const auto* node = scene.Read<gcValConsoleInfo>(ConsoleInfo({5, 41, 0, nullptr, nullptr, nullptr, 0}));
    if (!node) return state.SkipWithError("the node did not read");
    // The pool that holds the game is what is measured; a block of the scene's pool
    // stands in for the game object.
    void* game = scene.pool.GetAllocator()->Malloc(64, 4, nullptr, 0);
    gcGame* saved = gcGame::s_pGame;
    gcGame::s_pGame = static_cast<gcGame*>(game);
    Run run(scene);
    float used = 0.0f;
    for (auto _ : state) {
        used = node->Evaluate();
        benchmark::DoNotOptimize(used);
    }
    gcGame::s_pGame = saved;
    scene.pool.GetAllocator()->Free(game);
    if (used <= 0.0f) state.SkipWithError("no pool measured");
}
BENCHMARK(BM_ConsoleInfoGamePoolUsed);

void BM_ReadEventOf200VariableWrites(benchmark::State& state) {
    Scene scene;
    Nodes actions;
    for (int i = 0; i < 200; ++i) actions.push_back(Set(0, EntityVariable(EntitySel(1), scene.Entry(i % 4)), Num(1)));
    scene.disc.Write("e.dat", EventFile(2, actions));
    for (auto _ : state) {
        gcEvent* e = new (&scene.pool, __FILE__, __LINE__) gcEvent(nullptr);
        cFile file;
        const bool ok = file.Open("e.dat") && e->Read(file, &scene.pool);
        file.Close(true);
        if (!ok || e->GetActions().GetSize() != 200) state.SkipWithError("the event did not read");
        delete e;
    }
    state.counters["per_node"] =
        benchmark::Counter(200.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadEventOf200VariableWrites)->Unit(benchmark::kMicrosecond);

}  // namespace
