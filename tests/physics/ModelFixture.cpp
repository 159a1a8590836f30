// The dynamic model tests' fixture.
#include "tests/physics/ModelFixture.h"

#include <array>
#include <new>

#include "physics/ePhysics.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "scene/eAnimationClip.h"
#include "scene/eAnimationTransitionTable.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eModelIkState.h"
#include "collision/eShape.h"
#include "physics/eRigidBodyState.h"
#include "tests/collision/CollisionData.h"

// kJointId is also the id that Joint() writes its records under. The two must agree for a mesh's
// joint records to be read as this type.
cDEFINE_TYPE(modeltest::tJoint, eJoint, modeltest::kJointId, "Test Joint", nullptr, nullptr, 16, 0);

namespace modeltest {

using fixture::DataFileWriter;

namespace {

// Appends one group after those the animation fixture adds and returns the new total, so the array
// must have room for one entry beyond that fixture's own.
int AddModelGroups(const cType** out) {
    int n = animtest::AddAnimationGroups(out);
    out[n++] = eAnimationGroup::Type();
    return n;
}

}  // namespace

ModelTest::ModelTest() {
    set->CreateGroups(false, false, false, AddModelGroups);
    // Plays take their states from "Animation"; it keeps its memory for the run.
    eAnimation::Initialize();
}

fixture::DynamicMeshData Skeleton(int count) {
    fixture::DynamicMeshData m;
    for (int i = 0; i < count; ++i) {
        // Node 0 is the root with parent -1 and the others hang directly from it: a count of 3
        // gives parents -1, 0, 0. Index order therefore updates the root before its children. A
        // count of 0 gives a mesh without nodes.
        m.nodes.push_back({i == 0 ? -1 : 0, fixture::IdentityFrame(), "n" + std::to_string(i)});
        m.nodeOrder.push_back(i);
    }
    return m;
}

mOCS Translation(float x, float y, float z) {
    mOCS f = mOCS::Identity();
    f.position.Set(x, y, z);
    return f;
}

fixture::RecordWriter Sphere(const std::string& name, int32_t node, int32_t meshState, float radius,
                             std::array<float, 3> at, std::array<float, 3> centre) {
    coltest::ShapeData s;
    s.name = name;
    s.node = node;
    s.meshState = meshState;
    s.parent = -1;
    for (int i = 0; i < 3; ++i) s.position[i] = at[i];
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) s.rows[i] = identity[i];
    s.com[0] = s.com[1] = s.com[2] = 0.0f;
    // Only the containing sphere takes the given centre. The centre of mass stays at the body's
    // origin, so a test can set the two apart.
    for (int i = 0; i < 3; ++i) s.containing[i] = centre[i];
    s.containing[3] = radius;
    // The record is written later, when the mesh data is put together, so the lambda holds copies
    // of the shape and radius and not references to locals that are gone by then.
    return [s, radius](fixture::DataFileWriter& w) {
        coltest::WritePrimitive(w.Object(coltest::kSphereId), 1, s, {radius});
    };
}

eDynamicMesh* ModelTest::Mesh(const fixture::DynamicMeshData& m, uint32_t guid) {
    // The mesh is created under its GUID before its data is read into it. Templates refer to it by
    // the same pair, so each mesh of a test needs its own number.
    eDynamicMesh* mesh = Create<eDynamicMesh>(cGUID(kMeshType, guid));
    DataFileWriter w;
    fixture::WriteDynamicMesh(w, m);
    Open(w.Finish());
    EXPECT_TRUE(mesh->Read(file, &pool));
    return mesh;
}

