// Jointed bodies stepped at 60 Hz with ten solver passes: a chain of 20 boxes hinged
// end to end (the first to the world), limits of 45 degrees each way, and a ragdoll
// of 15 boxes joined by ball-and-socket joints (swing cones of 30, twists of 45),
// flailing under gravity. The engine steps them through its world's whole update
// (ePhysics::Update): one model per scene whose rigid-body controller holds every
// box, its joints from the model's data, in one room with nothing else to touch;
// the boxes of a model do not collide with each other. Bullet steps the same
// bodies, masses, limits and dt with btHingeConstraint and btConeTwistConstraint,
// collisions off. Bullet is measured here only, never linked into the programs.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/eBallSocketJoint.h"
#include "physics/eHingeJoint.h"
#include "physics/eJoint.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "tests/collision/CollisionData.h"
#include "tests/physics/SimulatedScene.h"
#include "tools/lib/MeshWriter.h"

#ifdef __GXX_RTTI
namespace {
void BM_JointsNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_joints derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_JointsNeedNoRtti);
}  // namespace
#else

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = 9.8f;
constexpr int kIterations = 10;
// Both scenes start over this often, so neither comes to rest.
constexpr int kStepsPerRun = 240;

// One box of the scene: its centre and half extents.
struct Box {
    mVec3 centre;
    mVec3 half;
};
// A joint of body `child` to body `parent` (-1: the world) at `anchor`.
struct Link {
    int parent, child;
    mVec3 anchor;
};

struct Layout {
    std::vector<Box> boxes;
    std::vector<Link> links;
    std::vector<mVec3> spins;  // starting angular velocities
};

// Twenty boxes along +X, each hinged about Y to the one before, the first to the world.
Layout Chain() {
    Layout l;
    for (int i = 0; i < 20; ++i) {
        l.boxes.push_back({mVec3(0.5f + i, 0.0f, 0.0f), mVec3(0.5f, 0.1f, 0.1f)});
        l.links.push_back({i - 1, i, mVec3(static_cast<float>(i), 0.0f, 0.0f)});
        l.spins.push_back(mVec3(0.0f));
    }
    return l;
}

// A figure of 15 small boxes: pelvis, spine, chest, neck and head up the middle, two
// arms of two along X, two legs of three down Z, spun a little each.
Layout Ragdoll() {
    Layout l;
    const mVec3 half(0.1f, 0.1f, 0.1f);
    const struct {
        float x, z;
        int parent;
    } parts[] = {{0, 1.0f, -2},    {0, 1.2f, 0},      {0, 1.4f, 1},      {0, 1.6f, 2},      {0, 1.8f, 3},
                 {0.2f, 1.4f, 2},  {0.4f, 1.4f, 5},   {-0.2f, 1.4f, 2},  {-0.4f, 1.4f, 7},  {0.1f, 0.8f, 0},
                 {0.1f, 0.6f, 9},  {0.1f, 0.4f, 10},  {-0.1f, 0.8f, 0},  {-0.1f, 0.6f, 12}, {-0.1f, 0.4f, 13}};
    for (int i = 0; i < 15; ++i) {
        l.boxes.push_back({mVec3(parts[i].x, 0.0f, parts[i].z), half});
        l.spins.push_back(mVec3(3.0f * std::sin(1.7f * i), 3.0f * std::cos(2.3f * i), 2.0f * std::sin(0.9f * i)));
        if (parts[i].parent < 0) continue;
        const mVec3 a = l.boxes[parts[i].parent].centre, b = l.boxes[i].centre;
        l.links.push_back({parts[i].parent, i, (a + b) * 0.5f});
    }
    return l;
}

// --- Engine ----------------------------------------------------------------------------------------

