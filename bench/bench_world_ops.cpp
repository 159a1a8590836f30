// World operation and save-game script nodes, read from their records: a Light Op
// (placed lights) setting the intensity of 1,000 light instances of the map's lighting
// data; a NavMesh Op finding a path (length only) for an entity with a simple
// controller over the path-search benchmark's floor of 10,010 triangles, 1,000 seeded
// pairs, beside the bare search of the same pairs; and Save Game Info evaluations
// (the auto-save kind, and a header kind without a game). No peer library does this
// work: the figures stand alone (microseconds per 1,000 lights or searches,
// nanoseconds per value).
#include <benchmark/benchmark.h>

#ifdef __GXX_RTTI
namespace {
void BM_WorldOpsNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_world_ops derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_WorldOpsNeedNoRtti);
}  // namespace
#else

#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "bench/NavFloor.h"
#include "bench/NodeRecord.h"
#include "core/cEnumeration.h"
#include "core/cManager.h"
#include "effects/eLight.h"
#include "effects/eLightTemplate.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntity.h"
#include "entity/gcSimpleController.h"
#include "game/gcLightInstance.h"
#include "navigation/eNavMesh.h"
#include "platform/eConfigBase.h"
#include "platform/eMemCard.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eMeshInstanceDataManager.h"
#include "script-nodes/world/gcDoNavMeshOp.h"
#include "script-nodes/world/gcSaveGameNodes.h"
#include "script-nodes/world/gcWorldOpNodes.h"
#include "tests/physics/ModelFixture.h"
#include "tools/lib/NavMeshWriter.h"
#include "tools/lib/WorldOpNodeWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kGuid = 0xBE970000u;
constexpr int kLights = 1000;

// --- Placed lights --------------------------------------------------------------------------

struct Lights {
    NodeBenchSet set{"BenchWorldOpsLights", 1u << 24, kGuid};
    gcDoLightOp* op = nullptr;
    std::vector<gcLightInstance*> lights;

    Lights() {
        auto* omni = set.Add<eOmniLightTemplate>(1);
        auto* lighting = set.Add<eMeshInstanceDataManager>(2);
        lighting->CreateGroups(true, true, true, nullptr);
        cGroup* group = lighting->FindGroup(gcLightInstance::Type());
        for (int i = 0; i < kLights; ++i) {
            auto* l = static_cast<gcLightInstance*>(gcLightInstance::New(&set.pool, group));
            group->AddObject(l, cGUID(kGuid, 100 + i), false, false);
            l->m_typeTemplate = cHandleT<eGeomTemplate>(omni);
            l->m_lightType = eLightTypeTemplate::kLightTypeTemplate;
            l->Reset(&set.pool, true);
            l->m_nLightGroups = 1u << (i % 4);
            l->m_bScriptControllable = true;
            lights.push_back(l);
        }
        set.set->SetLightingData(cHandleT<eMeshInstanceDataManager>(lighting));
        LightOpData d;
        d.lightMask = 0xF;
        d.operation = gcDoLightOp::kIntensity;
        d.intensity = Num(2.0f);
        d.target = gcDoLightOp::kPlacedLights;
        op = set.Read<gcDoLightOp>(LightOp(d));
        if (!op) abort();
    }
};

void BM_LightOpPlaced(benchmark::State& state) {
    Lights l;
    for (auto _ : state) benchmark::DoNotOptimize(l.op->Evaluate());
    if (l.lights[kLights - 1]->GetLight()->GetIntensityState(0).intensity != 2.0f)
        state.SkipWithError("the placed lights were not reached");
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_LightOpPlaced)->Name("light op 1000 placed lights/engine")->Unit(benchmark::kMicrosecond);

// --- Path finding ---------------------------------------------------------------------------

// The path-search benchmark's floor and its 1,000 seeded pairs.
using navfloor::Floor;
using navfloor::GetFloor;
using navfloor::kSearches;
constexpr float kRadius = 0.1f;

[[noreturn]] void Fail(const char* why) {
    fprintf(stderr, "bench_world_ops: %s\n", why);
    abort();
}

class BenchRegion : public cFactory {
public:
    BenchRegion() : cFactory(nullptr) { SetReferenceMask(4u << 20); }
    void AssignCopy(const cBase*) override {}
};

