// Occlusion in a world: occluders of the world's tree drawn into a view's buffer and
// what culling then hides, the views that go without a buffer, gathering the
// occluders' triangles nearest first, and reading occlusion meshes.
#include "scene/eOcclusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "platform/eConfigWii.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eOcclusionBuffer.h"
#include "render/eOcclusionMesh.h"
#include "render/eRendererConfig.h"
#include "scene/eMesh.h"
#include "scene/eOcclusionGeom.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"
#include "scene/eWorld.h"
#include "platform/eConfigBase.h"
#include "platform/eDisplayList.h"
#include "tests/scene/MeshFixture.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/RenderStateFixture.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/DataFileWriter.h"
#include "tools/lib/MeshWriter.h"

namespace {

using fixture::At;
using fixture::DataFileWriter;

// The depth a point at distance y along the view gets with near 1 and far 1000.
float DepthAt(float y) { return 1001.0f / 999.0f - 2000.0f / (999.0f * y); }

// With the graphics processor up, for the occlusion geom's draw.
class eOcclusionTest : public RenderStateFixture {
protected:
    // The order matters: the buffer manager supplies the geom pool, the configuration must exist
    // before its settings are used, and the occluder type is registered before any occluder is
    // made.
    void SetUp() override {
        RenderStateFixture::SetUp();
        fixture::Hooks().Reset();
        // The module gives "Geom Manager" its memory when it has none; it goes again
        // at the end for the tests that want the pool empty.
        m_bPoolHadMemory = eGeom::s_geomMgrPool.GetAllocator()->GetStart() != nullptr;
        // After this call the geom pool has memory whether or not it had some before, which the
        // next line confirms; the flag noted above decides who frees it.
        ASSERT_TRUE(eOcclusionBufferMgr::Initialize());
        ASSERT_NE(eGeom::s_geomMgrPool.GetAllocator()->GetStart(), nullptr);
        {
            eConfigWii engine(nullptr);  // sizes the configuration's pools
            config = eRendererConfig::Create();
        }
        ASSERT_NE(config, nullptr);
        eRendererConfig::s_pRendererConfig = config;
        tOccluderGeom::Register();
        eDrawContext::Initialize();
        // With 90 degrees the view is as wide to either side as it is deep, so at distance 10 it
        // reaches 10 units from its axis. The near and far planes match the constants in DepthAt.
        camera.SetFOV(90.0f, 1.0f, 1000.0f);
        const eViewport screen(0, 0, 640, 448);
        camera.SetViewport(&screen, false);
        // The context finds the occluders through its world, so the world is set before any test
        // begins occlusion.
        dc.SetWorld(&world);
        dc.Reset(1, eGeom::kStatic);
        // Replaces the geoms' cull with a recorder that keeps each geom and the visibility it was
        // handed. It captures this, so TearDown has to reset the hooks.
        fixture::Hooks().cull = [this](const eGeom& g, eDrawContext&, const eCamera&, unsigned int, unsigned int,
                                       unsigned int visibility) { culls.push_back({&g, visibility}); };
    }
    void TearDown() override {
        // Gives back a buffer a test may still hold, before the manager that owns the buffers is
        // shut down.
        dc.EndOcclusion();
        // Geoms go before the world they were added to.
        for (cBase* o : m_objects) delete o;
        // The tree's nodes live in "Geom Manager": gone before its memory goes.
        m_world.reset();
        eDrawContext::Uninitialize();
        tOccluderGeom::Unregister();
        eRendererConfig::Uninitialize();
        eOcclusionBufferMgr::Uninitialize();
        // Only memory that this set-up caused to exist is freed; a pool that already had some is
        // left as it was found.
        if (!m_bPoolHadMemory) eGeom::s_geomMgrPool.GetAllocator()->FreePoolMemory();
        fixture::Hooks().Reset();
        RenderStateFixture::TearDown();
    }

