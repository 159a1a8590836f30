// Geom curves: the template's stored versions, control points and noise, the end
// point found by rays against a static wall, culling, and the band as recorded and
// as drawn.
#include "effects/eGeomCurve.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/cFile.h"
#include "tests/support/FloatTraps.h"
#include "math/mMath.h"
#include "tests/effects/RibbonFixture.h"
#include "tests/collision/SurfaceFixture.h"
#include "tools/lib/RibbonWriter.h"

namespace {

// The frame at p whose forward axis is Y turned by 180 degrees about Z when `back`.
mOCS CurveFrameAt(const mVec3& p, bool back = false) {
    mOCS f = mOCS::Identity();
    if (back) {
        f.basis.X = mVec3(-1.0f, 0.0f, 0.0f);
        f.basis.Y = mVec3(0.0f, -1.0f, 0.0f);
    }
    f.position = p;
    return f;
}

// A template and a curve of it, kept by the test.
struct CurveHolder {
    explicit CurveHolder(cMemPool* pool) : pool(pool) {
        tmpl = static_cast<eGeomCurveTemplate*>(eGeomCurveTemplate::New(pool, nullptr));
    }
    ~CurveHolder() {
        delete curve;
        delete tmpl;
    }
    eGeomCurve* Make() {
        eGeom* geom = curve;
        eGeomTemplate::CreateAndResetInstance(pool, nullptr, tmpl, &geom);
        curve = static_cast<eGeomCurve*>(geom);
        return curve;
    }
    // Start frame, end frame, one update of 10 ticks, copied to the draw state.
    void Frame(const mOCS& start, const mOCS& end, int ticks = 10) {
        curve->SetLocalToParent(start);
        curve->SetEndOCS(end);
        curve->Update(ticks, ticks);
        curve->CopyUpdateToDrawState();
    }
    std::vector<mVec3> Samples() const {
        std::vector<mVec3> out(eGeomCurve::kMaxSamples);
        out.resize(static_cast<size_t>(curve->BuildSamples(out.data())));
        return out;
    }

