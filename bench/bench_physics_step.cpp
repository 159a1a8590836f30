// Whole physics steps beside Bullet's btDiscreteDynamicsWorld on the same scenes: a
// stack of 10 unit boxes, a pyramid of 20 boxes at its base (210 boxes) and 1,000
// boxes dropped on a floor. Both at dt 1/60 in one sub-step, ten solver iterations,
// mass 1, friction 0.5 and restitution 0.3 between every two surfaces, sleeping off.
// Rate: bodies stepped per millisecond. Bullet's stack slides apart and falls near
// step 950, after which it steps ten boxes lying on the floor, where the engine's sways
// but stays up: the stack's row therefore steps a fresh stack over its first 600 steps, and
// a second row steps one stack on and on. A further run steps each stack 1,000 times
// and reports whether it stood at every step (each centre within 0.1 of its start,
// every tilt below 5 degrees), with the worst box's sideways move, drop and lean and the
// top's sway over all the steps, and how far the stack's energy rose above its start
// at any step: a stack that sways back upright by step 1,000 still shows. Bullet is
// measured here only, never linked into the programs.
// The drop is also timed on the wall clock with the engine's islands solved on one
// thread and on four (Bullet on one), as threads take no processor time of the
// caller's own. Bullet has no row on four: the distribution's library is built
// without thread support (its parallel-for runs inline on the caller, its task
// schedulers are null and its spin locks do nothing), so btDiscreteDynamicsWorldMt
// steps on one thread, and islands handed to threads of our own corrupt its solver pool.
// The engine alone also flies 100 air vehicles (Bullet has no such controller), each
// chasing a velocity and an orientation of its own: vehicles stepped per millisecond.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "physics/eAirVehicleController.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "platform/eConfigBase.h"
#include "tests/physics/SimulatedScene.h"

#ifdef __GXX_RTTI
namespace {
void BM_PhysicsStepNeedsNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_physics_step derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_PhysicsStepNeedsNoRtti);
}  // namespace
#else

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = 9.8f;
constexpr float kMass = 1.0f;
// A unit cube's moment of inertia about any axis through its centre: m (2h)^2 / 6.
constexpr float kInertia = kMass / 6.0f;
constexpr float kGroundHalf = 50.0f;
// Bullet multiplies the two bodies' values: each body gets the square root.
const float kBulletFriction = std::sqrt(0.5f);
const float kBulletRestitution = std::sqrt(0.3f);

std::vector<mVec3> Stack(int n) {
    std::vector<mVec3> c;
    for (int i = 0; i < n; ++i) c.push_back(mVec3(0.0f, 0.0f, 0.5f + i));
    return c;
}

std::vector<mVec3> Pyramid(int base) {
    std::vector<mVec3> c;
    for (int row = 0; row < base; ++row)
        for (int i = 0; i < base - row; ++i)
            c.push_back(mVec3(i - 0.5f * (base - row - 1), 0.0f, 0.5f + row));
    return c;
}

// A 10 x 10 x 10 block of boxes 1.5 apart, the lowest 2 above the floor.
std::vector<mVec3> Drop() {
    std::vector<mVec3> c;
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) c.push_back(mVec3(1.5f * x - 6.75f, 1.5f * y - 6.75f, 2.0f + 1.5f * z));
    return c;
}

float TiltDegrees(float upZ) { return std::acos(std::clamp(upZ, -1.0f, 1.0f)) * 180.0f / 3.14159265f; }

// A box's energy: its height against gravity, its motion and its spin.
double BoxEnergy(const mVec3& position, const mVec3& v, const mVec3& w) {
    return kMass * kGravity * position.z + 0.5 * kMass * (double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z) +
           0.5 * kInertia * (double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z);
}

// Each centre within 0.1 of its start and every tilt below 5 degrees.
template <typename Scene>
bool Stands(const Scene& scene, const std::vector<mVec3>& start) {
    for (size_t i = 0; i < start.size(); ++i) {
        const mVec3 d = scene.Centre(i) - start[i];
        if (d.Length() > 0.1f || scene.Tilt(i) >= 5.0f) return false;
    }
    return true;
}

// --- The engine --------------------------------------------------------------------------------------

// The solver and event budgets for 1,000 resting boxes (about eight rows each).
// Every engine scene asks for the same: the physics pool takes its limit from the
// first world made in the process.
void RaiseBudgets(eConfigBase& config) {
    config.nPhysicsBodies = 20000;
    config.nPhysicsRecordsB = 4000;
    config.nPhysicsRecordsC = 4000;
    config.nPhysicsExtraBytes = 8 << 20;
}

// The test scenes' boxes, in one room on the scenes' floor at z = 0. The
// solver and event budgets are raised for 1,000 resting boxes (about eight rows
// each).
class EngineScene : public scenetest::SimulatedSceneTest {
public:
    explicit EngineScene(const std::vector<mVec3>& centres) {
        RaiseBudgets(config);
        eConfigBase::s_pInstance = &config;
        SetUp();
        Floor();
        for (const mVec3& c : centres) {
            eDynamicModel* model = BoxModel(c, 0.5f, kMass, eSimulatedControllerConfig::kNeverSleep);
            ControllerOf(model)->SetSleepState(false, true);
            bodies.push_back(BodyOf(model));
        }
    }
    ~EngineScene() override {
        TearDown();
        eConfigBase::s_pInstance = saved;
    }
    void TestBody() override {}

