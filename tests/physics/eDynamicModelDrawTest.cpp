// Dynamic models on screen: the cull's level of detail, camera flags, occlusion
// flag and once-a-frame bone matrices, skinning on demand, the draw of rigid and
// skinned pieces as the graphics processor decodes them and as pixels, skins with
// their cull flags, and the occluders in the world's tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "collision/eSkin.h"
#include "math/mFrustum.h"
#include "platform/eConfigWii.h"
#include "platform/eSkinnedVertexCache.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eMaterialRenderState.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "scene/eAnimation.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eGeomAABBObjects.h"
#include "scene/eWorld.h"
#include "sdk/gx.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "tests/physics/ModelFixture.h"
#include "tests/sdk/GXDrawFixture.h"
#include "tests/support/OneBinRenderer.h"
#include "tests/support/RenderStateFixture.h"

namespace modeltest {
namespace {

using fixture::DataFileWriter;
using fixture::ListVertex;

constexpr uint32_t kSkinGuid = 0x5C;
constexpr uint32_t kSetGuid = 0x5E7;
constexpr uint32_t kMaterialGuid = 0x3A7;

// The model tests' groups and the materials'.
int AddDrawGroups(const cType** out) {
    // AddAnimationGroups returns how many entries it has filled, and the four drawing groups go on
    // from there, so the array behind `out` needs room for all of them.
    int n = animtest::AddAnimationGroups(out);
    out[n++] = eAnimationGroup::Type();
    out[n++] = eMaterialGroup::Type();
    out[n++] = eMaterialSetGroup::Type();
    out[n++] = eMaterialTemplateGroup::Type();
    return n;
}

// The corners give 0, 1 and 2 as their second value, while the other three values are the vertex
// number itself. A list made with (1, 2, 3) therefore reads entries 1, 2 and 3 of the mesh arrays,
// which is how the tests tell the two rigid lists apart.
std::vector<uint8_t> Triangle(uint16_t a, uint16_t b, uint16_t c, bool skinned) {
    return fixture::TriangleList({{a, 0, a, a}, {b, 1, b, b}, {c, 2, c, c}}, skinned);
}

// Three nodes, bones on nodes 1 and 2; 64 fixed-point steps a unit. Slot 0: a rigid
// piece on node 1 with two display lists (vertices 0, 1, 2, then 1, 2, 3) and a
// skinned piece of three vertices (a run of two on bone 0, one on bone 1); slot 1: a
// rigid piece on node 2. LOD distances 10, 20, 30, 40.
fixture::DynamicMeshData DrawMesh() {
    // Tests take this mesh by value and change single fields before Build, so the numbers here are
    // the baseline for the distances, colours and vertex positions they expect.
    fixture::DynamicMeshData m = Skeleton(3);
    m.mesh.materialSlots = 2;
    m.mesh.customLODDistances = true;
    m.mesh.lodDistances = {10.0f, 20.0f, 30.0f, 40.0f};
    // The scale and its inverse have to agree: a stored 12800 is 12800 / 64 = 200 units.
    m.mesh.positionScale = 64.0f;
    m.mesh.positionInvScale = 1.0f / 64.0f;
    // Bones follow the nodes from here on, so bone 0 is node 1 and bone 1 is node 2. Node 0 has no
    // bone.
    m.firstBoneNode = 1;
    m.bones = {fixture::IdentityFrame(), fixture::IdentityFrame()};
    // A right triangle of 200 units in x and y, and a fourth vertex on z.
    m.positions = {0, 0, 0, 12800, 0, 0, 0, 12800, 0, 0, 0, 12800};
    // Two values to a vertex, four vertices, the same count as the positions and the object
    // colours.
    m.texCoords = {0, 0, 4096, 0, 0, 4096, 4096, 4096};
    // Colours are 5-6-5: the first three vertices are pure red and the fourth pure blue, so a list
    // that reaches vertex 3 shows it in its colour as well as its position.
    m.objectColours = {0xF800, 0xF800, 0xF800, 0x001F};
    // The last two arguments are the bone and the run length. The first vertex opens a run of 2 on
    // bone 0, the second lies inside that run and so gives 0, and the third opens a run of 1 on
    // bone 1.
    m.skinVertices = {fixture::RunStart(64, 0, 0, 0, 2), fixture::RunStart(0, 64, 0, 0, 0),
                      fixture::RunStart(0, 0, 64, 1, 1)};
    // The skinned piece is green, so its vertices can't be mistaken for those of the red rigid
    // pieces.
    m.skinColours = {0x07E0, 0x07E0, 0x07E0};
    fixture::ObjectListData rigid;
    rigid.node = 1;
    rigid.lists = {Triangle(0, 1, 2, false), Triangle(1, 2, 3, false)};
    fixture::ObjectListData other;
    other.node = 2;
    other.lists = {Triangle(0, 1, 2, false)};
    fixture::SkinListData skin;
    // The count matches the three skin vertices above, and it is also how far the vertex cache
    // moves on when the piece is skinned.
    skin.influenceCounts[0] = 3;
    skin.lists = {Triangle(0, 1, 2, true)};
    fixture::DynamicStateData state;
    state.objects = {{rigid}, {other}};
    // Both lists are indexed by material slot, so slot 1 needs its empty skin entry even though it
    // has nothing to skin.
    state.skins = {{skin}, {}};
    m.states = {state};
    return m;
}

// The draw mesh with occluders: mesh state 0 has one on node 2, state 1 two (nodes 2
// and 3 of four); the mesh has two drawable states.
fixture::DynamicMeshData OccluderMesh() {
    fixture::DynamicMeshData data = DrawMesh();
    // The fourth node gives the second occluder a place: with the first occluder on node 2,
    // occluder 1 falls on node 3. The node order has to list the new node too.
    data.nodes.push_back({0, fixture::IdentityFrame(5, 0, 0), "n3"});
    data.nodeOrder.push_back(3);
    data.occluders = 2;
    data.firstOccluderNode = 2;
    // The outer list is indexed by mesh state and the inner one by occluder, so state 0 files
    // index 0 alone and state 1 files 0 and 1.
    data.occluderMeshes = {{fixture::SquareOccluder(1.0f)},
                           {fixture::SquareOccluder(1.0f), fixture::SquareOccluder(2.0f)}};
    // Mesh state 1 needs a drawable state of its own before a model can switch to it, and a copy
    // of state 0 will do.
    data.states.push_back(data.states[0]);
    return data;
}

// Holds whatever the latest Build made, along with a camera and a draw context. The usual order is
// Build, Place, CullOnce and then Draw. A skinned piece draws only after a cull in the same video
// frame, while a rigid piece can be drawn without one.
class eDynamicModelDrawTest : public ModelTest {
protected:
    void SetUp() override {
        // The groups come first because Build creates and reads its materials, material sets, skin
        // and mesh as registered objects.
        set->CreateGroups(false, false, false, AddDrawGroups);
        m_host.Up();
        ASSERT_TRUE(eGeom::Initialize());
        ASSERT_TRUE(eSkinnedVertexCache::Initialize());
        // The frame counter is a global, so it is kept here and put back in TearDown for the tests
        // that follow.
        m_frame = eVideo::s_nCurFrame;
        // A frame other than zero keeps real skinning handles apart from the unset value 0: frame
        // 7 with first vertex 0 is 0x70000, whereas frame 0 with vertex 0 would be 0 as well.
        eVideo::s_nCurFrame = 7;
        camera.SetFOV(90.0f, 1.0f, 1000.0f);
    }
    void TearDown() override {
        // Goes in the reverse order of SetUp, with the vertex cache released while the host is
        // still up.
        eSkinnedVertexCache::Uninitialize();
        eVideo::s_nCurFrame = m_frame;
        m_host.Down();
    }