    cMemPool* pool;
    eGeomCurveTemplate* tmpl = nullptr;
    eGeomCurve* curve = nullptr;
};

// --- End point by rays ---------------------------------------------------------------------------

class eGeomCurveRayTest : public SurfaceFixture {
protected:
    // A wall across the curve's path in the plane y = 5, facing the start (-Y).
    void AddWall() {
        world->AddModel({{{-5, 5, -5}, {5, 5, -5}, {-5, 5, 5}, 0}, {{5, 5, -5}, {5, 5, 5}, {-5, 5, 5}, 0}});
    }
    // The curve from the origin along +Y to (0, 10, 0), arriving along +Y: control
    // points 0, 1, 9 and 10 on the Y axis.
    void Run() { c->Frame(CurveFrameAt(mVec3(0, 0, 0)), CurveFrameAt(mVec3(0, 10, 0), true)); }
    void SetUp() override {
        SurfaceFixture::SetUp();
        c.emplace(&world->pool);
    }
    void TearDown() override {
        c.reset();
        SurfaceFixture::TearDown();
    }
    std::optional<CurveHolder> c;
};

TEST_F(eGeomCurveRayTest, WithoutRayCastTheCurveEndsAtSegmentFiveWithNoHit) {
    AddWall();
    c->Make();
    Run();
    EXPECT_FALSE(c->curve->GetHit());
    EXPECT_EQ(c->curve->GetUpdateData().hitSegment, 5);
    EXPECT_EQ(c->curve->GetUpdateData().hitPosition, 1.0f);
    const auto s = c->Samples();
    ASSERT_EQ(s.size(), 51u);
    EXPECT_TRUE(s.back().ApproxEqual(mVec3(0, 10, 0), 1e-5f));
}

TEST_F(eGeomCurveRayTest, AWallAcrossTheCurveEndsTheBandOnItArrivingAlongItsNormal) {
    eStaticModel* wall = nullptr;
    AddWall();
    wall = world->Models().back();
    c->Make();
    c->curve->SetRayCast(true, 1, 0, nullptr, 0xFFFFFFFFu);
    Run();
    ASSERT_TRUE(c->curve->GetHit());
    // One ray per segment between the segment ends 0, 1/6, 13/6, 47/6 ...: the third,
    // from 13/6 to 47/6, meets y = 5 half way.
    EXPECT_EQ(c->curve->GetUpdateData().hitSegment, 2);
    EXPECT_NEAR(c->curve->GetUpdateData().hitPosition, 0.5f, 1e-5f);
    EXPECT_EQ(c->curve->GetHitGeom(), wall);
    EXPECT_FALSE(c->curve->GetHitSurfaceProperty().IsEmpty());
    const mOCS& hit = c->curve->GetHitFrame();
    EXPECT_NEAR(hit.position.y, 5.0f, 1e-5f);
    EXPECT_NEAR(hit.basis.Y.y, -1.0f, 1e-6f);

    // D3 is the hit point and D2 = (0, 5, 0) + (0, -1, 0) x 1: the last segment at
    // t = 1/2 weighs D2 by 1/48 and D3 by 47/48, so y = 5 - 1/48.
    const auto s = c->Samples();
    ASSERT_EQ(s.size(), 51u);
    EXPECT_NEAR(s.back().y, 5.0f, 1e-5f);
    EXPECT_NEAR(s[45].y, 5.0f - 1.0f / 48.0f, 1e-5f);
}

TEST_F(eGeomCurveRayTest, NoSurfaceInTheWayLeavesNoHitAndTheBandEndsAtTheEndFrame) {
    c->Make();
    c->curve->SetRayCast(true, 3, 0, nullptr, 0xFFFFFFFFu);
    Run();
    EXPECT_FALSE(c->curve->GetHit());
    EXPECT_TRUE(c->Samples().back().ApproxEqual(mVec3(0, 10, 0), 1e-5f));
}

TEST_F(eGeomCurveRayTest, TheStraightShapeCastsOneRayAndReportsTheFractionOfItsLength) {
    AddWall();
    c->tmpl->nShape = eGeomCurveTemplate::kStraight;
    c->Make();
    c->curve->SetRayCast(true, 4, 0, nullptr, 0xFFFFFFFFu);
    c->Frame(CurveFrameAt(mVec3(0, 1, 0)), CurveFrameAt(mVec3(0, 9, 0)));
    ASSERT_TRUE(c->curve->GetHit());
    EXPECT_EQ(c->curve->GetUpdateData().hitSegment, 0);
    EXPECT_NEAR(c->curve->GetUpdateData().hitPosition, 0.5f, 1e-5f);  // 4 of 8
}

TEST_F(eGeomCurveRayTest, AMaskThatMissesTheSurfaceFindsNothing) {
    AddWall();
    c->Make();
    c->curve->SetRayCast(true, 1, 0, nullptr, 0x4u);  // the wall's surface has bit 1
    Run();
    EXPECT_FALSE(c->curve->GetHit());
}

TEST_F(eGeomCurveRayTest, SetRayCastKeepsAtMostTenIgnoredGeoms) {
    c->Make();
    std::vector<const eDynamicGeom*> many(16, c->curve);
    c->curve->SetRayCast(true, 2, 16, many.data(), 7);
    EXPECT_EQ(c->curve->GetUpdateData().ignoreCount, 10);
    EXPECT_EQ(c->curve->GetUpdateData().raySteps, 2);
    EXPECT_EQ(c->curve->GetUpdateData().rayMask, 7u);
    c->curve->SetRayCast(true, 2, 3, nullptr, 7);
    EXPECT_EQ(c->curve->GetUpdateData().ignoreCount, 3);
}

// --- Control points and noise --------------------------------------------------------------------

class eGeomCurveTest : public RibbonFixture {
protected:
    bool ReadTemplate(eGeomCurveTemplate* t, const std::vector<uint8_t>& bytes) { return ReadFrom(t, &pool, bytes); }
    static unsigned int Alpha(const fixture::RecordedVertex& v) { return v.colour & 0xFFu; }