    void Step() { scenetest::StepWorld(kDt); }
    mVec3 Centre(size_t i) const { return bodies[i]->GetLocalToWorld().position; }
    float Tilt(size_t i) const { return TiltDegrees(bodies[i]->GetLocalToWorld().basis.Z.z); }
    double Energy() const {
        double e = 0.0;
        for (const eRigidBodyState* b : bodies)
            e += BoxEnergy(b->GetLocalToWorld().position, b->GetLinearVelocity(), b->GetAngularVelocity());
        return e;
    }

    std::vector<eRigidBodyState*> bodies;

private:
    // The configuration before this one, then this one (made, it is the engine's).
    eConfigBase* saved = eConfigBase::s_pInstance;
    eConfigBase config{nullptr};
};

// 100 air vehicles in a 10 x 10 grid 5 above the floor, 3 apart, each flying toward
// its own velocity (up to 4 a second) while turning to its own heading, pitch and roll.
class AirScene : public scenetest::SimulatedSceneTest {
public:
    static constexpr int kVehicles = 100;

    AirScene() {
        RaiseBudgets(config);
        eConfigBase::s_pInstance = &config;
        SetUp();
        Floor();
        for (int i = 0; i < kVehicles; ++i) {
            mOCS at = mOCS::Identity();
            at.position.Set(3.0f * static_cast<float>(i % 10) - 13.5f, 3.0f * static_cast<float>(i / 10) - 13.5f, 5.0f);
            eDynamicModel* model = AirVehicleModel(at, fixture::AirVehicleConfigData());
            auto* v = dcast<eAirVehicleController*>(model->GetCurrentPhysicsController());
            const float k = static_cast<float>(i);
            v->SetDesiredVelocity(mVec3(std::sin(k) * 4.0f, std::cos(k) * 4.0f, std::sin(0.5f * k)));
            v->SetDesiredHPR(mVec3(std::fmod(37.0f * k, 360.0f) - 180.0f, std::sin(k) * 20.0f, std::cos(k) * 30.0f));
            vehicles.push_back(v);
        }
    }
    ~AirScene() override {
        TearDown();
        eConfigBase::s_pInstance = saved;
    }
    void TestBody() override {}

    void Step() { scenetest::StepWorld(kDt); }

    std::vector<eAirVehicleController*> vehicles;

private:
    eConfigBase* saved = eConfigBase::s_pInstance;
    eConfigBase config{nullptr};
};

// --- Bullet ----------------------------------------------------------------------------------------

