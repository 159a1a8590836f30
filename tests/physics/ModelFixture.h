// Dynamic model tests' fixture: the animation data set with meshes, templates and
// models made from data, and the small builders the model tests share.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "physics/eJoint.h"
#include "physics/eDynamicModel.h"
#include "tests/scene/AnimationFixture.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"

class eAnimation;
class eAnimationClip;
class eDynamicMesh;
class eDynamicModelTemplate;
class eModelIkState;

namespace modeltest {

// A controller's animation states from the newest round its ring.
inline std::vector<const eModelAnimationState*> Ring(const eModelAnimationController& c) {
    std::vector<const eModelAnimationState*> out;
    for (const eModelAnimationState* s = c.pNewest; s;) {
        out.push_back(s);
        s = s->pOlder == c.pNewest ? nullptr : s->pOlder;
    }
    return out;
}

constexpr uint32_t kMeshType = 28;
constexpr uint32_t kBlendNodeConfigType = 0xDF9DCBA6u;
constexpr uint32_t kClipGuid = 0xC1;
constexpr uint32_t kAnimationGuid = 0xA1;
constexpr uint32_t kTableGuid = 0x7A;

// Nodes named n0, n1, ... all under node 0, updated in index order.
fixture::DynamicMeshData Skeleton(int count);

mOCS Translation(float x, float y, float z);

// A sphere collider of the radius on the node and mesh state, placed at `at`, its
// containing sphere centred at `centre`.
fixture::RecordWriter Sphere(const std::string& name, int32_t node, int32_t meshState, float radius,
                             std::array<float, 3> at = {0.0f, 0.0f, 0.0f},
                             std::array<float, 3> centre = {0.0f, 0.0f, 0.0f});

// A collider record: a sphere (radius), a box (half-size radius) or a constrained
// shape listing mesh indices. Mass properties and damping as the shape block stores
// them; the contained sphere is centred at the body's origin.
struct Collider {
    std::string name;
    int32_t node = 0;
    int32_t meshState = -1;
    int32_t parent = -1;  // the mesh collider it breaks from
    std::array<float, 3> at = {0.0f, 0.0f, 0.0f};
    std::array<float, 9> rows = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int32_t surface = 0;
    float radius = 0.5f;
    std::array<float, 3> half = {0.0f, 0.0f, 0.0f};  // a box's half sizes; all 0: the radius each way
    uint32_t typeId = 552;  // sphere; or a box (553) or a constrained shape (727)
    float mass = 7.0f;
    float invMass = 0.125f;
    std::array<float, 3> invInertia = {0.5f, 0.25f, 0.75f};
    float linearAir = 0.9f, angularAir = 0.8f;
    // Stored as given: a fluid's numbers are the shape block's.
    float linearFluid = 0.7f, drag = 0.6f, buoyancy = 2.5f, volume = 11.0f;
    float containedRadius = 0.25f;
    std::array<float, 3> com = {0.0f, 0.0f, 0.0f};
    std::vector<int32_t> members = {};  // a constrained shape's mesh indices
};
fixture::RecordWriter Write(const Collider& c);

// A joint of three rows and two values that adds nothing to a solver, and a record
// of it between mesh colliders a and b (-1: the world).
constexpr uint32_t kJointId = 0xF0290A01u;
class tJoint : public eJoint {
    cDECLARE_TYPE(tJoint)
    explicit tJoint(cBase* owner) : eJoint(owner) {}
    void AssignCopy(const cBase* source) override;
    int GetConstraintRows() const override { return 3; }
    int GetStateSize() const override { return 2; }
    void ComputeJointState(cArray<float>&, const eRigidBodyState*, const eRigidBodyState*, const mOCS&, const mOCS&,
                           bool, bool) const override {}
    void AddConstraints(eConstraintSolver*, eRigidBodyState*, eRigidBodyState*, eJointState*, float) const override {}
};
fixture::RecordWriter Joint(int32_t a, int32_t b, fixture::Frame frameA = fixture::IdentityFrame(),
                            fixture::Frame frameB = fixture::IdentityFrame());

struct EntryData {
    std::string name;
    float defaultWeight;
    float minimum, maximum;
    uint8_t flags;
};

class ModelTest : public animtest::AnimationTest {
protected:
    // The animation data set with a group for animations too.
    ModelTest();

    // A registered dynamic mesh of the data set (GUID kMeshType, guid).
    eDynamicMesh* Mesh(const fixture::DynamicMeshData& m, uint32_t guid = 1);
    // A template of the mesh with the secondary controller count and blend-node
    // configurations.
    eDynamicModelTemplate* Template(fixture::GUIDPair mesh, int secondary,
                                    std::vector<fixture::GUIDPair> blendNodeConfigs = {});
    // A registered configuration of the entries; entry i has sub-handle
    // 0x00010000 | i.
    eAnimationBlendNodeConfig* BlendNodeConfig(uint32_t guid, const std::vector<EntryData>& entries);
    // A model of the template, reset.
    eDynamicModel* Model(eDynamicModelTemplate* t);
    eDynamicModel* NewModel(cBase* owner);
    // A registered two-node clip of `length` ticks that puts node 1 at (x, 0, 0) and
    // moves the root `rootStep` along the axis (0 X, 1 Y, 2 Z) a frame (20 ticks).
    eAnimationClip* Clip(uint32_t guid, float x, bool looping, int32_t length = 600, int16_t rootStep = 0,
                         int rootAxis = 0);
    // A registered animation playing one clip (GUID kClipGuid, guid) whole, with the
    // given transition category of table 1 (0 for none) and event lists.
    eAnimation* Animation(uint32_t guid, uint32_t clip, uint32_t category = 0,
                          const fixture::AnimationData& events = fixture::AnimationData());
    // A target state riding on the geom, from the test pool.
    eModelIkState* NewIkState(eDynamicGeom* target);
};

// Models in a running physics world: joint states live in its pool, and the
// models leave it before it stops.
class PhysicsWorldTest : public ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Meshes of colliders and templates of them, in a running physics world.
class PhysicsModelTest : public PhysicsWorldTest {
protected:
    // A mesh of `states` drawable mesh states with the colliders and joints.
    void MakeMesh(const std::vector<Collider>& colliders, std::vector<fixture::RecordWriter> joints = {},
                  int states = 3, int nodes = 4);
    // The same with the collider records as given.
    void MakeMeshOf(std::vector<fixture::RecordWriter> shapes, std::vector<fixture::RecordWriter> joints = {},
                    int states = 3, int nodes = 4);
    // A mesh of the data as given (nodes placed as it places them).
    void MakeMeshFrom(fixture::DynamicMeshData m);
    // A template of the last mesh with the keyframed default controller and one
    // controller per record.
    eDynamicModelTemplate* MakeTemplate(std::vector<fixture::RecordWriter> controllers = {});
    std::vector<std::string> ColliderNames(eDynamicModel* model);
    eRigidBodyState* Body(eDynamicModel* model, int i);

    // The impulse that breaks each mesh state of the meshes made from now on (none:
    // nothing breaks).
    std::vector<float> meshThresholds;

private:
    int m_meshes = 0;
};

}  // namespace modeltest