    cDynamicMemPool pool{"CurveTest", 1u << 20, 0, 1.0f};
    std::optional<CurveHolder> c;
    void SetUp() override {
        RibbonFixture::SetUp();
        c.emplace(&pool);
        c->tmpl->hMaterial = cHandleT<eMaterial>(material);
    }
    void TearDown() override {
        c.reset();
        RibbonFixture::TearDown();
    }
};

TEST_F(eGeomCurveTest, ControlPointsLeaveAndArriveAlongTheFramesForwardAxes) {
    c->tmpl->fStartTangent = 2.0f;
    c->tmpl->fEndTangent = 3.0f;
    c->Make();
    c->Frame(CurveFrameAt(mVec3(1, 2, 3)), CurveFrameAt(mVec3(10, 20, 30), true));
    const auto& u = c->curve->GetUpdateData();
    EXPECT_EQ(u.controlPoints[0], mVec3(1, 2, 3));
    EXPECT_EQ(u.controlPoints[1], mVec3(1, 4, 3));
    EXPECT_EQ(u.controlPoints[2], mVec3(10, 17, 30));
    EXPECT_EQ(u.controlPoints[3], mVec3(10, 20, 30));
    // The box of the four grown by the width 0.25, centred in the geom's space.
    const mSphere& s = c->curve->GetVisVolume();
    EXPECT_FLOAT_EQ(s.GetCenter().x, 4.5f);
    EXPECT_FLOAT_EQ(s.GetCenter().y, 9.0f);
    EXPECT_FLOAT_EQ(s.GetCenter().z, 13.5f);
}

TEST_F(eGeomCurveTest, ANoisePeriodOfZeroKeepsTheMiddleFixedAndAPeriodMovesIt) {
    c->tmpl->fNoise = 5.0f;
    c->Make();
    for (int i = 0; i < 10; ++i) c->Frame(CurveFrameAt(mVec3(0, 0, 0)), CurveFrameAt(mVec3(0, 10, 0)));
    EXPECT_EQ(c->curve->GetUpdateData().noiseOffsetA, mVec3(0, 0, 0));
    EXPECT_EQ(c->curve->GetUpdateData().noiseOffsetB, mVec3(0, 0, 0));

    // A period of 20 ticks: the third update of 10 passes it and sets velocities of
    // (target - offset) x 10/20 per update, so the offset reaches the target after two.
    CurveHolder noisy(&pool);
    noisy.tmpl->fNoise = 5.0f;
    noisy.tmpl->noisePeriod = 20;
    noisy.Make();
    for (int i = 0; i < 2; ++i) noisy.Frame(CurveFrameAt(mVec3(0, 0, 0)), CurveFrameAt(mVec3(0, 10, 0)));
    EXPECT_EQ(noisy.curve->GetUpdateData().noiseOffsetA, mVec3(0, 0, 0));
    noisy.Frame(CurveFrameAt(mVec3(0, 0, 0)), CurveFrameAt(mVec3(0, 10, 0)));
    const mVec3 half = noisy.curve->GetUpdateData().noiseOffsetA;
    EXPECT_NE(half, mVec3(0, 0, 0));
    EXPECT_LE(mAbs(half.x), 2.5f);
    noisy.Frame(CurveFrameAt(mVec3(0, 0, 0)), CurveFrameAt(mVec3(0, 10, 0)));
    const mVec3 target = noisy.curve->GetUpdateData().noiseOffsetA;
    EXPECT_NEAR(target.x, 2.0f * half.x, 1e-5f);
    EXPECT_NEAR(target.z, 2.0f * half.z, 1e-5f);
    EXPECT_LE(mAbs(target.x), 5.0f);
    // The middle points of the drawn curve move with it; the ends stay.
    const auto s = noisy.Samples();
    EXPECT_EQ(s.front(), mVec3(0, 0, 0));
    EXPECT_TRUE(s.back().ApproxEqual(mVec3(0, 10, 0), 1e-5f));
}

// --- Template ------------------------------------------------------------------------------------

TEST_F(eGeomCurveTest, TemplateVersionsReadTheFieldsTheyHold) {
    struct {
        uint32_t version;
        bool reads;
        float textureLength;
        bool taper;
        int shape;
        float headFade;
    } cases[] = {
        // Version 1 with tile by length takes the segment count as texture length.
        {1, true, 12.0f, false, 0, 0.0f}, {2, true, 3.5f, false, 0, 0.0f}, {3, true, 3.5f, true, 0, 0.0f},
        {4, true, 3.5f, true, 1, 0.0f},   {5, true, 3.5f, true, 1, 0.25f}, {0, false, 0, false, 0, 0},
        {6, false, 0, false, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.version);
        ribbon::Curve data;
        data.version = k.version;
        data.segments = 12;
        data.width = 0.5f;
        data.startTangent = 2.0f;
        data.endTangent = 3.0f;
        data.jitter = 0.1f;
        data.noise = 0.2f;
        data.noisePeriodTicks = 300;
        data.textureLength = 3.5f;
        data.taper = true;
        data.taperPercent = 40.0f;
        data.taperEnd = 0;
        data.shape = 1;
        data.headFade = 0.25f;
        data.tailFade = 0.5f;
        auto* t = static_cast<eGeomCurveTemplate*>(eGeomCurveTemplate::New(&pool, nullptr));
        ASSERT_EQ(ReadTemplate(t, ribbon::CurveFile(data)), k.reads);
        if (k.reads) {
            EXPECT_EQ(t->nSegments, 12);
            EXPECT_EQ(t->fWidth, 0.5f);
            EXPECT_TRUE(t->bTileByLength);
            EXPECT_EQ(t->fStartTangent, 2.0f);
            EXPECT_EQ(t->fEndTangent, 3.0f);
            EXPECT_EQ(t->fJitter, 0.1f);
            EXPECT_EQ(t->fNoise, 0.2f);
            EXPECT_EQ(static_cast<int>(t->noisePeriod), 300);
            EXPECT_EQ(t->fTextureLength, k.textureLength);
            EXPECT_EQ(t->bTaper, k.taper);
            EXPECT_EQ(t->nShape, k.shape);
            EXPECT_EQ(t->fHeadFade, k.headFade);
            EXPECT_EQ(t->GetInstanceType(), eGeomCurve::Type());
        }
        delete t;
    }
}

TEST_F(eGeomCurveTest, CutOrFlippedTemplatesFailCleanly) {
    ribbon::Curve data;
    data.materialType = 999;
    data.materialGuid[0] = 1;
    data.materialGuid[1] = 2;
    data.taper = true;
    const std::vector<uint8_t> good = ribbon::CurveFile(data);
    const unsigned int before = pool.GetAllocator()->GetUsedSize();
    for (size_t size = 0; size + 4 < good.size(); ++size) {
        auto* t = static_cast<eGeomCurveTemplate*>(eGeomCurveTemplate::New(&pool, nullptr));
        EXPECT_FALSE(ReadTemplate(t, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size))))
            << size;
        delete t;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0x5A;
        CurveHolder h(&pool);
        // Damaged floats may be anything: only memory safety is asked of them.
        FloatTrapsOff traps;
        ReadTemplate(h.tmpl, bad);
        h.Make();
        h.Frame(CurveFrameAt(mVec3(0, 0, 0)), CurveFrameAt(mVec3(0, 10, 0)));
        DrawGeom(*h.curve);
    }
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), before) << "every byte went back";
}