    template <typename T>
    T* Place(const mVec3& at, float radius, unsigned int geomFlags = 0) {
        // The list owns the geom from here on. A test that deletes one by hand must take it off
        // the list first.
        T* g = static_cast<T*>(T::New(&pool, nullptr));
        m_objects.push_back(g);
        g->SetGeomFlagsOnOff(geomFlags, 0);
        g->SetVisVolume(mVec3(0, 0, 0), radius);
        g->SetCullFlags(1);
        g->SetLocalToWorld(At(at.x, at.y, at.z));
        g->AddToWorld(&world);
        g->SetGeomFlagsOnOff(eGeom::kActive, 0);
        // Adding, activating and moving a geom are queued as state changes; this applies them, so
        // the geom is ready for culling when Place returns.
        world.CleanGeomStateChangedList();
        return g;
    }
    // A square occluder of half size s at distance y in front of the camera.
    tOccluderGeom* Occluder(float y, float s, bool back = false) {
        // Its own geom is no occludee.
        tOccluderGeom* g = Place<tOccluderGeom>(mVec3(0, y, 0), s, eGeom::kNoOcclusionTest);
        // The half size also serves as the radius of the geom's volume, and back turns the square
        // to face away from the camera.
        fixture::MakeSquareOccluder(&g->occluder, s, back);
        // The helper enters the geom in the tree itself, with the geom, the mesh and index 0 as
        // its record. A test that moves such an occluder therefore has to update the tree as well.
        world.GetOccluderTree().AddObject({g, mesh, 0}, true);
        return g;
    }
    // Tests a box from y0 to y1 along the view and half units to each side. The answer is 0 for
    // hidden, 1 for undecided and 2 for visible.
    int Test(float y0, float y1, float half = 2.0f) {
        return dc.IsOccluded(camera, mOCS::Identity(), mBox(mVec3(-half, y0, -half), mVec3(half, y1, half)));
    }
    // Draws the occluders for the camera: every texel has the depth of the plane
    // y = 10, a box behind it is hidden, one before it seen and one across it undecided.
    void ExpectAScreenFilledAt10() {
        // Leaves the occlusion running, so a caller that wants to go on with another view or a
        // gathering ends it first.
        dc.BeginOcclusion(camera);
        const eOcclusionBuffer* buffer = dc.GetOcclusionBuffer();
        ASSERT_NE(buffer, nullptr);
        // DepthAt(10) is 1.0020 - 0.2002 = 0.8018. The scale runs from -1 at the near plane to 1
        // at the far plane, so a larger depth is farther away.
        for (int i = 0; i < buffer->GetWidth() * buffer->GetHeight(); ++i)
            ASSERT_NEAR(buffer->GetDepth()[i], DepthAt(10), 1e-5) << i;
        EXPECT_EQ(Test(20, 30), 0);
        EXPECT_EQ(Test(3, 4), 2);
        // The box spans 5 to 15 and the plane is at 10, so part of it is before the occluder and
        // part behind: neither hidden nor plainly visible.
        EXPECT_EQ(Test(5, 15), 1);
    }
    // Counts the free buffers by taking them until none is left, then returns them all, so the
    // count itself changes nothing.
    int FreeBuffers() {
        std::vector<eOcclusionBuffer*> taken;
        while (eOcclusionBuffer* b = eOcclusionBufferMgr::AllocateBuffer()) taken.push_back(b);
        for (eOcclusionBuffer* b : taken) eOcclusionBufferMgr::FreeBuffer(b);
        return int(taken.size());
    }