// The layout as one model: a group collider "body" holding a box collider per box
// (box i on node and collider i + 1), a joint per link with the child as body A, so
// that a joint to the world has its one body there and the joint pass carries each
// child to its parent. Hinges turn about world Y: the joint frame's X.
class EngineScene : public scenetest::SimulatedSceneTest {
public:
    EngineScene(const Layout& layout, bool hinges) : m_layout(layout) {
        SetUp();
        ePhysics& physics = *ePhysics::Get();
        physics.SetSubStepCount(1);
        physics.SetVelocityIterations(kIterations);
        physics.SetPositionIterations(kIterations);

        modeltest::Collider group = Box("body", 0, layout.boxes[0].half);
        group.typeId = coltest::kConstrainedId;
        std::vector<modeltest::Collider> colliders = {group};
        for (size_t i = 0; i < layout.boxes.size(); ++i) {
            const int node = static_cast<int>(i) + 1;
            colliders.push_back(Box("box", node, layout.boxes[i].half, 1.0f, layout.boxes[i].centre));
            colliders.front().members.push_back(node);
        }
        fixture::JointLimitsData limits;
        if (!hinges)
            for (int axis = 0; axis < 3; ++axis) {
                limits.hardLower[axis] = axis == 2 ? -45.0f : -30.0f;
                limits.hardUpper[axis] = axis == 2 ? 45.0f : 30.0f;
            }
        const fixture::Frame turn = hinges ? fixture::Frame{0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1} : fixture::IdentityFrame();
        std::vector<fixture::RecordWriter> joints;
        for (const Link& link : layout.links) {
            fixture::JointData j;
            j.name = "joint";
            j.nodeA = link.child + 1;
            j.nodeB = link.parent >= 0 ? link.parent + 1 : -1;
            j.frameA = j.frameB = turn;
            const mVec3 inA = link.anchor - layout.boxes[link.child].centre;
            const mVec3 inB = link.parent >= 0 ? link.anchor - layout.boxes[link.parent].centre : link.anchor;
            j.frameA[0] = inA.x, j.frameA[1] = inA.y, j.frameA[2] = inA.z;
            j.frameB[0] = inB.x, j.frameB[1] = inB.y, j.frameB[2] = inB.z;
            j.flags = eJoint::kHardLimit;
            joints.push_back([j, limits, hinges](fixture::DataFileWriter& w) {
                if (hinges)
                    fixture::WriteHingeJointBlock(w.Object(eHingeJoint::Type()->GetTypeId()), j, limits);
                else
                    fixture::WriteBallSocketJointBlock(w.Object(eBallSocketJoint::Type()->GetTypeId()), j, limits);
            });
        }
        m_model = PlaceModel(mVec3(0.0f, 0.0f, 0.0f), colliders, std::move(joints), "body",
                             static_cast<int>(layout.boxes.size()) + 1, eSimulatedControllerConfig::kNeverSleep);
        eSimulatedController* c = ControllerOf(m_model);
        for (int i = 0; c && i < c->GetNumSubObjects(); ++i) {
            eRigidBodyState* body = c->GetState(i)->body;
            body->SetSameControllerCollisionBits(0);
            m_bodies.push_back(body);
        }
        Reset();
    }
    ~EngineScene() override { TearDown(); }
    void TestBody() override {}

    // The layout's places and spins again, the joints' impulses forgotten.
    void Reset() {
        for (size_t i = 0; i < m_bodies.size(); ++i) {
            mOCS f = mOCS::Identity();
            f.position = m_layout.boxes[i].centre;
            m_bodies[i]->SetLocalToWorld(f, true);
            m_bodies[i]->SetIntegratedLocalToWorld(f);
            m_bodies[i]->SetLinearVelocity(mVec3(0.0f));
            m_bodies[i]->SetAngularVelocity(m_layout.spins[i]);
        }
        for (int j = 0; j < m_model->GetNumJointStates(); ++j) {
            cArray<float>& impulses = m_model->GetJointState(j)->GetRowImpulses();
            for (int i = 0; i < impulses.GetSize(); ++i) impulses[i] = 0.0f;
        }
        ControllerOf(m_model)->SetSleepState(false, true);
    }

    void Step() { scenetest::StepWorld(kDt); }

    bool Ready() const { return m_bodies.size() == m_layout.boxes.size(); }
    float Height() const { return m_bodies.back()->GetLocalToWorld().position.z; }

private:
    Layout m_layout;
    eDynamicModel* m_model = nullptr;
    std::vector<eRigidBodyState*> m_bodies;
};

// --- Bullet ----------------------------------------------------------------------------------------

btVector3 Bt(const mVec3& v) { return btVector3(v.x, v.y, v.z); }

