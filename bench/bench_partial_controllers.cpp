// Partial and sub-geometry controllers: one frame's Update of 1,000 sub-geometry
// controllers whose fades are running, and one Update of an IK and of a look-at
// controller. No peer library does this work: the figures stand alone (microseconds
// per frame of 1,000, nanoseconds per controller update).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcIkController.h"
#include "entity/gcLookAtController.h"
#include "entity/gcSubGeomControllers.h"
#include "platform/eConfigBase.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eMesh.h"
#include "tests/entity/PartialModel.h"

#ifdef __GXX_RTTI
namespace {
// With RTTI on, this is the one benchmark registered from here, and it reports how to build
// instead of a figure.
void BM_PartialControllersNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_partial_controllers derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_PartialControllersNeedNoRtti);
}  // namespace
#else
namespace {

constexpr int kControllers = 1000;

// Entities of one template whose three-node model has a look-at chain on node 1 and
// an IK chain on node 2, with an IK and a look-at partial controller.
class PartialScene : public modeltest::ModelTest {
public:
    // The test fixture is used outside a test runner, so SetUp is called here and TearDown in the
    // destructor.
    PartialScene() {
        SetUp();
        Mesh(partialtest::Mesh());
        const fixture::DynamicModelTemplateData d = partialtest::Template(fixture::LookAtTemplateData(), 0);
        bool ok = false;
        modelTemplate = ReadBlock<eDynamicModelTemplate>(
            [&](fixture::DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok);
        modelTemplate->SetGUID(cGUID(0xBE77, 2));
        cManager::Add(modelTemplate);
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&entityPool, nullptr));
        t->SetGUID(cGUID(0xBE77, 1));
        cManager::Add(t);
        // The template is filled in by hand and not read from a file, so its loaded flag is set by
        // hand too.
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 12;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        auto* ikTemplate = static_cast<gcIkControllerTemplate*>(gcIkControllerTemplate::New(&entityPool, t));
        ikTemplate->m_nController = 0;
        // The order of the two Add calls fixes the indices used later: GetPartialControllerAt(0)
        // is the IK controller and GetPartialControllerAt(1) the look-at controller.
        t->m_partialControllerTemplates.Add(ikTemplate);
        auto* lookTemplate =
            static_cast<gcLookAtControllerTemplate*>(gcLookAtControllerTemplate::New(&entityPool, t));
        lookTemplate->m_nController = 0;
        t->m_partialControllerTemplates.Add(lookTemplate);
    }
    // Controllers go before the entities, and entities before the template they were made from.
    // TearDown comes last, once nothing made here still needs the fixture.
    ~PartialScene() override {
        for (cBase* b : owned) delete b;
        for (gcEntity* e : entities) delete e;
        delete t;
        TearDown();
    }
    // Pure virtual in a gtest fixture; the empty body lets PartialScene be created as a plain
    // object.
    void TestBody() override {}
    eDynamicModel* NewGeom() { return Model(modelTemplate); }

    gcEntity* Make(float x) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&entityPool, nullptr));
        // The number of entities so far makes each GUID unique: the first gets 0xBE780000, the
        // second 0xBE780001. This holds because the entity joins the vector at the end of Make.
        e->SetGUID(cGUID(0xBE780000u + static_cast<unsigned int>(entities.size()), 0x55));
        cManager::Add(e);
        e->SetFlags(cObject::kLoaded);
        e->SetTemplate(t);
        e->SetLocalToWorld(modeltest::Translation(x, 0.0f, 0.0f));
        e->Reset(&entityPool, true);
        e->GetModel().Update(20, 20);
        entities.push_back(e);
        return e;
    }

    // As a member it outlives the destructor body, so the deletes there run while the pool still
    // exists.
    cDynamicMemPool entityPool{"BenchPartials", 1u << 25, 0, 1.0f};
    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    std::vector<gcEntity*> entities;
    // Controllers a benchmark creates without an owner; whatever is put here is deleted with the
    // scene.
    std::vector<cBase*> owned;
};

void BM_SubGeomFadeUpdate1000(benchmark::State& state) {
    PartialScene scene;
    // The update time is global state, so it is saved here and put back after the loop for the
    // benchmarks that follow.
    const cTimeValue saved = eConfigBase::s_updateTime;
    eConfigBase::s_updateTime = cTimeValue(20);
    std::vector<gcDynamicModelController*> controllers;
    // The first fades last from 60 to 640, which is 3 to 32 updates of 20. Each controller gets a
    // model of its own.
    for (int i = 0; i < kControllers; ++i) {
        auto* c = static_cast<gcDynamicModelController*>(gcDynamicModelController::New(&scene.entityPool, nullptr));
        c->m_pGeom = scene.NewGeom();
        // Fades of different lengths, so that some end and restart every frame.
        c->SetFade(0.0f, cTimeValue(60 + 20 * (i % 30)));
        controllers.push_back(c);
        scene.owned.push_back(c);
    }
    for (auto _ : state) {
        for (gcDynamicModelController* c : controllers) {
            c->Update(20);
            // A step of 0 marks a finished fade, and the next one runs the other way: from opacity
            // 0 up to 1, from 1 down to 0. New fades last 600, or 30 updates, and the staggered
            // first lengths keep the restarts spread out, about 33 of the 1,000 in a frame.
            if (c->m_fFadeStep == 0.0f) c->SetFade(c->m_fOpacity > 0.5f ? 0.0f : 1.0f, cTimeValue(600));
        }
    }
    eConfigBase::s_updateTime = saved;
    state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_SubGeomFadeUpdate1000)->Unit(benchmark::kMicrosecond);

void BM_IkControllerUpdate(benchmark::State& state) {
    PartialScene scene;
    gcEntity* e = scene.Make(0.0f);
    // The target is a second entity 3 units along x. Neither entity is moved in the loop, so the
    // controller's Update is timed alone.
    gcEntity* other = scene.Make(3.0f);
    auto* ik = dcast<gcIkController*>(e->GetPartialControllerAt(0));
    ik->Activate(true, cTimeValue(60));
    ik->TargetEntityNode(cHandleT<gcEntity>(other), cName("n2"), gcIkTarget::kModePosition);
    for (auto _ : state) ik->Update(20);
    // Reading the model's IK state after the loop keeps the result of the updates in use.
    benchmark::DoNotOptimize(e->GetModel().GetIkController(0).blendInRate);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IkControllerUpdate);

void BM_LookAtControllerUpdate(benchmark::State& state) {
    PartialScene scene;
    gcEntity* e = scene.Make(0.0f);
    gcEntity* other = scene.Make(3.0f);
    // Slot 1, because the look-at template was added second.
    auto* look = dcast<gcLookAtController*>(e->GetPartialControllerAt(1));
    look->Activate(true, cTimeValue(60));
    look->LookAt(cHandleT<gcEntity>(other), cName("n1"));
    for (auto _ : state) look->Update(20);
    // The target is read from the model's controller state, where the result of the updates is
    // wanted, and not from the partial controller.
    benchmark::DoNotOptimize(e->GetModel().GetLookAtControllerState(0)->target);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookAtControllerUpdate);

}  // namespace
#endif
