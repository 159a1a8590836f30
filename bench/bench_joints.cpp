// Jointed bodies stepped at 60 Hz with ten solver passes: a chain of 20 boxes hinged
// end to end (the first to the world), limits of 45 degrees each way, and a ragdoll
// of 15 boxes joined by ball-and-socket joints (swing cones of 30, twists of 45),
// flailing under gravity. The engine's step here is what the joints own: gravity,
// each joint's state and rows, the solver, and a plain integration of the moves.
// Bullet steps the same bodies, masses, limits and dt with btHingeConstraint and
// btConeTwistConstraint, collisions off on both sides.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "math/mBasis.h"
#include "math/mMath.h"
#include "physics/eBallSocketJoint.h"
#include "physics/eConstraintSolver.h"
#include "physics/eHingeJoint.h"
#include "physics/ePhysics.h"
#include "tests/support/FixedMassController.h"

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

// The inverse inertia of a box of unit mass about its own axes.
mVec3 InvBoxInertia(const mVec3& half) {
    const mVec3 d = half * 2.0f;
    return mVec3(12.0f / (d.y * d.y + d.z * d.z), 12.0f / (d.x * d.x + d.z * d.z), 12.0f / (d.x * d.x + d.y * d.y));
}

// --- Engine ----------------------------------------------------------------------------------------

class EngineScene {
public:
    EngineScene(const Layout& layout, bool hinges) : m_layout(layout), m_solver(5000, 2000, 1000) {
        for (const Box& box : layout.boxes)
            m_bodies.push_back(std::make_unique<FixedMassBody>(1.0f, InvBoxInertia(box.half), box.centre, mVec3(0.0f)));
        // Hinges turn about world Y: the joint frame's X.
        mOCS frame = mOCS::Identity();
        if (hinges) frame.basis = mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1));
        for (const Link& link : layout.links) {
            eJoint* joint = nullptr;
            if (hinges) {
                joint = static_cast<eJoint*>(eHingeJoint::New(&ePhysics::s_physicsPool, nullptr));
            } else {
                auto* ball = static_cast<eBallSocketJoint*>(eBallSocketJoint::New(&ePhysics::s_physicsPool, nullptr));
                eJointLimits<mVec3> limits;
                limits.hardLower = mVec3(-30.0f, -30.0f, -45.0f);
                limits.hardUpper = mVec3(30.0f, 30.0f, 45.0f);
                ball->SetLimits(limits);
                joint = ball;
            }
            joint->SetFlags(eJoint::kHardLimit);
            mOCS a = frame, b = frame;
            a.position = link.parent >= 0 ? link.anchor - layout.boxes[link.parent].centre : link.anchor;
            b.position = link.anchor - layout.boxes[link.child].centre;
            // The child is body A, so that a joint to the world has its one body there.
            joint->SetFrames(b, a);
            eJointState* state = nullptr;
            eJoint::CreateJointStateInstance(&ePhysics::s_physicsPool, nullptr, joint, &state);
            if (link.parent < 0) state->SetFrameBInWorld(a);
            m_joints.push_back(joint);
            m_states.push_back(state);
        }
        Reset();
    }
    ~EngineScene() {
        for (eJointState* s : m_states) delete s;
        for (eJoint* j : m_joints) delete j;
    }

    void Reset() {
        for (size_t i = 0; i < m_bodies.size(); ++i) {
            eRigidBodyState& s = m_bodies[i]->state;
            mOCS f = mOCS::Identity();
            f.position = m_layout.boxes[i].centre;
            s.SetLocalToWorld(f);
            s.SetLinearVelocity(mVec3(0.0f));
            s.SetAngularVelocity(m_layout.spins[i]);
        }
        for (eJointState* s : m_states)
            for (int i = 0; i < s->GetRowImpulses().GetSize(); ++i) s->GetRowImpulses()[i] = 0.0f;
    }

    void Step() {
        for (auto& body : m_bodies) {
            eRigidBodyState& s = body->state;
            mVec3 v = s.GetLinearVelocity();
            v.z -= kGravity * kDt;
            s.SetLinearVelocity(v);
        }
        m_solver.ClearSolver();
        for (size_t j = 0; j < m_joints.size(); ++j) {
            const Link& link = m_layout.links[j];
            eRigidBodyState* a = &m_bodies[link.child]->state;
            eRigidBodyState* b = link.parent >= 0 ? &m_bodies[link.parent]->state : nullptr;
            m_states[j]->ComputeJointState(a, b);
            m_joints[j]->AddConstraints(&m_solver, a, b, m_states[j], kDt);
        }
        m_solver.Solve(kIterations, kIterations);
        for (auto& body : m_bodies) Integrate(body->state);
    }

    float Height() const { return m_bodies.back()->state.GetLocalToWorld().position.z; }

private:
    // The move and the turn of one step, with the solver's corrections.
    static void Integrate(eRigidBodyState& s) {
        mOCS f = s.GetLocalToWorld();
        f.position.AddScaled(s.GetLinearVelocity() + s.GetErrorLinearVelocity(), kDt);
        mVec3 axis = s.GetAngularVelocity() + s.GetCorrectionAngularVelocity();
        const float speed = axis.Normalize();
        if (speed > 0.0f) {
            mBasis turn;
            turn.SetAxisAngle(axis, speed * kDt * kRadToDeg);
            f.basis.Xform(f.basis, turn);
            f.basis.Orthonormalize();
        }
        s.SetLocalToWorld(f);
        s.SetErrorLinearVelocity(mVec3(0.0f));
        s.SetCorrectionAngularVelocity(mVec3(0.0f));
    }

    Layout m_layout;
    eConstraintSolver m_solver;
    std::vector<std::unique_ptr<FixedMassBody>> m_bodies;
    std::vector<eJoint*> m_joints;
    std::vector<eJointState*> m_states;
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
    int steps = 0;
    for (auto _ : state) {
        if (++steps % kStepsPerRun == 0) scene.Reset();
        scene.Step();
    }
    benchmark::DoNotOptimize(scene.Height());
    state.SetItemsProcessed(state.iterations());
}

void RunEngine(benchmark::State& state, const Layout& layout, bool hinges) {
    if (!ePhysics::Initialize()) {
        state.SkipWithError("no physics pool");
        return;
    }
    Run<EngineScene>(state, layout, hinges);
    ePhysics::Uninitialize();
}

void BM_EngineHingeChain(benchmark::State& state) { RunEngine(state, Chain(), true); }
void BM_BulletHingeChain(benchmark::State& state) { Run<BulletScene>(state, Chain(), true); }
void BM_EngineRagdoll(benchmark::State& state) { RunEngine(state, Ragdoll(), false); }
void BM_BulletRagdoll(benchmark::State& state) { Run<BulletScene>(state, Ragdoll(), false); }

}  // namespace

// Items are steps: items per second is steps per second.
BENCHMARK(BM_EngineHingeChain)->Name("hinge chain of 20 steps/engine");
BENCHMARK(BM_BulletHingeChain)->Name("hinge chain of 20 steps/peer Bullet");
BENCHMARK(BM_EngineRagdoll)->Name("ragdoll of 15 steps/engine");
BENCHMARK(BM_BulletRagdoll)->Name("ragdoll of 15 steps/peer Bullet");
