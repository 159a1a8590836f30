// Controllers over bodies and sweeps: a frame of 1,000 projectiles sweeping a mesh
// floor and bouncing off it, the network movement of 1,000 rigid bodies written and
// read, and a frame of 100 ground vehicles (the controllers alone, then with the
// physics step). No peer library does this work: the figures stand alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cStream.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcGroundVehicleController.h"
#include "entity/gcProjectileController.h"
#include "entity/gcRigidBodyController.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "tests/entity/ControllerScene.h"
#include "tests/physics/VehicleScene.h"

#ifdef __GXX_RTTI
namespace {
// Measures controller work through Google Benchmark, each timed function building its own Scene,
// which brackets the physics set-up and tear-down. A controller template goes to Entities first,
// then Make creates the entities whose primary controllers the loops drive directly. Vehicle
// frames keep the order Move, world step, PostPhysicsMove. With RTTI on, only a stub that reports
// an error is built.
void BM_BodyControllersNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_body_controllers derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_BodyControllersNeedNoRtti);
}  // namespace
#else
namespace {

using Base = ctlscene::ControllerScene<vehicletest::VehicleSceneTest>;

// The physics tests' scene with its stone floor, and entities made in it.
class Scene : public Base {
public:
    // SetUp and TearDown are called by hand, as no test runner drives this fixture here. The floor
    // needs the scene that SetUp makes, so it comes second.
    Scene() {
        SetUp();
        Floor();
    }
    ~Scene() override { TearDown(); }
    void TestBody() override {}
    using Base::At;
    using Base::Box;
    using Base::entities;
    using Base::Entities;
    using Base::GroundVehicleTemplate;
    using Base::Make;
    using Base::MakeMesh;
    using Base::MakeTemplate;
    using Base::pool;
};

constexpr int kProjectiles = 1000;
// Records written and read per iteration, all by one sender and one receiver; it is not a count of
// bodies made.
constexpr int kRigidBodies = 1000;
constexpr int kVehicles = 100;

// Where projectile i starts: a grid over the floor, two units up.
mOCS ProjectileStart(int i) { return Scene::At(-15.0f + (i % 32), -15.0f + (i / 32), 2.0f); }
// X cycles through -9 to 9 in steps of 3 and Y through -4 to 4 in steps of 2, so projectile 0 gets
// (-9, -4, -12). As 7 and 5 share no factor, all 35 combinations occur before they repeat.
mVec3 ProjectileVelocity(int i) { return mVec3(3.0f * ((i % 7) - 3), 2.0f * ((i % 5) - 2), -12.0f); }

void BM_ProjectileSweeps1000(benchmark::State& state) {
    Scene scene;
    scene.MakeMesh({}, {}, 1, 1);
    auto* c =
        static_cast<gcProjectileControllerTemplate*>(gcProjectileControllerTemplate::New(&scene.pool, nullptr));
    c->m_nFlags = gcProjectileControllerTemplate::kTurnWithFlight;
    c->m_fGravityFactor = 1.0f;
    c->m_fBounceFactor = 0.8f;
    scene.Entities(scene.MakeTemplate(), c, 0xBE78A);
    std::vector<gcEntity*> shots;
    for (int i = 0; i < kProjectiles; ++i) {
        // The grid is 32 wide: projectile 999 starts at x = -15 + 7 = -8 and y = -15 + 31 = 16.
        gcEntity* e = scene.Make(ProjectileStart(i));
        e->GetCommonControllerState()->velocity = ProjectileVelocity(i);
        shots.push_back(e);
    }
    for (auto _ : state) {
        for (int i = 0; i < kProjectiles; ++i) {
            gcEntity* e = shots[i];
            // No world step runs in this loop, so the time is that of the controller's own move.
            e->GetPrimaryController()->Move(10);
            // Back to the start once off the floor or spent.
            const mVec3& p = e->GetLocalToWorld().position;
            // 400 is a horizontal radius of 20 squared: (12, 16) gives exactly 400 and flies on,
            // (12, 17) gives 433 and is sent back.
            if (p.x * p.x + p.y * p.y > 400.0f || p.z < -1.0f ||
                e->GetCommonControllerState()->velocity.LengthSquared() < 1.0f) {
                // Place and velocity are both restored from the index, so each shot repeats its
                // own flight and the load stays steady however many iterations run.
                e->SnapTo(ProjectileStart(i), false, true, false);
                e->GetCommonControllerState()->velocity = ProjectileVelocity(i);
            }
        }
    }
    // Items are moves: items per second / 1,000 is moves per millisecond.
    state.SetItemsProcessed(state.iterations() * kProjectiles);
}
BENCHMARK(BM_ProjectileSweeps1000)->Unit(benchmark::kMicrosecond);

void BM_RigidBodyNetMovement1000(benchmark::State& state) {
    Scene scene;
    scene.MakeMesh({Scene::Box("box", 0, mVec3(0.5f, 0.5f, 0.5f))}, {}, 1, 1);
    fixture::SimulatedConfigData config;
    // Matches the name of the box given to MakeMesh above; change both together.
    config.name = "box";
    fixture::SimulatedTemplateData tmpl;
    tmpl.base.configs = {fixture::SimulatedConfigRecord(config)};
    tmpl.base.hitMask = 0x1;
    auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&scene.pool, nullptr));
    scene.Entities(scene.MakeTemplate({fixture::SimulatedTemplateRecord(tmpl)}), c, 0xBE78B);
    gcEntity* sender = scene.Make(Scene::At(1.0f, 2.0f, 3.0f));
    // Starts 0.2 away from the sender along X, so the movement it reads describes a place other
    // than its own.
    gcEntity* receiver = scene.Make(Scene::At(1.2f, 2.0f, 3.0f));
    auto* s = static_cast<gcRigidBodyController*>(sender->GetPrimaryController());
    s->GetSimulated()->SetSleepState(false, true);
    // Set once before the loop. Nothing steps the physics afterwards, so every record is written
    // from the same moving state.
    s->GetSimulated()->GetState(0)->body->SetLinearVelocity(mVec3(1.0f, -2.0f, 0.5f));
    std::vector<uint8_t> bytes(64 * kRigidBodies);
    for (auto _ : state) {
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        // The input stream below gets the same setting, and ReadMovement the same flags as
        // WriteMovement, because reading has to mirror writing.
        out.SetFullPrecision(false);
        for (int i = 0; i < kRigidBodies; ++i) s->WriteMovement(out, false, true, false);
        // The reader is given the count of bytes written, not the buffer's full 64,000.
        cInStream in(bytes.data(), out.NumBytesWritten());
        in.SetFullPrecision(false);
        for (int i = 0; i < kRigidBodies; ++i) receiver->GetPrimaryController()->ReadMovement(in, false, true, false);
        benchmark::DoNotOptimize(in.GetCurrentOffset());
    }
    // One item is a write and a read together.
    state.SetItemsProcessed(state.iterations() * kRigidBodies);
}
BENCHMARK(BM_RigidBodyNetMovement1000)->Unit(benchmark::kMicrosecond);

