// Cameras: reset, fields of view shaped by the viewport, near and far, orthographic
// zoom, the screen camera, projections and the lazily rebuilt matrices, the depth
// and texture projections, distances and screen transforms; rectangles.
#include "render/eCamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/eConfigWii.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "math/eRect.h"
#include "tests/support/PlatformFixture.h"

namespace {

// Checks cameras by pushing points with known answers through their matrices and by reading
// frustums back. A test sets the viewport, the field of view or the zoom, and the position. The
// camera then derives its frustum from these and rebuilds its matrices when one is asked for.
// World space has y ahead and z up, while projection space looks along -z with y up, and many
// expected values turn on that change. The cameras read the video mode and the configuration from
// globals, which the fixture sets and puts back. The last test covers rectangles, without a
// camera.
constexpr float kTol = 1e-4f;

// Returns the point before any division by w. Callers divide for projections, while a plain camera
// view leaves w at 1.
mVec4 Apply(const mMatrix4& m, const mVec3& p) {
    mVec4 out;
    m.Xform(p, &out);
    return out;
}

// Degrees, worked with the double-precision library.
float Deg(double radians) { return static_cast<float>(radians * 180.0 / 3.14159265358979323846); }
double Tan(double degrees) { return std::tan(degrees * 3.14159265358979323846 / 180.0); }

// Without a configuration a camera uses its built-in defaults, so the results do not depend on one
// left by another test. A test that wants configured values makes its own.
class eCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_config = eConfigBase::s_pInstance;
        eConfigBase::s_pInstance = nullptr;
        // 640 x 480 in PAL 4:3, whose pixels are 1.2 wide.
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
        eVideo::s_videoMode = eVideo::kVideoModePAL;
        eVideoPlatform::s_bWidescreen = false;
    }
    // Puts back the configuration pointer as well as the video globals, since tests change both.
    void TearDown() override {
        eConfigBase::s_pInstance = m_config;
        m_video.Restore();
    }

private:
    // Constructed with the fixture, so before SetUp changes the video globals.
    fixture::SavedVideo m_video;
    eConfigBase* m_config = nullptr;
};

TEST_F(eCameraTest, ResetGivesTheDefaultView) {
    eCamera c(0x2);
    // Set to something other than the default, so the 0 read back below comes from the reset.
    c.SetCullType(5);
    c.Reset(0x2);
    // The reset keeps the flags passed in and adds 0x4 and 0x20 of its own.
    EXPECT_EQ(c.GetFlags(), 0x2u | 0x4u | 0x20u);
    EXPECT_EQ(c.GetCullType(), 0u);
    EXPECT_EQ(c.GetViewport(), eViewport(0, 0, 640, 480));
    EXPECT_NEAR(c.GetNear(), 0.05f, 1e-7f);
    EXPECT_NEAR(c.GetFar(), 600.0f, 1e-3f);
    float h = 0.0f, v = 0.0f;
    c.GetFrustum().GetFOV(&h, &v);
    // Both angles are 75 although the viewport is not square, because flag 0x40, which shapes the
    // view by the viewport, is not set.
    EXPECT_NEAR(h, 75.0f, kTol);
    EXPECT_NEAR(v, 75.0f, kTol);
    EXPECT_FLOAT_EQ(c.GetFOVScalar(), 1.0f);
    EXPECT_TRUE(c.GetFogEnabled());
    EXPECT_EQ(c.GetFogColor(), eColor(255, 255, 255, 255));
    EXPECT_EQ(c.GetFogStart(), 0.0f);
    EXPECT_EQ(c.GetFogEnd(), 1000.0f);
    EXPECT_FALSE(c.IsSunEnabled());
    EXPECT_EQ(c.GetSunPitch(), -90.0f);
    EXPECT_EQ(c.GetEnvColor(0).x, 0.2f);
    EXPECT_EQ(c.GetEnvColor(2).w, 1.0f);
    EXPECT_EQ(c.GetSunColor().x, 1.0f);
    EXPECT_EQ(c.GetCameraMask().Get(), 0xFFFFFFFFu);
    EXPECT_EQ(c.GetWorld(), nullptr);
    for (int i = 0; i < eCameraEffectMgr::kNumSlots; ++i) EXPECT_FALSE(c.GetCameraEffects().GetEntry(i).active);
}