    struct Call {
        const eGeom* geom;
        unsigned int visibility;
        // Lets whole lists of calls be compared at once, in order as well as in content.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> culls;
    cDynamicMemPool pool{"eOcclusionTest", 1u << 20, 0, 1.0f};
    std::unique_ptr<eWorld> m_world = std::make_unique<eWorld>();
    // Lets tests write world while the pointer allows TearDown to destroy it early; the reference
    // must not be used after that reset.
    eWorld& world = *m_world;
    // The mesh the occluders' records name: the geoms answer their own occluder.
    tMesh meshObject{nullptr};
    eMesh* mesh = &meshObject;
    eRendererConfig* config = nullptr;
    eCamera camera{0};
    eDrawContext dc;
    std::vector<cBase*> m_objects;
    // Records whether the geom pool had memory before this fixture began, for TearDown.
    bool m_bPoolHadMemory = false;
};

// --- Drawing the occluders and testing against them ------------------------------------------------

TEST_F(eOcclusionTest, WithNoOccludersBoxesInFrontOfTheFarDepthAreVisible) {
    dc.BeginOcclusion(camera);
    ASSERT_NE(dc.GetOcclusionTestBuffer(), nullptr);
    const eOcclusionBuffer* buffer = dc.GetOcclusionBuffer();
    // An empty buffer holds the far depth, 1, in every texel; exact equality is fine because the
    // value is a clear and not a computation.
    for (int i = 0; i < buffer->GetWidth() * buffer->GetHeight(); ++i) ASSERT_EQ(buffer->GetDepth()[i], 1.0f);
    EXPECT_EQ(Test(5, 6), 2);
    EXPECT_EQ(Test(500, 900, 100), 2);
    // The far end at 2000 is beyond the far plane at 1000, so the box is not plainly in front of
    // the cleared depth and the answer drops to undecided.
    EXPECT_EQ(Test(5, 2000), 1) << "reaches past the far plane";
}

TEST_F(eOcclusionTest, AScreenFillingOccluderHidesWhatIsBehindIt) {
    // At distance 10 the view reaches about 10 units off its axis, so a half size of 50 covers the
    // whole screen with room to spare.
    Occluder(10, 50);
    ExpectAScreenFilledAt10();
}

TEST_F(eOcclusionTest, AnOccluderSeenFromBehindDrawsNothing) {
    Occluder(10, 50, true);
    dc.BeginOcclusion(camera);
    // The same box that the front-facing square hides is visible here, so the square left the
    // buffer at its cleared depth.
    EXPECT_EQ(Test(20, 30), 2);
}

TEST_F(eOcclusionTest, OccludersBeyondTheOccluderRangeAreNotDrawn) {
    // The occluder at 150 is outside a range of 100 and inside one of 250. Its half size of 500
    // would cover the view, so the range alone decides.
    config->m_fOccluderRange = 100.0f;
    Occluder(150, 500);
    dc.BeginOcclusion(camera);
    EXPECT_EQ(Test(200, 300, 20), 2);
    // The first view has to end before another begins; the new range then takes effect with the
    // next BeginOcclusion.
    dc.EndOcclusion();
    config->m_fOccluderRange = 250.0f;
    dc.BeginOcclusion(camera);
    EXPECT_EQ(Test(200, 300, 20), 0);
}

TEST_F(eOcclusionTest, AVolumeAroundOrBehindTheCameraIsNeverHidden) {
    Occluder(10, 50);
    dc.BeginOcclusion(camera);
    // Corners behind the eye go onto the near plane, in front of the occluder.
    EXPECT_EQ(Test(-3, 3, 3), 2);
    // A box wholly behind the eye also counts as visible: the occlusion test never hides it and
    // leaves that to the frustum test.
    EXPECT_EQ(Test(-10, -5, 3), 2);
    // The same rule for the form that takes a list of points: two corners lie behind the eye and
    // one at 4, before the occluder.
    const mVec3 corners[] = {{-1, -20, -1}, {1, -20, 1}, {0, 4, 0}};
    EXPECT_EQ(dc.IsOccluded(camera, mOCS::Identity(), 3, corners), 2);
}

TEST_F(eOcclusionTest, TheObjectsTransformAndTheSphereFormAgree) {
    Occluder(10, 50);
    dc.BeginOcclusion(camera);
    // The box is given around the object's own origin and placed by the transform, so it spans 24
    // to 26 and lies behind the plane at 10.
    EXPECT_EQ(dc.IsOccluded(camera, At(0, 25, 0), mBox(mVec3(-1, -1, -1), mVec3(1, 1, 1))), 0);
    EXPECT_EQ(dc.IsOccluded(camera, At(0, 25, 0), mSphere(mVec3(0, 0, 0), 1)), 0);
    // The sphere reaches from 2 to 4 and is nearer than the occluder.
    EXPECT_EQ(dc.IsOccluded(camera, At(0, 3, 0), mSphere(mVec3(0, 0, 0), 1)), 2);
}

// --- Culling with the buffer ---------------------------------------------------------------------

TEST_F(eOcclusionTest, TheWorldsCullSkipsHiddenGeomsAndPassesTheAnswerOn) {
    Occluder(10, 50);
    // Four cases for one occluder at 10: 28 to 32 is hidden, 3 to 5 is visible, 8 to 12 straddles
    // the plane, and the last lies behind it but carries the flag that opts out of the test.
    tStaticGeom* behind = Place<tStaticGeom>(mVec3(0, 30, 0), 2);
    tStaticGeom* front = Place<tStaticGeom>(mVec3(0, 4, 0), 1);
    tStaticGeom* across = Place<tStaticGeom>(mVec3(0, 10, 0), 2);
    tStaticGeom* untested = Place<tStaticGeom>(mVec3(1, 30, 0), 2, eGeom::kNoOcclusionTest);
    dc.BeginOcclusion(camera);
    world.Cull(dc, camera, camera.GetViewport(), camera.GetWorldFrustum(), mVec3(0, 0, 0), false, 0.0f);
    std::vector<Call> seen;
    // The occluder's own geom is culled too, because it opts out of the test, so its calls are
    // left out of the comparison. The hidden geom is dropped here and checked on its own below.
    for (const Call& c : culls)
        if (c.geom != behind && c.geom->GetType() != tOccluderGeom::Type()) seen.push_back(c);
    // A geom that is not tested is passed on as 1, undecided: without a test nothing shows that it
    // is fully visible.
    EXPECT_EQ(seen, (std::vector<Call>{{front, 2}, {across, 1}, {untested, 1}}));
    for (const Call& c : culls) EXPECT_NE(c.geom, behind);
}

TEST_F(eOcclusionTest, EndGivesTheBufferBack) {
    dc.BeginOcclusion(camera);
    EXPECT_NE(dc.GetOcclusionTestBuffer(), nullptr);
    // One buffer is held by the running view, so one fewer can be taken.
    EXPECT_EQ(FreeBuffers(), eOcclusionBufferMgr::kNumBuffers - 1);
    dc.EndOcclusion();
    EXPECT_EQ(dc.GetOcclusionBuffer(), nullptr);
    EXPECT_EQ(dc.GetOcclusionTestBuffer(), nullptr) << "a view ended unculled leaves no buffer to test against";
    EXPECT_EQ(FreeBuffers(), eOcclusionBufferMgr::kNumBuffers);
}

// --- Views without a buffer ----------------------------------------------------------------------

TEST_F(eOcclusionTest, AContextGoneWithoutEndingItsViewGivesItsBufferBack) {
    {
        // The inner scope destroys the context without a call to EndOcclusion; the full count
        // afterwards shows that its destructor returned the buffer.
        eDrawContext other;
        other.SetWorld(&world);
        other.BeginOcclusion(camera);
        ASSERT_NE(other.GetOcclusionBuffer(), nullptr);
    }
    EXPECT_EQ(FreeBuffers(), eOcclusionBufferMgr::kNumBuffers);
}

TEST_F(eOcclusionTest, ASeventeenthViewCullsWithoutOcclusion) {
    Occluder(10, 50);
    tStaticGeom* behind = Place<tStaticGeom>(mVec3(0, 30, 0), 2);
    std::vector<eOcclusionBuffer*> taken;
    // Takes every buffer, so that the view below finds none.
    for (int i = 0; i < eOcclusionBufferMgr::kNumBuffers; ++i) taken.push_back(eOcclusionBufferMgr::AllocateBuffer());
    EXPECT_EQ(eOcclusionBufferMgr::AllocateBuffer(), nullptr);
    dc.BeginOcclusion(camera);
    EXPECT_EQ(dc.GetOcclusionTestBuffer(), nullptr);
    // Without a buffer each test answers visible, although the occluder stands before the box.
    EXPECT_EQ(Test(20, 30), 2);
    world.Cull(dc, camera, camera.GetViewport(), camera.GetWorldFrustum(), mVec3(0, 0, 0), false, 0.0f);
    // Culling goes on and passes the geom that a buffer would have hidden; running out of buffers
    // costs drawing time, not correctness.
    EXPECT_TRUE(std::any_of(culls.begin(), culls.end(), [&](const Call& c) { return c.geom == behind; }));
    dc.EndOcclusion();
    for (eOcclusionBuffer* b : taken) eOcclusionBufferMgr::FreeBuffer(b);
}

TEST_F(eOcclusionTest, AViewUnderEightPixelsCullsWithoutOcclusionAndKeepsNoBuffer) {
    Occluder(10, 50);
    // Four pixels wide is below the smallest size that gets a buffer, although the height alone
    // would do.
    const eViewport narrow(0, 0, 4, 448);
    camera.SetViewport(&narrow, false);
    dc.BeginOcclusion(camera);
    EXPECT_EQ(dc.GetOcclusionTestBuffer(), nullptr);
    EXPECT_EQ(Test(20, 30), 2);
    // All buffers are free even before the view is ended, so the attempt did not hold on to one.
    EXPECT_EQ(FreeBuffers(), eOcclusionBufferMgr::kNumBuffers);
}

TEST_F(eOcclusionTest, WithOcclusionSwitchedOffNoBufferIsTaken) {
    // The switch is read when the view begins, so it has to be off before BeginOcclusion.
    config->m_bOcclusionEnabled = false;
    Occluder(10, 50);
    dc.BeginOcclusion(camera);
    EXPECT_EQ(dc.GetOcclusionBuffer(), nullptr);
    EXPECT_EQ(Test(20, 30), 2);
}

// --- Gathering triangles -------------------------------------------------------------------------

TEST_F(eOcclusionTest, GatheredTrianglesComeNearestFirst) {
    // Added in the order 30, 10, 20, so neither the order of adding nor its reverse would pass for
    // sorted.
    Occluder(30, 5);
    Occluder(10, 5);
    Occluder(20, 5);
    ASSERT_TRUE(dc.GetOcclusionTriangles(camera, camera.GetWorldFrustum(), true));
    // Each square gives 4 vertices and 6 indices, so three give 12 and 18.
    ASSERT_EQ(dc.GetNumOcclusionVertices(), 12);
    ASSERT_EQ(dc.GetNumOcclusionIndices(), 18);
    for (int m = 0; m < 3; ++m)
        for (int v = 0; v < 4; ++v) EXPECT_EQ(dc.GetOcclusionVertices()[m * 4 + v].y, 10.0f * float(m + 1));
    // Indices follow their mesh's vertices.
    const unsigned short want[] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 8, 9, 10, 9, 11, 10};
    // Each mesh's indices are shifted by the vertices already written: the square's 0, 1, 2, 1, 3,
    // 2 becomes 4, 5, 6, 5, 7, 6 for the second.
    for (int i = 0; i < 18; ++i) EXPECT_EQ(dc.GetOcclusionIndices()[i], want[i]) << i;
    // Vertex 3 is the far corner of the nearest square: half size 5 around (0, 10, 0).
    EXPECT_EQ(dc.GetOcclusionVertices()[3], mVec3(5, 10, 5));
}

TEST_F(eOcclusionTest, AFullArrayRefusesWholeMeshes) {
    Occluder(10, 5);
    Occluder(20, 5);
    Occluder(30, 5);
    mVec3 vertices[10];
    unsigned short indices[18];
    // The counts start at -1 to show that the call sets them itself, even when it returns false.
    int nv = -1, ni = -1;
    // Room for two meshes' vertices but not three.
    EXPECT_FALSE(eOcclusion::GetOcclusionTriangles(dc, camera, camera.GetWorldFrustum(), true,
                                                   world.GetOccluderTree(), vertices, indices, &nv, &ni, 10, 18));
    // Two squares use 8 of the 10 vertices and a third would need 12. It is left out whole, so
    // every index written still points at a vertex that was written; the false result reports the
    // cut.
    EXPECT_EQ(nv, 8);
    EXPECT_EQ(ni, 12);
    EXPECT_EQ(vertices[4].y, 20.0f);
    // Nor indices.
    EXPECT_FALSE(eOcclusion::GetOcclusionTriangles(dc, camera, camera.GetWorldFrustum(), true,
                                                   world.GetOccluderTree(), vertices, indices, &nv, &ni, 10, 5));
    // Five indices do not hold even one square's six, so not a single vertex is kept either, and
    // the counts from the call before are overwritten.
    EXPECT_EQ(nv, 0);
    EXPECT_EQ(ni, 0);
}

TEST_F(eOcclusionTest, OnlyOccludersInsideTheFrustumAreGathered) {
    Occluder(10, 5);
    tOccluderGeom* aside = Occluder(10, 5);
    // At distance 10 the view reaches about 10 units to the side, so x = 200 is well outside it.
    aside->SetLocalToWorld(At(200, 10, 0));
    world.CleanGeomStateChangedList();
    // The helper entered this occluder in the tree by hand, so after the move has been applied the
    // test tells the tree about it too.
    world.GetOccluderTree().UpdateObject({aside, mesh, 0});
    ASSERT_TRUE(dc.GetOcclusionTriangles(camera, camera.GetWorldFrustum(), false));
    EXPECT_EQ(dc.GetNumOcclusionVertices(), 4);
}

TEST_F(eOcclusionTest, TheOcclusionGeomDrawsTheOccludersOfItsLastCullsFrustum) {
    Occluder(10, 5);
    tOccluderGeom* aside = Occluder(10, 5);
    aside->SetLocalToWorld(At(200, 10, 0));
    world.CleanGeomStateChangedList();
    world.GetOccluderTree().UpdateObject({aside, mesh, 0});
    eOcclusionGeom* geom = static_cast<eOcclusionGeom*>(eOcclusionGeom::New(&pool, nullptr));
    m_objects.push_back(geom);
    // A frustum around the one beside the view, kept by a cull with the
    // configuration's occlusion material.
    mFrustum there = camera.GetFrustum();
    // Moves the frustum 200 units along x, onto the occluder beside the view; the camera itself
    // stays where it is.
    there.Xform(there, At(200, 0, 0));
    // The material has to be in the configuration before the cull, which needs it to keep the
    // frustum.
    config->m_specialMaterials[eRendererConfig::kOcclusionMaterial] =
        cHandleT<eMaterial>(static_cast<eMaterial*>(config->CreateObject(eMaterial::Type(), cGUID(0x7E24, 1), false, 0, false)));
    // The frustum passed here differs from the camera's, so the later draw shows which of the two
    // the geom uses.
    geom->Cull(dc, camera, 1, camera.GetViewport(), there, 0x40, 2);

    eConfigBase engine(nullptr);
    // The size is read when the display lists are initialised, so it is set first.
    engine.nDynamicDisplayListSize = 4096;
    ASSERT_TRUE(eDisplayList::Initialize());
    // Clears what earlier drawing left in the recorder, so the primitives taken below come from
    // this draw alone.
    host::ResetGXVertex();
    eVideoPlatform::ConfigureVertexFormats();
    const eDrawContext::eInfo info{};
    const eDrawContext::eState state(dc, camera, nullptr, nullptr, 0, 7, 0, 0, nullptr, 0, 0);
    geom->Draw(dc, camera, info, state);
    // The primitives are taken out before the display lists are shut down, and the checks run on
    // this copy.
    const auto prims = host::TakeGXPrimitives();
    eDisplayList::Uninitialize();
    // Two white triangles in world positions, in index order.
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].primitive, GX_TRIANGLES);
    ASSERT_EQ(prims[0].vertices.size(), 6u);
    // The square around (200, 10, 0) has corners at x 195 and 205 and z -5 and 5, listed in the
    // order 0, 1, 2, 1, 3, 2. Six vertices and not twelve also show that the occluder in the
    // camera's own view was not drawn.
    const float xs[] = {195, 205, 195, 205, 205, 195}, zs[] = {-5, -5, 5, -5, 5, 5};
    for (int i = 0; i < 6; ++i) {
        const host::GXDecodedVertex& v = prims[0].vertices[size_t(i)];
        EXPECT_EQ(v.position[0], xs[i]) << i;
        EXPECT_EQ(v.position[1], 10.0f) << i;
        EXPECT_EQ(v.position[2], zs[i]) << i;
        EXPECT_EQ(v.color[0].r, 255) << i;
    }
}

