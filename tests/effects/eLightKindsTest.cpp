// The local light kinds: the spot's cone and box, the spot-omni's bounding box, the
// visibility spheres, materials, constants and shadow cameras of each kind.
#include "effects/eLocalLights.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/mMath.h"
#include "math/mOCS.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eRenderTarget.h"
#include "render/eRenderer.h"
#include "render/eTexture.h"
#include "tests/effects/LightFixture.h"
#include "tests/support/RenderStateFixture.h"

namespace {

// --- The spot's volume ---------------------------------------------------------------------------

struct SpotCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // The angle is the full cone in degrees, not half of it. Width and height are the source
    // rectangle at the light, and the radius is how far the beam reaches from there.
    float width, height, angle, radius;
    bool ortho;
    // Distances are measured from the apex, which lies behind the light, hence the negative apexY.
    // For Wide90, t = 1 and d = 2 / 2 / 1 = 1, so the apex is at -1, near is 1 and far is 1 + 4 =
    // 5. The vertical field is 2 atan(0.5 / 1) = 53.13 degrees, and the bounding radius is sqrt(50
    // + 16) = 8.124.
    float apexY, nearDist, farDist, hfov, vfov, bounding;
};

// Worked by hand: t = tan(angle / 2), d = max(w, h) / 2 / t, far = d + radius,
// bounding = sqrt((far t sqrt 2)^2 + radius^2); a box's is sqrt(diagonal^2 + radius^2).
const SpotCase kSpots[] = {
    {"Square90", 1, 1, 90, 4, false, -0.5f, 0.5f, 4.5f, 90, 90, 7.5166f},
    {"Wide90", 2, 1, 90, 4, false, -1.0f, 1.0f, 5.0f, 90, 53.1301f, 8.1240f},
    {"Box", 1, 1, 90, 4, true, 0.0f, 0.0f, 4.0f, 0, 0, 4.0620f},
    // A point spot keeps its cone angle instead of 2 atan(0 / 0).
    {"PointSpot", 0, 0, 60, 4, false, 0.0f, 0.0f, 4.0f, 60, 60, 5.1640f},
    // Cone angles are held in [1, 179]: 0 would put the apex at infinity.
    {"ZeroAngle", 1, 1, 0, 4, false, -57.2943f, 57.2943f, 61.2943f, 1, 1, 4.0709f},
    {"FlatAngle", 1, 1, 180, 4, false, -0.0043634f, 0.0043634f, 4.0043634f, 179, 179, 648.9307f},
};

class eSpotShapeTest : public ::testing::TestWithParam<SpotCase> {};

