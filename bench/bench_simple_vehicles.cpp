// 100 simple ground vehicles on a bumpy mesh track of 20,000 triangles, stepped by
// the physics world at dt 1/60 in one sub-step: a third drive and steer, a third
// drift, a third clamp to the track (their clamp mask is the track's). Rate: world
// steps and vehicle steps per millisecond. No peer library has this arcade model, so
// the engine runs alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "platform/eConfigBase.h"
#include "tests/physics/SimpleVehicleScene.h"

#ifdef __GXX_RTTI
namespace {
void BM_SimpleVehiclesNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_simple_vehicles derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_SimpleVehiclesNeedNoRtti);
}  // namespace
#else

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kVehicles = 100;
constexpr int kCells = 100;       // per side
constexpr float kCell = 1.8f;     // the track spans +-90
constexpr float kBump = 0.05f;    // height of the rolling bumps

float Height(float x, float y) { return kBump * std::sin(x * 0.3f) * std::cos(y * 0.25f); }

class VehicleTrack : public scenetest::SimpleVehicleSceneTest {
public:
    VehicleTrack() {
        config.nPhysicsBodies = 20000;
        config.nPhysicsRecordsB = 4000;
        config.nPhysicsRecordsC = 4000;
        config.nPhysicsExtraBytes = 8 << 20;
        eConfigBase::s_pInstance = &config;
        SetUp();
        std::vector<fixture::MeshSourceTriangle> tris;
        const float half = 0.5f * kCells * kCell;
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                const float x0 = -half + i * kCell, y0 = -half + j * kCell, x1 = x0 + kCell, y1 = y0 + kCell;
                fixture::MeshSourceTriangle a, b;
                a.a = {x0, y0, Height(x0, y0)};
                a.b = {x1, y0, Height(x1, y0)};
                a.c = {x1, y1, Height(x1, y1)};
                b.a = {x0, y0, Height(x0, y0)};
                b.b = {x1, y1, Height(x1, y1)};
                b.c = {x0, y1, Height(x0, y1)};
                tris.push_back(a);
                tris.push_back(b);
            }
        statics->Add(tris);

        fixture::SimpleVehicleTemplateData drive = VehicleTemplate({fixture::SimpleVehicleConfigData()});
        fixture::SimpleVehicleTemplateData clamp = drive;
        clamp.clampMask = 0x1;
        for (int k = 0; k < kVehicles; ++k) {
            const float x = -67.5f + 15.0f * (k % 10), y = -67.5f + 15.0f * (k / 10);
            const int kind = k % 3;
            eDynamicModel* model = VehicleModel(mVec3(x, y, Height(x, y) + 0.89f), kind == 2 ? clamp : drive);
            eSimpleGroundVehicleController* v = VehicleOf(model);
            v->SetVelocityScale(0.25f + 0.05f * (k % 5), mVec3(0.0f, 1.0f, 0.0f));
            v->SetTurnInput(k % 2 ? 1.0f : -1.0f);
            if (kind == 1) v->EnableDrifting(true);
            vehicles.push_back(v);
        }
    }
    ~VehicleTrack() override {
        TearDown();
        eConfigBase::s_pInstance = saved;
    }
    void TestBody() override {}

    void Step() { scenetest::StepWorld(kDt); }

    std::vector<eSimpleGroundVehicleController*> vehicles;

private:
    eConfigBase* saved = eConfigBase::s_pInstance;
    eConfigBase config{nullptr};
};

void BM_SimpleVehicles(benchmark::State& state) {
    VehicleTrack track;
    // Under way before timing: speeds, drifts and clamps set in.
    for (int i = 0; i < 60; ++i) track.Step();
    for (auto _ : state) track.Step();
    int touching = 0, drifting = 0, clamped = 0;
    for (const eSimpleGroundVehicleController* v : track.vehicles) {
        touching += v->IsTouching();
        drifting += v->IsDrifting();
        clamped += v->IsClamped();
    }
    const double steps = static_cast<double>(state.iterations());
    state.counters["steps_per_ms"] = benchmark::Counter(steps / 1000.0, benchmark::Counter::kIsRate);
    state.counters["vehicle_steps_per_ms"] =
        benchmark::Counter(steps * kVehicles / 1000.0, benchmark::Counter::kIsRate);
    state.counters["touching"] = touching;
    state.counters["drifting"] = drifting;
    state.counters["clamped"] = clamped;
}
BENCHMARK(BM_SimpleVehicles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

#endif
