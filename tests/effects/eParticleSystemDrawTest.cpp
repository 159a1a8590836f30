// Particle systems on the draw side: the draw records and their once-a-frame copy
// for instanced templates, the one draw info, the quads as recorded (corners,
// orientation modes, stretch, roll and velocity alignment, colour, sheet frames,
// local and world space) and as the rasteriser draws them.
#include "effects/eParticleSystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "effects/eParticleSystemTemplate.h"
#include "math/mBasis.h"
#include "math/mFrustum.h"
#include "math/mOCS.h"
#include "platform/eVertChunk.h"
#include "platform/eVideo.h"
#include "render/eMaterialProperty.h"
#include "render/eTexture.h"
#include "tests/effects/EffectColours.h"
#include "tests/effects/RibbonFixture.h"
#include "tools/lib/TextureEncoder.h"

namespace {

using fixture::RecordedQuad;

constexpr int kSecond = cTimeValue::kTicksPerSecond;
using fixture::kWhite;

mOCS EmitterFrameAt(const mVec3& position, const mVec3& hpr = mVec3(0.0f, 0.0f, 0.0f)) {
    mOCS f;
    f.MakeHPRScale(position, hpr, mVec3(1.0f, 1.0f, 1.0f));
    return f;
}

class eParticleDrawTest : public RibbonFixture {
protected:
    void SetUp() override {
        RibbonFixture::SetUp();
        eParticleSystemTemplate::Initialize();
        eVideo::s_nCurFrame = 1;
        particles = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
        particles->hMaterial = cHandleT<eMaterial>(material);
    }
    void TearDown() override {
        for (eParticleSystem* s : systems) delete s;
        delete particles;
        RibbonFixture::TearDown();
    }

    // A system of the test template whose first update gives birth to `count`
    // particles at its origin (white, size 1, square, a second old), placed at
    // `frame` afterwards.
    eParticleSystem* Make(int count = 1, const mOCS& frame = mOCS::Identity()) {
        particles->nMaxParticles = count;
        particles->fBirthRate = 1000.0f;
        particles->Reset(&pool, false);
        eGeom* geom = nullptr;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, particles, &geom);
        auto* s = static_cast<eParticleSystem*>(geom);
        systems.push_back(s);
        s->Update(kSecond, 20);
        s->SetLocalToParent(frame);
        s->GetLocalToWorld();
        return s;
    }
    // Particle i of the set the system shows, for tests that stand in for modifiers.
    static eParticle& Live(const eParticleSystem* s, int i) { return const_cast<eParticle*>(s->GetParticles())[i]; }

    // The quads of the system's one chunk as drawn with an opacity: none when the
    // draw records nothing.
    std::vector<RecordedQuad> Quads(eParticleSystem* s, float opacity = 1.0f) {
        s->CopyUpdateToDrawState();
        const size_t before = fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList).size();
        DrawGeom(*s, opacity);
        const auto blocks = fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList);
        return blocks.size() > before ? blocks.back() : std::vector<RecordedQuad>();
    }

    // The corners P - up - right, P - up + right, P + up + right, P + up - right.
    static void ExpectCorners(const RecordedQuad& q, const mVec3& p, const mVec3& right, const mVec3& up) {
        const mVec3 corners[4] = {p - up - right, p - up + right, p + up + right, p + up - right};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(q.v[k].x, corners[k].x, 1e-4f);
            EXPECT_NEAR(q.v[k].y, corners[k].y, 1e-4f);
            EXPECT_NEAR(q.v[k].z, corners[k].z, 1e-4f);
        }
    }
    static void ExpectTexCoords(const RecordedQuad& q, float u0, float v0, float u1, float v1) {
        const float uv[4][2] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_FLOAT_EQ(q.v[k].u, uv[k][0]);
            EXPECT_FLOAT_EQ(q.v[k].v, uv[k][1]);
        }
    }

    // The system culled into the view and the view's queue drawn as the renderer
    // draws it (blending as the material's sort key asks).
    void DrawQueued(eParticleSystem* s, unsigned int cullId) {
        s->CopyUpdateToDrawState();
        View();
        s->Cull(*context, camera, cullId, full, camera.GetWorldFrustum(), 0x7F, 2);
        eDrawContext& dc = *context;
        dc.SetScissor(&full, true);
        dc.SetViewport(&full, true);
        dc.SetCamera(camera);
        dc.DrawInfoList(dc.GetPrimaryCull(0)->groups[0]->first, camera, false, false);
    }

    void Fill(GXColor c) {
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x) host::SetGXEfbPixel(x, y, c);
    }

    cDynamicMemPool pool{"ParticleDrawTest", 1u << 22, 0, 1.0f};
    eParticleSystemTemplate* particles = nullptr;
    std::vector<eParticleSystem*> systems;
};