    // Materials 0 and 1 with the given render-state cull flags, in sets 1 (both) and
    // 2 (only the first); a skin of the two sets; a template of the mesh and skin.
    eDynamicModel* Build(const fixture::DynamicMeshData& data = DrawMesh(), unsigned short cullFlags = 0x1,
                         bool cullFlagOption = false) {
        // Each build registers its objects under GUIDs of its own.
        const uint32_t n = ++m_builds;
        // Build n takes the material numbers 2n and 2n + 1: the first build has 2 and 3, the
        // second 4 and 5. The two material sets are numbered the same way, so tests that build in
        // a loop don't collide.
        for (uint32_t i = 0; i < 2; ++i) {
            materials[i] = Create<eMaterial>(cGUID(kMaterialGuid, 2 * n + i));
            // The render state is constructed in place in memory from the pool, so no delete is
            // paired with this new.
            void* p = cBase::AllocObject(&pool, sizeof(eMaterialRenderState), alignof(eMaterialRenderState));
            eMaterialRenderState* rs = ::new (p) eMaterialRenderState(materials[i]);
            rs->m_nCullFlags = cullFlags;
            materials[i]->m_renderState = rs;
            // Stays unset in the plain draw tests, whose materials then have no template. The
            // fixture that looks at draw infos sets it before its tests call Build.
            if (m_pInfoTemplate) materials[i]->m_template = cHandleT<eMaterialTemplate>(m_pInfoTemplate);
        }
        eMaterialSet* both = Create<eMaterialSet>(cGUID(kSetGuid, 2 * n));
        both->m_materials.SetSize(2, cHandleT<eMaterial>());
        both->m_materials[0] = cHandleT<eMaterial>(materials[0]);
        both->m_materials[1] = cHandleT<eMaterial>(materials[1]);
        // One material for a mesh of two slots: slot 1 has nothing to draw with when this set is
        // chosen.
        eMaterialSet* shortSet = Create<eMaterialSet>(cGUID(kSetGuid, 2 * n + 1));
        shortSet->m_materials.SetSize(1, cHandleT<eMaterial>(materials[0]));
        bool ok = false;
        skin = ReadRegistered<eSkin>(
            cGUID(kSkinGuid, n),
            [&](DataFileWriter& w) { fixture::WriteSkin(w, 2, "Skin", {{kSetGuid, 2 * n}, {kSetGuid, 2 * n + 1}}, {}, {}); },
            &ok);
        EXPECT_TRUE(ok);
        mesh = Mesh(data, n);
        fixture::DynamicModelTemplateData d;
        d.meshType = kMeshType;
        // The template block names its mesh and skin by GUID alone, so both are registered above
        // before the block is read.
        d.mesh = {kMeshType, n};
        d.skins = {{kSkinGuid, n}};
        d.cullFlagOption = cullFlagOption;
        tmpl = ReadBlock<eDynamicModelTemplate>([&](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); },
                                                &ok);
        EXPECT_TRUE(ok);
        model = Model(tmpl);
        // Skin 0 with its first material set; the two -1 arguments choose no surface set and no
        // collision mask set.
        model->SetSkin(0, 0, -1, -1);
        model->SetGeomFlagsOnOff(eGeom::kActive, 0);
        // Cull and Draw work from the draw state, so nothing set above counts until it is copied
        // over. Tests that change the model after Build have to copy again.
        model->CopyUpdateToDrawState();
        return model;
    }
    // The camera on -y, looking at the model from a field-of-view distance (the
    // distance times the camera's field-of-view scalar) of `fovDistance`.
    void Place(float fovDistance) {
        const mVec3 origin(0, 0, 0);
        // One unit from the origin, just to measure the ratio between field-of-view distance and
        // plain distance.
        camera.SetCameraToWorld(mOCS(mVec3(0, -1, 0), mOCS::Identity().basis), false, false);
        const float k = camera.GetFOVDistanceTo(origin) / camera.GetDistanceTo(origin);
        // The ratio doesn't depend on the distance, so dividing by it gives the place to stand:
        // were k 2, a wanted 20 would put the camera at y = -10.
        camera.SetCameraToWorld(mOCS(mVec3(0, -fovDistance / k, 0), mOCS::Identity().basis), false, false);
    }
    // Tests that cull the same model more than once pass a new id each time.
    void CullOnce(unsigned int cullId = 1) { CullIn(dc, cullId); }
    void CullIn(eDrawContext& context, unsigned int cullId) {
        model->Cull(context, camera, cullId, camera.GetViewport(), camera.GetWorldFrustum(), 0x7F, 2);
    }
    // The top two bits of `index` are the level of detail and the low bits the material slot, so
    // 3u << 30 is slot 0 at level 3. Vertex format 1 draws the rigid pieces and 2 the skinned
    // ones.
    std::vector<host::GXDecodedPrimitive> Draw(int vertexFormat, unsigned int index) {
        eDrawContext::eInfo info{};
        info.index = index;
        info.vertexFormat = static_cast<unsigned char>(vertexFormat);
        info.opacity = 1.0f;
        // A template without a material: the constant part sends the transform alone.
        const eDrawContext::eState state(dc, camera, nullptr, &materialTemplate, 0, vertexFormat, 1, 0, nullptr, 3, 0);
        // Drops whatever earlier calls left in the host's record, so the list returned below holds
        // this draw alone.
        host::TakeGXPrimitives();
        model->Draw(dc, camera, info, state);
        return host::TakeGXPrimitives();
    }