// Bullet's world with the same boxes on a static box whose top is z = 0.
struct BulletScene {
    explicit BulletScene(const std::vector<mVec3>& centres)
        : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {
        world.setGravity(btVector3(0, 0, -kGravity));
        world.getSolverInfo().m_numIterations = 10;
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, &groundShape);
        groundInfo.m_friction = kBulletFriction;
        groundInfo.m_restitution = kBulletRestitution;
        ground = std::make_unique<btRigidBody>(groundInfo);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(0, 0, -kGroundHalf));
        ground->setWorldTransform(t);
        world.addRigidBody(ground.get());
        btVector3 inertia(0, 0, 0);
        boxShape.calculateLocalInertia(kMass, inertia);
        for (const mVec3& c : centres) {
            btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &boxShape, inertia);
            info.m_friction = kBulletFriction;
            info.m_restitution = kBulletRestitution;
            auto body = std::make_unique<btRigidBody>(info);
            btTransform bt;
            bt.setIdentity();
            bt.setOrigin(btVector3(c.x, c.y, c.z));
            body->setWorldTransform(bt);
            body->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(body.get());
            bodies.push_back(std::move(body));
        }
    }
    ~BulletScene() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(ground.get());
    }
    void Step() { world.stepSimulation(kDt, 0); }
    mVec3 Centre(size_t i) const {
        const btVector3& p = bodies[i]->getWorldTransform().getOrigin();
        return mVec3(p.x(), p.y(), p.z());
    }
    float Tilt(size_t i) const { return TiltDegrees(bodies[i]->getWorldTransform().getBasis()[2][2]); }
    double Energy() const {
        auto vec = [](const btVector3& v) { return mVec3(v.x(), v.y(), v.z()); };
        double e = 0.0;
        for (const auto& b : bodies)
            e += BoxEnergy(vec(b->getWorldTransform().getOrigin()), vec(b->getLinearVelocity()),
                           vec(b->getAngularVelocity()));
        return e;
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape groundShape{btVector3(kGroundHalf, kGroundHalf, kGroundHalf)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::unique_ptr<btRigidBody> ground;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

// --- Runs ------------------------------------------------------------------------------------------

enum SceneKind { kStack, kPyramid, kDrop };

std::vector<mVec3> Centres(int kind) {
    switch (kind) {
        case kStack: return Stack(10);
        case kPyramid: return Pyramid(20);
        default: return Drop();
    }
}

template <typename Scene, int kKind>
void BM_Step(benchmark::State& state) {
    const std::vector<mVec3> centres = Centres(kKind);
    Scene scene(centres);
    for (auto _ : state) scene.Step();
    state.counters["bodies_per_ms"] = benchmark::Counter(static_cast<double>(centres.size()) * state.iterations() / 1000.0,
                                                         benchmark::Counter::kIsRate);
}

// A stack while it still stands in both engines: rebuilt every 600 steps, the
// rebuild untimed.
template <typename Scene>
void BM_StandingStack(benchmark::State& state) {
    constexpr int kSteps = 600;
    const std::vector<mVec3> centres = Stack(10);
    auto scene = std::make_unique<Scene>(centres);
    int steps = 0;
    for (auto _ : state) {
        if (steps++ == kSteps) {
            state.PauseTiming();
            scene.reset();
            scene = std::make_unique<Scene>(centres);
            steps = 1;
            state.ResumeTiming();
        }
        scene->Step();
    }
    state.counters["bodies_per_ms"] = benchmark::Counter(static_cast<double>(centres.size()) * state.iterations() / 1000.0,
                                                         benchmark::Counter::kIsRate);
}

// The drop in wall time, the engine's islands solved on `threads` threads (the
// caller among them), Bullet on one.
template <typename Scene, int kThreads>
void BM_DropWall(benchmark::State& state) {
    const std::vector<mVec3> centres = Drop();
    Scene scene(centres);
    if constexpr (kThreads > 1) ePhysics::Get()->GetSolver()->SetThreads(kThreads);
    for (auto _ : state) scene.Step();
    if constexpr (kThreads > 1) ePhysics::Get()->GetSolver()->SetThreads(1);
    state.counters["bodies_per_ms"] = benchmark::Counter(static_cast<double>(centres.size()) * state.iterations() / 1000.0,
                                                         benchmark::Counter::kIsRate);
}

template <typename Scene>
void BM_StackAfter1000Steps(benchmark::State& state) {
    const std::vector<mVec3> centres = Stack(10);
    bool stands = true;
    float offset = 0.0f, tilt = 0.0f, drop = 0.0f, sway = 0.0f;
    double rise = -DBL_MAX;
    for (auto _ : state) {
        Scene scene(centres);
        const double start = scene.Energy();
        // Every step counts, not only the last.
        for (int i = 0; i < 1000; ++i) {
            scene.Step();
            stands = stands && Stands(scene, centres);
            for (size_t k = 0; k < centres.size(); ++k) {
                const mVec3 d = scene.Centre(k) - centres[k];
                const float sideways = std::sqrt(d.x * d.x + d.y * d.y);
                offset = std::max(offset, sideways);
                drop = std::max(drop, -d.z);
                tilt = std::max(tilt, scene.Tilt(k));
                if (k + 1 == centres.size()) sway = std::max(sway, sideways);
            }
            rise = std::max(rise, scene.Energy() - start);
        }
    }
    // Over all the steps: the worst box's sideways move, drop and lean, the top's
    // sideways move, and the most the energy (J) stood above its start (below 0: it
    // never rose to it).
    state.counters["stands"] = stands ? 1.0 : 0.0;
    state.counters["max_sideways"] = offset;
    state.counters["max_drop"] = drop;
    state.counters["max_tilt_deg"] = tilt;
    state.counters["max_top_sway"] = sway;
    state.counters["max_energy_above_start"] = rise;
}

void BM_AirVehicles(benchmark::State& state) {
    AirScene scene;
    for (auto _ : state) scene.Step();
    state.counters["vehicles_per_ms"] = benchmark::Counter(
        static_cast<double>(AirScene::kVehicles) * state.iterations() / 1000.0, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AirVehicles)->Name("100 air vehicles/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StandingStack<EngineScene>)->Name("stack of 10/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StandingStack<BulletScene>)->Name("stack of 10/peer Bullet")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step<EngineScene, kStack>)->Name("stack of 10 stepped on and on/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step<BulletScene, kStack>)->Name("stack of 10 stepped on and on/peer Bullet")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step<EngineScene, kPyramid>)->Name("pyramid of 210/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step<BulletScene, kPyramid>)->Name("pyramid of 210/peer Bullet")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step<EngineScene, kDrop>)->Name("drop of 1000/engine")->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step<BulletScene, kDrop>)->Name("drop of 1000/peer Bullet")->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropWall<EngineScene, 1>)->Name("drop of 1000, wall time/engine")->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropWall<EngineScene, 4>)->Name("drop of 1000, wall time/engine 4 threads")->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropWall<BulletScene, 1>)->Name("drop of 1000, wall time/peer Bullet")->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackAfter1000Steps<EngineScene>)->Name("stack of 10 over 1000 steps/engine")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackAfter1000Steps<BulletScene>)->Name("stack of 10 over 1000 steps/peer Bullet")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
