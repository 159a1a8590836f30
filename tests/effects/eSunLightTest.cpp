// The sun light: cascade cameras fitted to slices of the view, texel snapping, the
// atlas tiles, its constants, its shadow passes and its draws over the view.
#include "effects/eSunLight.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "math/mMath.h"
#include "math/mOCS.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eRenderTarget.h"
#include "render/eRenderer.h"
#include "tests/effects/LightFixture.h"
#include "tests/support/RenderStateFixture.h"
#include "tests/support/TestGeoms.h"

namespace {

using fixture::Push;

// This is the slice that cascade 1 covers with splits 10, 30, 80 and an overlap of 16: half the
// overlap is added on both sides, so 10 - 8 = 2 and 30 + 8 = 38. The sphere test and the cascade
// test share the value.
const float kRoot3372 = 58.0689245f;  // the radius of the 2-to-38 slice of a 90 x 90 view

// A 90 x 90 degree view volume.
mFrustum View(float nearDist = 1.0f, float farDist = 500.0f) {
    mFrustum f;
    // At 90 degrees the half width and half height equal the distance, so the corners at depth d
    // are (±d, d, ±d). The worked numbers in the tests below rest on this.
    f.SetFOV(90.0f, 90.0f, nearDist, farDist);
    return f;
}

// Equal distance to the near and far corners puts the centre at 1.5 * (near + far), here 1.5 * 40
// = 60. That lies beyond the slice's far end at 38, so the centre is not clamped into the slice.
TEST(eSunLightCascades, TheSliceSphereIsCentredOnTheAxisAndHoldsEveryCorner) {
    // Near corner (-2, 2, -2) and far corner (-38, 38, -38) are both sqrt(3372) from
    // (0, 60, 0): 4 + 58^2 + 4 = 38^2 + 22^2 + 38^2.
    const mSphere s = eSunLight::GetSliceSphere(View(), 2.0f, 38.0f);
    EXPECT_NEAR(s.x, 0.0f, 1e-4f);
    EXPECT_NEAR(s.y, 60.0f, 1e-3f);
    EXPECT_NEAR(s.z, 0.0f, 1e-4f);
    EXPECT_NEAR(s.radius, kRoot3372, 1e-3f);
}

// With near equal to far, the equal-distance condition no longer picks out a centre, so this case
// has its own answer: the plane's middle at 10, and a radius that reaches a corner, sqrt(10^2 +
// 10^2).
TEST(eSunLightCascades, ASliceWithoutDepthIsCentredOnItsNearPlane) {
    const mSphere s = eSunLight::GetSliceSphere(View(), 10.0f, 10.0f);
    EXPECT_NEAR(s.y, 10.0f, 1e-4f);
    EXPECT_NEAR(s.radius, std::sqrt(200.0f), 1e-3f);
}

// Builds a sun on a template that the tests edit in place, and a view that starts with a lit sun.
// The sun is deleted before the base fixture is torn down, because it still refers to the template
// made there.
class eSunLightTest : public fixture::LightTest {
protected:
    void SetUp() override {
        fixture::LightTest::SetUp();
        sunTemplate = Make<eSunLightTemplate>(1);
        sun = static_cast<eSunLight*>(eSunLight::New(&pool, nullptr));
        sun->SetTemplate(sunTemplate);
        camera.SetFrustum(View());
        camera.SetSunType(1);
        camera.SetSunIntensity(1.0f);
    }
    void TearDown() override {
        delete sun;
        fixture::LightTest::TearDown();
    }
    // The enum's values are the map's width in texels, which is why a plain number can be cast to
    // it.
    void Map(int size, bool single) {
        sunTemplate->m_shadow.size = static_cast<eLightTypeTemplate::eShadowMapSize>(size);
        sunTemplate->m_bSingleShadowBuffer = single;
    }
    // (p, 1) times m, divided by w.
    static mVec3 Project(const mMatrix4& m, const mVec3& p) {
        mVec4 h;
        m.Xform(p, &h);
        return mVec3(h.x / h.w, h.y / h.w, h.z / h.w);
    }
    // The view's camera space of a world point, as the shaders get it.
    mVec3 ViewSpace(const mVec3& p) const {
        // The shadow projections take view-space input, so a world point passes through here
        // before Project. It reads the camera as it is now, so the view must be turned before the
        // constants are set up and stay put afterwards.
        mVec3 out;
        Xform(&out, p, camera.GetWorldToCamera());
        return out;
    }
    // Turns and moves the view and tilts the sun, so world space and view space differ. With an
    // identity camera, a projection that left out the view transform would give the same numbers.
    void TurnView() {
        mOCS view;
        view.basis.SetHPR(-40.0f, 12.0f, 0.0f);
        view.position.Set(5.5f, 9.25f, -3.0f);
        camera.SetCameraToWorld(view, false, false);
        camera.SetSun(-70.0f, -35.0f, mVec3(1, 1, 1));
    }
    // Replaces the whole list, then resets the template last so that the reset sees the new
    // distances and overlap. The default overlap of 16 makes a blend zone of 8 on each side of a
    // split: a split at 10 blends from 2 to 18.
    void Splits(std::initializer_list<float> splits, float overlap = 16.0f) {
        sunTemplate->m_splitDistances.RemoveAll();
        for (float s : splits) Push(sunTemplate->m_splitDistances, s);
        sunTemplate->m_fCascadeOverlap = overlap;
        sunTemplate->Reset(&pool, true);
    }