// --- Draw records --------------------------------------------------------------------------------

TEST_F(eParticleDrawTest, TheCopyTakesEveryDrawnFieldOfTheLiveParticles) {
    eParticleSystem* s = Make(2);
    eParticle& p = Live(s, 1);
    p.position = mVec3(1, 2, 3);
    p.velocity = mVec3(4, 5, 6);
    p.size = 7.0f;
    p.aspectRatio = 8.0f;
    p.age = 9.0f;
    p.roll = 10.0f;
    p.color = eColor(11, 12, 13, 14);
    p.startFrame = 15;
    s->CopyUpdateToDrawState();
    EXPECT_EQ(s->GetUpdateInfo()->nDrawCount, 2);
    const eDrawParticle& d = s->GetDrawParticles()[1];
    EXPECT_EQ(d.position, mVec3(1, 2, 3));
    EXPECT_EQ(d.velocity, mVec3(4, 5, 6));
    EXPECT_EQ(d.size, 7.0f);
    EXPECT_EQ(d.aspectRatio, 8.0f);
    EXPECT_EQ(d.age, 9.0f);
    EXPECT_EQ(d.roll, 10.0f);
    EXPECT_EQ(d.color, eColor(11, 12, 13, 14));
    EXPECT_EQ(d.startFrame, 15);

    // The records stay as copied while the particles move on.
    p.position = mVec3(0, 0, 0);
    EXPECT_EQ(s->GetDrawParticles()[1].position, mVec3(1, 2, 3));
}

TEST_F(eParticleDrawTest, TwoSystemsOfAnInstancedTemplateCopyTheSharedRecordsOncePerVideoFrame) {
    particles->nFlags = eParticleSystemTemplate::kInstanced;
    eParticleSystem* a = Make(1);
    // A second system of the template, which shares the set the first one ran.
    eGeom* geom = nullptr;
    eGeomTemplate::CreateAndResetInstance(&pool, nullptr, particles, &geom);
    auto* b = static_cast<eParticleSystem*>(geom);
    systems.push_back(b);
    ASSERT_NE(particles->pSharedDrawParticles, nullptr);
    ASSERT_EQ(particles->sharedInfo.nLiveCount, 1);
    eParticle& p = particles->pSharedParticles[0];
    p.position = mVec3(1, 0, 0);
    a->CopyUpdateToDrawState();
    EXPECT_EQ(particles->sharedInfo.nDrawCount, 1);
    EXPECT_EQ(particles->pSharedDrawParticles[0].position, mVec3(1, 0, 0));

    // The second system in the same frame copies nothing.
    p.position = mVec3(2, 0, 0);
    b->CopyUpdateToDrawState();
    EXPECT_EQ(particles->pSharedDrawParticles[0].position, mVec3(1, 0, 0));
    EXPECT_EQ(a->GetDrawParticles(), nullptr) << "instanced systems keep no records of their own";

    // The next frame's first copy does.
    eVideo::s_nCurFrame = 2;
    b->CopyUpdateToDrawState();
    EXPECT_EQ(particles->pSharedDrawParticles[0].position, mVec3(2, 0, 0));
    // Both systems draw the shared records.
    for (eParticleSystem* s : {a, b}) {
        const auto quads = Quads(s);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_FLOAT_EQ(quads[0].v[0].x, 1.5f);
    }
}