eDynamicModelTemplate* ModelTest::Template(fixture::GUIDPair mesh, int secondary,
                                           std::vector<fixture::GUIDPair> blendNodeConfigs) {
    fixture::DynamicModelTemplateData d;
    d.meshType = kMeshType;
    d.mesh = mesh;
    d.secondaryControllers = secondary;
    d.blendNodeConfigs = std::move(blendNodeConfigs);
    bool ok = false;
    // The writer lambda may capture by reference because it is used within this call, unlike the
    // record writers that are returned and run later.
    eDynamicModelTemplate* t =
        ReadBlock<eDynamicModelTemplate>([&](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok);
    EXPECT_TRUE(ok);
    return t;
}

eAnimationBlendNodeConfig* ModelTest::BlendNodeConfig(uint32_t guid, const std::vector<EntryData>& entries) {
    fixture::BlendNodeConfigData c;
    for (size_t i = 0; i < entries.size(); ++i) {
        fixture::BlendNodeEntryData e;
        e.name = entries[i].name;
        // The low 16 bits count the entries in the order given, so the third entry gets
        // 0x00010002. Reordering the entries changes the handles a test has to look up.
        e.subHandle = 0x00010000u | static_cast<uint32_t>(i);
        e.flags = entries[i].flags;
        e.defaultWeight = entries[i].defaultWeight;
        e.minimum = entries[i].minimum;
        e.maximum = entries[i].maximum;
        c.entries.push_back(e);
    }
    bool ok = false;
    eAnimationBlendNodeConfig* config = ReadRegistered<eAnimationBlendNodeConfig>(
        cGUID(kBlendNodeConfigType, guid), [&](DataFileWriter& w) { fixture::WriteBlendNodeConfig(w, c); }, &ok);
    EXPECT_TRUE(ok);
    return config;
}

eDynamicModel* ModelTest::NewModel(cBase* owner) {
    eDynamicModel* model = static_cast<eDynamicModel*>(eDynamicModel::New(&pool, owner));
    // Listing the model in `made` hands it to the fixture, whose teardown deletes it. Code that
    // deletes a model earlier must take it off this list, or it is deleted twice.
    made.push_back(model);
    return model;
}

eDynamicModel* ModelTest::Model(eDynamicModelTemplate* t) {
    eDynamicModel* model = NewModel(nullptr);
    model->SetTemplate(t);
    // The template has to be set before the reset, which builds the model's state from it.
    model->Reset(&pool, true);
    return model;
}

eAnimationClip* ModelTest::Clip(uint32_t guid, float x, bool looping, int32_t length, int16_t rootStep,
                                int rootAxis) {
    fixture::AnimationClipData c;
    c.length = length;
    c.frameDuration = 20;
    // Frames lie 20 ticks apart and both ends count: 600 ticks give 600 / 20 + 1 = 31 frames. The
    // division drops a remainder, so a length should be a multiple of 20 for the last frame to
    // fall on the clip's end.
    c.frameCount = static_cast<int16_t>(length / 20 + 1);
    c.looping = looping;
    c.positionScale = 1.0f;
    // The root: positions every frame and a constant rotation; node 1: one constant
    // position.
    c.nodeFlags = {0x81, 0xA2};
    c.rotations = {{0, 0, 0, 16384}};
    for (int f = 0; f < c.frameCount; ++f) {
        std::array<int16_t, 3> p = {0, 0, 0};
        // The root starts at 0 and advances evenly: with a step of 5, frame 30 stands at 150.
        // Positions are stored as 16-bit integers, so the last frame's product must stay within
        // 32767 either way.
        p[rootAxis] = static_cast<int16_t>(f * rootStep);
        c.positions.push_back({p[0], p[1], p[2]});
    }
    // Node 1's one position follows all of the root's, which makes frameCount + 1 positions in
    // total. The cast drops any fraction of x, so 2.5 is stored as 2; with a position scale of 1
    // only whole offsets come through exactly.
    c.positions.push_back({static_cast<int16_t>(x), 0, 0});
    bool ok = false;
    eAnimationClip* clip = ReadRegistered<eAnimationClip>(
        cGUID(kClipGuid, guid), [&](DataFileWriter& w) { fixture::WriteAnimationClip(w, c); }, &ok);
    EXPECT_TRUE(ok);
    return clip;
}

eAnimation* ModelTest::Animation(uint32_t guid, uint32_t clip, uint32_t category, const fixture::AnimationData& events) {
    // Working on a copy of the events keeps the caller's lists and leaves the argument untouched.
    // Clip configs already in it are replaced below by the single one for `clip`.
    fixture::AnimationData a = events;
    fixture::ClipConfigData config;
    config.clip = {fixture::kAnimationClipTypeId, {kClipGuid, clip}};
    a.clipConfigs = {config};
    // Category 0 leaves the table reference as the caller's data has it. Any other category refers
    // to table 1, which the test must supply itself if the reference is to resolve.
    if (category) {
        a.transitionTable = {fixture::kTransitionTableTypeId, {kTableGuid, 1}};
        a.transitionCategory = category;
    }
    bool ok = false;
    eAnimation* animation = ReadRegistered<eAnimation>(
        cGUID(kAnimationGuid, guid), [&](DataFileWriter& w) { fixture::WriteAnimation(w, a); }, &ok);
    EXPECT_TRUE(ok);
    return animation;
}

eModelIkState* ModelTest::NewIkState(eDynamicGeom* target) {
    // The memory comes from the test pool and the state is constructed in place, so it must not be
    // released with a plain delete.
    void* memory = cMemPool::AllocFrom(&pool, sizeof(eModelIkState), 16, __FILE__, __LINE__);
    eModelIkState* state = ::new (memory) eModelIkState;
    state->SetTargetGeom(target);
    return state;
}

void tJoint::AssignCopy(const cBase* source) {
    // The assignment runs only when the cast succeeds; a source of another type leaves this joint
    // as it was.
    if (const tJoint* other = dcast<const tJoint*>(source)) eJoint::operator=(*other);
}

fixture::RecordWriter Joint(int32_t a, int32_t b, fixture::Frame frameA, fixture::Frame frameB) {
    fixture::JointData j;
    j.name = "joint";
    j.nodeA = a;
    j.nodeB = b;
    j.frameA = frameA;
    j.frameB = frameB;
    // The joint data is captured by value because the writer outlives this call.
    return [j](DataFileWriter& w) { fixture::WriteJointBlock(w.Object(kJointId), j); };
}

fixture::RecordWriter Write(const Collider& c) {
    coltest::ShapeData s;
    s.name = c.name;
    s.node = c.node;
    s.meshState = c.meshState;
    s.parent = c.parent;
    s.surface = c.surface;
    s.sub = false;
    for (int i = 0; i < 3; ++i) s.position[i] = c.at[i];
    for (int i = 0; i < 9; ++i) s.rows[i] = c.rows[i];
    for (int i = 0; i < 3; ++i) s.com[i] = c.com[i];
    // Both spheres are centred on the body's origin and differ only in radius. Sphere() is the
    // builder to use when the containing sphere must sit off centre.
    s.containing[0] = s.containing[1] = s.containing[2] = 0.0f;
    s.containing[3] = c.radius;
    s.contained[0] = s.contained[1] = s.contained[2] = 0.0f;
    s.contained[3] = c.containedRadius;
    s.mass = c.mass;
    s.invMass = c.invMass;
    for (int i = 0; i < 3; ++i) s.invInertia[i] = c.invInertia[i];
    s.linearAir = c.linearAir;
    s.angularAir = c.angularAir;
    s.linearFluid = c.linearFluid;
    s.drag = c.drag;
    s.buoyancy = c.buoyancy;
    s.volume = c.volume;
    // The collider is captured along with the shape data, since the type, half sizes and member
    // list are needed only when the record is written.
    return [s, c](DataFileWriter& w) {
        // The order of the tests matters for boxes. One positive half size is enough for `half` to
        // be written as given, zeros included; only when all three are 0 does the box become a
        // cube, so a radius of 0.5 gives half sizes 0.5, 0.5, 0.5. Types other than constrained
        // and box are written with the radius alone.
        if (c.typeId == coltest::kConstrainedId)
            coltest::WriteConstrained(w.Object(c.typeId), 1, s, c.members);
        else if (c.typeId == coltest::kBoxId && (c.half[0] > 0.0f || c.half[1] > 0.0f || c.half[2] > 0.0f))
            coltest::WritePrimitive(w.Object(c.typeId), 1, s, {c.half[0], c.half[1], c.half[2]});
        else if (c.typeId == coltest::kBoxId)
            coltest::WritePrimitive(w.Object(c.typeId), 1, s, {c.radius, c.radius, c.radius});
        else
            coltest::WritePrimitive(w.Object(c.typeId), 1, s, {c.radius});
    };
}

void PhysicsModelTest::MakeMesh(const std::vector<Collider>& colliders, std::vector<fixture::RecordWriter> joints,
                                int states, int nodes) {
    std::vector<fixture::RecordWriter> shapes;
    // Records keep the order of the colliders, and that position is the mesh index which parents,
    // constrained members and joints refer to.
    for (const Collider& c : colliders) shapes.push_back(Write(c));
    MakeMeshOf(std::move(shapes), std::move(joints), states, nodes);
}

void PhysicsModelTest::MakeMeshOf(std::vector<fixture::RecordWriter> shapes, std::vector<fixture::RecordWriter> joints,
                                  int states, int nodes) {
    fixture::DynamicMeshData m = Skeleton(nodes);
    m.shapes = std::move(shapes);
    m.joints = std::move(joints);
    m.states.resize(static_cast<size_t>(states));
    // The thresholds are copied at this moment, so a test must fill meshThresholds before it makes
    // the mesh.
    m.thresholds = meshThresholds;
    MakeMeshFrom(std::move(m));
}

// Counting up first numbers the meshes 1, 2, 3 and so on, and leaves m_meshes at the newest one
// for MakeTemplate(). A direct Mesh() call in the same test should avoid these numbers; its
// default is 1.
void PhysicsModelTest::MakeMeshFrom(fixture::DynamicMeshData m) { Mesh(m, ++m_meshes); }

eDynamicModelTemplate* PhysicsModelTest::MakeTemplate(std::vector<fixture::RecordWriter> controllers) {
    fixture::DynamicModelTemplateData d;
    d.meshType = kMeshType;
    // The template refers to the mesh made last, so a mesh must be made before each template that
    // needs its own. With none made yet the reference would be to number 0, which no mesh here
    // gets.
    d.mesh = {kMeshType, static_cast<uint32_t>(m_meshes)};
    d.secondaryControllers = 0;
    d.physics = std::move(controllers);
    d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
    bool ok = false;
    eDynamicModelTemplate* t = ReadBlock<eDynamicModelTemplate>(
        [&](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok);
    EXPECT_TRUE(ok);
    return t;
}

std::vector<std::string> PhysicsModelTest::ColliderNames(eDynamicModel* model) {
    std::vector<std::string> names;
    for (int i = 0; i < model->GetNumColliderStates(); ++i) {
        eRigidBodyState* body = nullptr;
        EXPECT_TRUE(model->GetCollisionInfoFromIndex(i, &body));
        names.push_back(body->GetShape()->GetNameRef().Get());
    }
    return names;
}

eRigidBodyState* PhysicsModelTest::Body(eDynamicModel* model, int i) {
    eRigidBodyState* body = nullptr;
    // The lookup's result is not checked here: `body` starts as null, and a caller that passes an
    // index in doubt has to test what comes back.
    model->GetCollisionInfoFromIndex(i, &body);
    return body;
}

// A fatal failure here keeps the test body from running without a physics world.
void PhysicsWorldTest::SetUp() { ASSERT_TRUE(ePhysics::Initialize()); }

void PhysicsWorldTest::TearDown() {
    // The objects go while physics is still running, because the joint states of the models live
    // in its pool. Clearing the list afterwards leaves no dangling pointers for later teardown
    // steps.
    for (cBase* object : made) delete object;
    made.clear();
    ePhysics::Uninitialize();
}

}  // namespace modeltest