    eSunLightTemplate* sunTemplate = nullptr;
    eSunLight* sun = nullptr;
    eCamera camera;
    eDrawContext dc;
};

TEST_F(eSunLightTest, CascadeOneIsFittedBackedOffAndSnappedToTexels) {
    Splits({10, 30, 80});
    sunTemplate->m_shadow.size = static_cast<eLightTypeTemplate::eShadowMapSize>(512);
    mOCS view;
    view.basis.SetHPR(20.0f, 5.0f, 0.0f);
    view.position.Set(100.3f, -47.9f, 12.6f);
    camera.SetCameraToWorld(view, false, false);
    camera.SetSun(30.0f, -60.0f, mVec3(1, 1, 1));

    mFrustum f;
    mOCS frame;
    sun->GetCullFrustum(dc, camera, 1, &f, &frame);
    ASSERT_TRUE(f.IsOrtho());
    float n, fa, l, r, t, b;
    f.GetOrtho(&n, &fa, &l, &r, &t, &b);
    EXPECT_FLOAT_EQ(n, 0.01f);
    // The camera stands 512 behind the sphere's centre, so the far plane has to reach 512 plus one
    // radius, about 570.07, to touch the sphere's far side.
    EXPECT_NEAR(fa, 512.0f + kRoot3372, 1e-3f);
    EXPECT_NEAR(r, kRoot3372, 1e-3f);
    EXPECT_NEAR(l, -kRoot3372, 1e-3f);
    EXPECT_NEAR(t, kRoot3372, 1e-3f);
    EXPECT_NEAR(b, -kRoot3372, 1e-3f);

    mVec3 D;
    D.SetHP(30.0f, -60.0f);
    EXPECT_TRUE(frame.basis.Y.ApproxEqual(D, 1e-5f)) << "the camera looks along the sun";
    // The sphere's centre, 60 along the view axis, backed off 512 against the sun.
    mVec3 centre;
    centre.Xform(mVec3(0, 60, 0), view);
    mVec3 want;
    want.AddScaled(centre, D, -512.0f);
    // The box is two radii wide and spread over 512 texels: 116.138 / 512 is about 0.2268 units
    // each. The sphere's radius does not depend on how the view is turned, so this step stays
    // constant and the snapped shadow edges do not crawl.
    const float texel = 2.0f * kRoot3372 / 512.0f;
    EXPECT_NEAR(frame.position.Dot(frame.basis.Y), want.Dot(frame.basis.Y), 1e-3f) << "forward is not snapped";
    // X and Z span the map, so a shift along them moves texels. Y is depth and is checked
    // unsnapped above.
    for (const mVec3* axis : {&frame.basis.X, &frame.basis.Z}) {
        const float got = frame.position.Dot(*axis);
        const float before = want.Dot(*axis);
        // The remainder goes, so the coordinate moves towards 0 by less than a texel.
        EXPECT_LE(std::fabs(got), std::fabs(before) + 1e-3f);
        EXPECT_LT(std::fabs(got - before), texel) << "moved by less than a texel";
        const float texels = got / texel;
        // The tolerance is in texels, not units. A coordinate of 100 units is already about 441
        // texels, so float rounding shows up in the fraction.
        EXPECT_NEAR(texels, std::round(texels), 2e-3f) << "a whole number of texels";
    }
}

TEST_F(eSunLightTest, TheFirstCascadeStartsAtTheViewsNearPlane) {
    Splits({10, 30, 80});
    // Cascade 0 has no split before it, so its start comes from the view. A near plane of 2 tells
    // this apart from the fixture's 1, which would give a radius of about 27.54 instead of 28.14.
    camera.SetFrustum(View(2.0f, 500.0f));
    mFrustum f;
    mOCS frame;
    sun->GetCullFrustum(dc, camera, 0, &f, &frame);
    // Slice 2 to 18: (-2, 2, -2) and (-18, 18, -18) are both sqrt(792) from (0, 30, 0).
    float n, fa, l, r, t, b;
    f.GetOrtho(&n, &fa, &l, &r, &t, &b);
    EXPECT_NEAR(r, std::sqrt(792.0f), 1e-3f);
}

struct NeedsCase {
    const char* name;
    int splits, sunType;
    float intensity;
    bool needed;
};
// Each row after the first changes one input of the lit case, so a failure points at the condition
// that was missed.
const NeedsCase kNeeds[] = {
    {"Lit", 3, 1, 1.0f, true},
    {"NoSplits", 0, 1, 1.0f, false},
    {"NoSun", 3, 0, 1.0f, false},
    {"DarkSun", 3, 1, 0.0f, false},
};

TEST_F(eSunLightTest, OnlyAViewWithALitSunAndCascadesNeedsIt) {
    for (const NeedsCase& c : kNeeds) {
        SCOPED_TRACE(c.name);
        sunTemplate->m_splitDistances.RemoveAll();
        // The distances go in without resetting the template, so the query has to follow the list
        // as it stands, including when it has just become empty.
        for (int i = 0; i < c.splits; ++i) Push(sunTemplate->m_splitDistances, 10.0f * static_cast<float>(i + 1));
        camera.SetSunType(c.sunType);
        camera.SetSunIntensity(c.intensity);
        EXPECT_EQ(sun->NeedsCulling(dc, camera), c.needed);
    }
}

TEST_F(eSunLightTest, ResetGivesAViewWideSphereAndCopiesTheDrawStateAtOnce) {
    sun->Reset(&pool, true);
    EXPECT_EQ(sun->GetVisVolume().radius, 10000.0f);
    EXPECT_EQ(sun->GetDrawState().GetVisRadius(), 10000.0f) << "the draw state is current";

    // A sun without a template must survive a reset, and it ends with an empty volume rather than
    // the view-wide one.
    eSunLight alone(nullptr);
    alone.Reset(&pool, true);
    EXPECT_TRUE(alone.GetVisVolume().IsEmpty());
}

TEST_F(eSunLightTest, CasterQueryByCascadeAndViewCount) {
    Splits({10, 30, 80});
    sunTemplate->m_minCasterRadius[1] = 3.0f;
    sunTemplate->m_occluderCasters[2] = true;
    struct Case {
        float lodScale;
        int i;
        float minRadius;
        bool occluders;
    };
    // At LOD scale 0.5 cascade 1 takes occluder casters although the flag is set for cascade 2
    // alone, while its minimum radius still comes from its own slot; cascade 0 is unaffected.
    // Index 3 lies past the three cascades and gets the defaults.
    for (const Case& c : {Case{1.0f, 0, 0.0f, false}, Case{1.0f, 1, 3.0f, false}, Case{1.0f, 2, 0.0f, true},
                          Case{0.5f, 1, 3.0f, true}, Case{0.5f, 0, 0.0f, false}, Case{1.0f, 3, 0.0f, false}}) {
        SCOPED_TRACE(c.i);
        SCOPED_TRACE(c.lodScale);
        dc.SetLODScale(c.lodScale);
        // The outputs start at values that differ from the expected ones, so a result that is left
        // unwritten fails the test.
        bool ignore = true, occluders = !c.occluders;
        float radius = -1.0f;
        int list = -1;
        sun->GetSubCullInfo(dc, camera, c.i, &ignore, &radius, &occluders, &list);
        EXPECT_FALSE(ignore);
        EXPECT_EQ(radius, c.minRadius);
        EXPECT_EQ(occluders, c.occluders);
        EXPECT_EQ(list, c.i + 1) << "the view's own list comes first";
    }
}

TEST_F(eSunLightTest, ConstantsHoldTheSplitsAndTheBlendZones) {
    Splits({10, 30, 80});
    Map(512, false);
    camera.SetSun(0.0f, -90.0f, mVec3(1.0f, 0.5f, 0.25f));
    camera.SetSunIntensity(2.0f);
    sun->DrawSetup(dc, camera);
    // Held by reference, so the checks after the second setup below read the new values through
    // the same name.
    const eDrawContext::eLightConstants& c = dc.GetLightConstants();
    // Colour times intensity: 0.5 * 2 = 1 for green and 0.25 * 2 = 0.5 for blue.
    EXPECT_EQ(c.colour, mVec4(2.0f, 1.0f, 0.5f, 2.0f));
    EXPECT_EQ(c.splitDistances, mVec4(10, 30, 80, 0));
    // Each zone starts half the overlap before its split and is 16 wide.
    EXPECT_EQ(c.cascadeFades[0], mVec4(2, 1.0f / 16, 22, 1.0f / 16));
    // Two cascades share a vector as pairs of start and reciprocal width, so the third cascade
    // opens the second vector and the unused pair stays zero. At a split the pair gives one half:
    // (10 - 2) / 16 = 0.5.
    EXPECT_EQ(c.cascadeFades[1], mVec4(72, 1.0f / 16, 0, 0));
    EXPECT_EQ(c.radius.x, 1.0f / 80) << "the light reaches the last split";
    EXPECT_EQ(dc.GetTexelSize(), mVec4(1.0f / 512, 1.0f / 512, 0, 0));

    Splits({10, 30}, 0.0f);
    sun->DrawSetup(dc, camera);
    // A zero width has no finite reciprocal. FLT_MAX still gives 0 exactly at the split, where
    // infinity times zero would be NaN, and a huge value just past it.
    EXPECT_EQ(c.cascadeFades[0], mVec4(10, FLT_MAX, 30, FLT_MAX)) << "no overlap: a hard edge";
}

// The constants hold the distances in one four-component vector, so the count, the maps, the
// constants and the lit range must all stop at four together.
TEST_F(eSunLightTest, SixSplitsBehaveAsFour) {
    Splits({10, 20, 40, 80, 160, 320});
    EXPECT_EQ(sun->GetSplitDistanceCount(dc), 4);
    EXPECT_EQ(sunTemplate->GetNumShadowMaps(dc), 4);
    sun->DrawSetup(dc, camera);
    EXPECT_EQ(dc.GetLightConstants().splitDistances, mVec4(10, 20, 40, 80));
    mFrustum f;
    sun->GetLocalFrustum(dc, &f, camera);
    // The plane stores its distance negated, hence the sign. The result is 80, not the 320 of the
    // last split in the list.
    EXPECT_EQ(-f.plane[mFrustum::kFar].d, 80.0f) << "the view is lit up to the fourth split";
}

// Adds the render state host around the sun tests. It comes up after the base fixture and goes
// down before it, so the sun and the template outlive it.
class eSunLightPassTest : public eSunLightTest {
protected:
    void SetUp() override {
        eSunLightTest::SetUp();
        gx.Up();
    }
    void TearDown() override {
        gx.Down();
        eSunLightTest::TearDown();
    }
    RenderStateHost gx;
};

TEST_F(eSunLightPassTest, ASingleBufferIsAnAtlasOfFourTiles) {
    Splits({10, 30, 80, 200});
    Map(512, true);
    TurnView();
    // Two tiles of 512 along each side make 1024.
    EXPECT_EQ(sun->GetShadowBufferSize(dc, 0, camera), 1024);
    // The target is smaller than a single tile, so the expected rectangles can come from the
    // buffer size passed to the setup but not from the target's own dimensions.
    eRenderTarget* target = eRenderTargetMgr::Allocate(eRenderSurface::kSurfaceType2D, 64, 64, 0,
                                                       eRenderSurface::kFormatNone, eRenderSurface::kFormatNone);
    ASSERT_NE(target, nullptr);
    const eViewport tiles[4] = {{0, 0, 512, 512}, {512, 0, 512, 512}, {0, 512, 512, 512}, {512, 512, 512, 512}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        eCamera shadow;
        ASSERT_TRUE(sun->ShadowSetup(dc, camera, true, 2, i, 0, 1024, &shadow, target));
        EXPECT_EQ(shadow.GetViewport(), tiles[i]);
        // The scissor matches the viewport, which keeps a cascade's pass from writing into its
        // neighbours' tiles.
        EXPECT_EQ(dc.GetScissor(), tiles[i]);
        mFrustum f;
        mOCS frame;
        sun->GetCullFrustum(dc, camera, i, &f, &frame);
        // The pass must draw with the very frame that was used for culling, snapping included;
        // otherwise casters could be culled against one volume and drawn into another.
        EXPECT_EQ(shadow.GetCameraToWorld(), frame);
        EXPECT_TRUE(sun->ShadowSetup(dc, camera, false, 2, i, 0, 1024, &shadow, target));
    }
    eRenderTargetMgr::Free(target);

    // Cascade k's projection lands in its tile: the middle of its map at the tile's
    // middle, its right and top edges at the tile's right and top.
    sun->DrawSetup(dc, camera);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        mFrustum f;
        mOCS frame;
        sun->GetCullFrustum(dc, camera, k, &f, &frame);
        // The right plane's d is the negated half width of the box. The box is square, so the same
        // r also reaches the top edge.
        const float r = -f.plane[mFrustum::kRight].d;
        mVec3 middle, corner;
        middle.AddScaled(frame.position, frame.basis.Y, 100.0f);
        corner.AddScaled(middle, 1.0f, frame.basis.X, r, frame.basis.Z, r);
        const mMatrix4& m = dc.GetLightConstants().shadowProjection[k];
        // Tiles run left to right, then down: cascade 3 has column 1 and row 1, so it starts at
        // (0.5, 0.5).
        const float u0 = 0.5f * static_cast<float>(k % 2), v0 = 0.5f * static_cast<float>(k / 2);
        const mVec3 a = Project(m, ViewSpace(middle));
        EXPECT_NEAR(a.x, u0 + 0.25f, 1e-4f);
        EXPECT_NEAR(a.y, v0 + 0.25f, 1e-4f);
        const mVec3 b = Project(m, ViewSpace(corner));
        EXPECT_NEAR(b.x, u0 + 0.5f, 1e-4f);
        // The top edge lands at the tile's smallest v because v grows downwards while the camera's
        // Z points up. For cascade 3 the corner is (1.0, 0.5).
        EXPECT_NEAR(b.y, v0, 1e-4f);
    }
}

