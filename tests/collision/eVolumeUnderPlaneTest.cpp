// Buoyancy and drag answers: the volume and centre of the part of each shape below
// a plane, and the submerged surface the drag accumulator turns towards a motion.
// Expected values are the solid geometry worked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCompoundShape.h"
#include "collision/eConstrainedShape.h"
#include "collision/eConvexHullShape.h"
#include "collision/eCylinderShape.h"
#include "collision/eDragAreaUtil.h"
#include "collision/eMultiSphereShape.h"
#include "collision/eSphereShape.h"
#include "math/mPlane.h"
#include "tests/collision/CollisionData.h"
#include "tests/math/MathTestHelpers.h"

using namespace coltest;
using mathtest::ExpectVec;
using mathtest::Unit;

namespace {

constexpr float kVolumeTol = 1e-5f;
const float kCos45 = std::sqrt(0.5f);

// The water surface z = 0, water below.
const mPlane kSurface(mVec3(0, 0, 1), 0.0f);

mOCS PlacedAt(float x, float y, float z, const mBasis& basis = mBasis::Identity()) {
    return mOCS(mVec3(x, y, z), basis);
}
// A quarter turn about Z: the local X axis lies along world +Y.
const mBasis kQuarterTurn(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1));

struct FinishedBox : eBoxShape {
    explicit FinishedBox(const mVec3& h) : eBoxShape(nullptr) {
        SetHalfExtents(h);
        FinishShape(true, 1.0f);
    }
};
struct FinishedSphere : eSphereShape {
    explicit FinishedSphere(float r) : eSphereShape(nullptr) {
        SetRadius(r);
        FinishShape(true, 1.0f);
    }
};
struct FinishedCapsule : eCapsuleShape {
    FinishedCapsule(float r, float h) : eCapsuleShape(nullptr) {
        SetRadius(r);
        SetHalfLength(h);
        FinishShape(true, 1.0f);
    }
};
struct FinishedMultiSphere : eMultiSphereShape {
    FinishedMultiSphere(float r, float h) : eMultiSphereShape(nullptr) {
        SetSize(r, h);
        FinishShape(true, 1.0f);
    }
};
struct FinishedHull : eConvexHullShape {
    explicit FinishedHull(const mVec3& h) : eConvexHullShape(nullptr) {
        EXPECT_TRUE(MakeHull(this, BoxHullData(h.x, h.y, h.z)));
    }
};

// The query with a fresh accumulator whose frame is the shape's, as the fluid step
// sets it; the results start as garbage so that every answer must be written.
struct Submerged {
    Submerged(const eShape& shape, const mPlane& plane, const mOCS& frame) {
        shape.GetVolumeUnderPlane(&drag, plane, frame, &volume, &centre);
        drag.SetFrame(frame);
    }
    float volume = -99.0f;
    mVec3 centre{-99.0f, -99.0f, -99.0f};
    eDragAreaUtil drag;
};

// --- The accumulator --------------------------------------------------------------------------