TEST_F(eCameraTest, TheConfiguredFieldOfViewAndItsScalar) {
    // Constructing the configuration makes it the one cameras read. Its defaults are filled in
    // before the camera is made, because the constructor takes its view from them.
    eConfigWii config(nullptr);
    config.fDefaultFOV = 60.0f;
    config.fDefaultNear = 0.5f;
    config.fDefaultFar = 90.0f;
    eCamera c(0);
    EXPECT_NEAR(c.GetFrustum().GetHFOV(), 60.0f, kTol);
    EXPECT_NEAR(c.GetNear(), 0.5f, 1e-6f);
    c.SetFOV(75.0f, 1.0f, 100.0f);
    // The scalar is the angle set over the configured one: 75 / 60 = 1.25. The point lies 5 from
    // the camera at the origin, so the scaled distance is 5 x 1.25 = 6.25.
    EXPECT_NEAR(c.GetFOVScalar(), 1.25f, 1e-5f);
    EXPECT_NEAR(c.GetFOVDistanceTo(mVec3(0, 4, 3)), 6.25f, 1e-4f);
    EXPECT_NEAR(c.GetDistanceTo(mVec3(0, 4, 3)), 5.0f, 1e-5f);
    // A configured field of view of 0 cannot scale anything.
    config.fDefaultFOV = 0.0f;
    // The configured value is read again on each SetFOV, so the change above takes effect here.
    // Dividing by 0 is avoided by falling back to a scalar of 1.
    c.SetFOV(75.0f, 1.0f, 100.0f);
    EXPECT_EQ(c.GetFOVScalar(), 1.0f);
}

TEST_F(eCameraTest, NearAndFarReadBack) {
    eCamera c(0);
    c.SetNearFar(0.1f, 50.0f);
    EXPECT_EQ(c.GetNear(), 0.1f);
    EXPECT_EQ(c.GetFar(), 50.0f);
    float n = 0.0f, f = 0.0f;
    c.GetNearFar(&n, &f);
    EXPECT_EQ(n, 0.1f);
    EXPECT_EQ(f, 50.0f);
}

TEST_F(eCameraTest, TheFieldOfViewGoesToTheWiderSide) {
    // The picture's size follows the tangent of half the angle, so that is what is scaled, not the
    // angle. 640 pixels of width 1.2 make 768, and 768:432 is 16:9. 300 of them make 360, and
    // 360:720 is 1:2, which gives about 42 degrees across.
    const float narrow = Deg(2.0 * std::atan(Tan(37.5) * 9.0 / 16.0));  // 46.69
    const float slim = Deg(2.0 * std::atan(Tan(37.5) * 0.5));
    struct {
        unsigned int flags;
        eViewport viewport;  // pixels 1.2 wide
        float h, v;
    } cases[] = {
        {0x40, eViewport(0, 0, 640, 432), 75.0f, narrow},  // 16:9
        {0x40, eViewport(0, 0, 300, 720), slim, 75.0f},    // 1:2
        {0x00, eViewport(0, 0, 640, 432), 75.0f, 75.0f},
        // An empty viewport has no shape: aspect 1, not a flat or infinite frustum.
        {0x40, eViewport(0, 0, 640, 0), 75.0f, 75.0f},
        {0x40, eViewport(0, 0, 0, 480), 75.0f, 75.0f},
        {0x40, eViewport(0, 0, 0, 0), 75.0f, 75.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewport.width * 1000 + c.viewport.height);
        eCamera cam(c.flags);
        cam.SetViewport(&c.viewport, false);
        float h = 0.0f, v = 0.0f;
        cam.GetAdjustedFOV(75.0f, &h, &v, 1.0f);
        EXPECT_NEAR(h, c.h, 1e-3f);
        EXPECT_NEAR(v, c.v, 1e-3f);
        // Setting the view must give the same angles that GetAdjustedFOV has just answered.
        cam.SetFOV(75.0f, 1.0f, 10.0f);
        cam.GetFrustum().GetFOV(&h, &v);
        EXPECT_NEAR(h, c.h, 1e-3f);
        EXPECT_NEAR(v, c.v, 1e-3f);
        // The projection stays finite.
        const mMatrix4& p = cam.GetProjection();
        // One infinite or NaN entry makes the sum of its row non-finite, so a single check covers
        // four values.
        for (const mVec4& row : p.row) EXPECT_TRUE(std::isfinite(row.x + row.y + row.z + row.w));
    }
}