TEST_F(eSunLightPassTest, SeparateMapsFillTheirWholeTarget) {
    Splits({10, 30});
    Map(256, false);
    TurnView();
    EXPECT_EQ(sun->GetShadowBufferSize(dc, 1, camera), 256);
    sun->DrawSetup(dc, camera);
    mFrustum f;
    mOCS frame;
    sun->GetCullFrustum(dc, camera, 1, &f, &frame);
    mVec3 middle;
    middle.AddScaled(frame.position, frame.basis.Y, 50.0f);
    const mVec3 a = Project(dc.GetLightConstants().shadowProjection[1], ViewSpace(middle));
    // There is no tile scale or offset here. In the atlas, the middle of cascade 1 would land at
    // (0.75, 0.25).
    EXPECT_NEAR(a.x, 0.5f, 1e-4f);
    EXPECT_NEAR(a.y, 0.5f, 1e-4f);
}

// A sun whose draws are counted by the material each sub-draw asks for.
class tCountingSun : public eSunLight {
public:
    explicit tCountingSun(cBase* owner) : eSunLight(owner) {}
    // A null material does not stop the loop, so the sun goes on to ask for the next sub-draw and
    // the list records their order. The method is const, which is why the list is mutable.
    const eMaterial* GetMaterial(eDrawContext&, const eCamera&, int i) const override {
        subDraws.push_back(i);
        return nullptr;
    }
    mutable std::vector<int> subDraws;
};