// --- Culling -------------------------------------------------------------------------------------

TEST_F(eParticleDrawTest, CullQueuesOneInfoPerCullIdWithTheMaterialOpacityAndDistance) {
    eParticleSystem* s = Make(3, EmitterFrameAt(mVec3(30, 40, 0)));
    s->CopyUpdateToDrawState();
    View();
    // A perspective camera at the origin measures the distance to the system.
    eCamera perspective;
    perspective.SetFOV(60.0f, 1.0f, 1000.0f);
    s->Cull(*context, perspective, 5, full, camera.GetWorldFrustum(), 0x7F, 2);
    s->Cull(*context, perspective, 5, full, camera.GetWorldFrustum(), 0x7F, 2);
    const auto infos = Queued();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->geom, s);
    EXPECT_EQ(infos[0]->material, material);
    EXPECT_EQ(infos[0]->index, 0u);
    EXPECT_EQ(infos[0]->opacity, 1.0f);
    EXPECT_FLOAT_EQ(infos[0]->distance, 50.0f);
    EXPECT_EQ(infos[0]->clipMask, 0x40);
    EXPECT_EQ(infos[0]->vertexFormat, 0);
    EXPECT_EQ(infos[0]->vertexType, 0);

    // The draw-state opacity is what is queued.
    s->SetOpacity(0.25f);
    s->Update(0, 0);
    s->CopyUpdateToDrawState();
    View();
    s->Cull(*context, camera, 6, full, camera.GetWorldFrustum(), 0x7F, 2);
    ASSERT_EQ(Queued().size(), 1u);
    EXPECT_EQ(Queued()[0]->opacity, 0.25f);
}

TEST_F(eParticleDrawTest, NothingIsQueuedWithoutOpacityMaterialOrDrawRecords) {
    struct {
        const char* what;
        float opacity;
        bool material;
        int live;
        size_t queued;
    } cases[] = {
        {"drawable", 1.0f, true, 1, 1},
        {"opacity 0", 0.0f, true, 1, 0},
        {"no material", 1.0f, false, 1, 0},
        {"no live particles", 1.0f, true, 0, 0},
    };
    unsigned int cullId = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        particles->hMaterial = c.material ? cHandleT<eMaterial>(material) : cHandleT<eMaterial>();
        eParticleSystem* s = Make(1);
        const_cast<eParticleSystemUpdateInfo*>(s->GetUpdateInfo())->nLiveCount = c.live;
        s->SetOpacity(c.opacity);
        s->Update(0, 0);
        s->CopyUpdateToDrawState();
        View();
        s->Cull(*context, camera, ++cullId, full, camera.GetWorldFrustum(), 0x7F, 2);
        EXPECT_EQ(Queued().size(), c.queued);
    }
}

// --- Quads ---------------------------------------------------------------------------------------

TEST_F(eParticleDrawTest, ACameraFacingQuadSpansSizeHighAndSizeTimesAspectWide) {
    // Camera right +X, up +Z: P -/+ up -/+ right with the fixed texture corners.
    for (const float aspect : {1.0f, 2.0f}) {
        SCOPED_TRACE(aspect);
        eParticleSystem* s = Make(1);
        Live(s, 0).position = mVec3(5, 0, 3);
        Live(s, 0).size = 2.0f;
        Live(s, 0).aspectRatio = aspect;
        const auto quads = Quads(s);
        ASSERT_EQ(quads.size(), 1u);
        ExpectCorners(quads[0], mVec3(5, 0, 3), mVec3(aspect, 0, 0), mVec3(0, 0, 1));
        ExpectTexCoords(quads[0], 0.0f, 0.0f, 1.0f, 1.0f);
        for (const auto& v : quads[0].v) EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    }
}