TEST_F(eCameraTest, AdjustingTheFrustumFollowsTheViewport) {
    eCamera c(0x40);
    const eViewport wide(0, 0, 640, 432), tall(0, 0, 300, 720);
    c.SetViewport(&wide, false);
    c.SetFOV(75.0f, 1.0f, 10.0f);
    // The last argument asks for the frustum to be fitted to the new viewport. The 75 degrees move
    // from the width to the height, and near and far are kept.
    c.SetViewport(&tall, true);
    float h = 0.0f, v = 0.0f;
    c.GetFrustum().GetFOV(&h, &v);
    EXPECT_NEAR(v, 75.0f, 1e-3f);
    EXPECT_NEAR(h, Deg(2.0 * std::atan(Tan(37.5) * 0.5)), 1e-3f);
    EXPECT_NEAR(c.GetNear(), 1.0f, 1e-6f);
    EXPECT_NEAR(c.GetFar(), 10.0f, 1e-5f);
}

TEST_F(eCameraTest, OrthographicZoomCoversTheWiderSide) {
    struct {
        eViewport viewport;
        float width, height;
    } cases[] = {
        {eViewport(0, 0, 200, 100), 10.0f, 5.0f},
        {eViewport(0, 0, 100, 200), 5.0f, 10.0f},
        {eViewport(0, 0, 100, 0), 10.0f, 10.0f},  // empty: square, and finite
        {eViewport(0, 0, 0, 0), 10.0f, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewport.width * 1000 + c.viewport.height);
        // Near, far and the viewport are set before SetOrtho, which builds the box from them. The
        // zoom is the length of the longer side: 10 over 200 x 100 gives 10 x 5. The pixel width
        // of 1.2 plays no part, or the height would be about 4.17.
        eCamera cam(0);
        cam.SetNearFar(1.0f, 9.0f);
        cam.SetViewport(&c.viewport, false);
        cam.SetOrtho(10.0f);
        ASSERT_TRUE(cam.IsOrtho());
        float n, f, l, r, t, b;
        cam.GetFrustum().GetOrtho(&n, &f, &l, &r, &t, &b);
        EXPECT_FLOAT_EQ(r - l, c.width);
        EXPECT_FLOAT_EQ(t - b, c.height);
        EXPECT_FLOAT_EQ(l, -r);
        EXPECT_FLOAT_EQ(n, 1.0f);
        EXPECT_FLOAT_EQ(f, 9.0f);
        EXPECT_FLOAT_EQ(cam.GetOrthoZoom(), 10.0f);
        // An empty viewport could put a zero width or height into the planes, so each is checked
        // to be finite.
        for (const mPlane& p : cam.GetFrustum().plane) EXPECT_TRUE(std::isfinite(p.x + p.y + p.z + p.d));
        // An orthographic camera answers 0 for both distances, although this point is about 7.07
        // away.
        EXPECT_EQ(cam.GetDistanceTo(mVec3(3, 4, 5)), 0.0f);
        EXPECT_EQ(cam.GetFOVDistanceTo(mVec3(3, 4, 5)), 0.0f);
    }
    // A viewport change keeps the zoom on the wider side.
    eCamera cam(0);
    const eViewport wide(0, 0, 200, 100), tall(0, 0, 100, 400);
    cam.SetViewport(&wide, false);
    cam.SetOrtho(8.0f);
    cam.SetViewport(&tall, true);
    float n, f, l, r, t, b;
    cam.GetFrustum().GetOrtho(&n, &f, &l, &r, &t, &b);
    // The zoom of 8 now lies along the height, and the width follows as 8 x 100 / 400 = 2.
    EXPECT_FLOAT_EQ(r - l, 2.0f);
    EXPECT_FLOAT_EQ(t - b, 8.0f);
}

