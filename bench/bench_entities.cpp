// The entity frame: UpdateAll and MoveAll over a full active list (half the entities
// with nothing requested), spawning and freeing run-time instances, and the rebuild
// of an entity with sub-geometry, sounds and controllers. No peer library does this
// work: the figures stand alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "effects/eGeomTrail.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"

// Times the static per-frame calls of the entity class, run-time spawning and a full rebuild, each
// on a fixture that is built and torn down within its benchmark. The fixture supplies two pools
// and a registered template, and routes run-time instances to its second pool through a hook. The
// active list is shared by the whole program, so the frame benchmarks take their entities off it
// before the fixture deletes them. The small controller class and its template exist only to give
// the rebuild some controllers to create.
class gcBenchController : public gcEntityController {
    cDECLARE_TYPE(gcBenchController)
    explicit gcBenchController(cBase* owner) : gcEntityController(owner) {}
    void AssignCopy(const cBase*) override {}
};
class gcBenchControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(gcBenchControllerTemplate)
    explicit gcBenchControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    // Ties the template to the controller class that is expected to come out of it.
    const cType* GetInstanceType() const override { return gcBenchController::Type(); }
};
cDEFINE_TYPE(gcBenchController, gcEntityController, 0x7E5B0001u, "Bench Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcBenchControllerTemplate, gcEntityControllerTemplate, 0x7E5B0002u, "Bench Controller Template", nullptr,
             nullptr, 4, 0);

namespace {

// The hook is a plain function pointer and cannot carry a fixture with it, so the pool is reached
// through this variable.
cMemPool* s_benchDynamicPool = nullptr;
cMemPool* BenchDynamicPool() { return s_benchDynamicPool; }

struct EntityBench {
    EntityBench() {
        s_benchDynamicPool = &dynamicPool;
        gcEntityHooks::s_dynamicInstancesPool = &BenchDynamicPool;
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0xBE4C, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        // 8 KiB for each instance, so 1,000 spawned entities need about 8 MB of the 12 MiB pool.
        t->m_nInstanceBlockSize = 1u << 13;
    }
    ~EntityBench() {
        // Entities go before the template they use, and run-time instances are destroyed and then
        // freed while their pool still exists. The update time is put back to 0 so that the next
        // benchmark does not inherit it.
        for (gcEntity* e : entities) delete e;
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        gcEntity::s_updateTime = 0;
        delete t;
        gcEntityHooks::s_dynamicInstancesPool = nullptr;
    }
    cDynamicMemPool pool{"BenchEntities", 1u << 24, 0, 1.0f};
    // Allowed to fail an allocation, which is why the spawning loop checks for null.
    cDynamicMemPool dynamicPool{"Dynamic Instances", 12u << 20, cMemAllocator::kTolerateFailure, 1.0f};
    gcEntityTemplate* t = nullptr;
    std::vector<gcEntity*> entities;
};

// 4,000 active entities; the odd ones keep a fade running so that they have
// requests every frame, the even ones have none after their first update.
void FillActiveList(EntityBench& b) {
    for (int i = 0; i < gcEntity::kMaxActiveEntities; ++i) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&b.pool, nullptr));
        e->SetTemplate(b.t);
        e->Reset(&b.pool, true);
        e->Activate(true, false);
        b.entities.push_back(e);
    }
    gcEntity::UpdateAll(1);
    gcEntity::UpdateAll(1);
    // At 10 per update a fade of 1 << 30 would need over 107 million updates, so it does not run
    // out during the benchmark.
    for (int i = 1; i < gcEntity::kMaxActiveEntities; i += 2) b.entities[i]->FadeIn(1 << 30, false);
}

void BM_EntityUpdateAll4000(benchmark::State& state) {
    EntityBench b;
    FillActiveList(b);
    for (auto _ : state) gcEntity::UpdateAll(10);
    // The entities have to leave the shared active list here, because the fixture's destructor
    // deletes them next.
    for (gcEntity* e : b.entities) e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}
BENCHMARK(BM_EntityUpdateAll4000)->Unit(benchmark::kMicrosecond);

void BM_EntityMoveAll4000(benchmark::State& state) {
    EntityBench b;
    FillActiveList(b);
    for (auto _ : state) gcEntity::MoveAll(10);
    for (gcEntity* e : b.entities) e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}
BENCHMARK(BM_EntityMoveAll4000)->Unit(benchmark::kMicrosecond);

void BM_EntitySpawnAndFree1000(benchmark::State& state) {
    EntityBench b;
    std::vector<gcEntity*> spawned(1000);
    for (auto _ : state) {
        for (gcEntity*& e : spawned) e = b.t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
        for (gcEntity* e : spawned)
            if (e) e->Destroy(0, false);
        // Removal and freeing are timed too, and they give the memory back before the next pass
        // spawns another 1,000.
        gcEntity::RemoveAllInactive();
        gcEntity::FreeAllDestroyed();
    }
}
BENCHMARK(BM_EntitySpawnAndFree1000)->Unit(benchmark::kMicrosecond);

void BM_EntityResetEightSubGeomsFourSoundsTwoControllers(benchmark::State& state) {
    EntityBench b;
    auto* trail = static_cast<eGeomTrailTemplate*>(eGeomTrailTemplate::New(&b.pool, nullptr));
    for (int i = 0; i < 8; ++i) {
        auto* c = static_cast<gcEntityGeomConfig*>(gcEntityGeomConfig::New(&b.pool, b.t));
        c->m_geomTemplate = cHandleT<eGeomTemplate>();
        b.t->m_geomConfigs.Add(c);
    }
    for (int i = 0; i < 4; ++i) b.t->m_soundConfigs.Add(gcEntitySoundConfig::New(&b.pool, b.t));
    for (int i = 0; i < 2; ++i) b.t->m_controllerTemplates.Add(gcBenchControllerTemplate::New(&b.pool, b.t));
    gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&b.pool, nullptr));
    e->SetTemplate(b.t);
    // Sub-geoms from a trail template, placed by hand: the configs' handles need the
    // template registered.
    trail->SetGUID(cGUID(0xBE4C, 2));
    cManager::Add(trail);
    for (int i = 0; i < 8; ++i) b.t->m_geomConfigs[i]->m_geomTemplate = cHandleT<eGeomTemplate>(trail);
    e->Reset(&b.pool, true);
    // Index 7 is the eighth sub-geom. If the first reset did not build every part, the benchmark
    // reports an error instead of timing a smaller rebuild.
    if (!e->GetSubGeom(7) || e->GetNumSounds() != 4 || e->GetNumControllers() != 2) state.SkipWithError("not built");
    for (auto _ : state) e->Reset(&b.pool, true);
    // The entity goes first, then the configs that hold handles to the trail template, then the
    // trail template itself.
    delete e;
    b.t->m_geomConfigs.RemoveAll();
    delete trail;
}
BENCHMARK(BM_EntityResetEightSubGeomsFourSoundsTwoControllers)->Unit(benchmark::kMicrosecond);

}  // namespace