// One case goes through three results of Set: the apex, the frustum seen from the apex, and the
// same volume seen from the light. They have to agree, since near and far are counted from the
// apex while the source rectangle sits at the light.
TEST_P(eSpotShapeTest, ApexPlanesFieldsOfViewAndBoundingRadius) {
    const SpotCase& c = GetParam();
    eSpotShape s;
    s.Set(c.width, c.height, c.angle, c.radius, c.ortho);
    // The tolerance grows with the expected radius. FlatAngle expects about 649, where a fixed
    // 1e-4 would be close to the last digit a float can hold; scaled, it allows about 0.065.
    const float tol = 1e-4f * mMax(1.0f, mAbs(c.bounding));
    EXPECT_NEAR(s.apexOffset.x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.apexOffset.y, c.apexY, 1e-3f);
    EXPECT_NEAR(s.apexOffset.z, 0.0f, 1e-6f);
    EXPECT_NEAR(s.boundingRadius, c.bounding, tol);
    // The two planes face opposite ways, so the far distance appears with its sign turned.
    // Square90 has d = 0.5 on the near plane and -4.5 on the far one.
    EXPECT_NEAR(s.localFrustum.plane[mFrustum::kNear].d, c.nearDist, 1e-3f);
    EXPECT_NEAR(-s.localFrustum.plane[mFrustum::kFar].d, c.farDist, 1e-3f);
    EXPECT_EQ(s.localFrustum.IsOrtho(), c.ortho);
    // A box has parallel sides and no field of view, so the zeros in its table row are not
    // compared.
    if (!c.ortho) {
        float h, v;
        s.localFrustum.GetFOV(&h, &v);
        EXPECT_NEAR(h, c.hfov, 1e-2f);
        EXPECT_NEAR(v, c.vfov, 1e-2f);
    }

    // The offset volume's aperture is the source rectangle through the light.
    mVec3 corners[8];
    // Starting from 99 makes a source corner that GetCorners fails to write stand out, as no case
    // has a rectangle that large.
    for (mVec3& p : corners) p.Set(99.0f, 99.0f, 99.0f);
    s.offsetFrustum.GetCorners(corners);
    for (int i = 0; i < 8; ++i) {
        // A point spot has no width to divide by, and this is where a 0 / 0 on the way to the
        // corners would show up. The check stops the test, since comparing NaNs further on would
        // only add noise.
        ASSERT_TRUE(std::isfinite(corners[i].x) && std::isfinite(corners[i].y) && std::isfinite(corners[i].z)) << i;
    }
    // The first four corners are the near ones. Bit 0 of the index picks right over left and bit 1
    // picks top over bottom: for Wide90, corner 3 is (1, 0, 0.5). Their y is 0 because this volume
    // is measured from the light and not from the apex.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, (i & 1 ? 0.5f : -0.5f) * c.width, 1e-3f) << i;
        EXPECT_NEAR(corners[i].y, 0.0f, 1e-3f) << i;
        EXPECT_NEAR(corners[i].z, (i & 2 ? 0.5f : -0.5f) * c.height, 1e-3f) << i;
    }
}

// Cases are named from the table, so a failure reads as PointSpot and not as a bare index.
INSTANTIATE_TEST_SUITE_P(Spots, eSpotShapeTest, ::testing::ValuesIn(kSpots),
                         [](const ::testing::TestParamInfo<SpotCase>& i) { return std::string(i.param.name); });

// --- Kinds made from templates -------------------------------------------------------------------

class eLightKindsTest : public fixture::LightTest {
protected:
    // A light of the template's kind with the parameters given.
    template <typename T>
    T* New(eLightTypeTemplate* t, const eLightParameters& p) {
        // The light is made through the template, as the template settles its kind and some of its
        // behaviour. The caller owns the result and deletes it.
        eGeom* geom = nullptr;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, t, &geom);
        // A light of another kind gives null here. The expectation after it does not end the test,
        // so callers check the pointer again before they use it.
        T* light = dcast<T*>(geom);
        EXPECT_NE(light, nullptr);
        if (light) light->SetProperties(p.MakeProperties(eLightTypeTemplate::kLightTypeTemplate));
        return light;
    }
    // Parameters that are not named here keep their defaults. The spot-omni tests add the second
    // radius themselves.
    static eLightParameters Spot(float w, float h, float angle, float radius) {
        eLightParameters p;
        p.m_fWidth = w;
        p.m_fHeight = h;
        p.m_fConeAngle = angle;
        p.m_fRadius = radius;
        return p;
    }
};

// The sphere depends on both the parameters and the template: the same numbers give 7.5166 for a
// cone and 4.0620 for a box.
TEST_F(eLightKindsTest, TheSpotsVisibilitySphereIsItsBoundingSphereWithATemplate) {
    eSpotLightTemplate* t = Make<eSpotLightTemplate>(1);
    eSpotLight* cone = New<eSpotLight>(t, Spot(1, 1, 90, 4));
    ASSERT_NE(cone, nullptr);
    EXPECT_NEAR(cone->GetVisVolume().radius, 7.5166f, 1e-4f);
    t->m_bOrthographic = true;
    // The flag belongs to the template, so the light is given its properties again to have the
    // volume worked out anew. The parameters are the same as before, which leaves the flag as the
    // cause of the change.
    cone->SetProperties(Spot(1, 1, 90, 4).MakeProperties(eLightTypeTemplate::kLightTypeTemplate));
    EXPECT_NEAR(cone->GetVisVolume().radius, 4.0620f, 1e-4f) << "an orthographic template makes a box";

    // Made without a template, the light can't know whether it is a cone or a box, and its volume
    // has to stay empty.
    eSpotLight alone(nullptr);
    alone.SetProperties(Spot(1, 1, 90, 4).MakeProperties(eLightTypeTemplate::kLightTypeTemplate));
    EXPECT_TRUE(alone.GetVisVolume().IsEmpty()) << "no template, no volume";
    delete cone;
}