TEST_F(eParticleDrawTest, OneQuadPerLiveParticleInOneChunk) {
    eParticleSystem* s = Make(3);
    for (int i = 0; i < 3; ++i) Live(s, i).position = mVec3(10.0f * static_cast<float>(i), 0, 0);
    const size_t before = Recorded().size();
    const auto quads = Quads(s);
    EXPECT_EQ(Recorded().size(), before + 1);
    EXPECT_EQ(Recorded().back().primitive & 0xF8, GX_QUADS);
    ASSERT_EQ(quads.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(quads[i].v[0].x, 10.0f * static_cast<float>(i) - 0.5f);
}

TEST_F(eParticleDrawTest, OrientationModesGiveTheirBasis) {
    const float r = std::sqrt(0.5f);
    const mOCS pitched = EmitterFrameAt(mVec3(0, 0, 0), mVec3(0, -45, 0));
    const mOCS turned = EmitterFrameAt(mVec3(0, 0, 0), mVec3(90, 0, 0));
    struct {
        const char* what;
        int mode;
        bool local;
        mOCS system, view;
        mVec3 right, up;
    } cases[] = {
        // The camera pitched down 45 degrees: right +X, up (0, r, r).
        {"0 camera facing", 0, false, mOCS::Identity(), pitched, {1, 0, 0}, {0, r, r}},
        {"9 unlisted", 9, false, mOCS::Identity(), pitched, {1, 0, 0}, {0, r, r}},
        {"1 horizontal", 1, false, mOCS::Identity(), pitched, {1, 0, 0}, {0, 1, 0}},
        {"2 upright", 2, false, mOCS::Identity(), pitched, {1, 0, 0}, {0, 0, 1}},
        // The system turned by heading 90 (its X along +Y): world axes all the same.
        {"3 world axes", 3, false, turned, pitched, {1, 0, 0}, {0, 0, 1}},
        {"5 emitter", 5, false, turned, mOCS::Identity(), {0, 1, 0}, {0, 0, 1}},
        // Camera at (100, -100, 0) looking along +Y: the line to the world origin
        // runs along (-r, r, 0), so the quads' right is (r, r, 0).
        {"6 world space", 6, false, mOCS::Identity(), EmitterFrameAt(mVec3(100, -100, 0)), {r, r, 0}, {0, 0, 1}},
        // A local system at (100, 0, 0) seen from the origin: facing +X, right -Y.
        {"6 local", 6, true, EmitterFrameAt(mVec3(100, 0, 0)), mOCS::Identity(), {0, -1, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        particles->nOrientationMode = c.mode;
        particles->nFlags = c.local ? eParticleSystemTemplate::kLocal : 0;
        camera.SetCameraToWorld(c.view, false, false);
        eParticleSystem* s = Make(1, c.system);
        Live(s, 0).size = 2.0f;
        const auto quads = Quads(s);
        ASSERT_EQ(quads.size(), 1u);
        ExpectCorners(quads[0], mVec3(0, 0, 0), c.right, c.up);
    }
}

TEST_F(eParticleDrawTest, VelocityStretchRunsFromTheParticleAlongItsClampedVelocity) {
    particles->nOrientationMode = 4;
    particles->fStretchFactor = 0.1f;
    particles->fMinStretch = 0.5f;
    particles->fMaxStretch = 2.0f;
    // Size 4 (h = 2): the right extent runs from 0 to min(h, 1) = 1 times the right
    // axis, the up axis is (camera forward x right) normalised, 2h high.
    struct {
        const char* what;
        mVec3 velocity;
        mVec3 right, up;
    } cases[] = {
        // Camera right, and up = Y x X = -Z.
        {"at rest", {0, 0, 0}, {1, 0, 0}, {0, 0, -1}},
        // 100 x 0.1 = 10, clamped to the maximum 2.
        {"fast", {100, 0, 0}, {2, 0, 0}, {0, 0, -1}},
        // 1 x 0.1 = 0.1, raised to the minimum 0.5; up = Y x Z = +X.
        {"slow", {0, 0, 1}, {0, 0, 0.5f}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eParticleSystem* s = Make(1);
        Live(s, 0).position = mVec3(3, 0, 0);
        Live(s, 0).size = 4.0f;
        Live(s, 0).velocity = c.velocity;
        Live(s, 0).roll = 45.0f;  // no turn in this mode
        const auto quads = Quads(s);
        ASSERT_EQ(quads.size(), 1u);
        const mVec3 p(3, 0, 0);
        const mVec3 low = p - 2.0f * c.up, high = p + 2.0f * c.up;
        const mVec3 corners[4] = {low + c.right, low, high, high + c.right};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(quads[0].v[k].x, corners[k].x, 1e-5f);
            EXPECT_NEAR(quads[0].v[k].y, corners[k].y, 1e-5f);
            EXPECT_NEAR(quads[0].v[k].z, corners[k].z, 1e-5f);
        }
    }
}

TEST_F(eParticleDrawTest, RollAndVelocityAlignmentTurnTheQuadAboutTheFacingAxis) {
    // A right-handed quarter turn about the camera's forward (+Y) takes up (+Z) to
    // +X and right (+X) to -Z; a turn the other way the opposite.
    const mVec3 x(1, 0, 0), z(0, 0, 1);
    struct {
        const char* what;
        bool align;
        mVec3 velocity;
        float roll;
        mVec3 right, up;
    } cases[] = {
        {"no roll", false, {3, 0, 0}, 0.0f, x, z},
        {"roll 90", false, {0, 0, 0}, 90.0f, -z, x},
        {"velocity along camera right", true, {3, 0, 0}, 0.0f, -z, x},
        {"velocity along camera left", true, {-3, 0, 0}, 0.0f, z, -x},
        {"velocity along camera up", true, {0, 0, 5}, 0.0f, x, z},
        {"velocity up and roll 90", true, {0, 0, 5}, 90.0f, -z, x},
        {"velocity towards the camera's view", true, {0, 7, 0}, 0.0f, x, z},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        particles->nFlags = c.align ? eParticleSystemTemplate::kAlignToVelocity : 0;
        eParticleSystem* s = Make(1);
        Live(s, 0).size = 2.0f;
        Live(s, 0).velocity = c.velocity;
        Live(s, 0).roll = c.roll;
        const auto quads = Quads(s);
        ASSERT_EQ(quads.size(), 1u);
        ExpectCorners(quads[0], mVec3(0, 0, 0), c.right, c.up);
    }
}

TEST_F(eParticleDrawTest, TheVertexAlphaIsTheParticlesTimesTheOpacityRoundedHalfAway) {
    struct {
        int alpha;
        float opacity;
        unsigned int expected;
    } cases[] = {
        {255, 1.0f, 255}, {255, 0.5f, 128}, {101, 0.5f, 51}, {100, 0.25f, 25}, {0, 1.0f, 0},
        // Opacities outside [0, 1] stay within a byte.
        {255, 2.0f, 255}, {200, -1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.alpha << " x " << c.opacity);
        eParticleSystem* s = Make(1);
        Live(s, 0).color = eColor(static_cast<unsigned char>(c.alpha), 200, 100, 50);
        const auto quads = Quads(s, c.opacity);
        ASSERT_EQ(quads.size(), 1u);
        for (const auto& v : quads[0].v) EXPECT_EQ(v.colour, 0xC8643200u | c.expected);
    }
}

TEST_F(eParticleDrawTest, TheTintScalesRedGreenAndBlueButNotAlpha) {
    eParticleSystem* s = Make(1);
    Live(s, 0).color = eColor(255, 200, 100, 50);
    s->CopyUpdateToDrawState();
    eDrawContext::eInfo info{};
    info.opacity = 1.0f;
    eVertChunk chunk;
    ASSERT_TRUE(s->FillVertChunk(&chunk, &camera, info, mOCS::Identity(), particles, s->GetDrawParticles(),
                                 s->GetUpdateInfo(), eColor(0, 128, 255, 0)));
    const auto quads = fixture::ReadQuads(chunk.GetBlock(), chunk.GetVertexCount());
    ASSERT_EQ(quads.size(), 1u);
    // 200 x 128 / 255 = 100.39, 100 x 255 / 255, 50 x 0 / 255.
    EXPECT_EQ(quads[0].v[0].colour, 0x646400FFu);
}

TEST_F(eParticleDrawTest, AnimatedSheetsPickTheFrameOfTheParticlesAge) {
    particles->nFlags = eParticleSystemTemplate::kAnimated;
    particles->nSheetColumns = 4;
    particles->nSheetRows = 4;
    particles->nFramesPerSecond = 10;
    struct {
        const char* what;
        int first, last, start;
        float age;
        float u, v;  // of the frame's top-left corner
    } cases[] = {
        {"age 0.55: frame 5", 0, 15, 0, 0.55f, 0.25f, 0.25f},
        {"age 1.65: frame 16 wraps to 0", 0, 15, 0, 1.65f, 0.0f, 0.0f},
        {"start 3, age 1.05: frame 13", 0, 15, 3, 1.05f, 0.25f, 0.75f},
        // Range 3 to 8 (swapped): 3 + 6 = 9 wraps to 3 + 6 % 6.
        {"first 8 last 3", 8, 3, 3, 0.6f, 0.75f, 0.0f},
        {"first 8 last 3, frame 7", 8, 3, 3, 0.4f, 0.75f, 0.25f},
        // Below the range the remainder is negative: 3 + (1 - 3) % 6 = 1.
        {"start below the range", 3, 8, 1, 0.0f, 0.25f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        particles->nFirstFrame = c.first;
        particles->nLastFrame = c.last;
        eParticleSystem* s = Make(1);
        Live(s, 0).age = c.age;
        Live(s, 0).startFrame = c.start;
        const auto quads = Quads(s);
        ASSERT_EQ(quads.size(), 1u);
        ExpectTexCoords(quads[0], c.u, c.v, c.u + 0.25f, c.v + 0.25f);
    }
}

TEST_F(eParticleDrawTest, SheetFrameNumbersFromDataNeverOverflow) {
    particles->nFlags = eParticleSystemTemplate::kAnimated;
    particles->nSheetColumns = 4;
    particles->nSheetRows = 4;
    particles->nFramesPerSecond = INT_MAX;
    particles->nFirstFrame = 0;
    particles->nLastFrame = INT_MAX;
    eParticleSystem* s = Make(1);
    Live(s, 0).startFrame = INT_MAX;
    Live(s, 0).age = 1e10f;
    const auto quads = Quads(s);
    ASSERT_EQ(quads.size(), 1u);
    // The frames passed saturate at INT_MAX: frame 2^32 - 2 in a range of 2^31
    // frames is 2^31 - 2, column 2 of row 536870911 (2^29 - 1, 2^27 as a float x 0.25).
    ExpectTexCoords(quads[0], 0.5f, 134217728.0f, 0.75f, 134217728.0f);
}

TEST_F(eParticleDrawTest, ASheetWithoutColumnsCountsOneColumn) {
    particles->nFlags = eParticleSystemTemplate::kAnimated;
    particles->nSheetColumns = 0;
    particles->nSheetRows = 4;
    particles->nLastFrame = 3;
    eParticleSystem* s = Make(1);
    Live(s, 0).startFrame = 2;
    Live(s, 0).age = 0.0f;
    const auto quads = Quads(s);
    ASSERT_EQ(quads.size(), 1u);
    // Frame 2 of one column is row 2 of a sheet one frame wide.
    ExpectTexCoords(quads[0], 0.0f, 0.5f, 1.0f, 0.75f);
}

TEST_F(eParticleDrawTest, ALocalSystemCarriesItsParticlesAndAWorldSpaceOneLeavesThem) {
    // Born at the origin, the system then turned by heading 90 and moved to
    // (100, 0, 50); a particle at local (10, 0, 0).
    const mOCS moved = EmitterFrameAt(mVec3(100, 0, 50), mVec3(90, 0, 0));
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "local" : "world space");
        particles->nFlags = local ? eParticleSystemTemplate::kLocal : 0;
        eParticleSystem* s = Make(1, moved);
        Live(s, 0).position = mVec3(10, 0, 0);
        Live(s, 0).size = 2.0f;
        const auto quads = Quads(s);
        ASSERT_EQ(quads.size(), 1u);
        const mMatrix4& m = context->GetLocalToWorld();
        if (local) {
            // The vertices turned (local +X is world +Y), the transform moving only.
            ExpectCorners(quads[0], mVec3(0, 10, 0), mVec3(1, 0, 0), mVec3(0, 0, 1));
            EXPECT_FLOAT_EQ(m.row[3].x, 100.0f);
            EXPECT_FLOAT_EQ(m.row[3].z, 50.0f);
        } else {
            ExpectCorners(quads[0], mVec3(10, 0, 0), mVec3(1, 0, 0), mVec3(0, 0, 1));
            EXPECT_FLOAT_EQ(m.row[3].x, 0.0f);
            EXPECT_FLOAT_EQ(m.row[3].z, 0.0f);
        }
        EXPECT_FLOAT_EQ(m.row[0].x, 1.0f) << "no rotation either way";
        EXPECT_FLOAT_EQ(m.row[0].y, 0.0f);
    }
}

TEST_F(eParticleDrawTest, NothingIsDrawnWhenTheDisplayListIsFull) {
    eParticleSystem* s = Make(1);
    unsigned char* block = nullptr;
    // Blocks of ever fewer vertices until not even one more fits.
    for (int n = 4096; n > 0; n /= 2)
        while (eDisplayList::s_pCurDisplayList->AllocateVertices(GX_QUADS, 0, n, &block)) {
        }
    const size_t before = Recorded().size();
    EXPECT_TRUE(Quads(s).empty());
    EXPECT_EQ(Recorded().size(), before);
}

// --- Pixels --------------------------------------------------------------------------------------

TEST_F(eParticleDrawTest, AParticleOfSize20CoversThe20By20PixelsAroundItsCentre) {
    eParticleSystem* s = Make(1);
    Live(s, 0).size = 20.0f;
    DrawQueued(s, 1);
    // The origin is pixel corner (320, 240): the quad spans pixels 310..329 across
    // and 230..249 down.
    int covered = 0, outside = 0, notWhite = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const GXColor c = Pixel(x, y);
            if (IsGrey(c)) continue;
            ++covered;
            if (x < 310 || x > 329 || y < 230 || y > 249) ++outside;
            if (!IsWhite(c)) ++notWhite;
        }
    EXPECT_EQ(covered, 400);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(notWhite, 0);
}

TEST_F(eParticleDrawTest, TranslucentParticlesBlendOverWhatIsDrawn) {
    struct {
        const char* what;
        int alpha;
        float opacity;
        int grey;
    } cases[] = {
        // Alpha 128 of 255 over black.
        {"particle alpha 128", 128, 1.0f, 128},
        // The opacity scales the vertex alpha (255 x 0.5 = 127.5, rounded to 128) and
        // the draw's material colour alike (alpha 255 x 0.5): 128 x 128 / 255 = 64.
        {"opacity 0.5", 255, 0.5f, 64},
    };
    unsigned int cullId = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(GXColor{0, 0, 0, 255});
        eParticleSystem* s = Make(1);
        Live(s, 0).size = 20.0f;
        Live(s, 0).color.a = static_cast<unsigned char>(c.alpha);
        s->SetOpacity(c.opacity);
        s->Update(0, 0);
        DrawQueued(s, ++cullId);
        for (const auto& p : {std::pair{0.0f, 0.0f}, {-9.0f, 9.0f}, {9.0f, -9.0f}}) {
            SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
            const GXColor got = At(p.first, p.second);
            EXPECT_NEAR(got.r, c.grey, 1);
            EXPECT_NEAR(got.g, c.grey, 1);
            EXPECT_NEAR(got.b, c.grey, 1);
        }
        EXPECT_EQ(At(15.0f, 0.0f).r, 0) << "outside the quad";
    }
}

