// Primary controllers: one frame's Move of 1,000 simple controllers walking on root
// motion, one step of a smooth lerp, and writing then reading the base movement
// stream. No peer library does this work: the figures stand alone (microseconds per
// frame of 1,000, nanoseconds per lerp step and per stream round trip).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cEnumeration.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcSimpleController.h"
#include "scene/eAnimation.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eMesh.h"
#include "tests/physics/ModelFixture.h"

#ifdef __GXX_RTTI
namespace {
// When RTTI is on, this is the only benchmark built. It gives no figure, just an error that names
// the needed flag, since classes derived from an engine built without RTTI would lack their bases'
// type information.
void BM_ControllersNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_controllers derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_ControllersNeedNoRtti);
}  // namespace
#else
namespace {

constexpr int kEntities = 1000;

// Entities of one template with a simple controller, on a two-node model whose walk
// moves the root a unit a frame.
class ControllerScene : public modeltest::ModelTest {
public:
    // No test runner drives this fixture, so the constructor calls SetUp itself and the destructor
    // ends with TearDown.
    ControllerScene() {
        SetUp();
        Mesh(modeltest::Skeleton(2));
        Clip(1, 0.0f, true, 600, 1);
        walk = Animation(1, 1);
        modelTemplate = Template({modeltest::kMeshType, 1}, 0);
        modelTemplate->SetGUID(cGUID(0xBE76, 2));
        cManager::Add(modelTemplate);
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&entityPool, nullptr));
        t->SetGUID(cGUID(0xBE76, 1));
        cManager::Add(t);
        // The template is built in memory and never read from a file, so it is marked as loaded by
        // hand; the enumeration below gets the same treatment.
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 12;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        names = static_cast<cEnumeration*>(cEnumeration::New(&entityPool, nullptr));
        // Creates the one entry that GetEntry(0) hands to the controller template as its name, so
        // this must come first.
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        names->SetGUID(cGUID(0xBE76, 3));
        cManager::Add(names);
        names->SetFlags(cObject::kLoaded);
        auto* c = static_cast<gcSimpleControllerTemplate*>(gcSimpleControllerTemplate::New(&entityPool, t));
        c->m_name = gcEnumEntryPair(names, names->GetEntry(0)->GetHandle());
        // The only controller template, hence the index 0 that Make passes to
        // SetPrimaryController.
        t->m_controllerTemplates.Add(c);
    }
    ~ControllerScene() override {
        // Entities go before the template and enumeration they use. All of this runs before the
        // members are destroyed, so entityPool is still there to take the memory back.
        for (gcEntity* e : entities) delete e;
        delete t;
        delete names;
        TearDown();
    }
    // The test base class declares this pure virtual; without an empty body the scene could not be
    // created.
    void TestBody() override {}

    // Template and placement come first, then Reset builds the entity from them, and only then can
    // the controller be chosen and the animation started. The scene keeps the entity and deletes
    // it, so callers must not.
    gcEntity* Make(float x, bool walking) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&entityPool, nullptr));
        e->SetTemplate(t);
        mOCS at = mOCS::Identity();
        at.position = mVec3(x, 0.0f, 0.0f);
        e->SetLocalToWorld(at);
        e->Reset(&entityPool, true);
        e->SetPrimaryController(0);
        if (walking) e->GetModel().PlayAnimation(0, walk, 0.0f);
        entities.push_back(e);
        return e;
    }

    cDynamicMemPool entityPool{"BenchControllers", 1u << 25, 0, 1.0f};
    eAnimation* walk = nullptr;
    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    cEnumeration* names = nullptr;
    std::vector<gcEntity*> entities;
};

void BM_SimpleMove1000(benchmark::State& state) {
    ControllerScene scene;
    for (int i = 0; i < kEntities; ++i) {
        gcEntity* e = scene.Make(static_cast<float>(i), true);
        gcEntityControllerCommonState* s = e->GetCommonControllerState();
        // Gives the crowd varied work: directions run from -180 for entity 0 to 179 for entity 359
        // and then repeat, and headings run from 0 to 89.
        s->desiredMotionDir[0] = static_cast<float>(i % 360) - 180.0f;
        s->desiredWorldHPR.x = static_cast<float>(i % 90);
        s->turnSmoothing = mVec3(0.8f, 0.8f, 0.8f);
    }
    for (auto _ : state)
        for (gcEntity* e : scene.entities) e->GetPrimaryController()->Move(20);
    // An iteration moves all 1,000 entities once, and the state carries over, so they keep walking
    // from where the last iteration left them.
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_SimpleMove1000)->Unit(benchmark::kMicrosecond);

void BM_SmoothLerpStep(benchmark::State& state) {
    ControllerScene scene;
    gcEntity* e = scene.Make(0.0f, false);
    gcEntityControllerCommonState* s = e->GetCommonControllerState();
    // Kept outside the loop because HandleLerpTo advances it: each step starts from where the
    // previous one ended.
    mOCS at = mOCS::Identity();
    long steps = 0;
    for (auto _ : state) {
        // A finished lerp would leave nothing to time, so a new one is started in the same
        // iteration; its set-up is part of the measured time.
        if (!s->IsLerping()) {
            // Restart toward the far end from where the last one stopped.
            s->stateFlags |= gcEntityControllerCommonState::kLerpToTransform | gcEntityControllerCommonState::kSmoothLerp;
            s->lerpTransform = mOCS::Identity();
            // The halfway mark decides the direction. From x = 0 the goal is (100, 30, 5) at
            // heading 90; on arrival x is above 50, so the next goal is the origin at heading 0,
            // and the two alternate.
            s->lerpTransform.position = at.position.x > 50.0f ? mVec3(0.0f, 0.0f, 0.0f) : mVec3(100.0f, 30.0f, 5.0f);
            s->lerpTransform.basis.SetHPR(at.position.x > 50.0f ? 0.0f : 90.0f, 0.0f, 0.0f);
            s->smoothLerpLimits[0] = 20.0f;
            s->smoothLerpLimits[1] = 0.5f;
            s->smoothLerpLimits[2] = 0.5f;
        }
        s->HandleLerpTo(20, e, &at);
        ++steps;
    }
    benchmark::DoNotOptimize(at);
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_SmoothLerpStep);

void BM_BaseStreamRoundTrip(benchmark::State& state) {
    ControllerScene scene;
    // Writer and reader are separate entities at different places, so a read that does nothing
    // would not look like a success.
    gcEntity* writer = scene.Make(123.25f, false);
    writer->GetCommonControllerState()->velocity = mVec3(3.0f, -1.0f, 0.5f);
    gcEntity* reader = scene.Make(0.0f, false);
    // Must hold one whole movement record; the stream is told this size.
    uint8_t bytes[64];
    for (auto _ : state) {
        cOutStream out(bytes, sizeof bytes, false);
        // Precision and the three flags of WriteMovement have to match those on the reading side,
        // because the reader relies on them to know which bits to expect.
        out.SetFullPrecision(false);
        writer->GetPrimaryController()->WriteMovement(out, false, true, true);
        // The reader is limited to the bytes just written, not the whole buffer.
        cInStream in(bytes, out.NumBytesWritten());
        in.SetFullPrecision(false);
        reader->GetPrimaryController()->ReadMovement(in, false, true, true);
    }
    benchmark::DoNotOptimize(reader->GetLocalToWorld());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaseStreamRoundTrip);

}  // namespace
#endif