TEST(eOcclusionSort, TheQuicksortOrdersByDistance) {
    // A fixed seed repeats the same numbers on each run, so a failure can be reproduced.
    std::mt19937 random(24);
    for (int count : {0, 1, 2, 8, 9, 10, 100, 4096}) {
        std::vector<eOcclusion::eOccluderInfo> infos(count);
        // The values come from a small range: for 100 entries there are 35 possible distances, so
        // equal ones are certain to occur.
        std::uniform_int_distribution<int> pick(0, count / 3 + 1);  // with repeats
        // The geom and mesh pointers are null, so the sort may look at nothing but the distance.
        for (eOcclusion::eOccluderInfo& info : infos) info = {nullptr, nullptr, float(pick(random))};
        std::vector<float> want;
        for (const auto& info : infos) want.push_back(info.distance);
        // The standard sort gives the expected order. Only distances are compared, since the order
        // among equal ones is not specified here.
        std::sort(want.begin(), want.end());
        eOcclusion::SortInfos(infos.data(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(infos[i].distance, want[i]) << count << " at " << i;
    }
    // Already in order and reversed.
    std::vector<eOcclusion::eOccluderInfo> infos(1000);
    for (int i = 0; i < 1000; ++i) infos[i] = {nullptr, nullptr, float(999 - i)};
    eOcclusion::SortInfos(infos.data(), 1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(infos[i].distance, float(i));
    // The array is now in order, so this run covers sorted input, which is the worst case for a
    // quicksort with a badly chosen pivot.
    eOcclusion::SortInfos(infos.data(), 1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(infos[i].distance, float(i));
}

// --- Static models' occluders ---------------------------------------------------------------------

// Static models whose mesh carries an occluder, read from its stored form.
class eStaticModelOccluderTest : public eOcclusionTest {
protected:
    void TearDown() override {
        // The base deletes the models first; the template they were set up with must outlive them.
        eOcclusionTest::TearDown();
        delete tmpl;
    }
    // A one-node mesh without geometry whose occluder is a square of half size s.
    eStaticMesh* ReadMesh(bool occluder, float s) {
        // Only the occluder matters to these tests, so the mesh has a single node and no vertex
        // data; its box is s wide either way in x and z and 1 in y.
        fixture::StaticMeshData data;
        data.nodes = {{0, 0, 0}};
        data.nodeBoxes = {{-s, -1, -s, s, 1, s}};
        data.nodeLists = {{0, 0}};
        data.hasVertexData = false;
        data.hasOccluder = occluder;
        data.occluder = fixture::SquareOccluder(s);
        DataFileWriter w;
        fixture::WriteStaticMesh(w, data);
        meshes.Open(w.Finish());
        // Counts on across calls and tests, so every mesh is created under a GUID of its own.
        static uint32_t guid = 0;
        eStaticMesh* mesh = meshes.Create<eStaticMesh>(cGUID(20, ++guid));
        EXPECT_TRUE(mesh->Read(meshes.file, &meshes.pool));
        return mesh;
    }
    // An active model of a mesh whose occluder is a square of half size s, in the
    // world at (0, y, 0), its state copied.
    eStaticModel* Model(float y, float s, bool occluder = true) {
        // Frees the template of the previous call, so a model built on it has to be gone before
        // this helper is used again.
        delete tmpl;
        tmpl = static_cast<eStaticModelTemplate*>(eStaticModelTemplate::New(&meshes.pool, nullptr));
        tmpl->SetMesh(ReadMesh(occluder, s));
        eStaticModel* model = static_cast<eStaticModel*>(eStaticModel::New(&pool, nullptr));
        m_objects.push_back(model);
        // The template comes first, because Reset sets the model up from it.
        model->SetTemplate(tmpl);
        model->Reset(&pool, true);
        model->SetLocalToWorld(At(0, y, 0));
        model->AddToWorld(&world);
        // Activation and placement are applied together by the clean that follows; that is also
        // when the model enters the occluder tree.
        model->SetGeomFlagsOnOff(eGeom::kActive, 0);
        world.CleanGeomStateChangedList();
        return model;
    }
    bool InTree(eStaticModel* model) {
        // The mesh is left null in the key, and the record is still found by the model and index.
        return world.GetOccluderTree().FindObject({model, nullptr, 0}) != nullptr;
    }

    meshtest::MeshSetup meshes;
    eStaticModelTemplate* tmpl = nullptr;
};

TEST_F(eStaticModelOccluderTest, TheOccluderVolumeIsTheOccludersBoxWhereTheModelIsDrawn) {
    eStaticModel* model = Model(10, 3);
    ASSERT_TRUE(model->HasOccluder());
    // A quarter turn about z (x to y) at (3, 4, 5): the square's x half sizes of 3
    // become y, its y extent of 0 becomes x.
    model->SetLocalToWorld(mOCS(mVec3(3, 4, 5), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1))));
    mBox box;
    model->GetOccluderVolume(0, &box);
    EXPECT_NEAR(box.min.y, 10.0f, 1e-5f) << "the draw state has not moved yet";
    // The volume follows the state used for drawing, and a new transform reaches that state only
    // here. Before this line the box still lies at y = 10.
    world.CleanGeomStateChangedList();
    model->GetOccluderVolume(0, &box);
    EXPECT_NEAR(box.min.x, 3.0f, 1e-5f);
    EXPECT_NEAR(box.max.x, 3.0f, 1e-5f);
    EXPECT_NEAR(box.min.y, 1.0f, 1e-5f);
    EXPECT_NEAR(box.max.y, 7.0f, 1e-5f);
    EXPECT_NEAR(box.min.z, 2.0f, 1e-5f);
    EXPECT_NEAR(box.max.z, 8.0f, 1e-5f);
}

TEST_F(eStaticModelOccluderTest, TheModelIsInTheTreeWhileActiveInAWorld) {
    eStaticModel* model = Model(10, 5);
    EXPECT_TRUE(InTree(model));
    EXPECT_EQ(world.GetOccluderTree().GetNumObjects(), 1);
    // The second argument clears flags. The tree changes at the clean after it, so each step in
    // this test cleans before it looks.
    model->SetGeomFlagsOnOff(0, eGeom::kActive);
    world.CleanGeomStateChangedList();
    EXPECT_FALSE(InTree(model)) << "inactive";
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    world.CleanGeomStateChangedList();
    EXPECT_TRUE(InTree(model));
    model->RemoveFromWorld();
    world.CleanGeomStateChangedList();
    EXPECT_FALSE(InTree(model)) << "out of the world";
    EXPECT_TRUE(world.GetOccluderTree().IsEmpty());
    model->AddToWorld(&world);
    world.CleanGeomStateChangedList();
    EXPECT_TRUE(InTree(model));
    // The model is the last entry of the list; it is taken off so that TearDown does not delete it
    // again.
    m_objects.pop_back();
    delete model;
    // No clean is made between the delete and this check, so destruction takes the model out of
    // the tree at once and leaves no dangling entry.
    EXPECT_TRUE(world.GetOccluderTree().IsEmpty()) << "destroyed";

    eStaticModel* bare = Model(10, 5, false);
    EXPECT_FALSE(bare->HasOccluder());
    EXPECT_FALSE(InTree(bare)) << "no occluder";
}

TEST_F(eStaticModelOccluderTest, ItsOccluderHidesWhatIsBehindIt) {
    // Starts at y = -40, behind the camera, where it could hide nothing. The tree therefore has to
    // follow the move for the screen to fill.
    eStaticModel* model = Model(-40, 50);
    // Moved from behind the camera into view: the walk finds it where it is now drawn.
    model->SetLocalToWorld(At(0, 10, 0));
    world.CleanGeomStateChangedList();
    ExpectAScreenFilledAt10();
    // Ends the view begun by the helper before the same context is used for gathering.
    dc.EndOcclusion();
    // Gathered for drawing: its square, placed.
    ASSERT_TRUE(dc.GetOcclusionTriangles(camera, camera.GetWorldFrustum(), true));
    ASSERT_EQ(dc.GetNumOcclusionVertices(), 4);
    EXPECT_EQ(dc.GetNumOcclusionIndices(), 6);
    // Corner 3 of a square of half size 50 placed at y = 10, which shows that the vertices come
    // out in world space.
    EXPECT_EQ(dc.GetOcclusionVertices()[3], mVec3(50, 10, 50));
}

// --- Reading occlusion meshes --------------------------------------------------------------------

// A triangle's strip over three vertices, the given indices and a box of its own.
fixture::OccluderData TriangleOf(const std::vector<uint16_t>& indices) {
    // Strip, vertices, indices and bounds are separate lists with different contents. The box does
    // not fit the triangle on purpose, so bounds worked out from the vertices instead of read
    // would be noticed.
    fixture::OccluderData o;
    o.strip = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, -1}, {1, 0, 1, 1}};
    o.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    o.indices = indices;
    const float bounds[6] = {-1, -2, -3, 1, 2, 3};
    std::copy(bounds, bounds + 6, o.bounds);
    return o;
}