TEST_F(eCameraTest, TheScreenCameraIsHalfTheBufferWithThePixelAspect) {
    // The pixel aspect enlarges one side and leaves the other at half the buffer. Below 1 it
    // divides the height, 240 / 0.95 being about 252.6; above 1 it multiplies the width, 320 x
    // 1.53 being 489.6.
    struct {
        eVideo::eVideoMode mode;
        bool wide;
        float w, h;
    } cases[] = {
        {eVideo::kVideoModeNTSC, false, 320.0f, 240.0f / 0.95f},
        {eVideo::kVideoModePAL, true, 320.0f * 1.53f, 240.0f},
    };
    for (const auto& c : cases) {
        eVideo::s_videoMode = c.mode;
        eVideoPlatform::s_bWidescreen = c.wide;
        // Starts with fog on and away from the origin, so the checks show that MakeOrtho clears
        // both.
        eCamera cam(eCamera::kFlagFog);
        cam.SetCameraToWorld(mOCS(mVec3(1, 2, 3), mBasis::Identity()), false, false);
        float w = 0.0f, h = 0.0f;
        cam.MakeOrtho(&w, &h);
        EXPECT_FLOAT_EQ(w, c.w);
        EXPECT_FLOAT_EQ(h, c.h);
        EXPECT_FALSE(cam.GetFogEnabled());
        EXPECT_TRUE(cam.GetCameraToWorld() == mOCS::Identity());
        float n, f, l, r, t, b;
        cam.GetFrustum().GetOrtho(&n, &f, &l, &r, &t, &b);
        EXPECT_FLOAT_EQ(r, c.w);
        EXPECT_FLOAT_EQ(b, -c.h);
        EXPECT_EQ(n, 0.0f);
        EXPECT_EQ(f, 1.0f);
        // Screen corner (w, h) at mid depth reaches the corner of the clip box.
        const mVec4 p = Apply(cam.GetWorldToProjection(), mVec3(c.w, 0.5f, c.h));
        // With near 0 and far 1, the depth of 0.5 lies halfway and becomes 0 in a clip box that
        // runs from -1 to 1.
        EXPECT_NEAR(p.x / p.w, 1.0f, kTol);
        EXPECT_NEAR(p.y / p.w, 1.0f, kTol);
        EXPECT_NEAR(p.z / p.w, 0.0f, kTol);
    }
}

TEST_F(eCameraTest, CameraAxesBecomeTheProjectionsAxes) {
    mVec3 p;
    // x stays, the camera's z (up) becomes y, and its y (ahead) becomes -z, so (1, 2, 3) turns
    // into (1, 3, -2).
    p.Xform(mVec3(1, 2, 3), eCamera::s_cameraToAPI);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 3.0f);
    EXPECT_EQ(p.z, -2.0f);

    // A camera at (0, 0, 5) turned to look along -x.
    eCamera c(0);
    mOCS frame(mVec3(0, 0, 5), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1)));
    c.SetCameraToWorld(frame, false, false);
    // Relative to the camera the point is (-10, 1, 1). Along the basis that is 1 to the right, 10
    // ahead and 1 up.
    const mVec4 q = Apply(c.GetWorldToCamera(), mVec3(-10, 1, 6));
    // Ten ahead (API -z), one to the right (x), one up (y).
    EXPECT_NEAR(q.x, 1.0f, kTol);
    EXPECT_NEAR(q.y, 1.0f, kTol);
    EXPECT_NEAR(q.z, -10.0f, kTol);
    EXPECT_NEAR(q.w, 1.0f, kTol);
}