// The floor read from its region block, an entity with a simple controller on a
// two-node model, a second entity where the path ends, and the node: start at the
// running event's transform, end at the second participant, length into local 0 only.
class Paths : public modeltest::ModelTest {
public:
    Paths() {
        // The module's pool first, while the main arena still has room for it.
        config.nNavMeshPoolSize = 16 << 20;
        config.fNavMeshTolerance = 0.1f;
        saved = eConfigBase::s_pInstance;
        eConfigBase::s_pInstance = &config;
        if (!eNavMesh::Initialize()) Fail("the navigation module did not start");
        // The floor before the model set-up, which keeps its own file open.
        DataFileWriter w;
        WriteNavMeshBlock(w, GetFloor().tris, 2);
        disc.Write("floor.dat", w.Finish());
        {
            cFile f;
            if (!f.Open("floor.dat")) Fail("no floor file");
            if (!mesh.Read(f, nullptr)) Fail("the floor did not read");
            f.Close(true);
        }
        // The node, read while no other file is open.
        NavMeshOpData d;
        d.flags = gcDoNavMeshOp::kWriteLength;
        d.radius = Num(kRadius);
        d.height = Num(1.0f);
        d.startKind = gcDoNavMeshOp::kEventTransform;
        d.end = DesiredEntity(gcDesiredEntityHelper::kParticipant1 + 1);
        bool ok = false;
        op = static_cast<gcDoNavMeshOp*>(ReadNodeRecord(disc, pool, NavMeshOp(d), gcDoNavMeshOp::Type(), &ok));
        if (!op || !ok) Fail("the node did not read");
        SetUp();
        Mesh(modeltest::Skeleton(2));
        modelTemplate = Template({modeltest::kMeshType, 1}, 0);
        modelTemplate->SetGUID(cGUID(kGuid, 2));
        cManager::Add(modelTemplate);
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(kGuid, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 12;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        names = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        names->SetGUID(cGUID(kGuid, 3));
        cManager::Add(names);
        names->SetFlags(cObject::kLoaded);
        auto* c = static_cast<gcSimpleControllerTemplate*>(gcSimpleControllerTemplate::New(&pool, t));
        c->m_name = gcEnumEntryPair(names, names->GetEntry(0)->GetHandle());
        t->m_controllerTemplates.Add(c);
        entity = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        entity->SetTemplate(t);
        entity->Reset(&pool, true);
        entity->SetPrimaryController(0);
        goal = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        goal->SetTemplate(t);
        goal->Reset(&pool, true);

    }
    ~Paths() override {
        delete op;
        delete goal;
        delete entity;
        delete t;
        delete names;
        TearDown();
        eNavMesh::Uninitialize();
        eConfigBase::s_pInstance = saved;
    }
    void TestBody() override {}

    // The node for one pair, run inside an event frame; the length it wrote.
    float Find(const std::pair<mVec3, mVec3>& p, float* length) {
        mOCS from = mOCS::Identity();
        from.position = p.first;
        mOCS to = mOCS::Identity();
        to.position = p.second;
        goal->SetLocalToWorld(to);
        gcEventParams params(entity, goal, &from);
        gcEventStackData data;
        gcEvent::gcStack frame(params, data, nullptr);
        const float found = op->Evaluate();
        *length = data.m_fLocals[0];
        return found;
    }

    eConfigBase config{nullptr};
    eConfigBase* saved = nullptr;
    BenchRegion region;
    eNavMesh mesh{&region};
    cDynamicMemPool pool{"BenchWorldOpsPaths", 1u << 22, 0, 1.0f};
    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    cEnumeration* names = nullptr;
    gcEntity* entity = nullptr;
    gcEntity* goal = nullptr;
    gcDoNavMeshOp* op = nullptr;
};

void BM_NavMeshOpFindPath(benchmark::State& state) {
    Paths paths;
    const Floor& f = GetFloor();
    int found = 0;
    float first = 0.0f;
    for (auto _ : state)
        for (const auto& p : f.pairs) {
            float length = 0.0f;
            found += paths.Find(p, &length) != 0.0f;
            benchmark::DoNotOptimize(length);
        }
    // The node must have searched as the bare search does.
    float bare = 0.0f;
    eNavMesh::FindPath(f.pairs[0].first, f.pairs[0].second, 1.0f, kRadius, nullptr, &bare, false);
    paths.Find(f.pairs[0], &first);
    if (found == 0 || first != bare) state.SkipWithError("the node did not search like the bare search");
    state.SetItemsProcessed(state.iterations() * kSearches);
}
BENCHMARK(BM_NavMeshOpFindPath)->Name("find path 1000 pairs/navmesh op")->Unit(benchmark::kMillisecond);

void BM_BareFindPath(benchmark::State& state) {
    Paths paths;
    for (auto _ : state) benchmark::DoNotOptimize(navfloor::SearchAllPairs(kRadius));
    state.SetItemsProcessed(state.iterations() * kSearches);
}
BENCHMARK(BM_BareFindPath)->Name("find path 1000 pairs/bare search")->Unit(benchmark::kMillisecond);

// --- Save Game Info -------------------------------------------------------------------------

void BM_SaveGameInfo(benchmark::State& state) {
    NodeBenchSet set{"BenchWorldOpsSave", 1u << 16, kGuid};
    const int kind = static_cast<int>(state.range(0));
    auto* info = set.Read<gcValSaveGame>(SaveGameInfo(kind, Num(3.0f), Num(0.0f), Num(1.0f)));
    if (!info) {
        state.SkipWithError("the node did not read");
        return;
    }
    eMemCard::s_bAutoSaveEnabled[3] = true;
    for (auto _ : state) benchmark::DoNotOptimize(info->Evaluate());
}
BENCHMARK(BM_SaveGameInfo)->Name("save game info/engine")->Arg(0)->Arg(13);

}  // namespace

#endif