    RenderStateHost m_host;
    int m_frame = 0;
    uint32_t m_builds = 0;
    // Given to the materials when set: a template whose type the test renderer bins.
    eMaterialTemplate* m_pInfoTemplate = nullptr;
    // These pointers follow the latest Build. A test that builds in a loop sees only the objects
    // of the current round.
    eMaterial* materials[2] = {};
    eSkin* skin = nullptr;
    eDynamicMesh* mesh = nullptr;
    eDynamicModelTemplate* tmpl = nullptr;
    eDynamicModel* model = nullptr;
    eMaterialTemplate materialTemplate{nullptr};
    eDrawContext dc;
    eCamera camera{0};
};

// --- Cull ------------------------------------------------------------------------------------------

TEST_F(eDynamicModelDrawTest, LevelOfDetailFromTheScaledDistanceAndNothingPastTheLast) {
    Build();
    const struct {
        float distance;
        // The last distance is 40, so 39.9 still falls in level 3 while 45 is beyond every level
        // and the model is left out.
        bool culled;
    } cases[] = {{5, true}, {25, true}, {39.9f, true}, {45, false}};
    unsigned int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        Place(c.distance);
        ASSERT_NEAR(camera.GetFOVDistanceTo(mVec3(0, 0, 0)), c.distance, 1e-3f);
        // The count of models runs on across culls and tests, so only its change is compared.
        const int before = eVideo::s_nDynamicModels;
        CullOnce(id++);
        EXPECT_EQ(eVideo::s_nDynamicModels - before, c.culled ? 1 : 0);
    }
    // The LOD scale divides the distance: 45 at scale 2 is 22.5.
    dc.SetLODScale(2.0f);
    const int before = eVideo::s_nDynamicModels;
    CullOnce(id++);
    EXPECT_EQ(eVideo::s_nDynamicModels - before, 1);
}

TEST_F(eDynamicModelDrawTest, CameraFlagsAndSpecialViews) {
    const struct {
        // `culled` means that the cull took the model. The cases show flag 0x10 asking for
        // `shown`, flag 0x08 refusing `hidden`, and neither setting mattering when no flag is up.
        bool shown, hidden;
        unsigned int cameraFlags;
        bool culled;
    } cases[] = {
        {true, false, 0x10, true},   {false, false, 0x10, false}, {false, false, 0x40, false},
        {false, false, 0x08, true},  {true, true, 0x08, false},   {true, true, 0x00, true},
    };
    unsigned int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << c.hidden << c.cameraFlags);
        fixture::DynamicMeshData data = DrawMesh();
        data.mesh.shownInSpecialViews = c.shown;
        data.mesh.hiddenInSpecialViews = c.hidden;
        Build(data);
        Place(5);
        // The second argument covers the flags used in this table (0x40, 0x10 and 0x08), so a flag
        // from the round before is cleared. The last case depends on it: a leftover 0x08 would
        // refuse the hidden model.
        camera.SetFlags(c.cameraFlags, 0x5B);
        const int before = eVideo::s_nDynamicModels;
        CullOnce(id++);
        EXPECT_EQ(eVideo::s_nDynamicModels - before, c.culled ? 1 : 0);
    }
}

TEST_F(eDynamicModelDrawTest, CameraFlag2NeedsTheTemplatesCullOption) {
    // Everything but the template's option stays the same between the two rounds, so the option
    // alone decides whether a view with flag 0x02 takes the model.
    for (bool option : {false, true}) {
        Build(DrawMesh(), 0x1, option);
        Place(5);
        camera.SetFlags(0x02, 0x5B);
        const int before = eVideo::s_nDynamicModels;
        CullOnce();
        EXPECT_EQ(eVideo::s_nDynamicModels - before, option ? 1 : 0) << option;
    }
}

TEST_F(eDynamicModelDrawTest, OnceScaledAModelKeepsTheSphereTest) {
    Build();
    EXPECT_TRUE(model->UseAABBOcclusionTest());
    model->SetScale(2.0f, eGeom::kScaleAxes);
    model->CopyUpdateToDrawState();
    EXPECT_FALSE(model->UseAABBOcclusionTest());
    // Going back to scale 1 doesn't bring the box test back: the model remembers that it was
    // scaled, not just its present scale.
    model->SetScale(1.0f, eGeom::kScaleAxes);
    model->CopyUpdateToDrawState();
    EXPECT_FALSE(model->UseAABBOcclusionTest());
}

