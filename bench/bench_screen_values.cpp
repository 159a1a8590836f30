// Entity Screen Value per evaluation: the collider box's centre and eight corners
// projected into an interface layer with position and size left in the event's locals
// (kind 6), and a single point (kind 0) for scale. The entity's model carries one box
// collider made the physics tests' way; the camera, 90 degrees across 640, is the
// current one. No peer library does this work: the figures are nanoseconds per
// evaluation.
#include <benchmark/benchmark.h>

#include "bench/NodeRecord.h"
#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcCamera.h"
#include "render/eCamera.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "script-nodes/entity/gcEntityPathValues.h"
#include "script/gcEvent.h"
#include "tests/collision/CollisionData.h"
#include "tests/physics/ModelFixture.h"
#include "tools/lib/CameraNodeWriter.h"
#include "ui/gcUI.h"

#ifdef __GXX_RTTI
namespace {
void BM_ScreenValuesNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_screen_values derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_ScreenValuesNeedNoRtti);
}  // namespace
#else
namespace {

using namespace fixture;

// An entity at (0, 10, 0) whose model holds a box of half sizes 0.5, 0.25 and 1, and a
// camera at the identity made current, with one interface layer to project into.
class Scene : public modeltest::PhysicsModelTest {
public:
    Scene() {
        SetUp();
        modeltest::Collider box{"box", 0, -1, -1, {0.0f, 0.0f, 0.0f}};
        box.typeId = coltest::kBoxId;
        box.half = {0.5f, 0.25f, 1.0f};
        MakeMesh({box});
        modelTemplate = MakeTemplate();
        modelTemplate->SetGUID(cGUID(0xBE96A, 1));
        cManager::Add(modelTemplate);
        tmpl = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        tmpl->SetGUID(cGUID(0xBE96A, 2));
        cManager::Add(tmpl);
        tmpl->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        entity = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        entity->SetTemplate(tmpl);
        entity->Reset(&pool, true);
        mOCS at = mOCS::Identity();
        at.position.Set(0.0f, 10.0f, 0.0f);
        entity->SetLocalToWorld(at);
        entity->GetModel().UpdateColliders(entity->GetModel().GetMesh(), 0, true, true);

        eCamera& view = camera.GetUpdateCamera();
        view.SetViewport(&viewport, false);
        view.SetFOV(90.0f, 0.5f, 100.0f);
        view.SetCameraToWorld(mOCS::Identity(), false, false);
        gcCamera::s_pCurCamera = &camera;
        params.m_pParticipants[0] = entity;
    }
    ~Scene() override {
        gcCamera::s_pCurCamera = nullptr;
        for (cBase* n : nodes) delete n;
        delete entity;
        delete tmpl;
        TearDown();
    }
    void TestBody() override {}

    const gcExpression* Read(const Node& record) {
        bool ok = false;
        cBase* node = ReadNodeRecord(disc, pool, record, gcExpression::Type(), &ok);
        if (node) nodes.push_back(node);
        return ok ? static_cast<const gcExpression*>(node) : nullptr;
    }

    const eViewport viewport{0, 0, 640, 480};
    gcCamera camera;
    gcUI layer{nullptr, 0};
    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    gcEntity* entity = nullptr;
    std::vector<cBase*> nodes;
    gcEventParams params;
    gcEventStackData data;
};

void Evaluate(benchmark::State& state, int result, bool box, float expected, int checked) {
    Scene scene;
    ScreenValueData d;
    d.camera = CameraSel(6);  // the current camera
    d.result = result;
    d.useCollisionBox = box;
    const gcExpression* node = scene.Read(EntityScreenValue(d));
    if (!node) return state.SkipWithError("the node did not read");
    gcEvent::gcStack frame(scene.params, scene.data, nullptr);
    float v = 0.0f;
    for (auto _ : state) {
        v = node->Evaluate();
        benchmark::DoNotOptimize(v);
    }
    // Kind 6 leaves the width (1 x 160) in local 3; kind 0 answers x.
    const float seen = checked >= 0 ? gcEvent::GetCurStackData()->m_fLocals[checked] : v;
    if (seen < expected - 0.01f || seen > expected + 0.01f) state.SkipWithError("wrong value");
    state.SetItemsProcessed(state.iterations());
}

void BM_ScreenValueColliderBox(benchmark::State& state) { Evaluate(state, 6, true, 160.0f, 3); }
BENCHMARK(BM_ScreenValueColliderBox);

void BM_ScreenValuePoint(benchmark::State& state) { Evaluate(state, 0, false, 0.0f, -1); }
BENCHMARK(BM_ScreenValuePoint);

}  // namespace
#endif