TEST_F(eSunLightPassTest, CascadeBlendDrawsEachCascadeAndEachZoneApart) {
    Splits({10, 30, 80});
    camera.SetFrustum(View(1.0f, 500.0f));
    // Inside 0, zone 0, inside 1, zone 1, inside 2, zone 2 out to 0.99 of the far plane.
    const float bounds[6][2] = {{1, 2}, {2, 18}, {18, 22}, {22, 38}, {38, 72}, {72, 495}};
    sun->SetCascadeBlend(true);
    // The count is the room for four cascades at two draws each, not the number in use: the three
    // cascades here issue six draws.
    EXPECT_EQ(sun->GetSubDrawCount(), 8);
    for (int j = 0; j < 6; ++j) {
        float n, f;
        sun->GetSubDrawRange(dc, camera, j, &n, &f);
        EXPECT_FLOAT_EQ(n, bounds[j][0]) << j;
        EXPECT_FLOAT_EQ(f, bounds[j][1]) << j;
    }

    tCountingSun counting(nullptr);
    counting.SetTemplate(sunTemplate);
    eDrawContext::eInfo info{};
    eDrawContext::eState state(dc, camera, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
    counting.Draw(dc, camera, info, state);
    EXPECT_EQ(counting.subDraws, std::vector<int>{0}) << "one draw without cascade blend";
    counting.subDraws.clear();
    counting.SetCascadeBlend(true);
    counting.Draw(dc, camera, info, state);
    EXPECT_EQ(counting.subDraws, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    counting.subDraws.clear();
    // Both suns share this template, so the new splits reach the counting sun without further
    // setup. The list is cleared first because it keeps growing from draw to draw.
    Splits({10, 20, 40, 80, 160, 320});
    counting.Draw(dc, camera, info, state);
    EXPECT_EQ(counting.subDraws, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "six splits draw as four";
}

}  // namespace