TEST_F(eDynamicModelDrawTest, BoneMatricesOnceAVideoFrameInModelSpace) {
    Build();
    Place(5);
    model->SetLocalToWorld(Translation(1, 2, 3));
    model->UpdateLocalToWorld();
    model->CopyUpdateToDrawState();
    ASSERT_FLOAT_EQ(model->GetDrawState().localToWorld.position.x, 1.0f);
    // Copied by value, because the checks after the later moves still measure from this place.
    const mVec3 node1 = model->GetModelDrawState().nodes[1].position;
    CullOnce(1);
    // The cull records the frame it built the matrices in, and a later cull in that frame finds
    // the number equal and leaves them alone.
    EXPECT_EQ(model->GetBoneFrame(), 7);
    // Identity bind offsets and bases: the node's place relative to the model.
    const mMatrix4& bone = model->GetModelDrawState().bones[0];
    EXPECT_FLOAT_EQ(bone.row[3].x, node1.x - 1);
    EXPECT_FLOAT_EQ(bone.row[3].y, node1.y - 2);
    EXPECT_FLOAT_EQ(bone.row[3].z, node1.z - 3);

    // A second view of the same frame keeps them, though the model moved.
    model->SetLocalToWorld(Translation(11, 2, 3));
    model->UpdateLocalToWorld();
    model->CopyUpdateToDrawState();
    CullOnce(2);
    EXPECT_FLOAT_EQ(model->GetModelDrawState().bones[0].row[3].x, node1.x - 1);
    // A new frame number is all it takes for the next cull to rebuild the matrices, now against
    // the model's new origin at x = 11.
    eVideo::s_nCurFrame = 8;
    CullOnce(3);
    EXPECT_EQ(model->GetBoneFrame(), 8);
    EXPECT_FLOAT_EQ(model->GetModelDrawState().bones[0].row[3].x, node1.x - 11);
}

TEST_F(eDynamicModelDrawTest, SkinningOncePerFrameIntoTheCache) {
    Build();
    Place(5);
    // Starting at 5 rather than 0 makes the first vertex visible in the handle, 0x70005, and the
    // cache should end at 5 + 3 = 8.
    eSkinnedVertexCache::s_nNext = 5;
    CullOnce(1);
    // (frame << 16) | first vertex; the cache moves on by the piece's three vertices.
    EXPECT_EQ(model->GetSkinnedVertexHandle(0), (7u << 16) | 5u);
    EXPECT_EQ(model->GetSkinnedVertexHandle(1), 0u) << "slot 1 has no skinned piece";
    EXPECT_EQ(eSkinnedVertexCache::s_nNext, 8);
    EXPECT_FALSE(model->NeedsSkinning(0, 0, 0));
    CullOnce(2);
    EXPECT_EQ(eSkinnedVertexCache::s_nNext, 8) << "a second view of the frame skins nothing";
    // The handle still carries frame 7, which no longer matches, so the piece counts as unskinned
    // again.
    eVideo::s_nCurFrame = 8;
    EXPECT_TRUE(model->NeedsSkinning(0, 0, 3));
}

TEST_F(eDynamicModelDrawTest, AShortMaterialSetLeavesTheMissingSlotsOut) {
    fixture::DynamicMeshData data = DrawMesh();
    // Slot 1 skinned too: only slot 0 has a material in set 2.
    data.states[0].skins[1] = data.states[0].skins[0];
    Build(data);
    model->SetSkin(0, 1, -1, -1);
    model->CopyUpdateToDrawState();
    Place(5);
    CullOnce();
    EXPECT_NE(model->GetSkinnedVertexHandle(0), 0u);
    EXPECT_EQ(model->GetSkinnedVertexHandle(1), 0u);
}

TEST_F(eDynamicModelDrawTest, NoMaterialSetOrMeshStateCullsNothing) {
    Build();
    Place(5);
    // The template has a single skin, so index 5 leaves the model without a material set, and the
    // cull doesn't even count it.
    model->SetSkin(5, 0, 0, 0);
    model->CopyUpdateToDrawState();
    const int before = eVideo::s_nDynamicModels;
    CullOnce(1);
    EXPECT_EQ(eVideo::s_nDynamicModels, before);
}

TEST_F(eDynamicModelDrawTest, SkinningStopsWhereTheHandleCannotHoldTheFirstVertex) {
    // A cache configured past 65,536 vertices.
    eSkinnedVertexCache::Uninitialize();
    config.nSkinnedVertexCacheSize = 0x10010;
    ASSERT_TRUE(eSkinnedVertexCache::Initialize());
    Build();
    Place(5);
    // The last first vertex that fits in the handle's low 16 bits. Only the start of the run has
    // to fit: the piece's other two vertices lie past it.
    eSkinnedVertexCache::s_nNext = 0xFFFF;
    CullOnce(1);
    EXPECT_EQ(model->GetSkinnedVertexHandle(0), (7u << 16) | 0xFFFFu);
    eVideo::s_nCurFrame = 8;
    // One further would spill into the frame number: (8 << 16) | 0x10000 reads as frame 9, vertex
    // 0. The cull skips the piece and leaves the cache where it is.
    eSkinnedVertexCache::s_nNext = 0x10000;
    CullOnce(2);
    EXPECT_EQ(model->GetSkinnedVertexHandle(0), (7u << 16) | 0xFFFFu) << "not skinned: the handle stays stale";
    EXPECT_EQ(eSkinnedVertexCache::s_nNext, 0x10000);
    // The handle is from frame 7 and the draw is in frame 8, so the skinned piece is passed over
    // instead of drawn from old vertices.
    EXPECT_TRUE(Draw(2, 0).empty());
}

// --- Draw infos ------------------------------------------------------------------------------------