// --- Culling -------------------------------------------------------------------------------------

TEST_F(eGeomCurveTest, ACurveIsCulledOnlyOnceItsEndIsSetAndUpdated) {
    c->Make();
    c->curve->SetLocalToParent(CurveFrameAt(mVec3(0, 0, 0)));
    c->curve->Update(10, 10);
    c->curve->CopyUpdateToDrawState();
    View();
    c->curve->Cull(*context, camera, 3, full, camera.GetWorldFrustum(), 0x7F, 2);
    EXPECT_TRUE(Queued().empty());

    c->Frame(CurveFrameAt(mVec3(0, 0, 0)), CurveFrameAt(mVec3(0, 10, 0)));
    View();
    c->curve->Cull(*context, camera, 4, full, camera.GetWorldFrustum(), 0x7F, 2);
    c->curve->Cull(*context, camera, 4, full, camera.GetWorldFrustum(), 0x7F, 2);
    const auto infos = Queued();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->geom, c->curve);
    EXPECT_EQ(infos[0]->material, material);
    EXPECT_EQ(infos[0]->clipMask, 127);
}

// --- Drawing -------------------------------------------------------------------------------------

TEST_F(eGeomCurveTest, SegmentsGiveFiveTimesAsManySamplesPlusOneWithinTheBuffer) {
    const struct {
        int segments;
        size_t samples;
    } cases[] = {{10, 51}, {1, 6}, {0, 6}, {-7, 6}, {409, 2046}, {500, 2046}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.segments);
        c->tmpl->nSegments = k.segments;
        c->Make();
        c->Frame(CurveFrameAt(mVec3(0, 100, 0)), CurveFrameAt(mVec3(50, 100, 0)));
        EXPECT_EQ(c->Samples().size(), k.samples);
    }
    c->tmpl->nSegments = 10;
    DrawGeom(*c->curve);
    const auto blocks = Recorded();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].v.size(), 102u);  // a strip of 100 triangles
    EXPECT_EQ(blocks[0].primitive & 0xF8, GX_TRIANGLESTRIP);
}

