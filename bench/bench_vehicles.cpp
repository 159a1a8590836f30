// Vehicles stepped beside Bullet's btRaycastVehicle: 100 four-wheeled ground
// vehicles driving circles over a rolling mesh ground of 100 x 100 cells of 4 x 4
// (20,000 triangles), 36 apart. Both sides: chassis mass 1,200 with the inertia of a
// 2 x 4 x 1 box, wheels of radius 0.4 whose suspension hangs from (+-1, +-1.5, -0.5),
// half a unit of travel below that point, stiffness 5,880 per unit of compression
// (600 x g over a unit of travel; Bullet's 4.9 per unit of chassis mass), so that
// both rest with the chassis origin 0.9 above the ground; friction 0.5 between
// tyre and ground (the scenes' stone); dt 1/60 in one sub-step; the engine force
// (chassis weight over four wheels) up to 6 units a second; front wheels steered
// 25 degrees. Rate: vehicle steps per second; counters tell how many stand on
// their wheels, their mean height and speed. Bullet is measured here only, never
// linked into the programs.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/BulletMesh.h"
#include "bench/TerrainMesh.h"
#include "physics/eConstraintSolver.h"
#include "physics/eGroundVehicleController.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "platform/eConfigBase.h"
#include "tests/physics/VehicleScene.h"

#ifdef __GXX_RTTI
namespace {
void BM_VehiclesNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_vehicles derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_VehiclesNeedNoRtti);
}  // namespace
#else

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = 9.8f;
constexpr int kCells = 100;
constexpr float kCell = 4.0f;
constexpr float kHalf = 200.0f;
constexpr int kGrid = 10;  // vehicles a side
constexpr float kSpacing = 36.0f;
constexpr float kSpeed = 6.0f;
constexpr float kSteer = 25.0f;  // degrees

float Height(float x, float y) { return 0.3f * std::sin(0.21f * x) * std::cos(0.17f * y); }

// The terrain centred on the origin.
const std::vector<fixture::MeshSourceTriangle>& Ground() {
    static const std::vector<fixture::MeshSourceTriangle> tris = [] {
        std::vector<fixture::MeshSourceTriangle> t = benchutil::Terrain(
            kCells, kCells, [](float x, float y) { return Height(kCell * x - kHalf, kCell * y - kHalf); });
        for (auto& tri : t)
            for (auto* v : {&tri.a, &tri.b, &tri.c}) {
                (*v)[0] = kCell * (*v)[0] - kHalf;
                (*v)[1] = kCell * (*v)[1] - kHalf;
            }
        return t;
    }();
    return tris;
}

// Where vehicle i starts: its chassis origin 0.1 above where it rests.
mVec3 Start(int i) {
    const float x = kSpacing * (static_cast<float>(i % kGrid) - 4.5f);
    const float y = kSpacing * (static_cast<float>(i / kGrid) - 4.5f);
    return mVec3(x, y, Height(x, y) + 1.0f);
}

// --- The engine ----------------------------------------------------------------------------------

class EngineVehicles : public vehicletest::VehicleSceneTest {
public:
    EngineVehicles() {
        config.nPhysicsBodies = 4000;
        config.nPhysicsExtraBytes = 8 << 20;
        eConfigBase::s_pInstance = &config;
        SetUp();
        // A room over the whole terrain.
        const float edge = kHalf + 50.0f;
        room = rooms->Room(mBox(mVec3(-edge, -edge, -100.0f), mVec3(edge, edge, 100.0f)));
        statics->Add(Ground());
        vehicletest::VehicleSpec spec;
        spec.radius = 0.4f;
        spec.steerable = true;
        for (int i = 0; i < kGrid * kGrid; ++i) {
            eGroundVehicleController* v = Controller(GroundVehicle(Start(i), spec));
            v->SetVelocityScale(kSpeed / 40.0f, mVec3(0.0f, 1.0f, 0.0f));
            v->SetTurnInput(kSteer / 25.0f);
            vehicles.push_back(v);
        }
    }
    ~EngineVehicles() override {
        TearDown();
        eConfigBase::s_pInstance = saved;
    }
    void TestBody() override {}

    void Step() { scenetest::StepWorld(kDt); }
    int Grounded() const {
        int n = 0;
        for (const eGroundVehicleController* v : vehicles) n += v->IsAnySupportGrounded() ? 1 : 0;
        return n;
    }
    float Speed(int i) const { return vehicles[i]->GetChassis()->GetLinearVelocity().Length(); }
    mVec3 Position(int i) const { return vehicles[i]->GetChassis()->GetLocalToWorld().position; }

    std::vector<eGroundVehicleController*> vehicles;

private:
    eConfigBase* saved = eConfigBase::s_pInstance;
    eConfigBase config{nullptr};
};

// --- Bullet --------------------------------------------------------------------------------------

