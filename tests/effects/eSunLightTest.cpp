// The sun light: cascade cameras fitted to slices of the view, texel snapping, the
// atlas tiles, its constants, its shadow passes and its draws over the view.
#include "effects/eSunLight.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/mMath.h"
#include "math/mOCS.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "tests/effects/LightFixture.h"
#include "tests/support/TestGeoms.h"

namespace {

using fixture::Push;

const float kRoot3372 = 58.0689245f;  // the radius of the 2-to-38 slice of a 90 x 90 view

// A 90 x 90 degree view volume.
mFrustum View(float nearDist = 1.0f, float farDist = 500.0f) {
    mFrustum f;
    f.SetFOV(90.0f, 90.0f, nearDist, farDist);
    return f;
}

TEST(eSunLightCascades, TheSliceSphereIsCentredOnTheAxisAndHoldsEveryCorner) {
    // Near corner (-2, 2, -2) and far corner (-38, 38, -38) are both sqrt(3372) from
    // (0, 60, 0): 4 + 58^2 + 4 = 38^2 + 22^2 + 38^2.
    const mSphere s = eSunLight::GetSliceSphere(View(), 2.0f, 38.0f);
    EXPECT_NEAR(s.x, 0.0f, 1e-4f);
    EXPECT_NEAR(s.y, 60.0f, 1e-3f);
    EXPECT_NEAR(s.z, 0.0f, 1e-4f);
    EXPECT_NEAR(s.radius, kRoot3372, 1e-3f);
}

TEST(eSunLightCascades, ASliceWithoutDepthIsCentredOnItsNearPlane) {
    const mSphere s = eSunLight::GetSliceSphere(View(), 10.0f, 10.0f);
    EXPECT_NEAR(s.y, 10.0f, 1e-4f);
    EXPECT_NEAR(s.radius, std::sqrt(200.0f), 1e-3f);
}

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
    const float texel = 2.0f * kRoot3372 / 512.0f;
    EXPECT_NEAR(frame.position.Dot(frame.basis.Y), want.Dot(frame.basis.Y), 1e-3f) << "forward is not snapped";
    for (const mVec3* axis : {&frame.basis.X, &frame.basis.Z}) {
        const float got = frame.position.Dot(*axis);
        const float before = want.Dot(*axis);
        // The remainder goes, so the coordinate moves towards 0 by less than a texel.
        EXPECT_LE(std::fabs(got), std::fabs(before) + 1e-3f);
        EXPECT_LT(std::fabs(got - before), texel) << "moved by less than a texel";
        const float texels = got / texel;
        EXPECT_NEAR(texels, std::round(texels), 2e-3f) << "a whole number of texels";
    }
}

TEST_F(eSunLightTest, TheFirstCascadeStartsAtTheViewsNearPlane) {
    Splits({10, 30, 80});
    camera.SetFrustum(View(2.0f, 500.0f));
    mFrustum f;
    mOCS frame;
    sun->GetCullFrustum(dc, camera, 0, &f, &frame);
    // Slice 2 to 18: (-2, 2, -2) and (-18, 18, -18) are both sqrt(792) from (0, 30, 0).
    float n, fa, l, r, t, b;
    f.GetOrtho(&n, &fa, &l, &r, &t, &b);
    EXPECT_NEAR(r, std::sqrt(792.0f), 1e-3f);
}

}  // namespace