TEST_F(eGeomCurveTest, TextureCoordinatesRunByLengthOrOncePerCurve) {
    // A straight band of length 100 along X, 50 samples of 2 units.
    c->tmpl->nShape = eGeomCurveTemplate::kStraight;
    c->tmpl->fTextureLength = 10.0f;
    c->Make();
    c->Frame(CurveFrameAt(mVec3(-50, 100, 0)), CurveFrameAt(mVec3(50, 100, 0)));
    DrawGeom(*c->curve);
    c->tmpl->bTileByLength = false;
    c->tmpl->fTextureLength = 2.0f;
    DrawGeom(*c->curve);
    const auto blocks = Recorded();
    ASSERT_EQ(blocks.size(), 2u);
    for (int j = 0; j < 51; ++j) {
        EXPECT_NEAR(blocks[0].v[2 * j].u, 0.2f * static_cast<float>(j), 1e-4f) << j;  // every 10 units
        EXPECT_NEAR(blocks[1].v[2 * j].u, 0.04f * static_cast<float>(j), 1e-4f) << j;  // twice over 100
        EXPECT_EQ(blocks[0].v[2 * j].v, 0.0f);
        EXPECT_EQ(blocks[0].v[2 * j + 1].v, 1.0f);
    }
}

TEST_F(eGeomCurveTest, AVersionOneTemplateTilesEveryTenUnitsWithTenSegments) {
    ribbon::Curve data;
    data.version = 1;
    data.segments = 10;
    ASSERT_TRUE(ReadTemplate(c->tmpl, ribbon::CurveFile(data)));
    c->tmpl->nShape = eGeomCurveTemplate::kStraight;
    c->Make();
    c->Frame(CurveFrameAt(mVec3(0, 100, 0)), CurveFrameAt(mVec3(30, 100, 0)));
    DrawGeom(*c->curve);
    const auto blocks = Recorded();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_NEAR(blocks[0].v.back().u, 3.0f, 1e-4f);
}

TEST_F(eGeomCurveTest, ZeroTaperAtTheEndNarrowsTheBandToAPoint) {
    c->tmpl->nShape = eGeomCurveTemplate::kStraight;
    c->tmpl->bTaper = true;
    c->tmpl->fTaperPercent = 0.0f;
    c->tmpl->fWidth = 4.0f;
    c->Make();
    c->Frame(CurveFrameAt(mVec3(-50, 100, 0)), CurveFrameAt(mVec3(50, 100, 0)));
    DrawGeom(*c->curve);
    const auto v = Recorded().at(0).v;
    ASSERT_EQ(v.size(), 102u);
    // Full width 4 at the start, 2 half way, 0 at the end.
    EXPECT_NEAR(v[1].z - v[0].z, -4.0f, 1e-4f);
    EXPECT_NEAR(v[51].z - v[50].z, -2.0f, 1e-4f);
    EXPECT_NEAR(v[101].z - v[100].z, 0.0f, 1e-5f);
    EXPECT_NEAR(v[100].x, 50.0f, 1e-4f);
}