// A configuration of one pass, a renderer whose one bin takes the materials' type, and
// views of it: the infos the model offers land in the views' groups.
class eDynamicModelInfoTest : public eDynamicModelDrawTest {
protected:
    void SetUp() override {
        eDynamicModelDrawTest::SetUp();
        {
            // The engine configuration is needed only while the renderer configuration is created,
            // and it ends with this block.
            eConfigWii engine(nullptr);
            config = eRendererConfig::Create();
        }
        ASSERT_NE(config, nullptr);
        eRendererConfig::s_pRendererConfig = config;
        bin = std::make_unique<fixture::OneBinRenderer>(&pool, 0x7E29);
        // The pass index matches its place in the configuration's list of passes, which has just
        // this one entry.
        bin->pass->SetIndex(0);
        config->m_renderPasses.SetSize(1, cHandleT<eRenderPass>(bin->pass));
        m_pInfoTemplate = static_cast<eMaterialTemplate*>(
            config->CreateObject(eMaterialTemplate::Type(), cGUID(0x7E29, 10), false, 0, false));
        ASSERT_NE(m_pInfoTemplate, nullptr);
        // The type the bin takes has to be on the template before its shaders are rebuilt and
        // before Build hands the template to the materials.
        m_pInfoTemplate->m_materialType = cHandleT<eMaterialType>(bin->type);
        m_pInfoTemplate->RebuildShaders(cMemPool::GetPoolFromPtr(m_pInfoTemplate));
        ASSERT_TRUE(eDrawContext::Initialize());
        context.emplace();
    }
    void TearDown() override {
        // Undone from the last step back: the context goes before the class is uninitialized, and
        // the bin before the configuration that refers to its pass.
        context.reset();
        eDrawContext::Uninitialize();
        bin.reset();
        eRendererConfig::Uninitialize();
        eDynamicModelDrawTest::TearDown();
    }
    void Views(int count) {
        // The reset drops the views and infos of an earlier call, so a test can call this again
        // and InfosOf then reports the new cull alone. The views have to be in place before the
        // model is culled into the context.
        context->Reset(1, 0x3000);
        for (int i = 0; i < count; ++i)
            context->AddPrimaryCull(cHandleT<eRenderer>(bin->renderer), camera, camera.GetViewport(),
                                    camera.GetWorldFrustum(), camera.GetPosition(), false, 1, 1, nullptr, 0, nullptr,
                                    nullptr, 0, 0);
        context->Cull(false, 0.0f, -1);
    }
    // An info cut down to the fields the tests compare.
    struct Offered {
        const eMaterial* material;
        unsigned int index;
        int vertexFormat;
        unsigned int sortFlags;
        // The material takes no part in the order, so two infos that differ in nothing else may
        // come out either way round. The expected lists avoid such ties: an extra material differs
        // from the plain one in its sort flags.
        bool operator<(const Offered& o) const {
            if (index != o.index) return index < o.index;
            if (vertexFormat != o.vertexFormat) return vertexFormat < o.vertexFormat;
            return sortFlags < o.sortFlags;
        }
        bool operator==(const Offered&) const = default;
    };
    // Walks the linked infos in group 0 of the view and sorts them, so the expected lists don't
    // depend on the order in which the model offers its pieces. Of the sort key only the low four
    // bits are kept.
    std::vector<Offered> InfosOf(int view) const {
        std::vector<Offered> out;
        for (const eDrawContext::eInfo* i = context->GetPrimaryCull(view)->groups[0]->first; i; i = i->next) {
            EXPECT_EQ(i->geom, model);
            out.push_back({i->material, i->index, i->vertexFormat, i->sortKey & 0xFu});
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Within this fixture the name hides the other `config`, the one that holds the size of the
    // vertex cache.
    eRendererConfig* config = nullptr;
    std::unique_ptr<fixture::OneBinRenderer> bin;
    // Optional so that the context can be built after eDrawContext::Initialize and end before
    // Uninitialize, unlike the base fixture's `dc`, which lives as long as the fixture.
    std::optional<eDrawContext> context;
};

TEST_F(eDynamicModelInfoTest, OneInfoPerSlotAndPieceKindAtTheLevelOfDetail) {
    Build();
    Place(25);
    Views(1);
    CullIn(*context, 1);
    // 25 lies between the distances 20 and 30, which makes it level 2. Slot 0 is offered twice, as
    // a rigid and as a skinned piece, and slot 1 once.
    const unsigned int lod2 = 2u << 30;
    const std::vector<Offered> expected = {
        {materials[0], lod2 | 0, 1, 0}, {materials[0], lod2 | 0, 2, 0}, {materials[1], lod2 | 1, 1, 0}};
    EXPECT_EQ(InfosOf(0), expected);

    // A forced level wins over the distance.
    Views(1);
    // The camera stays at 25, so level 3 in the infos can only come from the forced value.
    context->EnableForceLOD(3);
    CullIn(*context, 2);
    const std::vector<Offered> forced = {
        {materials[0], 3u << 30, 1, 0}, {materials[0], 3u << 30, 2, 0}, {materials[1], (3u << 30) | 1, 1, 0}};
    EXPECT_EQ(InfosOf(0), forced);
}

TEST_F(eDynamicModelInfoTest, ExtraMaterialsDrawAgainWithTheirListPositionAsSortFlags) {
    Build();
    eMaterial* extra = Create<eMaterial>(cGUID(kMaterialGuid, 0x99));
    extra->m_template = cHandleT<eMaterialTemplate>(m_pInfoTemplate);
    // Position 0 empty, position 1 the extra material.
    materials[1]->m_extraMaterials.SetSize(2, cHandleT<eMaterial>());
    // The empty position 0 is skipped without closing the gap: the material at position 1 comes
    // out with sort flags 2, and the plain materials have 0.
    materials[1]->m_extraMaterials[1] = cHandleT<eMaterial>(extra);
    Place(5);
    Views(1);
    CullIn(*context, 1);
    const std::vector<Offered> expected = {
        {materials[0], 0, 1, 0}, {materials[0], 0, 2, 0}, {materials[1], 1, 1, 0}, {extra, 1, 1, 2}};
    EXPECT_EQ(InfosOf(0), expected);

    // Special views take no extra materials.
    camera.SetFlags(0x08, 0x5B);
    Views(1);
    CullIn(*context, 2);
    const std::vector<Offered> special = {{materials[0], 0, 1, 0}, {materials[0], 0, 2, 0}, {materials[1], 1, 1, 0}};
    EXPECT_EQ(InfosOf(0), special);
}

TEST_F(eDynamicModelInfoTest, AShortMaterialSetOffersTheSlotsItHas) {
    Build();
    // Material set 1 has one material, so slot 0 is offered with both its pieces and slot 1 not at
    // all.
    model->SetSkin(0, 1, -1, -1);
    model->CopyUpdateToDrawState();
    Place(5);
    Views(1);
    CullIn(*context, 1);
    const std::vector<Offered> expected = {{materials[0], 0, 1, 0}, {materials[0], 0, 2, 0}};
    EXPECT_EQ(InfosOf(0), expected);
}

// Gathering occluder triangles takes a model's occluder when its cull flags have bit
// 0 and the view is nearer than its last level of detail.
TEST_F(eDynamicModelInfoTest, OccluderTrianglesNeedCullFlag1AndANearView) {
    // Mesh state 0 has one square occluder, hence four vertices when it is taken. The second case
    // fails on distance, 45 against a last level of 40, and the third on the missing bit 0.
    const struct {
        unsigned short materialCullFlags;  // 0x1 gives the model 0x7, 0x2 gives 0x6
        float distance;
        int vertices;
    } cases[] = {{0x1, 5, 4}, {0x1, 45, 0}, {0x2, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.materialCullFlags << " at " << c.distance);
        Build(OccluderMesh(), c.materialCullFlags);
        eWorld world;
        model->AddToWorld(&world);
        // The copy is what files the occluder in the world's tree, so the count below would not
        // yet hold without it.
        model->CopyUpdateToDrawState();
        ASSERT_EQ(world.GetOccluderTree().GetNumObjects(), 1);
        Place(c.distance);
        context->SetWorld(&world);
        context->GetOcclusionTriangles(camera, camera.GetWorldFrustum(), false);
        EXPECT_EQ(context->GetNumOcclusionVertices(), c.vertices);
        // The world lives for one round of the loop, while the context and the model outlive it.
        // The context lets go of it here, and the model is taken out and copied before the world
        // ends.
        context->SetWorld(nullptr);
        model->RemoveFromWorld();
        model->CopyUpdateToDrawState();
    }
}

// --- Draw (decoded) --------------------------------------------------------------------------------

TEST_F(eDynamicModelDrawTest, RigidPiecesDrawTheirFixedPointPositionsAndColours) {
    Build();
    const eDynamicMeshVisData* vis = mesh->GetVisData();
    const std::vector<host::GXDecodedPrimitive> drawn = Draw(1, 0);
    EXPECT_EQ(host::GXArrayBaseOf(GX_VA_POS), &vis->positions[0]);
    // Strides are in bytes: three 16-bit position values make 6, three 8-bit normal values 3, two
    // 16-bit texture coordinates 4 and one 16-bit colour 2.
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_POS), 6);
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_NRM), 3);
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_TEX0), 4);
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_CLR0), 2);
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_NRM), GX_INDEX8);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), 3u);
    // The decoder reports the positions as stored, so the corners are at 12800 and not at 200
    // units.
    const float expected[3][3] = {{0, 0, 0}, {12800, 0, 0}, {0, 12800, 0}};
    for (int v = 0; v < 3; ++v) {
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(drawn[0].vertices[v].position[c], expected[v][c]) << v;
        EXPECT_EQ(drawn[0].vertices[v].color[0].r, 255);  // 0xF800
        EXPECT_EQ(drawn[0].vertices[v].color[0].g, 0);
    }
    EXPECT_EQ(host::GXRefusedGeometry(), 0u);
}

