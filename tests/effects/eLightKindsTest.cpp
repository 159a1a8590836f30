// The local light kinds: the spot's cone and box, the spot-omni's bounding box, the
// visibility spheres, materials, constants and shadow cameras of each kind.
#include "effects/eLocalLights.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/mMath.h"
#include "math/mOCS.h"
#include "tests/effects/LightFixture.h"

namespace {

// --- The spot's volume ---------------------------------------------------------------------------

struct SpotCase {
    const char* name;
    float width, height, angle, radius;
    bool ortho;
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

TEST_P(eSpotShapeTest, ApexPlanesFieldsOfViewAndBoundingRadius) {
    const SpotCase& c = GetParam();
    eSpotShape s;
    s.Set(c.width, c.height, c.angle, c.radius, c.ortho);
    const float tol = 1e-4f * mMax(1.0f, mAbs(c.bounding));
    EXPECT_NEAR(s.apexOffset.x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.apexOffset.y, c.apexY, 1e-3f);
    EXPECT_NEAR(s.apexOffset.z, 0.0f, 1e-6f);
    EXPECT_NEAR(s.boundingRadius, c.bounding, tol);
    EXPECT_NEAR(s.localFrustum.plane[mFrustum::kNear].d, c.nearDist, 1e-3f);
    EXPECT_NEAR(-s.localFrustum.plane[mFrustum::kFar].d, c.farDist, 1e-3f);
    EXPECT_EQ(s.localFrustum.IsOrtho(), c.ortho);
    if (!c.ortho) {
        float h, v;
        s.localFrustum.GetFOV(&h, &v);
        EXPECT_NEAR(h, c.hfov, 1e-2f);
        EXPECT_NEAR(v, c.vfov, 1e-2f);
    }

    // The offset volume's aperture is the source rectangle through the light.
    mVec3 corners[8];
    for (mVec3& p : corners) p.Set(99.0f, 99.0f, 99.0f);
    s.offsetFrustum.GetCorners(corners);
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(std::isfinite(corners[i].x) && std::isfinite(corners[i].y) && std::isfinite(corners[i].z)) << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, (i & 1 ? 0.5f : -0.5f) * c.width, 1e-3f) << i;
        EXPECT_NEAR(corners[i].y, 0.0f, 1e-3f) << i;
        EXPECT_NEAR(corners[i].z, (i & 2 ? 0.5f : -0.5f) * c.height, 1e-3f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Spots, eSpotShapeTest, ::testing::ValuesIn(kSpots),
                         [](const ::testing::TestParamInfo<SpotCase>& i) { return std::string(i.param.name); });

// --- Kinds made from templates -------------------------------------------------------------------

class eLightKindsTest : public fixture::LightTest {
protected:
    // A light of the template's kind with the parameters given.
    template <typename T>
    T* New(eLightTypeTemplate* t, const eLightParameters& p) {
        eGeom* geom = nullptr;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, t, &geom);
        T* light = dcast<T*>(geom);
        EXPECT_NE(light, nullptr);
        if (light) light->SetProperties(p.MakeProperties(eLightTypeTemplate::kLightTypeTemplate));
        return light;
    }
    static eLightParameters Spot(float w, float h, float angle, float radius) {
        eLightParameters p;
        p.m_fWidth = w;
        p.m_fHeight = h;
        p.m_fConeAngle = angle;
        p.m_fRadius = radius;
        return p;
    }
};

TEST_F(eLightKindsTest, TheSpotsVisibilitySphereIsItsBoundingSphereWithATemplate) {
    eSpotLightTemplate* t = Make<eSpotLightTemplate>(1);
    eSpotLight* cone = New<eSpotLight>(t, Spot(1, 1, 90, 4));
    ASSERT_NE(cone, nullptr);
    EXPECT_NEAR(cone->GetVisVolume().radius, 7.5166f, 1e-4f);
    t->m_bOrthographic = true;
    cone->SetProperties(Spot(1, 1, 90, 4).MakeProperties(eLightTypeTemplate::kLightTypeTemplate));
    EXPECT_NEAR(cone->GetVisVolume().radius, 4.0620f, 1e-4f) << "an orthographic template makes a box";

    eSpotLight alone(nullptr);
    alone.SetProperties(Spot(1, 1, 90, 4).MakeProperties(eLightTypeTemplate::kLightTypeTemplate));
    EXPECT_TRUE(alone.GetVisVolume().IsEmpty()) << "no template, no volume";
    delete cone;
}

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
    EXPECT_NEAR(n, -2.0f, 1e-4f);
    EXPECT_NEAR(f, 4.0f, 1e-4f);
    EXPECT_NEAR(l, -4.5f, 1e-4f);
    EXPECT_NEAR(r, 4.5f, 1e-4f);
    EXPECT_NEAR(top, 4.5f, 1e-4f);
    EXPECT_NEAR(bottom, -4.5f, 1e-4f);
    EXPECT_NEAR(light->GetVisVolume().radius, 7.5166f, 1e-4f) << "the larger of the two radii";
    p.m_fRadius2 = 9.0f;
    light->SetProperties(p.MakeProperties(eLightTypeTemplate::kLightTypeTemplate));
    EXPECT_NEAR(light->GetVisVolume().radius, 9.0f, 1e-4f);
    delete light;
}

}  // namespace