TEST_F(eGeomCurveTest, FadesRampAlphaOverTheSampleIndex) {
    c->tmpl->nShape = eGeomCurveTemplate::kStraight;
    c->tmpl->fHeadFade = 0.5f;
    c->tmpl->fTailFade = 0.25f;
    c->Make();
    c->Frame(CurveFrameAt(mVec3(-50, 100, 0)), CurveFrameAt(mVec3(50, 100, 0)));
    DrawGeom(*c->curve, 0.8f);
    const auto v = Recorded().at(0).v;
    // N = 51, t = j / 49: head ramp 2t, tail ramp (1 - t) x 4, times 0.8.
    for (int j = 0; j < 51; ++j) {
        const float t = j == 0 ? 0.0f : static_cast<float>(j) / 49.0f;
        const float a = mClamp(0.8f * mClamp(2.0f * t, 0.0f, 1.0f) * mClamp((t - 1.0f) * -4.0f, 0.0f, 1.0f), 0.0f, 1.0f);
        EXPECT_EQ(Alpha(v[2 * j]), static_cast<unsigned int>(255.0f * a)) << j;
    }
}

TEST_F(eGeomCurveTest, CoincidentSamplesDrawWithoutDividingByZero) {
    // End at the start, both tangents 0, no noise or jitter: every sample is one
    // point. At the origin the length is exactly 0; elsewhere rounding leaves a few
    // millionths. The floating-point traps would stop a division by 0 here.
    c->tmpl->fStartTangent = 0.0f;
    c->tmpl->fEndTangent = 0.0f;
    c->tmpl->bTileByLength = false;
    c->Make();
    c->Frame(CurveFrameAt(mVec3(0, 0, 0)), CurveFrameAt(mVec3(0, 0, 0)));
    DrawGeom(*c->curve);
    c->Frame(CurveFrameAt(mVec3(5, 100, 5)), CurveFrameAt(mVec3(5, 100, 5)));
    DrawGeom(*c->curve);
    c->tmpl->bTileByLength = true;
    c->tmpl->fTextureLength = 0.0f;
    DrawGeom(*c->curve);
    const auto blocks = Recorded();
    ASSERT_EQ(blocks.size(), 3u);
    for (const auto& p : blocks[0].v) EXPECT_EQ(p.u, 0.0f);
    // Once over the whole curve, however short.
    for (const auto& p : blocks[1].v) EXPECT_LE(p.u, 1.0f + 1e-5f);
    for (const auto& p : blocks[2].v) EXPECT_EQ(p.u, 0.0f);
}

TEST_F(eGeomCurveTest, ATaperedBandCoversThePixelsBetweenItsEdges) {
    c->tmpl->nShape = eGeomCurveTemplate::kStraight;
    c->tmpl->bTaper = true;
    c->tmpl->fTaperPercent = 0.0f;
    c->tmpl->fWidth = 40.0f;
    c->Make();
    // From x = -100 to 100 in the plane y = 100: half width 20 at x = -100 falling
    // to 0 at x = 100, i.e. (100 - x) / 10.
    c->Frame(CurveFrameAt(mVec3(-100, 100, 0)), CurveFrameAt(mVec3(100, 100, 0)));
    DrawGeom(*c->curve);
    for (const auto& p : {std::pair{-90.0f, 15.0f}, {-90.0f, -15.0f}, {0.0f, 7.0f}, {0.0f, -7.0f}, {80.0f, 0.5f}}) {
        SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
        EXPECT_TRUE(IsWhite(At(p.first, p.second)));
    }
    for (const auto& p : {std::pair{-105.0f, 0.0f}, {0.0f, 13.0f}, {0.0f, -13.0f}, {80.0f, 4.0f}, {105.0f, 0.0f}}) {
        SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
        EXPECT_TRUE(IsGrey(At(p.first, p.second)));
    }
}

}  // namespace