std::vector<uint8_t> MeshBlock(const fixture::OccluderData& o) {
    DataFileWriter w;
    // The occluder is wrapped in a block of version 1, the one version the reader below accepts.
    w.Begin(1);
    fixture::WriteOccluder(w, o);
    w.End();
    std::vector<uint8_t> bytes = w.Bytes();
    // Four zero bytes follow the finished block, so that the reader does not stop right at the end
    // of the file. The cut test counts on exactly this length.
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    return bytes;
}

class eOcclusionMeshRead : public ::testing::Test {
protected:
    // Sends the bytes through a real file and block reader. True means that the file opened, the
    // version was 1 and the block was undamaged after the read.
    bool Read(eOcclusionMesh* mesh, const std::vector<uint8_t>& bytes) {
        disc.Write("mesh.dat", bytes);
        cFile f;
        if (!f.Open("mesh.dat")) return false;
        cReadBlock block(f);
        // A changed header can carry another version; the block is then skipped and the mesh keeps
        // what it had.
        if (block.GetVersion() != 1) {
            block.Skip();
            return false;
        }
        mesh->Read(block);
        return !block.IsDamaged();
    }
    fixture::DiscFolder disc;
};

TEST_F(eOcclusionMeshRead, TheStripListsAndBoundsReadInOrder) {
    eOcclusionMesh mesh;
    ASSERT_TRUE(Read(&mesh, MeshBlock(TriangleOf({0, 1, 2}))));
    ASSERT_EQ(mesh.strip.GetSize(), 4);
    // The fourth component is checked together with the other three, since the strip stores four
    // values per entry where the vertex list stores three.
    EXPECT_EQ(mesh.strip[2], mVec4(0, 0, 1, -1));
    EXPECT_EQ(mesh.strip[3], mVec4(1, 0, 1, 1));
    ASSERT_EQ(mesh.vertices.GetSize(), 3);
    EXPECT_EQ(mesh.vertices[1], mVec3(1, 0, 0));
    ASSERT_EQ(mesh.indices.GetSize(), 3);
    EXPECT_EQ(mesh.indices[2], 2);
    EXPECT_EQ(mesh.bounds.min, mVec3(-1, -2, -3));
    EXPECT_EQ(mesh.bounds.max, mVec3(1, 2, 3));
}