TEST_F(eParticleDrawTest, AnAnimatedSheetShowsTheColourOfTheFrameItsAgeSelects) {
    // A 16 x 16 sheet of four 8 x 8 frames: red, green on the first rows, blue,
    // yellow below.
    render::TextureMapDesc d;
    d.texture.width = d.width = 16;
    d.texture.height = d.height = 16;
    d.format = 3;
    d.mipMapped = false;
    const texenc::Rgba frames[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    std::vector<texenc::Rgba> texels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) texels[static_cast<size_t>(y * 16 + x)] = frames[(y / 8) * 2 + x / 8];
    d.image = texenc::EncodeRGBA8(16, 16, texels);
    Write(eTexture::Type(), render::kTextureMapTypeId, 50, [&](DataFileWriter& w) { render::WriteTextureMap(w, d); });
    eTextureMap* texture = Load<eTextureMap>(50);
    ASSERT_NE(texture, nullptr);
    eMaterialTemplate* t = Create<eMaterialTemplate>(51);
    t->m_materialType = cHandleT<eMaterialType>(type);
    t->GetRenderState()->m_nDepthFunc = 0;
    t->GetRenderState()->m_nCullMode = eMaterialRenderState::kCullNone;
    auto* p = static_cast<eMaterialPropertyTexture*>(eMaterialPropertyTexture::New(cMemPool::GetPoolFromPtr(t), t));
    p->m_texture = cHandleT<eTexture>(texture);
    t->m_properties.Add(p);
    t->RebuildShaders(cMemPool::GetPoolFromPtr(t));
    eMaterial* sheet = Create<eMaterial>(52);
    sheet->m_template = cHandleT<eMaterialTemplate>(t);
    sheet->EditPlatformData().textures[0] = cHandleT<eTexture>(texture);

    particles->hMaterial = cHandleT<eMaterial>(sheet);
    particles->nFlags = eParticleSystemTemplate::kAnimated;
    particles->nSheetColumns = 2;
    particles->nSheetRows = 2;
    particles->nFramesPerSecond = 2;
    particles->nLastFrame = 3;
    struct {
        float age;
        GXColor colour;
    } cases[] = {
        {0.2f, {255, 0, 0, 255}},    // frame 0
        {0.7f, {0, 255, 0, 255}},    // frame 1
        {1.2f, {0, 0, 255, 255}},    // frame 2
        {1.7f, {255, 255, 0, 255}},  // frame 3
        {2.2f, {255, 0, 0, 255}},    // frame 4 wraps to 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        ClearPicture();
        eParticleSystem* s = Make(1);
        Live(s, 0).size = 40.0f;
        Live(s, 0).age = c.age;
        DrawQueued(s, static_cast<unsigned int>(systems.size()));
        for (const auto& at : {std::pair{0.0f, 0.0f}, {-15.0f, 15.0f}, {15.0f, -15.0f}}) {
            SCOPED_TRACE(::testing::Message() << at.first << "," << at.second);
            const GXColor got = At(at.first, at.second);
            EXPECT_NEAR(got.r, c.colour.r, 2);
            EXPECT_NEAR(got.g, c.colour.g, 2);
            EXPECT_NEAR(got.b, c.colour.b, 2);
        }
        EXPECT_TRUE(IsGrey(At(25.0f, 0.0f))) << "outside the quad";
    }
}

}  // namespace
