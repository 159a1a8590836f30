// Cylinders and the hull builder: the prism hull MakeCylinder builds, the
// cylinder's own mass properties, bounds and supports, casts handed to its hull,
// copies, a zero-size cylinder, hull ray casts and clipping a hull by a plane.
#include "collision/eCylinderShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/eBoxShape.h"
#include "collision/eCollisionContactInfo.h"
#include "collision/eCollisionInfo.h"
#include "collision/eCollisionSupport.h"
#include "collision/eContactCollector.h"
#include "collision/eConvexHullShape.h"
#include "collision/eConvexHullUtil.h"
#include "collision/eDragAreaUtil.h"
#include "math/mCollideInfo.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mRay.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/math/MathTestHelpers.h"

using namespace coltest;
using mathtest::ExpectVec;
using mathtest::Unit;

namespace {

constexpr float kCylinderTol = 1e-5f;

struct Cylinder : eCylinderShape {
    Cylinder(float r, float h) : eCylinderShape(nullptr) { SetSize(r, h); }
};

eCollisionInfo CylinderInfo(bool backfaces = false) {
    return eCollisionInfo(nullptr, nullptr, 0, 0, 0, mOCS::Identity(), backfaces, false);
}

bool Finite(const mVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(eConvexHullShape, MakeCylinderBuildsATenSidedPrism) {
    eConvexHullShape hull(nullptr);
    ASSERT_TRUE(hull.MakeCylinder(1.0f, 1.0f));
    EXPECT_EQ(hull.GetVertexCount(), 20);
    EXPECT_EQ(hull.GetEdgeCount(), 30);
    EXPECT_EQ(hull.GetFaceCount(), 12);
    EXPECT_EQ(hull.GetIndexCount(), 60);
    ExpectVec(hull.GetVertex(0), 0.309f, 0.951f, 1.0f, 0.0f);
    ExpectVec(hull.GetVertex(17), -1.0f, 0.0f, -1.0f, 0.0f);
    // Five side lines and one for both caps; the second of each pair is reversed.
    EXPECT_EQ(hull.GetFaceNormalCount(), 6);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hull.GetFace(i).normalIndex, i);
        EXPECT_EQ(hull.GetFace(i).reversed, 0);
        EXPECT_EQ(hull.GetFace(i + 5).normalIndex, i);
        EXPECT_EQ(hull.GetFace(i + 5).reversed, 1);
    }
    EXPECT_EQ(hull.GetFace(10).normalIndex, 5);
    EXPECT_EQ(hull.GetFace(10).reversed, 0);
    EXPECT_EQ(hull.GetFace(11).normalIndex, 5);
    EXPECT_EQ(hull.GetFace(11).reversed, 1);
    mVec3 n;
    hull.GetLocalFaceNormal(5, &n);
    ExpectVec(n, 0.0f, 0.0f, 1.0f, kCylinderTol);
    // The top ring's ten edges and the bottom's lie on five lines; the uprights on one.
    EXPECT_EQ(hull.GetEdgeNormalCount(), 6);
    // Decagon of circumradius 1 (the listed points): area 2.939, height 2.
    EXPECT_NEAR(hull.GetVolume(), 5.878f, 1e-3f);
    ExpectVec(hull.GetLocalCenterOfMass(), 0.0f, 0.0f, 0.0f, 1e-5f);
}

class eCylinderReadTest : public CollisionTest {};