TEST_F(eOcclusionMeshRead, AnIndexPastTheVertexListFailsTheRead) {
    eOcclusionMesh mesh;
    // Three vertices allow the indices 0 to 2, so 3 is the first bad one. The next line shows that
    // valid indices may come in any order.
    EXPECT_FALSE(Read(&mesh, MeshBlock(TriangleOf({0, 1, 3}))));
    EXPECT_TRUE(Read(&mesh, MeshBlock(TriangleOf({2, 1, 0}))));
}

TEST_F(eOcclusionMeshRead, CutAndBitFlippedBlocksFailOrReadWhole) {
    const std::vector<uint8_t> bytes = MeshBlock(TriangleOf({0, 1, 2, 2, 1, 0}));
    // Tries every length from an empty file up to one byte short of the whole.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        eOcclusionMesh mesh;
        // Only the trailing word may go missing: the fields are whole.
        if (Read(&mesh, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)))) {
            EXPECT_GE(cut, bytes.size() - 4);
        }
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<uint8_t> flipped = bytes;
        // The bit changes with the position: 0, 3, 6, 1, 4, 7, 2, 5 over eight bytes, then again,
        // so all eight bits get their turn with one flip per byte.
        flipped[at] ^= static_cast<uint8_t>(1u << (at * 3 % 8));
        eOcclusionMesh mesh;
        if (Read(&mesh, flipped)) {
            // A flip in a coordinate cannot be detected, so a successful read is allowed. What
            // must hold is that each index stays inside the vertex list that was read with it.
            for (int i = 0; i < mesh.indices.GetSize(); ++i) ASSERT_LT(mesh.indices[i], mesh.vertices.GetSize());
        }
    }
}

}  // namespace