TEST_F(eCameraTest, ThePerspectiveProjectionTakesTheFrustumToTheClipBox) {
    eCamera c(0);
    // With 90 degrees both ways, the view reaches as far to each side as it is deep. At depth 3
    // the edge is at 3, so x = -3 gives -1 and z = -1.5 gives -0.5. Near becomes -1 and far 1.
    c.SetFOV(90.0f, 1.0f, 3.0f);
    struct {
        mVec3 world;
        float x, y, z;
    } cases[] = {
        {mVec3(1, 1, 1), 1, 1, -1},     // a corner of the near plane
        {mVec3(0, 3, 0), 0, 0, 1},      // the middle of the far plane
        {mVec3(-3, 3, -1.5f), -1, -0.5f, 1},
    };
    for (const auto& k : cases) {
        const mVec4 p = Apply(c.GetWorldToProjection(), k.world);
        EXPECT_NEAR(p.x / p.w, k.x, kTol);
        EXPECT_NEAR(p.y / p.w, k.y, kTol);
        EXPECT_NEAR(p.z / p.w, k.z, kTol);
    }
    // A move of the camera goes out of date and is rebuilt on the next request.
    c.SetCameraToWorld(mOCS(mVec3(0, -2, 0), mBasis::Identity()), false, false);
    EXPECT_TRUE(c.GetFlags() & eCamera::kFlagDirty);
    // Seen from y = -2 the point is 3 ahead, exactly on the far plane. Asking for the matrix is
    // what rebuilds it and clears the dirty flag, so the flag is checked once before and once
    // after.
    const mVec4 p = Apply(c.GetWorldToProjection(), mVec3(0, 1, 0));
    EXPECT_NEAR(p.z / p.w, 1.0f, kTol);
    EXPECT_FALSE(c.GetFlags() & eCamera::kFlagDirty);
    // The world frustum moved with it: its near plane lies at y = -1.
    EXPECT_NEAR(c.GetWorldFrustum().plane[mFrustum::kNear].Distance(mVec3(0, -1, 0)), 0.0f, kTol);
}

TEST_F(eCameraTest, WorldToScreenMeasuresFromTheCentre) {
    eCamera c(0);
    c.SetFOV(90.0f, 1.0f, 10.0f);
    // Results are in pixels from the centre, with up positive. For (1, 2, -1) the ratios to the
    // depth are 0.5 and -0.5, which give 0.5 x 320 = 160 and -0.5 x 240 = -120. A point past the
    // edge still gets its position, though the answer is false.
    struct {
        mVec3 world;
        bool visible;
        float x, y;
    } cases[] = {
        {mVec3(0, 5, 0), true, 0, 0},
        {mVec3(1, 2, -1), true, 160, -120},
        {mVec3(3, 2, 0), false, 480, 0},   // beyond the right edge
        {mVec3(0, -2, 0), false, 0, 0},    // behind the camera
    };
    for (const auto& k : cases) {
        mVec3 out;
        EXPECT_EQ(c.XformWorldToScreen(k.world, &out, 640.0f, 480.0f), k.visible);
        // The position is compared only for points ahead of the camera. For the one behind it,
        // just the answer counts.
        if (k.world.y > 0.0f) {
            EXPECT_NEAR(out.x, k.x, 1e-3f);
            EXPECT_NEAR(out.y, k.y, 1e-3f);
        }
    }
    // A point in the camera's own plane has w 0.
    mVec3 out(9, 9, 9);
    // No division is possible with w 0, so the call answers false and clears the output. The nines
    // put in beforehand would show if it were left as it was.
    EXPECT_FALSE(c.XformWorldToScreen(mVec3(2, 0, 1), &out, 640.0f, 480.0f));
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);

    // Back from the screen: the point on the near plane under it.
    c.XformScreenToWorld(mVec2(160, -120), &out, 640.0f, 480.0f);
    // 160 of 320 and -120 of 240 are half way out. On the near plane, 1 ahead with edges at 1,
    // that is 0.5 across and 0.5 down.
    EXPECT_NEAR(out.x, 0.5f, kTol);
    EXPECT_NEAR(out.y, 1.0f, kTol);
    EXPECT_NEAR(out.z, -0.5f, kTol);
}

