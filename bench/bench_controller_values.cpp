// Controller and camera variables per evaluation: an Entity Controller Variable
// written (a world heading, and a local heading that turns the desired rotation into
// the world), and a Camera Variable of viewport 0's camera read and written (plain,
// and in the reciprocal form that shows an acceleration time as a rate).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcProjectileController.h"
#include "game/gcCamera.h"
#include "script-nodes/entity/gcCameraValues.h"
#include "script-nodes/entity/gcControllerVariables.h"
#include "bench/NodeRecord.h"
#include "tools/lib/ControllerValueWriter.h"
#include "ui/gcViewport.h"

namespace {

using namespace fixture;

constexpr uint32_t kGuid = 0xBE96B000u;

// A template with a projectile controller and one entity of it, participant 1.
class Scene : public NodeBenchSet {
public:
    // The controller template is added before the entity takes the template and is reset, so that
    // Reset has a controller to create; ControllerWrite checks that it did.
    Scene() : NodeBenchSet("BenchControllerValues", 4u << 20, kGuid) {
        tmpl = Add<gcEntityTemplate>(1);
        tmpl->m_controllerTemplates.Add(gcProjectileControllerTemplate::New(&pool, tmpl));
        entity = Add<gcEntity>(2);
        entity->SetTemplate(tmpl);
        entity->Reset(&pool, true);
        // Participants are numbered from 1 and the array from 0, so EntitySel(1) in the records
        // below selects this entity.
        params.m_pParticipants[0] = entity;
    }

    gcEntityTemplate* tmpl = nullptr;
    gcEntity* entity = nullptr;
};

using Run = NodeBenchRun;

// The six viewports for the length of a benchmark.
struct Viewports {
    Viewports() { gcViewport::Initialize(); }
    ~Viewports() { gcViewport::UninitializeViewports(); }
    // The viewports are static, so a copy's destructor would tear them down a second time; copying
    // is ruled out.
    Viewports(const Viewports&) = delete;
    Viewports& operator=(const Viewports&) = delete;
};

// Reads a node from a record built for the given variable number, then times its Set. Number 0 is
// the world heading and 16 the local one.
void ControllerWrite(benchmark::State& state, int variable) {
    Scene scene;
    auto* node = scene.Read<gcValEntityControllerVariable>(EntityControllerVariable(EntitySel(1), variable));
    if (!node || !scene.entity->GetCommonControllerState()) return state.SkipWithError("no node or no controller");
    Run run(scene);
    float x = 0.0f;
    for (auto _ : state) {
        node->Set(x);
        // Climbs by one to 170, then restarts at -170, so no two writes in a row carry the same
        // value and the angle stays inside half a turn either way.
        x = x < 170.0f ? x + 1.0f : -170.0f;
    }
    benchmark::DoNotOptimize(scene.entity->GetCommonControllerState()->desiredWorldHPR);
}

void BM_ControllerVariableWriteHeading(benchmark::State& state) { ControllerWrite(state, 0); }
BENCHMARK(BM_ControllerVariableWriteHeading);

void BM_ControllerVariableWriteLocalHeading(benchmark::State& state) { ControllerWrite(state, 16); }
BENCHMARK(BM_ControllerVariableWriteLocalHeading);

// Plants known values in the camera state, times the node's Evaluate, then compares the last
// result with the expected one, so that a node reading the wrong field is reported as an error and
// not as a figure.
void CameraRead(benchmark::State& state, int variable, float expected) {
    Scene scene;
    Viewports viewports;
    gcCamera& camera = gcViewport::Get(0)->GetCamera();
    // A reference, not a copy: the assignments below change the live camera, while the next line's
    // copy keeps what to put back.
    gcCamera::gcState& s = *camera.GetCurrentState();
    const gcCamera::gcState saved = s;
    // The reciprocal read is expected to give 0.5 for this time of 1/15, which is (1/30) / (1/15),
    // where the plain read of the distance gives the stored 5 unchanged.
    s.m_follow.m_orbit.m_limits.m_fAccelTime = 1.0f / 15.0f;
    s.m_follow.m_fDesiredDistance = 5.0f;
    const auto* node = scene.Read<gcValCameraVariable>(CameraVariable(CameraSel(1), false, variable));
    if (!node) return state.SkipWithError("the node did not read");
    Run run(scene);
    float v = 0.0f;
    for (auto _ : state) {
        v = node->Evaluate();
        benchmark::DoNotOptimize(v);
    }
    s = saved;
    // Allows a difference of 0.0001 either way for float rounding in the reciprocal.
    if (v < expected - 1e-4f || v > expected + 1e-4f) state.SkipWithError("wrong value");
}

void BM_CameraVariableRead(benchmark::State& state) { CameraRead(state, 12, 5.0f); }
BENCHMARK(BM_CameraVariableRead);

// Same loop as the plain read; only the variable number and the expected value differ, so the gap
// between the two figures is the cost of the conversion.
void BM_CameraVariableReadReciprocal(benchmark::State& state) { CameraRead(state, 23, 0.5f); }
BENCHMARK(BM_CameraVariableReadReciprocal);

void CameraWrite(benchmark::State& state, int variable) {
    Scene scene;
    Viewports viewports;
    gcCamera& camera = gcViewport::Get(0)->GetCamera();
    const gcCamera::gcState saved = *camera.GetCurrentState();
    auto* node = scene.Read<gcValCameraVariable>(CameraVariable(CameraSel(1), false, variable));
    if (!node) return state.SkipWithError("the node did not read");
    Run run(scene);
    float x = 1.0f;
    for (auto _ : state) {
        node->Set(x);
        // Runs from 1 to 100 and starts over. It never reaches zero, which matters because the
        // reciprocal variant shares this loop.
        x = x < 100.0f ? x + 1.0f : 1.0f;
    }
    // Marks the written state as used before the saved copy overwrites it; otherwise the compiler
    // could treat the writes as dead.
    benchmark::DoNotOptimize(camera.GetCurrentState()->m_follow);
    *camera.GetCurrentState() = saved;
}

void BM_CameraVariableWrite(benchmark::State& state) { CameraWrite(state, 12); }
BENCHMARK(BM_CameraVariableWrite);

void BM_CameraVariableWriteReciprocal(benchmark::State& state) { CameraWrite(state, 23); }
BENCHMARK(BM_CameraVariableWriteReciprocal);

}  // namespace