TEST_F(eDynamicModelDrawTest, WithoutColoursTheConstantGreyWithStrideZero) {
    fixture::DynamicMeshData data = DrawMesh();
    data.mesh.lightingMode = 2;
    Build(data);
    const std::vector<host::GXDecodedPrimitive> drawn = Draw(1, 0);
    // With a stride of zero, whatever index a vertex gives reads the same entry, so one colour
    // serves the whole piece.
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_CLR0), 0);
    ASSERT_EQ(drawn.size(), 1u);
    // 0x8410: red and blue 16 of 31, green 32 of 63, widened.
    EXPECT_EQ(drawn[0].vertices[1].color[0].r, 132);
    EXPECT_EQ(drawn[0].vertices[1].color[0].g, 130);
    EXPECT_EQ(drawn[0].vertices[1].color[0].b, 132);
}

TEST_F(eDynamicModelDrawTest, FarLevelsDrawThePiecesLastList) {
    Build();
    // Level 3 of a piece that has only two display lists: the level is held to the last one
    // instead of reading past the end.
    const std::vector<host::GXDecodedPrimitive> drawn = Draw(1, 3u << 30);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), 3u);
    // The second list: vertices 1, 2, 3.
    EXPECT_FLOAT_EQ(drawn[0].vertices[0].position[0], 12800);
    EXPECT_FLOAT_EQ(drawn[0].vertices[2].position[2], 12800);
    EXPECT_EQ(drawn[0].vertices[2].color[0].b, 255);
    // The lists stand for levels of detail, so one is called for the draw and not both.
    EXPECT_EQ(host::GXDisplayListCalls(), 1u);
}