TEST_F(eCameraTest, TheInverseDepthProjectionGivesLinearDepth) {
    // View depth 3 between near 1 and far 5, as each projection stores it.
    const float n = 1.0f, f = 5.0f, z = -3.0f;
    // Stored depth runs from 0 at near to 1 at far. Depth 3 is stored as 2.5 / 3, about 0.833, in
    // perspective but as 2 / 4 = 0.5 in an orthographic view, yet both must come back as the same
    // 0.75.
    const float perspectiveDepth = (-f * (z + n) / (f - n)) / -z;
    const float orthoDepth = -(z + n) / (f - n);
    struct {
        bool ortho;
        float depth;
    } cases[] = {{false, perspectiveDepth}, {true, orthoDepth}, {false, 0.0f}, {true, 1.0f}};
    for (const auto& c : cases) {
        mMatrix4 m;
        eCamera::GetInvZProjection(n, f, c.ortho, &m);
        const mVec4 p = Apply(m, mVec3(0.25f, 0.5f, c.depth));
        // The view depth over -(far - near): 0.75 for depth 3, 0.25 at near, 1.25 at far.
        const float expected = c.depth == 0.0f ? 0.25f : (c.depth == 1.0f ? 1.25f : 0.75f);
        EXPECT_NEAR(p.z / p.w, expected, 1e-5f) << c.ortho << " " << c.depth;
    }
}

TEST_F(eCameraTest, TextureProjectionsMapTheProjectorsFrustumOntoTheTexture) {
    mFrustum ortho, persp;
    ortho.SetOrtho(1.0f, 9.0f, -2.0f, 2.0f, 4.0f, -4.0f);
    persp.SetFOV(90.0f, 90.0f, 1.0f, 9.0f);
    mMatrix4 m;
    eCamera::MakeTextureProjection(ortho, true, &m);
    // The point is in projection axes, at the right and top edges of the box and 3 ahead. It lands
    // on the corner (1, 1), and z is the distance ahead.
    mVec4 p = Apply(m, mVec3(2, 4, -3));
    EXPECT_NEAR(p.x / p.w, 1.0f, kTol);
    EXPECT_NEAR(p.y / p.w, 1.0f, kTol);
    EXPECT_NEAR(p.z, 3.0f, kTol);
    eCamera::MakeTextureProjection(persp, false, &m);
    // At depth 3 the edges of a 90 degree view are at 3, so this is the top left corner.
    p = Apply(m, mVec3(-3, 3, -3));
    EXPECT_NEAR(p.x / p.w, -1.0f, kTol);
    EXPECT_NEAR(p.y / p.w, 1.0f, kTol);

    // A projector at the origin looking along +y; the viewing camera anywhere.
    eCamera viewer(0);
    // The viewer is moved and turned to show that it cancels out: where a world point falls on the
    // texture depends on the projector alone.
    viewer.SetCameraToWorld(mOCS(mVec3(7, -3, 2), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1))), false,
                            false);
    mMatrix4 projection;
    eCamera::MakeTextureProjectionMatrix(&m, &projection, viewer.GetCameraToWorld(), mOCS::Identity(), persp, false,
                                         mVec2(0, 0), mVec2(0, 0));
    // The centre of the projector's view falls on the middle of the texture. The top right edge
    // gives (1, 0) and the bottom left (0, 1), so v runs downwards while z runs up.
    struct {
        mVec3 world;
        float u, v;
    } cases[] = {{mVec3(0, 2, 0), 0.5f, 0.5f}, {mVec3(2, 2, 2), 1.0f, 0.0f}, {mVec3(-4, 4, -4), 0.0f, 1.0f}};
    for (const auto& c : cases) {
        const mVec4 view = Apply(viewer.GetWorldToCamera(), c.world);
        // The matrix takes positions in the viewer's camera space, so each world point goes
        // through the viewer first.
        const mVec4 t = Apply(m, mVec3(view.x, view.y, view.z));
        EXPECT_NEAR(t.x / t.w, c.u, kTol);
        EXPECT_NEAR(t.y / t.w, c.v, kTol);
    }
    // An orthographic projector gives a constant z of 1.
    eCamera::MakeTextureProjectionMatrix(&m, &projection, viewer.GetCameraToWorld(), mOCS::Identity(), ortho, true,
                                         mVec2(0, 0), mVec2(0.25f, 0));
    const mVec4 view = Apply(viewer.GetWorldToCamera(), mVec3(2, 5, -4));
    const mVec4 t = Apply(m, mVec3(view.x, view.y, view.z));
    // x = 2 is the right edge, where u is 1, and the offset of 0.25 is added to it. z = -4 is the
    // bottom edge, where v is 1.
    EXPECT_NEAR(t.x / t.w, 1.25f, kTol);
    EXPECT_NEAR(t.y / t.w, 1.0f, kTol);
    EXPECT_NEAR(t.z, 1.0f, kTol);
}