struct BulletVehicles {
    BulletVehicles()
        : mesh(Ground()),
          dispatcher(&configuration),
          world(&dispatcher, &broadphase, &solver, &configuration),
          raycaster(&world) {
        world.setGravity(btVector3(0, 0, -kGravity));
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, mesh.bvh);
        groundInfo.m_friction = 0.5f;
        ground = std::make_unique<btRigidBody>(groundInfo);
        world.addRigidBody(ground.get());

        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_suspensionStiffness = 600.0f * kGravity / 1200.0f;
        tuning.m_suspensionCompression = 2.3f;
        tuning.m_suspensionDamping = 2.3f;
        tuning.m_maxSuspensionTravelCm = 100.0f;
        tuning.m_frictionSlip = 0.5f;
        tuning.m_maxSuspensionForce = 100000.0f;
        btVector3 inertia(0, 0, 0);
        chassisShape.calculateLocalInertia(1200.0f, inertia);
        for (int i = 0; i < kGrid * kGrid; ++i) {
            const mVec3 at = Start(i);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(at.x, at.y, at.z));
            btRigidBody::btRigidBodyConstructionInfo info(1200.0f, nullptr, &chassisShape, inertia);
            auto body = std::make_unique<btRigidBody>(info);
            body->setWorldTransform(t);
            body->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(body.get());
            auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), &raycaster);
            vehicle->setCoordinateSystem(0, 2, 1);  // x right, z up, y forward
            const btVector3 down(0, 0, -1), axle(-1, 0, 0);
            for (int w = 0; w < 4; ++w) {
                const float x = (w & 1) ? 1.0f : -1.0f;
                const float y = (w & 2) ? -1.5f : 1.5f;
                vehicle->addWheel(btVector3(x, y, -0.5f), down, axle, 0.5f, 0.4f, tuning, y > 0.0f);
            }
            for (int w = 0; w < 4; ++w) {
                vehicle->applyEngineForce(1200.0f * kGravity / 4.0f, w);
                if (w < 2) vehicle->setSteeringValue(kSteer * 3.14159265f / 180.0f, w);
            }
            world.addAction(vehicle.get());
            bodies.push_back(std::move(body));
            vehicles.push_back(std::move(vehicle));
        }
    }
    ~BulletVehicles() {
        for (auto& v : vehicles) world.removeAction(v.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(ground.get());
    }
    // The engine force is cut at the target speed, as the engine's traction row does.
    void Step() {
        for (auto& v : vehicles) {
            const float speed = v->getRigidBody()->getLinearVelocity().length();
            for (int w = 0; w < 4; ++w) v->applyEngineForce(speed < kSpeed ? 1200.0f * kGravity / 4.0f : 0.0f, w);
        }
        world.stepSimulation(kDt, 0);
    }
    int Grounded() const {
        int n = 0;
        for (const auto& v : vehicles) n += v->getWheelInfo(0).m_raycastInfo.m_isInContact ? 1 : 0;
        return n;
    }
    float Speed(int i) const { return vehicles[i]->getRigidBody()->getLinearVelocity().length(); }
    mVec3 Position(int i) const {
        const btVector3& p = vehicles[i]->getRigidBody()->getWorldTransform().getOrigin();
        return mVec3(p.x(), p.y(), p.z());
    }

    benchutil::BulletMesh mesh;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btDefaultVehicleRaycaster raycaster;
    btBoxShape chassisShape{btVector3(1.0f, 2.0f, 0.5f)};
    std::unique_ptr<btRigidBody> ground;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
};

// --- Runs ----------------------------------------------------------------------------------------

// Two seconds of driving first, so that every vehicle is on its wheels and moving.
template <typename Scene>
void BM_GroundVehicles(benchmark::State& state) {
    Scene scene;
    for (int i = 0; i < 120; ++i) scene.Step();
    for (auto _ : state) scene.Step();
    // Items are vehicle steps.
    state.SetItemsProcessed(static_cast<int64_t>(kGrid * kGrid) * state.iterations());
    state.counters["grounded"] = scene.Grounded();
    float speed = 0.0f;
    for (int i = 0; i < kGrid * kGrid; ++i) speed += scene.Speed(i);
    state.counters["mean_speed"] = speed / static_cast<float>(kGrid * kGrid);
    float height = 0.0f;
    for (int i = 0; i < kGrid * kGrid; ++i) {
        const mVec3 p = scene.Position(i);
        height += p.z - Height(p.x, p.y);
    }
    state.counters["mean_height"] = height / static_cast<float>(kGrid * kGrid);
}

// The same in wall time, the engine's islands (a vehicle each) solved on `threads`
// threads, the caller among them; Bullet on one (the distribution's library has no
// working multithreaded world, and its vehicles are actions, stepped one by one).
template <typename Scene, int kThreads>
void BM_GroundVehiclesWall(benchmark::State& state) {
    Scene scene;
    if constexpr (kThreads > 1) ePhysics::Get()->GetSolver()->SetThreads(kThreads);
    for (int i = 0; i < 120; ++i) scene.Step();
    for (auto _ : state) scene.Step();
    if constexpr (kThreads > 1) ePhysics::Get()->GetSolver()->SetThreads(1);
    state.SetItemsProcessed(static_cast<int64_t>(kGrid * kGrid) * state.iterations());
}

BENCHMARK_TEMPLATE(BM_GroundVehicles, EngineVehicles)
    ->Name("100 ground vehicles on a mesh, vehicle steps/engine")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GroundVehicles, BulletVehicles)
    ->Name("100 ground vehicles on a mesh, vehicle steps/peer Bullet raycast vehicle")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GroundVehiclesWall, EngineVehicles, 1)
    ->Name("100 ground vehicles on a mesh, wall time/engine")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GroundVehiclesWall, EngineVehicles, 4)
    ->Name("100 ground vehicles on a mesh, wall time/engine 4 threads")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GroundVehiclesWall, BulletVehicles, 1)
    ->Name("100 ground vehicles on a mesh, wall time/peer Bullet raycast vehicle")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

#endif  // __GXX_RTTI
