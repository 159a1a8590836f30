// Dynamic model tests' fixture: the animation data set with meshes, templates and
// models made from data, and the small builders the model tests share.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/eDynamicModel.h"
#include "tests/scene/AnimationFixture.h"
#include "tools/lib/ModelTemplateWriter.h"

class eAnimation;
class eAnimationClip;
class eDynamicMesh;
class eDynamicModelTemplate;
class eModelIkState;

namespace modeltest {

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
    // moves the root `rootStep` along X a frame (20 ticks).
    eAnimationClip* Clip(uint32_t guid, float x, bool looping, int32_t length = 600, int16_t rootStep = 0);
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

}  // namespace modeltest
