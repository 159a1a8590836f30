// 100 walking characters over one mesh floor of steps and ramps, beside Bullet's
// btKinematicCharacterController on the same triangles. The engine's are simulated
// bipeds, half standing on their collision sphere and half hovering on support
// casts (a ray 0.3 below the foot, clamped 0.3 further); Bullet's are kinematic
// characters with a sphere of the same size and a step height of 0.35, moved by a
// ghost object's sweeps. Different methods: the figures are for scale, not a race.
// Each character walks along +X for 2 s, then back for 2 s. Rate: character steps
// per millisecond at dt 1/60, with how many stand at the end and their mean
// height as a check that they walk the course. Bullet is measured here only, never
// linked into the programs.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include <array>
#include <memory>
#include <vector>

#include "bench/BulletMesh.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "platform/eConfigBase.h"
#include "tests/physics/BipedScene.h"

#ifdef __GXX_RTTI
namespace {
void BM_BipedsNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_bipeds derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_BipedsNeedNoRtti);
}  // namespace
#else

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = 9.8f;
constexpr float kRadius = 0.5f;
constexpr float kSpeed = 2.0f;
constexpr int kTurnSteps = 120;  // 2 s each way
constexpr int kCharacters = 100;
constexpr float kStep = 0.1f;
constexpr float kRampRise = 1.0f;

using fixture::MeshSourceTriangle;

void Tri(std::vector<MeshSourceTriangle>* tris, std::array<float, 3> a, std::array<float, 3> b,
         std::array<float, 3> c) {
    MeshSourceTriangle t;
    t.a = a;
    t.b = b;
    t.c = c;
    tris->push_back(t);
}

// The course along X, 48 long and 40 wide, in periods of 12: 2 flat, a step up of
// 0.1, 2 flat, a ramp of 1 over 3, 2 flat on top, a ramp down over 3, a step down.
// Cut into cells 2 wide along Y so that the mesh has a few thousand triangles.
std::vector<MeshSourceTriangle> Course() {
    std::vector<MeshSourceTriangle> tris;
    struct Piece {
        float x0, z0, x1, z1;
    };
    const Piece period[] = {{0, 0, 2, 0},
                            {2, kStep, 4, kStep},
                            {4, kStep, 7, kStep + kRampRise},
                            {7, kStep + kRampRise, 9, kStep + kRampRise},
                            {9, kStep + kRampRise, 12, kStep}};
    for (float base = -24.0f; base < 24.0f; base += 12.0f) {
        for (float y = -20.0f; y < 20.0f; y += 2.0f) {
            const float y1 = y + 2.0f;
            for (const Piece& p : period) {
                const float x0 = base + p.x0, x1 = base + p.x1;
                // Counter-clockwise seen from above.
                Tri(&tris, {x0, y, p.z0}, {x1, y, p.z1}, {x1, y1, p.z1});
                Tri(&tris, {x0, y, p.z0}, {x1, y1, p.z1}, {x0, y1, p.z0});
            }
            // The step up at +2 faces -X; the step down at +12 faces +X.
            const float up = base + 2.0f, down = base + 12.0f;
            Tri(&tris, {up, y, 0}, {up, y1, 0}, {up, y1, kStep});
            Tri(&tris, {up, y, 0}, {up, y1, kStep}, {up, y, kStep});
            Tri(&tris, {down, y, 0}, {down, y, kStep}, {down, y1, kStep});
            Tri(&tris, {down, y, 0}, {down, y1, kStep}, {down, y1, 0});
        }
    }
    return tris;
}

// The course's height at x.
float CourseHeight(float x) {
    float u = x + 24.0f;
    u -= 12.0f * static_cast<float>(static_cast<int>(u / 12.0f));
    if (u < 2.0f) return 0.0f;
    if (u < 4.0f) return kStep;
    if (u < 7.0f) return kStep + kRampRise * (u - 4.0f) / 3.0f;
    if (u < 9.0f) return kStep + kRampRise;
    return kStep + kRampRise * (12.0f - u) / 3.0f;
}

// 10 rows of 10, 3.6 apart along Y and 4 along X, on the course.
std::vector<mVec3> Starts() {
    std::vector<mVec3> starts;
    for (int row = 0; row < 10; ++row)
        for (int i = 0; i < 10; ++i) {
            const float x = -23.0f + 4.0f * static_cast<float>(i);
            starts.push_back(mVec3(x, -17.0f + 3.6f * static_cast<float>(row), CourseHeight(x)));
        }
    return starts;
}

float Direction(int step) { return (step / kTurnSteps) % 2 == 0 ? 1.0f : -1.0f; }

// --- The engine --------------------------------------------------------------------------------------