// A hundred ground vehicles on the floor, steering toward headings of their own.
std::vector<gcEntity*> Vehicles(Scene& scene) {
    auto* c = static_cast<gcGroundVehicleControllerTemplate*>(
        gcGroundVehicleControllerTemplate::New(&scene.pool, nullptr));
    vehicletest::VehicleSpec spec;
    spec.steerable = true;
    scene.Entities(scene.GroundVehicleTemplate(spec), c, 0xBE78C);
    std::vector<gcEntity*> cars;
    for (int i = 0; i < kVehicles; ++i) {
        // Ten by ten cars, 4 apart from -18 to 18 on both axes: car 37 stands at x = -18 + 28 =
        // 10, y = -18 + 12 = -6.
        gcEntity* e = scene.Make(Scene::At(-18.0f + 4.0f * (i % 10), -18.0f + 4.0f * (i / 10), 0.8f));
        auto* g = static_cast<gcGroundVehicleController*>(e->GetPrimaryController());
        g->SetThrottle(0.2f);
        g->EnableHeadingSteering(true);
        // Headings lie from -180 to 179. Car 37 gets 1369 % 360 - 180 = 109, and as 37 and 360
        // share no factor, no two of the 100 cars get the same one.
        e->GetCommonControllerState()->desiredMotionDir[0] = static_cast<float>((i * 37) % 360) - 180.0f;
        cars.push_back(e);
    }
    return cars;
}

void MoveAll(const std::vector<gcEntity*>& cars) {
    for (gcEntity* e : cars) e->GetPrimaryController()->Move(10);
}

// Call this after the world step that follows MoveAll; both vehicle benchmarks keep that order.
void PostMoveAll(const std::vector<gcEntity*>& cars) {
    // The call needs somewhere to put this result; it is not read, so every car is visited
    // whatever it says.
    bool done = false;
    for (gcEntity* e : cars) e->GetPrimaryController()->PostPhysicsMove(10, &done);
}

void BM_GroundVehicleControllers100(benchmark::State& state) {
    Scene scene;
    const std::vector<gcEntity*> cars = Vehicles(scene);
    for (auto _ : state) {
        MoveAll(cars);
        // The step still has to run so that the cars really move between frames, but its cost
        // stays out of the figure.
        state.PauseTiming();
        scenetest::StepWorld(1.0f / 60.0f);
        state.ResumeTiming();
        PostMoveAll(cars);
    }
    state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_GroundVehicleControllers100)->Unit(benchmark::kMicrosecond);

// The same frame with the step inside the timing, so the gap to the benchmark above is roughly the
// cost of the physics step.
void BM_GroundVehicleFrame100(benchmark::State& state) {
    Scene scene;
    const std::vector<gcEntity*> cars = Vehicles(scene);
    for (auto _ : state) {
        MoveAll(cars);
        scenetest::StepWorld(1.0f / 60.0f);
        PostMoveAll(cars);
    }
    state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_GroundVehicleFrame100)->Unit(benchmark::kMicrosecond);

}  // namespace
#endif