TEST_F(eCameraTest, CopyingTheEnvironmentLeavesTheViewAlone) {
    eCamera from(0), to(0);
    // Fog is switched on in the source, so a copied switch would show in the last check.
    from.SetFog(true, 3.0f, 30.0f, eColor(255, 10, 20, 30));
    float values[2] = {0.5f, 2.0f};
    from.SetRendererVariables(values, 2);
    const eViewport vp(1, 2, 3, 4);
    to.SetViewport(&vp, false);
    to.CopyEnvironment(from);
    EXPECT_EQ(to.GetFogStart(), 3.0f);
    EXPECT_EQ(to.GetFogEnd(), 30.0f);
    EXPECT_EQ(to.GetFogColor(), eColor(255, 10, 20, 30));
    // The camera hands back the very pointer it was given. The values are not copied, so the array
    // must live as long as a camera may read it.
    EXPECT_EQ(to.GetRendererVariables(), values);
    EXPECT_EQ(to.GetNumRendererVariables(), 2);
    EXPECT_EQ(to.GetViewport(), vp);
    EXPECT_FALSE(to.GetFogEnabled()) << "the fog switch is one of the camera's flags";
}

// Both corners are clamped and the size is taken from the results. For (-10, 40) with size 30 x 30
// the corners (-10, 40) and (20, 70) become (0, 40) and (20, 50), which leaves 20 x 10.
TEST(eRect, ClampKeepsBothCornersInsideTheBounds) {
    const eRect bounds(0, 0, 100, 50);
    struct {
        eRect in;
        float x, y, w, h;
    } cases[] = {
        {eRect(10, 10, 20, 20), 10, 10, 20, 20},
        {eRect(-10, 40, 30, 30), 0, 40, 20, 10},
        {eRect(90, -5, 50, 100), 90, 0, 10, 50},
        {eRect(200, 60, 5, 5), 100, 50, 0, 0},
    };
    for (const auto& c : cases) {
        eRect r = c.in;
        // A rectangle wholly outside has both corners moved to the same point, here (100, 50), so
        // its size becomes 0 and not negative.
        r.Clamp(bounds);
        EXPECT_EQ(r.position.x, c.x);
        EXPECT_EQ(r.position.y, c.y);
        EXPECT_EQ(r.size.x, c.w);
        EXPECT_EQ(r.size.y, c.h);
    }
    const eRect r(1, 2, 10, 20);
    EXPECT_EQ(r.GetX2(), 11.0f);
    EXPECT_EQ(r.GetY2(), 22.0f);
    // The centre is the position plus half the size: 1 + 10 / 2 = 6 and 2 + 20 / 2 = 12.
    EXPECT_EQ(r.GetCenterX(), 6.0f);
    EXPECT_EQ(r.GetCenterY(), 12.0f);
}

}  // namespace