TEST_F(eDynamicModelDrawTest, SkinnedPiecesDrawTheVerticesSkinnedThisFrame) {
    Build();
    Place(5);
    eSkinnedVertexCache::s_nNext = 2;
    CullOnce();
    const std::vector<host::GXDecodedPrimitive> drawn = Draw(2, 0);
    // The cache began at vertex 2, and with three values to a vertex the piece starts 2 * 3 = 6
    // values into the current buffer.
    EXPECT_EQ(host::GXArrayBaseOf(GX_VA_POS), eSkinnedVertexCache::s_pPosCache[eSkinnedVertexCache::s_nCurBuffer] + 6);
    // Skinned pieces index their normals with 16 bits, where the rigid ones use 8, so the vertex
    // descriptor has to change with the format.
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_NRM), GX_INDEX16);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), 3u);
    // Bone matrices place nodes 1 and 2 (at the origin) relative to the model at the
    // origin: every vertex stays where it was bound, one unit (64) along its axis.
    const float expected[3][3] = {{64, 0, 0}, {0, 64, 0}, {0, 0, 64}};
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(drawn[0].vertices[v].position[c], expected[v][c]) << v;
    EXPECT_EQ(drawn[0].vertices[0].color[0].g, 255);  // 0x07E0

    // Next frame, not skinned yet: the skinned pieces are skipped.
    eVideo::s_nCurFrame = 8;
    EXPECT_TRUE(Draw(2, 0).empty());
}

TEST_F(eDynamicModelDrawTest, AFullCacheSkipsTheSkinnedPiecesNotTheRigidOnes) {
    Build();
    Place(5);
    // Leaves room for two vertices when the piece needs three. Nothing is skinned in part: the
    // handle stays 0.
    eSkinnedVertexCache::s_nNext = eSkinnedVertexCache::s_nAllocatedVerts - 2;
    CullOnce();
    EXPECT_EQ(model->GetSkinnedVertexHandle(0), 0u);
    EXPECT_TRUE(Draw(2, 0).empty());
    // Rigid pieces read the mesh's own arrays, so a full cache doesn't touch them.
    EXPECT_EQ(Draw(1, 0).size(), 1u);
}

// --- Draw (pixels) ---------------------------------------------------------------------------------

TEST_F(eDynamicModelDrawTest, ARigidPieceFillsItsTriangleOnScreen) {
    fixture::DynamicMeshData data = DrawMesh();
    // Moves the piece well inside the picture, so there are pixels outside each of its edges to
    // test as well. A z of 0.5 keeps it within the depth range.
    data.nodes[1].frame = fixture::IdentityFrame(100, 100, 0.5f);
    Build(data);
    // Node 1 at (100, 100, 0.5); the view is the identity, the projection one pixel a
    // unit with y down, so the piece covers (100, 100), (300, 100), (100, 300).
    const mVec3& node = model->GetModelDrawState().nodes[1].position;
    ASSERT_FLOAT_EQ(node.x, 100.0f);
    ASSERT_FLOAT_EQ(node.y, 100.0f);
    ASSERT_FLOAT_EQ(node.z, 0.5f);
    eVideoPlatform::s_rstate.view = mMatrix4::Identity();
    fixture::GXDraw::PixelProjection();
    GXSetViewport(0, 0, 640, 480, 0, 1);
    GXSetScissor(0, 0, 640, 480);
    fixture::GXDraw::PassVertexColour();
    // The whole picture is cleared to black first, since the points outside the triangle are
    // expected to read 0 in each colour.
    for (u32 y = 0; y < 480; ++y)
        for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, GXColor{0, 0, 0, 255});
    ASSERT_EQ(Draw(1, 0).size(), 1u);

    // Inside: (x - 100) + (y - 100) < 200 with both at least 100, two pixels from an edge.
    const struct {
        // By the rule above, (290, 105) gives 190 + 5 = 195 and is inside, while (205, 205) gives
        // 105 + 105 = 210 and is outside.
        u32 x, y;
        bool inside;
    } cases[] = {{103, 103, true}, {290, 105, true}, {105, 290, true}, {190, 190, true},
                 {97, 150, false}, {150, 97, false}, {205, 205, false}, {400, 400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const GXColor px = host::GXEfbPixel(c.x, c.y);
        EXPECT_EQ(px.r, c.inside ? 255 : 0);
        EXPECT_EQ(px.g, 0);
        EXPECT_EQ(px.b, 0);
    }
}

// --- Skins -----------------------------------------------------------------------------------------

TEST_F(eDynamicModelDrawTest, MaterialSetCullFlags) {
    // The materials' render states all have 0xB. Being shown in special views adds 0x2, taking 0xD
    // to 0xF, and the template's option adds 0x10, taking that to 0x1F.
    const struct {
        bool shown, option;
        unsigned int expected;
    } cases[] = {{false, false, 0xD}, {true, false, 0xF}, {true, true, 0x1F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << c.option);
        fixture::DynamicMeshData data = DrawMesh();
        data.mesh.shownInSpecialViews = c.shown;
        Build(data, 0xB, c.option);
        EXPECT_EQ(model->GetCullFlags(), c.expected);
        EXPECT_EQ(model->GetMaterialSetIndex(), 0);
    }
}

TEST_F(eDynamicModelDrawTest, SkinPastTheTemplatesSkinsClearsTheSetsAndKeepsTheCullFlags) {
    Build(DrawMesh(), 0xB);
    EXPECT_EQ(model->GetSkinIndex(), 0);
    model->SetSkin(0, 1, -1, -1);
    EXPECT_EQ(model->GetMaterialSetIndex(), 1);
    const unsigned int flags = model->GetCullFlags();
    // The template has one skin, so index 1 is the first past the end. The indices and the set
    // itself are cleared, but the cull flags keep the value of the last valid set.
    model->SetSkin(1, 0, 0, 0);
    EXPECT_EQ(model->GetSkinIndex(), -1);
    EXPECT_EQ(model->GetMaterialSetIndex(), -1);
    EXPECT_EQ(model->GetSurfaceSetIndex(), -1);
    EXPECT_EQ(model->GetCollisionMaskSetIndex(), -1);
    EXPECT_EQ(model->GetUpdateState().materialSet.Get(), nullptr);
    EXPECT_EQ(model->GetCullFlags(), flags);
    // A material set the skin does not have clears the set and the cull flags.
    model->SetSkin(0, 0, -1, -1);
    // The skin has sets 0 and 1. Here, with a valid skin and a missing set, the flags do go to 0,
    // in contrast to the missing skin above.
    model->SetMaterialSet(2);
    EXPECT_EQ(model->GetMaterialSetIndex(), -1);
    EXPECT_EQ(model->GetCullFlags(), 0u);
}