TEST_F(eCylinderReadTest, ReadsItsSizeAndBuildsItsHull) {
    DataFileWriter w;
    WritePrimitive(w, 1, ShapeData(), {2.0f, 3.0f});
    WritePrimitive(w, 2, ShapeData(), {2.0f, 3.0f});
    WriteSentinel(w);
    Open(w.Finish());
    bool ok = false;
    const eCylinderShape* cylinder = ReadNew<eCylinderShape>(&ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(cylinder->GetRadius(), 2.0f);
    EXPECT_EQ(cylinder->GetHalfHeight(), 3.0f);
    ASSERT_NE(cylinder->GetHull(), nullptr);
    EXPECT_EQ(cylinder->GetHull()->GetOwner(), cylinder);
    ExpectVec(cylinder->GetHull()->GetVertex(2), 2.0f, 0.0f, 3.0f, 0.0f);
    ExpectVec(cylinder->GetHull()->GetVertex(12), 2.0f, 0.0f, -3.0f, 0.0f);
    EXPECT_EQ(cylinder->GetVolume(), 11.0f) << "the stored volume stays";
    const eCylinderShape* other = ReadNew<eCylinderShape>(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(other->GetHull(), nullptr);
    EXPECT_TRUE(SentinelFollows());
}

TEST(eCylinderShape, MassPropertiesAndBounds) {
    Cylinder c(2.0f, 3.0f);
    c.FinishShape(true, 1.0f);
    EXPECT_NEAR(c.GetVolume(), 24.0f * kPi, 1e-4f);
    // Mass 5: across 5 (12 + 36) / 12 = 20, along 0.5 x 5 x 4 = 10.
    ExpectVec(c.GetInverseInertia(), 0.05f, 0.05f, 0.1f, 1e-6f);
    EXPECT_NEAR(c.GetBoundingRadius(), std::sqrt(13.0f), 1e-6f);
    EXPECT_EQ(c.GetMinimumRadius(), 2.0f);
    float coefficient = 0.0f;
    EXPECT_TRUE(c.NeedsRollingFriction(&coefficient));
    EXPECT_EQ(coefficient, 2.0f);
    EXPECT_FALSE(c.CanSweep());

    const mOCS frame(mVec3(1, 2, 3), mBasis::Identity());
    const struct {
        mVec3 axis;
        float lo, hi;
    } cases[] = {
        {{1, 0, 0}, -1.0f, 3.0f},
        {{0, 0, 1}, 0.0f, 6.0f},
        // Caps at 3 +- 0.8 x 3 ... plus 2 + 0.8 x 3, reach 0.6 x 2.
        {{0.6f, 0, 0.8f}, 0.6f + 2.4f - 2.4f - 1.2f, 0.6f + 2.4f + 2.4f + 1.2f},
    };
    for (const auto& k : cases) {
        float lo, hi;
        c.GetProjectedMinMax(k.axis, frame, &lo, &hi);
        EXPECT_NEAR(lo, k.lo, kCylinderTol);
        EXPECT_NEAR(hi, k.hi, kCylinderTol);
    }
    mBox box;
    c.GetAABB(&box, frame);
    ExpectVec(box.min, -1.0f, 0.0f, 0.0f, kCylinderTol);
    ExpectVec(box.max, 3.0f, 4.0f, 6.0f, kCylinderTol);
}

// Only an exactly axial direction has the cap centre as its answer; any other
// takes the rim point along its radial part, however close to the axis.
TEST(eCylinderShape, PointSupportIsTheRimPointOffTheAxis) {
    Cylinder c(2.0f, 3.0f);
    const mOCS frame(mVec3(1, 2, 3), mBasis::Identity());
    const float tenth = 0.1f * kPi / 180.0f, half = 0.5f * kPi / 180.0f, two = 2.0f * kPi / 180.0f;
    const struct {
        const char* name;
        mVec3 dir, point;
    } cases[] = {
        {"along +Z", {0, 0, 1}, {1, 2, 6}},
        {"along -Z", {0, 0, -1}, {1, 2, 0}},
        {"a tenth of a degree off, down", {0, -std::sin(tenth), -std::cos(tenth)}, {1, 0, 0}},
        {"half a degree off", {std::sin(half), 0, std::cos(half)}, {3, 2, 6}},
        {"two degrees off", {std::sin(two), 0, std::cos(two)}, {3, 2, 6}},
        {"across: the top rim", {0, -1, 0}, {1, 0, 6}},
        {"diagonal down", Unit(1, 0, -1), {3, 2, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        mVec3 p;
        c.GetSupport(k.dir, frame, &p);
        ExpectVec(p, k.point.x, k.point.y, k.point.z, 1e-5f);
    }
}

// A turned cylinder asked along its own axis row, or a hair off it: the direction's
// part across the axis is then mostly rounding, and the answer must still lie on
// the facing cap (any point of it is farthest), off the axis on its rim.
TEST(eCylinderShape, PointSupportAlongATurnedAxisStaysOnTheCap) {
    Cylinder c(2.0f, 3.0f);
    const float turns[][3] = {{30, 40, 50}, {-75, 12, 133}, {170, -60, 5}, {1, 2, 3}, {-123, 80, -45}};
    for (const auto& t : turns) {
        mOCS frame;
        frame.basis.SetHPR(t[0], t[1], t[2]);
        frame.position.Set(1, 2, 3);
        const mVec3& z = frame.basis.Z;
        mVec3 tipped = z + frame.basis.X * 1e-4f;
        tipped.Normalize();
        const struct {
            mVec3 dir;
            float capZ;
            bool rim;
        } cases[] = {{z, 3.0f, false}, {-z, -3.0f, false}, {tipped, 3.0f, true}};
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2] << " towards " << k.capZ);
            mVec3 p, local;
            c.GetSupport(k.dir, frame, &p);
            local.XformInv(p, frame);
            EXPECT_NEAR(local.z, k.capZ, 1e-5f);
            if (k.rim) {
                ExpectVec(local, 2.0f, 0.0f, 3.0f, 1e-3f);
            } else {
                EXPECT_LE(local.x * local.x + local.y * local.y, 4.0f + 1e-4f);
            }
        }
    }
}

// A unit cylinder (radius 1, half height 1) turned by the angle about X with its
// lowest point at the given height: the bottom rim reaches sin(angle) below the
// bottom cap's centre.
mOCS Tipped(float degrees, float lowest) {
    const float a = degrees * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
    return mOCS(mVec3(0.3f, -0.2f, lowest + c + s), mBasis(mVec3(1, 0, 0), mVec3(0, c, s), mVec3(0, -s, c)));
}

// A floor box with its top at z = 0. A cylinder tipped less than a degree, its rim
// a little into the floor, touches it in both orders and the deepest contact is
// as deep as the rim; lifted as far above the floor, it is apart.
TEST(eCylinderShape, ATippedCylinderTouchesTheFloorItDipsInto) {
    Cylinder cylinder(1.0f, 1.0f);
    eBoxShape floor(nullptr);
    floor.SetHalfExtents(mVec3(10, 10, 1));
    const mOCS floorFrame(mVec3(0, 0, -1), mBasis::Identity());
    const struct {
        float degrees, depth;
    } cases[] = {{0.8f, 0.005f}, {0.1f, 0.001f}, {0.25f, 0.001f}, {0.5f, 0.001f},
                 {0.8f, 0.001f}, {1.0f, 0.001f}, {1.5f, 0.001f},  {2.0f, 0.001f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.degrees << " degrees, " << k.depth << " deep");
        const mOCS in = Tipped(k.degrees, -k.depth);
        eCollisionContactInfo ab, ba;
        EXPECT_TRUE(cylinder.Collide(&floor, 0, 0, in, floorFrame, &ab));
        EXPECT_TRUE(floor.Collide(&cylinder, 0, 0, floorFrame, in, &ba));
        for (const eCollisionContactInfo* info : {&ab, &ba}) {
            ASSERT_GE(info->GetNumContacts(), 1);
            float deepest = info->GetContact(0).depth;
            for (int i = 1; i < info->GetNumContacts(); ++i) deepest = std::fmax(deepest, info->GetContact(i).depth);
            EXPECT_NEAR(deepest, k.depth, 2e-4f);
        }
        const mOCS out = Tipped(k.degrees, k.depth);
        eCollisionContactInfo apart;
        EXPECT_FALSE(cylinder.Collide(&floor, 0, 0, out, floorFrame, &apart));
        EXPECT_FALSE(floor.Collide(&cylinder, 0, 0, floorFrame, out, &apart));
    }
}

TEST(eCylinderShape, SupportFeatureIsACapASideLineOrARimPoint) {
    Cylinder c(2.0f, 3.0f);
    const mOCS frame(mVec3(1, 2, 3), mBasis::Identity());
    eCollisionSupport s;
    c.GetSupport(mVec3(0, 0, 1), frame, &s);
    ASSERT_EQ(s.type, eCollisionSupport::kDisc);
    ExpectVec(s.discFrame.position, 1.0f, 2.0f, 0.0f, kCylinderTol);
    EXPECT_EQ(s.discRadius, 2.0f);
    EXPECT_EQ(s.faceId, 1);
    c.GetSupport(mVec3(0, 0, -1), frame, &s);
    ExpectVec(s.discFrame.position, 1.0f, 2.0f, 6.0f, kCylinderTol);
    EXPECT_EQ(s.faceId, 0);

    eCollisionSupport edge;
    c.GetSupport(mVec3(1, 0, 0), frame, &edge);
    ASSERT_EQ(edge.type, eCollisionSupport::kEdge);
    ExpectVec(edge.GetVertex(0), -1.0f, 2.0f, 6.0f, kCylinderTol);
    ExpectVec(edge.GetVertex(1), -1.0f, 2.0f, 0.0f, kCylinderTol);
    EXPECT_EQ(edge.edgeMask, 0xFFu);

    eCollisionSupport point;
    c.GetSupport(Unit(1, 0, 1), frame, &point);
    ASSERT_EQ(point.type, eCollisionSupport::kPoint);
    ExpectVec(point.GetVertex(0), -1.0f, 2.0f, 0.0f, kCylinderTol);
}

TEST(eCylinderShape, CastsAndSweepsAreTheHulls) {
    Cylinder c(1.0f, 2.0f);
    const eConvexHullShape& hull = *c.GetHull();
    const mRay rays[] = {
        mRay(mVec3(5, 0.1f, 0.2f), mVec3(-5, 0.1f, 0.2f)),
        mRay(mVec3(0.3f, 0.2f, 9), mVec3(0.3f, 0.2f, -9)),
        mRay(mVec3(5, 5, 5), mVec3(6, 6, 6)),
    };
    for (const mRay& ray : rays) {
        mVec3 p1(0, 0, 0), n1(0, 0, 0), p2(0, 0, 0), n2(0, 0, 0);
        float t1 = -1.0f, t2 = -1.0f;
        const bool a = c.CastRay(ray, CylinderInfo(), &p1, &n1, &t1);
        ASSERT_EQ(a, hull.CastRay(ray, CylinderInfo(), &p2, &n2, &t2));
        EXPECT_EQ(t1, t2);
        EXPECT_EQ(p1, p2);
        EXPECT_EQ(n1, n2);
    }
    // Straight down onto the top cap.
    mVec3 p, n;
    float t;
    ASSERT_TRUE(c.CastRay(rays[1], CylinderInfo(), &p, &n, &t));
    EXPECT_NEAR(t, 7.0f, kCylinderTol);
    ExpectVec(n, 0.0f, 0.0f, 1.0f, kCylinderTol);

    const mSphere ball(mVec3(5, 0, 0), 0.5f);
    const mCollideInfo west(ball.GetCenter(), mVec3(-1, 0, 0), 10.0f);
    float ts1, ts2;
    ASSERT_TRUE(c.CastSphere(ball, west, CylinderInfo(), &p, &n, &ts1));
    ASSERT_TRUE(hull.CastSphere(ball, west, CylinderInfo(), &p, &n, &ts2));
    EXPECT_EQ(ts1, ts2);
    // The prism's face at x > 0 nearest +X lies at cos 18 degrees; here the vertex (1, 0).
    EXPECT_NEAR(ts1, 3.5f, 1e-4f);
    eContactCollector collector;
    collector.SetMoveDir(west.dir, west.length);
    EXPECT_TRUE(c.GetSweptContacts(1, &ball, &west, CylinderInfo(), &collector));
    ASSERT_GE(collector.GetNumContacts(eContactCollector::kHard), 1);
    EXPECT_NEAR(collector.GetContact(eContactCollector::kHard, 0).distance, 3.5f, 1e-4f);
}

TEST(eCylinderShape, ACopyBuildsAHullOfItsOwn) {
    Cylinder copy(1.0f, 1.0f);
    {
        const Cylinder source(1.5f, 0.5f);
        copy.AssignCopy(&source);
        EXPECT_EQ(copy.GetRadius(), 1.5f);
        EXPECT_EQ(copy.GetHalfHeight(), 0.5f);
        ASSERT_NE(copy.GetHull(), nullptr);
        EXPECT_NE(copy.GetHull(), source.GetHull());
    }
    // The source and its hull are gone.
    ExpectVec(copy.GetHull()->GetVertex(2), 1.5f, 0.0f, 0.5f, 0.0f);
}

TEST(eCylinderShape, ZeroSizeKeepsFiniteValues) {
    // Runs under the test main's floating-point traps.
    Cylinder c(0.0f, 0.0f);
    c.FinishShape(true, 1.0f);
    EXPECT_EQ(c.GetVolume(), 0.0f);
    ExpectVec(c.GetInverseInertia(), 0.0f, 0.0f, 0.0f, 0.0f);
    const eConvexHullShape& hull = *c.GetHull();
    EXPECT_EQ(hull.GetVolume(), 0.0f);
    EXPECT_TRUE(Finite(hull.GetLocalCenterOfMass()));
    EXPECT_TRUE(Finite(hull.GetInverseInertia()));
    EXPECT_EQ(hull.GetMinimumRadius(), 0.0f);
    mVec3 p;
    c.GetSupport(Unit(1, 1, 1), mOCS::Identity(), &p);
    EXPECT_TRUE(Finite(p));
    eCollisionSupport s;
    c.GetSupport(Unit(1, 0, 0), mOCS::Identity(), &s);
    EXPECT_TRUE(Finite(s.GetVertex(0)));
}

// --- Hull casts -------------------------------------------------------------------------------

TEST(eConvexHullShape, RayTakesTheNearerFaceAndTheFirstOfEqualOnes) {
    eConvexHullShape cube(nullptr);
    ASSERT_TRUE(MakeHull(&cube, BoxHullData(1, 1, 1)));
    mVec3 p, n;
    float t;
    // From +X with back faces: +X (face 1) at 4 beats -X (face 0) at 6.
    const mRay west(mVec3(5, 0.3f, 0.2f), mVec3(-5, 0.3f, 0.2f));
    ASSERT_TRUE(cube.CastRay(west, CylinderInfo(true), &p, &n, &t));
    EXPECT_NEAR(t, 4.0f, kCylinderTol);
    ExpectVec(n, 1.0f, 0.0f, 0.0f, kCylinderTol);
    // From inside only the back faces are met.
    const mRay out(mVec3(0, 0, 0), mVec3(0, 0, 5));
    EXPECT_FALSE(cube.CastRay(out, CylinderInfo(false), &p, &n, &t));
    ASSERT_TRUE(cube.CastRay(out, CylinderInfo(true), &p, &n, &t));
    EXPECT_NEAR(t, 1.0f, kCylinderTol);

    // One triangle listed twice, wound both ways: met at the same distance, the
    // first face's normal stays.
    eConvexHullShape sheet(nullptr);
    const mVec3 v[3] = {mVec3(0, 0, 0), mVec3(0, 1, 0), mVec3(0, 0, 1)};
    const unsigned char edges[6] = {0, 1, 1, 2, 2, 0};
    const unsigned char indices[6] = {0, 1, 2, 0, 2, 1};
    const unsigned char sizes[2] = {3, 3};
    ASSERT_TRUE(sheet.MakeShape(3, 3, 6, 2, v, edges, indices, sizes));
    ASSERT_TRUE(sheet.CastRay(mRay(mVec3(-4, 0.25f, 0.25f), mVec3(4, 0.25f, 0.25f)), CylinderInfo(true), &p, &n, &t));
    EXPECT_EQ(t, 4.0f);
    ExpectVec(n, 1.0f, 0.0f, 0.0f, kCylinderTol);
    ASSERT_TRUE(sheet.CastRay(mRay(mVec3(4, 0.25f, 0.25f), mVec3(-4, 0.25f, 0.25f)), CylinderInfo(true), &p, &n, &t));
    ExpectVec(n, 1.0f, 0.0f, 0.0f, kCylinderTol);
}

// --- Clipping ---------------------------------------------------------------------------------

struct CubeFaces {
    CubeFaces() {
        const HullData d = BoxHullData(1, 1, 1);
        for (const auto& c : d.vertices) vertices.emplace_back(c[0], c[1], c[2]);
        indices = d.indices;
        for (const auto& f : d.faces) sizes.push_back(f[1]);
    }
    bool Clip(const mPlane& plane, eConvexHullUtil* util, eDragAreaUtil* drag) const {
        return eConvexHullUtil::ClipHull(plane, vertices.data(), 8, indices.data(), sizes.data(), 6, util, drag);
    }
    std::vector<mVec3> vertices;
    std::vector<unsigned char> indices, sizes;
};

TEST(eConvexHullUtil, ClipHullKeepsWhatLiesBehindThePlane) {
    const CubeFaces cube;
    const struct {
        const char* name;
        mPlane plane;
        float volume;
        mVec3 centroid;
    } cases[] = {
        {"through the centre", mPlane(mVec3(0, 0, 1), 0.0f), 4.0f, {0, 0, -0.5f}},
        {"through the centre, facing down", mPlane(mVec3(0, 0, -1), 0.0f), 4.0f, {0, 0, 0.5f}},
        {"x <= 0.5", mPlane(mVec3(1, 0, 0), 0.5f), 6.0f, {-0.25f, 0, 0}},
        // x + y + z <= 2: a tetrahedron of volume 1/6 centred at 0.75 goes.
        {"a corner cut off", mPlane(Unit(1, 1, 1), 2.0f / std::sqrt(3.0f)), 47.0f / 6.0f,
         {-0.75f / 47.0f, -0.75f / 47.0f, -0.75f / 47.0f}},
        {"all behind", mPlane(mVec3(0, 0, 1), 5.0f), 8.0f, {0, 0, 0}},
        {"all in front", mPlane(mVec3(0, 0, 1), -5.0f), 0.0f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eConvexHullUtil util;
        ASSERT_TRUE(cube.Clip(c.plane, &util, nullptr));
        EXPECT_NEAR(util.GetVolume(), c.volume, 1e-4f);
        ExpectVec(util.GetCentroid(), c.centroid.x, c.centroid.y, c.centroid.z, 1e-4f);
    }
}

TEST(eConvexHullUtil, ClipHullSendsTheClippedFacesButNotTheCapToDrag) {
    const CubeFaces cube;
    eConvexHullUtil util;
    eDragAreaUtil drag;
    ASSERT_TRUE(cube.Clip(mPlane(mVec3(0, 0, 1), 0.0f), &util, &drag));
    // Four side faces cut to quads and the bottom: two triangles each. The cap goes
    // to the builder only: its outline closes on its first point again, five points
    // and three fan triangles (the last without area).
    EXPECT_EQ(drag.GetNumTriangles(), 10);
    EXPECT_EQ(util.GetNumTriangles(), 13);
    for (int i = 0; i < drag.GetNumTriangles(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_LE(drag.GetTriangle(i)[k].z, 0.0f);
}

TEST(eConvexHullUtil, ClipHullRefusesMoreThan256Vertices) {
    std::vector<mVec3> many(257, mVec3(0, 0, 0));
    const unsigned char indices[3] = {0, 1, 2};
    const unsigned char sizes[1] = {3};
    eConvexHullUtil util;
    EXPECT_FALSE(eConvexHullUtil::ClipHull(mPlane(mVec3(0, 0, 1), 1.0f), many.data(), 257, indices, sizes, 1, &util,
                                           nullptr));
    EXPECT_EQ(util.GetVolume(), 0.0f);
}

TEST(eDragAreaUtil, KeepsTwoHundredFiftySixTriangles) {
    eDragAreaUtil drag;
    for (int i = 0; i < 257; ++i)
        drag.AddTriangle(mVec3(float(i), 0, 0), mVec3(0, 1, 0), mVec3(0, 0, 1));
    EXPECT_EQ(drag.GetNumTriangles(), 256);
    EXPECT_EQ(drag.GetTriangle(255)[0].x, 255.0f);
    EXPECT_EQ(drag.GetExtraArea(), 0.0f);
}

}  // namespace