TEST(eDragAreaUtil, AddHullFansEachFaceFromItsFirstVertex) {
    const mVec3 v[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    // A triangle (4, 5, 2) then a quad (0, 1, 2, 3).
    const unsigned char indices[7] = {4, 5, 2, 0, 1, 2, 3};
    const unsigned char sizes[2] = {3, 4};
    eDragAreaUtil drag;
    drag.AddHull(v, 6, indices, sizes, 2);
    ASSERT_EQ(drag.GetNumTriangles(), 3);
    const int expected[3][3] = {{4, 5, 2}, {0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k) ExpectVec(drag.GetTriangle(t)[k], v[expected[t][k]].x, v[expected[t][k]].y, 0, 0);
}

TEST(eDragAreaUtil, DragIsTheAreaFacingTheMotionPlusTheExtraArea) {
    eDragAreaUtil drag;
    drag.SetFrame(mOCS::Identity());
    // A 2 x 3 rectangle facing +Z, and a right triangle of area 2 facing +X.
    drag.AddTriangle(mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(2, 3, 0));
    drag.AddTriangle(mVec3(0, 0, 0), mVec3(2, 3, 0), mVec3(0, 3, 0));
    drag.AddTriangle(mVec3(0, 0, 0), mVec3(0, 2, 0), mVec3(0, 0, 2));
    drag.AddExtraArea(0.5f);
    const struct {
        const char* name;
        mVec3 dir;
        float area;
    } cases[] = {
        {"+Z", mVec3(0, 0, 1), 6.5f},
        {"-Z: the rectangle faces away", mVec3(0, 0, -1), 0.5f},
        {"+X", mVec3(1, 0, 0), 2.5f},
        {"between +X and +Z", Unit(1, 0, 1), 0.5f + 8.0f * kCos45},
        {"+Y: both edge-on", mVec3(0, 1, 0), 0.5f},
    };
    for (const auto& c : cases) EXPECT_NEAR(drag.ComputeDrag(c.dir), c.area, kVolumeTol) << c.name;

    // The same triangles reported by a shape turned a quarter about Z: world +Y is
    // their +X.
    drag.SetFrame(PlacedAt(5, 5, 5, kQuarterTurn));
    EXPECT_NEAR(drag.ComputeDrag(mVec3(0, 1, 0)), 2.5f, kVolumeTol);
    EXPECT_NEAR(drag.ComputeDrag(mVec3(1, 0, 0)), 0.5f, kVolumeTol);
}

TEST(eDragAreaUtil, TheTwoHundredFiftySeventhTriangleAddsNoDrag) {
    eDragAreaUtil drag;
    drag.SetFrame(mOCS::Identity());
    // Each of area 0.5 facing +X.
    for (int i = 0; i < 257; ++i) drag.AddTriangle(mVec3(0, 0, 0), mVec3(0, 1, 0), mVec3(0, 0, 1));
    EXPECT_NEAR(drag.ComputeDrag(mVec3(1, 0, 0)), 128.0f, 1e-3f);
}

// --- Spheres ----------------------------------------------------------------------------------

TEST(eVolumeUnderPlane, SphereCapVolumeCentreAndCrossSection) {
    const FinishedSphere ball(1.0f);
    const float cap = kPi * 0.25f * 2.5f / 3.0f;  // h = 0.5: pi h^2 (3r - h) / 3
    // Chord at 0.5 from the centre: acos(0.5) - 0.5 sqrt(0.75).
    const float segment = kPi / 3.0f - 0.5f * std::sqrt(0.75f);
    const struct {
        const char* name;
        mPlane plane;
        mOCS frame;
        float volume;
        mVec3 centre;
        float extra;
    } cases[] = {
        {"half under", kSurface, PlacedAt(2, 3, 0), 2.0f * kPi / 3.0f, {2, 3, -0.375f}, kPi / 2.0f},
        // 3 (2r - h)^2 / (4 (3r - h)) = 0.675 below the centre.
        {"a cap 0.5 deep", kSurface, PlacedAt(0, 0, 0.5f), cap, {0, 0, 0.5f - 0.675f}, segment},
        {"all but a cap 0.5 high",
         kSurface,
         PlacedAt(0, 0, -0.5f),
         4.0f * kPi / 3.0f - cap,
         // The whole ball about its centre less the cap 0.675 above it.
         {0, 0, -0.5f - cap * 0.675f / (4.0f * kPi / 3.0f - cap)},
         kPi - segment},
        {"wholly under", kSurface, PlacedAt(1, 1, -1), 4.0f * kPi / 3.0f, {1, 1, -1}, kPi},
        {"just touching from above", kSurface, PlacedAt(1, 1, 1), 0.0f, {1, 1, 1}, 0.0f},
        // A surface facing +X: the cap's centroid lies along -X.
        {"half behind a wall",
         mPlane(mVec3(1, 0, 0), 4.0f),
         PlacedAt(4, 0, 0),
         2.0f * kPi / 3.0f,
         {3.625f, 0, 0},
         kPi / 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Submerged s(ball, c.plane, c.frame);
        EXPECT_NEAR(s.volume, c.volume, 1e-5f);
        ExpectVec(s.centre, c.centre.x, c.centre.y, c.centre.z, 1e-5f);
        EXPECT_NEAR(s.drag.GetExtraArea(), c.extra, 1e-5f);
        EXPECT_EQ(s.drag.GetNumTriangles(), 0);
    }
}

// --- Boxes ------------------------------------------------------------------------------------

TEST(eVolumeUnderPlane, BoxWithItsCentreOnTheSurface) {
    const FinishedBox box(mVec3(1, 1, 1));
    const Submerged s(box, kSurface, PlacedAt(3, 4, 0));
    EXPECT_NEAR(s.volume, 4.0f, kVolumeTol);
    ExpectVec(s.centre, 3, 4, -0.5f, kVolumeTol);
    // The clipped faces: the bottom (4) and the lower halves of the sides (2 each);
    // the cut itself is water surface, not drag.
    EXPECT_NEAR(s.drag.ComputeDrag(mVec3(0, 0, -1)), 4.0f, kVolumeTol);
    EXPECT_NEAR(s.drag.ComputeDrag(mVec3(1, 0, 0)), 2.0f, kVolumeTol);
    EXPECT_NEAR(s.drag.ComputeDrag(mVec3(0, -1, 0)), 2.0f, kVolumeTol);
    EXPECT_NEAR(s.drag.ComputeDrag(mVec3(0, 0, 1)), 0.0f, kVolumeTol);
    for (int i = 0; i < s.drag.GetNumTriangles(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_LE(s.drag.GetTriangle(i)[k].z, 0.0f) << "in the box's own frame";
}

TEST(eVolumeUnderPlane, TurnedBoxCutByTheSurface) {
    // Half extents (1, 2, 3) turned about Z, its centre 0.5 above the surface: the
    // 2.5 lowest of its 6 in height are under, 2 x 4 x 2.5.
    const FinishedBox box(mVec3(1, 2, 3));
    const Submerged s(box, kSurface, PlacedAt(5, 6, 0.5f, kQuarterTurn));
    EXPECT_NEAR(s.volume, 20.0f, 1e-4f);
    ExpectVec(s.centre, 5, 6, -1.25f, 1e-5f);
    // Its local X (2 x 2.5 under) faces world +Y.
    EXPECT_NEAR(s.drag.ComputeDrag(mVec3(0, 1, 0)), 10.0f, 1e-4f);
}

TEST(eVolumeUnderPlane, WhollySubmergedBoxDrag) {
    const struct {
        const char* name;
        mVec3 half;
        mBasis basis;
        mVec3 dir;
        float area;
    } cases[] = {
        {"cube along +X", {1, 1, 1}, mBasis::Identity(), {1, 0, 0}, 4.0f},
        {"cube along the XY diagonal", {1, 1, 1}, mBasis::Identity(), Unit(1, 1, 0), 4.0f * 2.0f * kCos45},
        {"(1, 2, 3) along +X", {1, 2, 3}, mBasis::Identity(), {1, 0, 0}, 24.0f},
        {"(1, 2, 3) along +Y", {1, 2, 3}, mBasis::Identity(), {0, 1, 0}, 12.0f},
        {"(1, 2, 3) turned, along +X", {1, 2, 3}, kQuarterTurn, {1, 0, 0}, 12.0f},
        {"(1, 2, 3) turned, along +Y", {1, 2, 3}, kQuarterTurn, {0, 1, 0}, 24.0f},
        {"(1, 2, 3) turned, along -Z", {1, 2, 3}, kQuarterTurn, {0, 0, -1}, 8.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FinishedBox box(c.half);
        const Submerged s(box, kSurface, PlacedAt(7, 8, -10, c.basis));
        EXPECT_NEAR(s.volume, 8.0f * c.half.x * c.half.y * c.half.z, 1e-4f);
        ExpectVec(s.centre, 7, 8, -10, 0);
        EXPECT_NEAR(s.drag.ComputeDrag(c.dir), c.area, 1e-4f);
        EXPECT_EQ(s.drag.GetExtraArea(), 0.0f);
    }
}

TEST(eVolumeUnderPlane, ShapesAboveTheSurfaceReportNothing) {
    const FinishedBox box(mVec3(1, 2, 3));
    const FinishedCapsule capsule(1, 1);
    const FinishedMultiSphere multi(1, 1);
    const FinishedHull hull(mVec3(1, 1, 1));
    const eShape* shapes[] = {&box, &capsule, &multi, &hull};
    for (const eShape* shape : shapes) {
        SCOPED_TRACE(shape->GetType()->GetName());
        // Lowest points just on the surface.
        const float lowest = shape == &box ? 3.0f : shape == &hull ? 1.0f : 2.0f;
        const Submerged s(*shape, kSurface, PlacedAt(1, 2, lowest));
        EXPECT_EQ(s.volume, 0.0f);
        ExpectVec(s.centre, 1, 2, lowest, 0);
        EXPECT_EQ(s.drag.GetNumTriangles(), 0);
        EXPECT_EQ(s.drag.GetExtraArea(), 0.0f);
    }
}

// --- Capsules and multi-spheres ---------------------------------------------------------------

TEST(eVolumeUnderPlane, CapsuleAndMultiSphereGoThroughTheBoxAboutThem) {
    // Radius 1, half length 1: the box (1, 1, 2) of volume 16 about a shape of
    // volume 2 pi + 4/3 pi.
    const float own = 2.0f * kPi + 4.0f * kPi / 3.0f;
    const FinishedCapsule capsule(1, 1);
    const FinishedMultiSphere multi(1, 1);
    const struct {
        const char* name;
        const eShape* shape;
        float z;
        float volume;
        float centreZ;
    } cases[] = {
        {"capsule under", &capsule, -5, 16.0f, -5},
        {"multi-sphere under", &multi, -5, own, -5},
        // The box from -3 to 1: 12 of 16 under, centred at -1.5.
        {"capsule cut", &capsule, -1, 12.0f, -1.5f},
        {"multi-sphere cut", &multi, -1, 0.75f * own, -1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Submerged s(*c.shape, kSurface, PlacedAt(0, 0, c.z));
        EXPECT_NEAR(s.volume, c.volume, 1e-4f);
        ExpectVec(s.centre, 0, 0, c.centreZ, 1e-5f);
        // The box's side facing +X: 2 x 4 under, or 2 x 3 when cut.
        EXPECT_NEAR(s.drag.ComputeDrag(mVec3(1, 0, 0)), c.z < -2 ? 8.0f : 6.0f, 1e-4f);
    }
}

TEST(eVolumeUnderPlane, MultiSphereWithoutGirthHoldsNoVolume) {
    // Radius 0 across the surface: the box about it has no volume to scale by.
    const FinishedMultiSphere rod(0.0f, 1.0f);
    const Submerged s(rod, kSurface, PlacedAt(1, 2, 0.5f));
    EXPECT_EQ(s.volume, 0.0f);
    ExpectVec(s.centre, 1, 2, 0.5f, 0);
    EXPECT_EQ(s.drag.ComputeDrag(mVec3(1, 0, 0)), 0.0f);
}

// --- Hulls and cylinders ----------------------------------------------------------------------

TEST(eVolumeUnderPlane, HullAnswersFromItsOwnFaces) {
    const FinishedHull hull(mVec3(1, 1, 1));
    const struct {
        const char* name;
        mPlane plane;
        mOCS frame;
        float volume;
        mVec3 centre;
        float dragAlongX;
    } cases[] = {
        {"under", kSurface, PlacedAt(1, 2, -3), 8.0f, {1, 2, -3}, 4.0f},
        {"centre on the surface", kSurface, PlacedAt(1, 2, 0), 4.0f, {1, 2, -0.5f}, 2.0f},
        // Turned a quarter: its local -Y side faces world +X. x <= 1.5 keeps 1.5 of 2.
        {"cut by a wall", mPlane(mVec3(1, 0, 0), 1.5f), PlacedAt(1, 0, 0, kQuarterTurn), 6.0f, {0.75f, 0, 0}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Submerged s(hull, c.plane, c.frame);
        EXPECT_NEAR(s.volume, c.volume, 1e-4f);
        ExpectVec(s.centre, c.centre.x, c.centre.y, c.centre.z, 1e-5f);
        EXPECT_NEAR(s.drag.ComputeDrag(mVec3(1, 0, 0)), c.dragAlongX, 1e-4f);
    }
}

TEST(eVolumeUnderPlane, CylinderAnswersThroughItsPrism) {
    eCylinderShape cylinder(nullptr);
    cylinder.SetSize(1.0f, 1.0f);
    // The prism on a decagon of circumradius 1: area 5 sin 36 degrees, half of its
    // height 2 under (the ring's corners are stored to three places).
    const float half = 5.0f * std::sin(kPi / 5.0f);
    const Submerged s(cylinder, kSurface, PlacedAt(0, 0, 0));
    EXPECT_NEAR(s.volume, half, 2e-3f);
    ExpectVec(s.centre, 0, 0, -0.5f, 1e-4f);
    EXPECT_GT(s.drag.GetNumTriangles(), 0);
}

// --- Compounds --------------------------------------------------------------------------------

// A sub-shape made as a compound's reader makes it, placed by its local offset.
template <typename T>
T* Part(const mOCS& offset) {
    T* part = static_cast<T*>(T::New(nullptr, nullptr));
    part->SetBasicShapeProperties(offset, cName(), 1.0f, mVec3(0.0f, 0.0f, 0.0f), 0, 0);
    return part;
}
eShape* BoxPart(const mVec3& h, const mOCS& offset) {
    eBoxShape* box = Part<eBoxShape>(offset);
    box->SetHalfExtents(h);
    box->FinishShape(true, 1.0f);
    return box;
}
eShape* SpherePart(float r, const mOCS& offset) {
    eSphereShape* ball = Part<eSphereShape>(offset);
    ball->SetRadius(r);
    ball->FinishShape(true, 1.0f);
    return ball;
}

TEST(eVolumeUnderPlane, CompoundWithOnePartAboveAndOneBelow) {
    eCompoundShape compound(nullptr);
    compound.GetSubShapes().Add(SpherePart(1.0f, PlacedAt(0, 0, 5)));
    compound.GetSubShapes().Add(BoxPart(mVec3(1, 1, 1), PlacedAt(0, 0, -5)));
    const Submerged s(compound, kSurface, PlacedAt(10, 0, 0));
    EXPECT_NEAR(s.volume, 8.0f, kVolumeTol);
    ExpectVec(s.centre, 10, 0, -5, kVolumeTol);
    EXPECT_NEAR(s.drag.ComputeDrag(mVec3(1, 0, 0)), 4.0f, kVolumeTol);
    EXPECT_EQ(s.drag.GetExtraArea(), 0.0f) << "the ball is dry";
}

TEST(eVolumeUnderPlane, CompoundSumsItsPartsAndCarriesTheirDragIntoItsFrame) {
    // A ball at +3, and at -3 a compound turned a quarter about Z holding a box of
    // half extents (1, 2, 3) turned a quarter about X: the box's X, Y and Z end up
    // along world Y, Z and X.
    const mBasis quarterAboutX(mVec3(1, 0, 0), mVec3(0, 0, 1), mVec3(0, -1, 0));
    eCompoundShape* inner = Part<eCompoundShape>(PlacedAt(-3, 0, 0, kQuarterTurn));
    inner->GetSubShapes().Add(BoxPart(mVec3(1, 2, 3), PlacedAt(0, 0, 0, quarterAboutX)));
    eCompoundShape compound(nullptr);
    compound.GetSubShapes().Add(SpherePart(1.0f, PlacedAt(3, 0, 0)));
    compound.GetSubShapes().Add(inner);

    const Submerged s(compound, kSurface, PlacedAt(0, 0, -10));
    const float ball = 4.0f * kPi / 3.0f;
    EXPECT_NEAR(s.volume, ball + 48.0f, 1e-4f);
    ExpectVec(s.centre, (3.0f * ball - 3.0f * 48.0f) / (ball + 48.0f), 0, -10, 1e-5f);
    // The ball's cross-section faces every way; the box's Z faces (8), X faces (24)
    // and Y faces (12) face world X, Y and Z only with both turns carried.
    EXPECT_NEAR(s.drag.GetExtraArea(), kPi, 1e-5f);
    EXPECT_NEAR(s.drag.ComputeDrag(mVec3(1, 0, 0)), 8.0f + kPi, 1e-4f);
    EXPECT_NEAR(s.drag.ComputeDrag(mVec3(0, -1, 0)), 24.0f + kPi, 1e-4f);
    EXPECT_NEAR(s.drag.ComputeDrag(mVec3(0, 0, 1)), 12.0f + kPi, 1e-4f);
}

TEST(eVolumeUnderPlane, CompoundWithNothingUnderReportsItsFrame) {
    eCompoundShape empty(nullptr);
    const Submerged none(empty, kSurface, PlacedAt(1, 2, -3));
    EXPECT_EQ(none.volume, 0.0f);
    ExpectVec(none.centre, 1, 2, -3, 0);

    eCompoundShape dry(nullptr);
    dry.GetSubShapes().Add(SpherePart(1.0f, PlacedAt(0, 0, 5)));
    const Submerged above(dry, kSurface, PlacedAt(1, 2, 0));
    EXPECT_EQ(above.volume, 0.0f);
    ExpectVec(above.centre, 1, 2, 0, 0);
}

// --- Shapes that hold nothing -----------------------------------------------------------------

TEST(eVolumeUnderPlane, ConstrainedShapesWriteNothing) {
    const eConstrainedShape constrained(nullptr);
    float volume = 7.0f;
    mVec3 centre(1, 2, 3);
    eDragAreaUtil drag;
    constrained.GetVolumeUnderPlane(&drag, kSurface, PlacedAt(0, 0, -5), &volume, &centre);
    EXPECT_EQ(volume, 7.0f);
    ExpectVec(centre, 1, 2, 3, 0);
    EXPECT_EQ(drag.GetNumTriangles(), 0);
}

}  // namespace