class BulletScene {
public:
    BulletScene(const Layout& layout, bool hinges)
        : m_layout(layout),
          m_dispatcher(&m_config),
          m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config) {
        m_world.setGravity(btVector3(0, 0, -kGravity));
        m_world.getSolverInfo().m_numIterations = kIterations;
        for (const Box& box : layout.boxes) {
            m_shapes.push_back(std::make_unique<btBoxShape>(Bt(box.half)));
            btVector3 inertia;
            m_shapes.back()->calculateLocalInertia(1.0f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, m_shapes.back().get(), inertia);
            m_bodies.push_back(std::make_unique<btRigidBody>(info));
            m_bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            m_bodies.back()->setDamping(0.0f, 0.0f);
            // Group 1 colliding with nothing: joints only.
            m_world.addRigidBody(m_bodies.back().get(), 1, 0);
        }
        for (const Link& link : layout.links) {
            btRigidBody& child = *m_bodies[link.child];
            const btVector3 inChild = Bt(link.anchor - layout.boxes[link.child].centre);
            if (hinges) {
                const btVector3 axis(0, 1, 0);
                std::unique_ptr<btHingeConstraint> hinge;
                if (link.parent < 0) {
                    hinge = std::make_unique<btHingeConstraint>(child, inChild, axis);
                } else {
                    const btVector3 inParent = Bt(link.anchor - layout.boxes[link.parent].centre);
                    hinge = std::make_unique<btHingeConstraint>(*m_bodies[link.parent], child, inParent, inChild,
                                                                axis, axis);
                }
                hinge->setLimit(-SIMD_PI / 4, SIMD_PI / 4);
                m_constraints.push_back(std::move(hinge));
            } else {
                // The cone's twist axis is the frames' X: turned onto Z as the engine's.
                btTransform inC, inP;
                const btQuaternion xToZ(btVector3(0, 1, 0), -SIMD_HALF_PI);
                inC.setRotation(xToZ);
                inC.setOrigin(inChild);
                inP.setRotation(xToZ);
                inP.setOrigin(Bt(link.anchor - layout.boxes[link.parent].centre));
                auto cone = std::make_unique<btConeTwistConstraint>(*m_bodies[link.parent], child, inP, inC);
                cone->setLimit(30.0f * SIMD_RADS_PER_DEG, 30.0f * SIMD_RADS_PER_DEG, 45.0f * SIMD_RADS_PER_DEG);
                m_constraints.push_back(std::move(cone));
            }
            m_world.addConstraint(m_constraints.back().get(), true);
        }
        Reset();
    }
    ~BulletScene() {
        for (auto& c : m_constraints) m_world.removeConstraint(c.get());
        for (auto& b : m_bodies) m_world.removeRigidBody(b.get());
    }

    void Reset() {
        for (size_t i = 0; i < m_bodies.size(); ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(Bt(m_layout.boxes[i].centre));
            m_bodies[i]->setWorldTransform(t);
            m_bodies[i]->setLinearVelocity(btVector3(0, 0, 0));
            m_bodies[i]->setAngularVelocity(Bt(m_layout.spins[i]));
        }
    }
    void Step() { m_world.stepSimulation(kDt, 0, kDt); }
    bool Ready() const { return true; }
    float Height() const { return static_cast<float>(m_bodies.back()->getWorldTransform().getOrigin().z()); }

private:
    Layout m_layout;
    btDefaultCollisionConfiguration m_config;
    btCollisionDispatcher m_dispatcher;
    btDbvtBroadphase m_broadphase;
    btSequentialImpulseConstraintSolver m_solver;
    btDiscreteDynamicsWorld m_world;
    std::vector<std::unique_ptr<btBoxShape>> m_shapes;
    std::vector<std::unique_ptr<btRigidBody>> m_bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> m_constraints;
};

// Steps the scene, starting it over every kStepsPerRun steps.
template <typename Scene>
void Run(benchmark::State& state, const Layout& layout, bool hinges) {
    Scene scene(layout, hinges);
    if (!scene.Ready()) {
        state.SkipWithError("the jointed bodies were not made");
        return;
    }
    int steps = 0;
    for (auto _ : state) {
        if (++steps % kStepsPerRun == 0) scene.Reset();
        scene.Step();
    }
    benchmark::DoNotOptimize(scene.Height());
    state.SetItemsProcessed(state.iterations());
}

void BM_EngineHingeChain(benchmark::State& state) { Run<EngineScene>(state, Chain(), true); }
void BM_BulletHingeChain(benchmark::State& state) { Run<BulletScene>(state, Chain(), true); }
void BM_EngineRagdoll(benchmark::State& state) { Run<EngineScene>(state, Ragdoll(), false); }
void BM_BulletRagdoll(benchmark::State& state) { Run<BulletScene>(state, Ragdoll(), false); }

}  // namespace

// Items are steps: items per second is steps per second.
BENCHMARK(BM_EngineHingeChain)->Name("hinge chain of 20 steps/engine");
BENCHMARK(BM_BulletHingeChain)->Name("hinge chain of 20 steps/peer Bullet");
BENCHMARK(BM_EngineRagdoll)->Name("ragdoll of 15 steps/engine");
BENCHMARK(BM_BulletRagdoll)->Name("ragdoll of 15 steps/peer Bullet");

#endif