// The box joins two shapes around the light: the cone sets its far end and its sides, the omni
// sphere its back. The visibility sphere does not add the two but takes the larger radius.
TEST_F(eLightKindsTest, TheSpotOmniBoxHoldsTheConeAndTheOmniSphere) {
    eSpotOmniLightTemplate* t = Make<eSpotOmniLightTemplate>(1);
    eLightParameters p = Spot(1, 1, 90, 4);
    p.m_fRadius2 = 2.0f;
    eSpotOmniLight* light = New<eSpotOmniLight>(t, p);
    ASSERT_NE(light, nullptr);
    // Cone from y = 0 to y = 4 (apex 0.5 behind), 4.5 wide each way at its far end;
    // the sphere reaches 2 behind.
    float n, f, l, r, top, bottom;
    light->GetBoundingFrustum().GetOrtho(&n, &f, &l, &r, &top, &bottom);
    // Near is negative because the box begins behind the light, by the omni radius of 2. The cone
    // by itself would begin at 0.
    EXPECT_NEAR(n, -2.0f, 1e-4f);
    EXPECT_NEAR(f, 4.0f, 1e-4f);
    EXPECT_NEAR(l, -4.5f, 1e-4f);
    EXPECT_NEAR(r, 4.5f, 1e-4f);
    EXPECT_NEAR(top, 4.5f, 1e-4f);
    EXPECT_NEAR(bottom, -4.5f, 1e-4f);
    EXPECT_NEAR(light->GetVisVolume().radius, 7.5166f, 1e-4f) << "the larger of the two radii";
    // With 9 the omni part outgrows the cone's 7.5166, so the other side of the comparison
    // decides.
    p.m_fRadius2 = 9.0f;
    light->SetProperties(p.MakeProperties(eLightTypeTemplate::kLightTypeTemplate));
    EXPECT_NEAR(light->GetVisVolume().radius, 9.0f, 1e-4f);
    delete light;
}

}  // namespace

// --- Maps, constants and shadow cameras ----------------------------------------------------------

namespace {

class eLightKindPassTest : public eLightKindsTest {
protected:
    // Shadow passes select their targets on the graphics processor.
    void SetUp() override {
        // The base fixture goes up first and comes down last, so the render state exists only
        // while the base one does.
        eLightKindsTest::SetUp();
        gx.Up();
    }
    void TearDown() override {
        gx.Down();
        eLightKindsTest::TearDown();
    }
    // The light's state as drawing reads it, at `at` with the identity basis.
    static void Place(eLight* light, const mVec3& at) {
        // The order matters: set the transform, bring it up to date, then copy. Drawing reads the
        // copy, so a test that skipped this would see the light where it was before.
        light->SetLocalToWorld(mOCS(at, mBasis::Identity()));
        light->GetLocalToWorld();  // brings the dirty transform up to date
        light->CopyUpdateToDrawState();
    }
    // (p, 1) times m, divided by w.
    static mVec3 Project(const mMatrix4& m, const mVec3& p) {
        mVec4 h;
        m.Xform(p, &h);
        // There is no guard against w = 0, so points must not lie level with the apex. Those used
        // here are 2 or 2.5 in front of it.
        return mVec3(h.x / h.w, h.y / h.w, h.z / h.w);
    }
    // Used for colours, where a byte such as 51 / 255 does not come out exact; the constants made
    // of plain binary fractions are compared for equality.
    static void ExpectNear(const mVec4& got, const mVec4& want) {
        EXPECT_NEAR(got.x, want.x, 1e-5f);
        EXPECT_NEAR(got.y, want.y, 1e-5f);
        EXPECT_NEAR(got.z, want.z, 1e-5f);
        EXPECT_NEAR(got.w, want.w, 1e-5f);
    }
    // A view somewhere else, turned, so that the way back from its camera space counts.
    static eCamera View() {
        eCamera c;
        mOCS frame;
        // Three different angles and an off-centre position mean that a missing or swapped
        // transform can't cancel out by chance.
        frame.basis.SetHPR(30.0f, 10.0f, 5.0f);
        frame.position.Set(-7.0f, -20.0f, 3.0f);
        c.SetCameraToWorld(frame, false, false);
        return c;
    }
    // The view's camera space of a world point, as the shaders get it.
    static mVec3 ViewSpace(const eCamera& view, const mVec3& p) {
        mVec3 out;
        Xform(&out, p, view.GetWorldToCamera());
        return out;
    }