class EngineBipeds : public scenetest::BipedSceneTest {
public:
    EngineBipeds() {
        config.nPhysicsBodies = 4000;
        config.nPhysicsExtraBytes = 4 << 20;
        eConfigBase::s_pInstance = &config;
        SetUp();
        statics->Add(Course());
        const std::vector<mVec3> starts = Starts();
        for (size_t i = 0; i < starts.size(); ++i) {
            fixture::BipedConfigData config;
            config.base.options = eSimulatedControllerConfig::kNeverSleep;
            float hover = kRadius;
            if (i % 2 == 1) {
                config.flags = eSimulatedBipedControllerConfig::kRayCast | eSimulatedBipedControllerConfig::kClamped;
                config.castDistance = 0.3f;
                config.clampDistance = 0.3f;
                hover += 0.3f;
            }
            eDynamicModel* model = BipedModel(starts[i] + mVec3(0.0f, 0.0f, hover), config, 0, kRadius);
            eSimulatedBipedController* biped = BipedOf(model);
            biped->SetSleepState(false, true);
            bipeds.push_back(biped);
        }
    }
    ~EngineBipeds() override {
        TearDown();
        eConfigBase::s_pInstance = saved;
    }
    void TestBody() override {}

    // Characters standing on the course, and their mean height above its base.
    int OnGround() const {
        int n = 0;
        for (const eSimulatedBipedController* b : bipeds) n += b->IsOnGround() ? 1 : 0;
        return n;
    }
    float MeanZ() const {
        float z = 0.0f;
        for (eSimulatedBipedController* b : bipeds) z += b->GetState(0)->body->GetLocalToWorld().position.z;
        return z / static_cast<float>(bipeds.size());
    }

    void Step() {
        const float d = Direction(steps++);
        for (eSimulatedBipedController* b : bipeds) b->SetDesiredVelocity(mVec3(kSpeed * d, 0.0f, 0.0f));
        scenetest::StepWorld(kDt);
    }

    std::vector<eSimulatedBipedController*> bipeds;
    int steps = 0;

private:
    eConfigBase* saved = eConfigBase::s_pInstance;
    eConfigBase config{nullptr};
};

// --- Bullet ------------------------------------------------------------------------------------------

struct BulletCharacters {
    BulletCharacters()
        : mesh(Course()), dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {
        world.setGravity(btVector3(0, 0, -kGravity));
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        floor = std::make_unique<btCollisionObject>();
        floor->setCollisionShape(mesh.bvh);
        world.addCollisionObject(floor.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        for (const mVec3& s : Starts()) {
            auto ghost = std::make_unique<btPairCachingGhostObject>();
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(s.x, s.y, s.z + kRadius + 0.01f));
            ghost->setWorldTransform(t);
            ghost->setCollisionShape(&shape);
            ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            auto controller =
                std::make_unique<btKinematicCharacterController>(ghost.get(), &shape, 0.35f, btVector3(0, 0, 1));
            controller->setGravity(btVector3(0, 0, -kGravity));
            controller->setMaxSlope(btRadians(45.0f));
            world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                     btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter |
                                         btBroadphaseProxy::CharacterFilter);
            world.addAction(controller.get());
            ghosts.push_back(std::move(ghost));
            controllers.push_back(std::move(controller));
        }
    }
    ~BulletCharacters() {
        for (auto& c : controllers) world.removeAction(c.get());
        for (auto& g : ghosts) world.removeCollisionObject(g.get());
        world.removeCollisionObject(floor.get());
    }
    int OnGround() const {
        int n = 0;
        for (const auto& c : controllers) n += c->onGround() ? 1 : 0;
        return n;
    }
    float MeanZ() const {
        float z = 0.0f;
        for (const auto& g : ghosts) z += g->getWorldTransform().getOrigin().z();
        return z / static_cast<float>(ghosts.size());
    }

    void Step() {
        const float d = Direction(steps++);
        for (auto& c : controllers) c->setWalkDirection(btVector3(kSpeed * d * kDt, 0, 0));
        world.stepSimulation(kDt, 0);
    }

    benchutil::BulletMesh mesh;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostCallback;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btSphereShape shape{kRadius};
    std::unique_ptr<btCollisionObject> floor;
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
    int steps = 0;
};

template <typename Scene>
void BM_Walk(benchmark::State& state) {
    Scene scene;
    // Settled on the floor before the clock runs.
    for (int i = 0; i < 30; ++i) scene.Step();
    for (auto _ : state) scene.Step();
    state.counters["character_steps_per_ms"] =
        benchmark::Counter(static_cast<double>(kCharacters) * state.iterations() / 1000.0, benchmark::Counter::kIsRate);
    // That they walk the course rather than fall through it: how many stand, and
    // their mean height (the course lies between 0 and 1.1).
    state.counters["on_ground"] = scene.OnGround();
    state.counters["mean_z"] = scene.MeanZ();
}

BENCHMARK(BM_Walk<EngineBipeds>)->Name("100 walking characters/engine bipeds")->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk<BulletCharacters>)->Name("100 walking characters/peer Bullet kinematic characters")->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