TEST_F(eDynamicModelDrawTest, TheDrawStateChangesOnlyWithTheCopy) {
    Build();
    model->SetSkin(0, 1, -1, -1);
    // The draw state still holds set 0 although set 1 has been chosen. A draw between the two
    // calls would use the old materials.
    EXPECT_EQ(model->GetModelDrawState().materialSet.Get(), skin->GetMaterialSet(0));
    model->CopyUpdateToDrawState();
    EXPECT_EQ(model->GetModelDrawState().materialSet.Get(), skin->GetMaterialSet(1));
}

// --- Occluders -------------------------------------------------------------------------------------

class eDynamicModelOccluderTest : public eDynamicModelDrawTest {
protected:
    void TearDown() override {
        // Out of the world before the world goes.
        if (model && model->GetWorld()) {
            model->RemoveFromWorld();
            model->CopyUpdateToDrawState();
        }
        eDynamicModelDrawTest::TearDown();
    }
    bool Holds(int index) const {
        // The tree is searched with a fresh object made of the model and the index, so the test
        // needs no pointer to the entry that was filed.
        return world.GetOccluderTree().FindObject(eOcclusionAABBObject{model, nullptr, index}) != nullptr;
    }
    eWorld world;
};

TEST_F(eDynamicModelOccluderTest, AnActiveModelFilesTheOccludersOfItsMeshState) {
    Build(OccluderMesh());
    model->AddToWorld(&world);
    model->CopyUpdateToDrawState();
    EXPECT_TRUE(Holds(0));
    EXPECT_FALSE(Holds(1));

    // Mesh state 1 through a version-5 block: both of its occluders.
    DataFileWriter w;
    fixture::WriteDynamicModel(w, fixture::DynamicModelData{5, 1});
    Open(w.Finish());
    // Reading into a model that is already in the world changes its update state only, and the
    // copy on the next line brings the tree up to date with the new mesh state.
    ASSERT_TRUE(model->Read(file, &pool));
    model->CopyUpdateToDrawState();
    EXPECT_EQ(model->GetModelDrawState().meshState, 1);
    EXPECT_TRUE(Holds(0));
    EXPECT_TRUE(Holds(1));

    mBox box;
    model->GetOccluderVolume(1, &box);
    EXPECT_FALSE(box.IsEmpty());

    // The arguments are the flags to set and the flags to clear. The model stays in the world, but
    // once inactive it has no occluders in the tree.
    model->SetGeomFlagsOnOff(0, eGeom::kActive);
    model->CopyUpdateToDrawState();
    EXPECT_EQ(world.GetOccluderTree().GetNumObjects(), 0);
}

TEST_F(eDynamicModelOccluderTest, LeavingTheWorldTakesTheOccludersAlong) {
    Build(OccluderMesh());
    model->AddToWorld(&world);
    model->CopyUpdateToDrawState();
    ASSERT_EQ(world.GetOccluderTree().GetNumObjects(), 1);
    // As with joining, leaving is asked for first and carried out for the tree by the copy.
    model->RemoveFromWorld();
    model->CopyUpdateToDrawState();
    EXPECT_EQ(model->GetWorld(), nullptr);
    EXPECT_EQ(world.GetOccluderTree().GetNumObjects(), 0);
}

TEST_F(eDynamicModelOccluderTest, RemovalWithoutMeshOccludersTriesEveryIndexTo124) {
    Build();
    model->AddToWorld(&world);
    model->CopyUpdateToDrawState();
    eOcclusionAABBTree& tree = world.GetOccluderTree();
    // Filed by hand, because this mesh has no occluders and the model would file none. 125 is the
    // first index past the sweep and shows where it ends.
    for (int i : {0, 7, 124, 125}) tree.AddObject(eOcclusionAABBObject{model, nullptr, i}, true);
    // Without a count from the mesh, the removal tries the indices from 0 to 124 one by one, and
    // those that aren't filed do no harm.
    model->RemoveOccluders();
    EXPECT_FALSE(Holds(0));
    EXPECT_FALSE(Holds(7));
    EXPECT_FALSE(Holds(124));
    EXPECT_TRUE(Holds(125));
    // Entry 125 is still filed and names the model, so it is cleared by hand before the model and
    // the world go.
    tree.RemoveAll();
}

TEST_F(eDynamicModelOccluderTest, BoundsAndFarLevel) {
    Build();
    mBox box;
    model->GetLocalAABB(&box);
    EXPECT_FLOAT_EQ(box.min.x, -1.0f);
    EXPECT_FLOAT_EQ(box.max.z, 1.0f);
    // The last of the mesh's four distances, beyond which a cull leaves the model out.
    EXPECT_FLOAT_EQ(model->GetFarLOD(), 40.0f);
    // No occluder 0: a point-sized box at the model, so the tree can still file it.
    model->GetOccluderVolume(0, &box);
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_LE(box.max.x - box.min.x, 0.002f);
    // A model without a template has no mesh to ask: its far distance is -1 and its box is empty,
    // which callers have to tell apart from real values.
    eDynamicModel* bare = NewModel(nullptr);
    EXPECT_FLOAT_EQ(bare->GetFarLOD(), -1.0f);
    bare->GetLocalAABB(&box);
    EXPECT_TRUE(box.IsEmpty());
}

}  // namespace
}  // namespace modeltest