    RenderStateHost gx;
    eDrawContext dc;
};

// Index 0 is the cone with a flat map, index 1 the omni part with a cube. The two are given
// different settings throughout, so that an answer taken from the wrong index fails.
TEST_F(eLightKindPassTest, SpotOmniMapsAreA2DAndACubeEachWithItsOwnMethodSizeAndSoftness) {
    eSpotOmniLightTemplate* t = Make<eSpotOmniLightTemplate>(1);
    t->m_shadowType[0] = eLightTypeTemplate::kShadowDynamic;
    t->m_shadowType[1] = eLightTypeTemplate::kShadowCached;
    // The enum's value is the map size itself, which is why a plain number can be cast and later
    // shifted.
    t->m_shadowMapSize[0] = static_cast<eLightTypeTemplate::eShadowMapSize>(256);
    t->m_shadowMapSize[1] = static_cast<eLightTypeTemplate::eShadowMapSize>(128);
    t->m_bSoftShadows[1] = true;
    eLightParameters p = Spot(1, 1, 90, 4);
    p.m_fRadius2 = 2.0f;
    eSpotOmniLight* light = New<eSpotOmniLight>(t, p);
    ASSERT_NE(light, nullptr);
    Place(light, mVec3(0, 0, 0));
    EXPECT_FALSE(light->UseCubeMapShadowBuffer(0));
    EXPECT_TRUE(light->UseCubeMapShadowBuffer(1));
    EXPECT_FALSE(light->IsSoftShadow(0));
    EXPECT_TRUE(light->IsSoftShadow(1));

    // From (20, 0, 0): the cone's sphere sits halfway along the beam, (0, 2, 0) with
    // half of 7.5166: d / r = (sqrt(404) - 3.7583) / 3.7583 = 4.35, 256 >> 2 = 64.
    // The omni's: (20 - 2) / 2 = 9, 128 >> 3 = 16, held at 32.
    eCamera camera;
    camera.SetCameraToWorld(mOCS(mVec3(20, 0, 0), mBasis::Identity()), false, false);
    // The map halves each time the distance ratio doubles: 4.35 lies between 4 and 8, which gives
    // two halvings, and 9 lies between 8 and 16, which gives three. The omni's 128 would go down
    // to 16 but is held at the lower limit of 32.
    EXPECT_EQ(light->GetShadowBufferSize(dc, 0, camera), 64);
    EXPECT_EQ(light->GetShadowBufferSize(dc, 1, camera), 32);
    EXPECT_EQ(light->GetShadowType(dc, 0, camera), eLightTypeTemplate::kShadowDynamic);
    EXPECT_EQ(light->GetShadowType(dc, 1, camera), eLightTypeTemplate::kShadowCached);
    delete light;
}

// Both kinds share the same expectations: the camera stands at the light itself, with no offset
// apex as the spot has.
TEST_F(eLightKindPassTest, CubeMapLightsPlaceAFaceCameraAtTheLight) {
    eSurfaceLightTemplate* st = Make<eSurfaceLightTemplate>(1);
    eOmniLightTemplate* ot = Make<eOmniLightTemplate>(2);
    eLightParameters p;
    p.m_fRadius = 6.0f;
    eSurfaceLight* surface = New<eSurfaceLight>(st, p);
    eOmniLight* omni = New<eOmniLight>(ot, p);
    ASSERT_TRUE(surface && omni);
    // The target belongs to the test, which hands it back at the end. ShadowSetup refuses to work
    // without one.
    eRenderTarget* target = eRenderTargetMgr::Allocate(eRenderSurface::kSurfaceType2D, 64, 64, 0,
                                                       eRenderSurface::kFormatNone, eRenderSurface::kFormatNone);
    ASSERT_NE(target, nullptr);
    const eCamera view = View();
    // The casts give the list one element type; the calls inside still reach each light's own
    // kind.
    for (eLight* light : {static_cast<eLight*>(surface), static_cast<eLight*>(omni)}) {
        SCOPED_TRACE(light == surface ? "surface" : "omni");
        Place(light, mVec3(1, 2, 3));
        EXPECT_TRUE(light->UseCubeMapShadowBuffer(0)) << "a cube even for the front half-space";
        eCamera shadow;
        ASSERT_TRUE(light->ShadowSetup(dc, view, true, 2, 0, 4, 64, &shadow, target));
        EXPECT_EQ(shadow.GetPosition(), mVec3(1, 2, 3));
        float h, v;
        shadow.GetFrustum().GetFOV(&h, &v);
        // Six square views of 90 degrees meet edge to edge around a point, which is what a cube
        // map needs. A narrower view would leave gaps between the faces.
        EXPECT_NEAR(h, 90.0f, 1e-3f);
        EXPECT_NEAR(v, 90.0f, 1e-3f);
        EXPECT_FLOAT_EQ(shadow.GetNear(), 0.01f);
        // The far plane is the light's radius.
        EXPECT_FLOAT_EQ(shadow.GetFar(), 6.0f);
        EXPECT_EQ(shadow.GetViewport(), eViewport(0, 0, 64, 64));
        // The scissor has to follow the viewport, or a rectangle left from an earlier pass could
        // cut the face off.
        EXPECT_EQ(dc.GetScissor(), eViewport(0, 0, 64, 64));
        EXPECT_TRUE(light->ShadowSetup(dc, view, false, 2, 0, 4, 64, &shadow, target));
        EXPECT_FALSE(light->ShadowSetup(dc, view, true, 2, 0, 4, 64, &shadow, nullptr)) << "no target, no pass";
    }
    eRenderTargetMgr::Free(target);
    delete surface;
    delete omni;
}

// This kind reports no shadow maps, but callers may still ask about map 0. Each question has to
// get a harmless answer: type 0, size 0, no sub-cull list and no pass.
TEST_F(eLightKindPassTest, AnAmbientOccluderHasNoShadowPassWhateverItIsAsked) {
    eAmbientOccluderLightTemplate* t = Make<eAmbientOccluderLightTemplate>(1);
    eAmbientOccluderLight* light = New<eAmbientOccluderLight>(t, eLightParameters());
    ASSERT_NE(light, nullptr);
    Place(light, mVec3(0, 0, 0));
    EXPECT_EQ(t->GetNumShadowMaps(dc), 0);
    const eCamera view = View();
    EXPECT_EQ(light->GetShadowType(dc, 0, view), 0);
    EXPECT_FALSE(light->GenerateShadows(dc, 0, view));
    EXPECT_EQ(light->GetShadowBufferSize(dc, 0, view), 0);
    // The outputs start from values that are not the usual defaults. The flag starts as true, so
    // finding false later proves that it was written even though no list is returned.
    bool ignore = true;
    float radius = 1.0f;
    bool occluders = true;
    int list = 7;
    EXPECT_EQ(light->GetSubCullInfo(dc, view, 0, &ignore, &radius, &occluders, &list).Get(), nullptr);
    EXPECT_FALSE(ignore);
    eRenderTarget* target = eRenderTargetMgr::Allocate(eRenderSurface::kSurfaceType2D, 64, 64, 0,
                                                       eRenderSurface::kFormatNone, eRenderSurface::kFormatNone);
    eCamera shadow;
    // A target is passed, because a null one makes other kinds refuse as well. Here the refusal
    // has to come from the kind of light.
    EXPECT_FALSE(light->ShadowSetup(dc, view, true, 2, 0, 0, 64, &shadow, target));
    eRenderTargetMgr::Free(target);
    delete light;
}

// The expected constants come from three places: the light's parameters, its position in the draw
// state and the template.
TEST_F(eLightKindPassTest, OmniConstants) {
    eOmniLightTemplate* t = Make<eOmniLightTemplate>(1);
    t->m_shadow.bias[0] = -0.25f;
    t->m_shadow.bias[1] = 0.75f;
    eLightParameters p;
    p.m_fRadius = 8.0f;
    // The inner radius is 8 x 0.5 = 4, so the third radius constant is 1 / (4 - 8) = -0.25.
    // Multiplied by (distance - 8) it gives 1 at the inner radius and 0 at the outer one.
    p.m_fInnerRadiusFraction = 0.5f;
    p.m_fIntensity = 2.0f;
    // Alpha comes first, then red, green and blue. Green is 51 / 255 = 0.2, and times the
    // intensity of 2 it becomes 0.4; alpha is scaled in the same way.
    p.m_color = eColor(255, 255, 51, 0);
    p.m_bNoSpecular = true;
    eOmniLight* light = New<eOmniLight>(t, p);
    ASSERT_NE(light, nullptr);
    Place(light, mVec3(4, 5, 6));
    light->DrawSetup(dc, View());
    const eDrawContext::eLightConstants& c = dc.GetLightConstants();
    ExpectNear(c.colour, mVec4(2.0f, 0.4f, 0.0f, 2.0f));  // RGBA times the intensity
    // Turning specular off shows up as an amount of 0 in the constants.
    EXPECT_EQ(c.specAmount.x, 0.0f);
    EXPECT_EQ(c.position, mVec3(4, 5, 6));
    // (1 / 8, 8, 1 / (8 x 0.5 - 8)).
    EXPECT_EQ(c.radius, mVec4(0.125f, 8.0f, -0.25f, 0.0f));
    // The biases are taken from the template and are not among the light's parameters.
    EXPECT_EQ(c.shadowBiases[0], -0.25f);
    EXPECT_EQ(c.shadowBiases[1], 0.75f);
    // Matrices here are used with row vectors, so the position is found in the last row.
    EXPECT_EQ(dc.GetLocalToWorld().row[3], mVec4(4, 5, 6, 1));
    // The draw colour stays white. The light's colour travels in the constants, and tinting here
    // as well would apply it twice.
    EXPECT_EQ(dc.GetColor(), eColor(255, 255, 255, 255));
    delete light;
}

// Two things have to agree: the matrix that shading uses to look into the map, and the camera that
// fills the map. Both start from the apex and cover the same cone; a mismatch would shift the
// shadows.
TEST_F(eLightKindPassTest, TheSpotsShadowProjectionTakesItsConeToTheWholeMap) {
    eSpotLightTemplate* t = Make<eSpotLightTemplate>(1);
    eTexture* projected = Make<eTextureMap>(2);
    t->m_projectedTexture = projected;
    eSpotLight* light = New<eSpotLight>(t, Spot(1, 1, 90, 4));
    ASSERT_NE(light, nullptr);
    Place(light, mVec3(3, 4, 5));
    const eCamera view = View();
    light->DrawSetup(dc, view);
    const eDrawContext::eLightConstants& c = dc.GetLightConstants();
    EXPECT_EQ(c.attenuation.Get(), projected) << "the template's texture stands in for the light's";
    // Half of 90 degrees is 45, whose cosine is the square root of a half.
    EXPECT_NEAR(c.angle.x, std::sqrt(0.5f), 1e-6f) << "cos of half the cone";
    EXPECT_EQ(c.direction, mVec3(0, 1, 0));
    EXPECT_EQ(c.radius.y, 4.0f);
    // The near plane passes through the light, facing along the beam.
    EXPECT_NEAR(c.nearPlane.y, 1.0f, 1e-6f);
    // The plane holds the points whose dot product with the normal equals d, so d is the light's
    // world y of 4.
    EXPECT_NEAR(c.nearPlane.d, 4.0f, 1e-5f);

    // The apex is at (3, 3.5, 5): the axis lands in the middle of the map, the right
    // plane at u = 1 and the top plane at v = 0 (rows run down).
    struct Point {
        mVec3 world;
        float u, v;
    };
    // The last three points are 2 in front of the apex and up to 2 to the side, which at 45
    // degrees is right on the cone's edge. The last one is 2 left and 2 down, so it lands in the
    // bottom left corner at (0, 1).
    for (const Point& q : {Point{{3, 6, 5}, 0.5f, 0.5f}, Point{{5, 5.5f, 5}, 1.0f, 0.5f},
                           Point{{3, 5.5f, 7}, 0.5f, 0.0f}, Point{{1, 5.5f, 3}, 0.0f, 1.0f}}) {
        // The matrix starts from the view's camera space and not from the world, so the point must
        // go through the same view that DrawSetup was given.
        const mVec3 uv = Project(c.shadowProjection[0], ViewSpace(view, q.world));
        EXPECT_NEAR(uv.x, q.u, 1e-4f) << q.world.x << " " << q.world.y << " " << q.world.z;
        EXPECT_NEAR(uv.y, q.v, 1e-4f) << q.world.x << " " << q.world.y << " " << q.world.z;
    }

    // The shadow camera: the cone itself, from the apex.
    eRenderTarget* target = eRenderTargetMgr::Allocate(eRenderSurface::kSurfaceType2D, 64, 64, 0,
                                                       eRenderSurface::kFormatNone, eRenderSurface::kFormatNone);
    eCamera shadow;
    ASSERT_TRUE(light->ShadowSetup(dc, view, true, 2, 0, 0, 128, &shadow, target));
    // The apex is half a unit behind the light: 4 - 0.5 = 3.5.
    EXPECT_EQ(shadow.GetPosition(), mVec3(3, 3.5f, 5));
    // Seen from the apex, near 0.5 is the source rectangle at y = 4 and far 4.5 is the end of the
    // beam at y = 8. Anything between the apex and the light is left out of the map.
    EXPECT_FLOAT_EQ(shadow.GetNear(), 0.5f);
    EXPECT_FLOAT_EQ(shadow.GetFar(), 4.5f);
    // The viewport follows the size asked for, 128, and not the 64 of the target that was passed.
    EXPECT_EQ(shadow.GetViewport(), eViewport(0, 0, 128, 128));
    eRenderTargetMgr::Free(target);
    delete light;
}

// The omni part has its own radius, inner fraction and intensity but shares the colour, so it
// fills a second pair of constants next to the cone's.
TEST_F(eLightKindPassTest, TheSpotOmniAddsTheOmniPartsRadiusAndColour) {
    eSpotOmniLightTemplate* t = Make<eSpotOmniLightTemplate>(1);
    eLightParameters p = Spot(1, 1, 90, 4);
    p.m_fRadius2 = 2.0f;
    // The inner radius is 2 x 0.75 = 1.5, which gives 1 / (1.5 - 2) = -2 as the third radius
    // constant.
    p.m_fInnerRadiusFraction2 = 0.75f;
    p.m_fIntensity2 = 0.5f;
    p.m_fIntensity = 2.0f;
    p.m_color = eColor(255, 255, 0, 51);
    eSpotOmniLight* light = New<eSpotOmniLight>(t, p);
    ASSERT_NE(light, nullptr);
    Place(light, mVec3(0, 0, 0));
    light->DrawSetup(dc, View());
    const eDrawContext::eLightConstants& c = dc.GetLightConstants();
    ExpectNear(c.colour, mVec4(2.0f, 0.0f, 0.4f, 2.0f));
    // The second intensity works on top of the first: red is 1 x 2 x 0.5 = 1 and blue is 0.2 x 2 x
    // 0.5 = 0.2.
    ExpectNear(c.colour2, mVec4(1.0f, 0.0f, 0.2f, 1.0f));  // the colour times the second intensity
    // (1 / 2, 2, 1 / (2 x 0.75 - 2)).
    EXPECT_EQ(c.radius2, mVec4(0.5f, 2.0f, -2.0f, 0.0f));
    delete light;
}

}  // namespace
