// Convex hulls: building and reading them, their support features, and their pair
// routines, checked by hand and against the box routines on a hull that is a box.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionSupport.h"
#include "collision/eConvexHullShape.h"
#include "collision/eSphereShape.h"
#include "math/mPlane.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/collision/NarrowphaseOracle.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/collision/TriangleEdgeCase.h"

using namespace coltest;
using mathtest::ExpectVec;
using mathtest::Unit;

namespace {

constexpr float kHullTol = 1e-5f;

struct HullShape : eConvexHullShape {
    HullShape() : eConvexHullShape(nullptr) {}
    bool Make(const HullData& d) { return MakeHull(this, d); }
    explicit HullShape(const mVec3& e) : HullShape() { EXPECT_TRUE(Make(BoxHullData(e.x, e.y, e.z))); }
};
struct BoxShape : eBoxShape {
    explicit BoxShape(const mVec3& e) : eBoxShape(nullptr) { SetHalfExtents(e); }
};
struct SphereShape : eSphereShape {
    explicit SphereShape(float r) : eSphereShape(nullptr) { SetRadius(r); }
};
struct CapsuleShape : eCapsuleShape {
    CapsuleShape(float r, float h) : eCapsuleShape(nullptr) {
        SetRadius(r);
        SetHalfLength(h);
    }
};

mOCS Placed(float x, float y, float z, float h = 0.0f, float p = 0.0f, float r = 0.0f) {
    mOCS f;
    f.basis.SetHPR(h, p, r);
    f.position.Set(x, y, z);
    return f;
}

// Same contacts in any order: normals, both points and depths.
void ExpectSameContacts(const eCollisionContactInfo& got, const eCollisionContactInfo& want) {
    ASSERT_EQ(got.GetNumContacts(), want.GetNumContacts());
    for (int i = 0; i < want.GetNumContacts(); ++i) {
        const eCollisionContact& w = want.GetContact(i);
        bool found = false;
        for (int j = 0; j < got.GetNumContacts() && !found; ++j) {
            const eCollisionContact& g = got.GetContact(j);
            found = g.pointA.DistanceSquared(w.pointA) < 1e-8f && g.pointB.DistanceSquared(w.pointB) < 1e-8f;
            if (found) {
                ExpectVec(g.normal, w.normal.x, w.normal.y, w.normal.z, kHullTol);
                EXPECT_NEAR(g.depth, w.depth, kHullTol);
            }
        }
        EXPECT_TRUE(found) << "contact " << i << " at " << w.pointA.x << " " << w.pointA.y << " " << w.pointA.z;
    }
}

// --- Building and reading -----------------------------------------------------------------

TEST(eConvexHullShape, CubeGathersThreeLinesOfEachKindAndItsMassProperties) {
    HullShape cube(mVec3(1, 1, 1));
    EXPECT_EQ(cube.GetVertexCount(), 8);
    EXPECT_EQ(cube.GetEdgeNormalCount(), 3);
    EXPECT_EQ(cube.GetFaceNormalCount(), 3);
    // Faces -X, +X, -Y, +Y, -Z, +Z: each + face shares the line of the - face before it.
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(cube.GetFace(f).normalIndex, f / 2);
        EXPECT_EQ(cube.GetFace(f).reversed, f % 2);
        EXPECT_EQ(cube.GetFace(f).first, 4 * f);
    }
    mVec3 n;
    cube.GetLocalFaceNormal(0, &n);
    ExpectVec(n, -1, 0, 0, kHullTol);
    // Edge 0 runs from corner 0 to corner 1: its direction is corner 0 less corner 1.
    cube.GetLocalEdgeNormal(0, &n);
    ExpectVec(n, -1, 0, 0, kHullTol);
    EXPECT_NEAR(cube.GetVolume(), 8.0f, 1e-5f);
    // Mass 5: moments 5 x 2/3 about the centroid.
    ExpectVec(cube.GetInverseInertia(), 0.3f, 0.3f, 0.3f, 1e-5f);
    ExpectVec(cube.GetLocalCenterOfMass(), 0, 0, 0, 1e-6f);
    EXPECT_NEAR(cube.GetBoundingRadius(), std::sqrt(3.0f), 1e-6f);
    // The reversed faces' stored normals point inwards, so the three - faces decide.
    EXPECT_NEAR(cube.GetMinimumRadius(), 1.0f, 1e-6f);
    ExpectVec(cube.GetCenterOfCollision(), 0, 0, 0, 1e-6f);
}

TEST(eConvexHullShape, MakeShapeRefusesIndicesPastTheirArrays) {
    struct Case {
        const char* what;
        void (*damage)(HullData&);
    } cases[] = {
        {"edge to vertex 8", [](HullData& d) { d.edges[3][1] = 8; }},
        {"index of vertex 9", [](HullData& d) { d.indices[5] = 9; }},
        {"face past the list", [](HullData& d) { d.indices.pop_back(); }},
        {"two-vertex face", [](HullData& d) {
             d.faces[5][1] = 2;
             d.indices.resize(22);
         }},
        {"65 vertices", [](HullData& d) { d.vertices.resize(65, {0.0f, 0.0f, 0.0f}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HullData d = BoxHullData(1, 1, 1);
        c.damage(d);
        HullShape hull;
        EXPECT_FALSE(hull.Make(d));
        EXPECT_EQ(hull.GetVertexCount(), 0);
        EXPECT_EQ(hull.GetFaceCount(), 0);
        EXPECT_EQ(hull.GetEdgeCount(), 0);
    }
}

class eConvexHullReadTest : public CollisionTest {};

TEST_F(eConvexHullReadTest, ReadsItsArraysAndTables) {
    DataFileWriter w;
    WriteHull(w, 1, ShapeData(), BoxHullData(1, 2, 3));
    WriteSentinel(w);
    Open(w.Finish());
    bool ok = false;
    const eConvexHullShape* hull = ReadNew<eConvexHullShape>(&ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(hull->GetVertexCount(), 8);
    ExpectVec(hull->GetVertex(7), 1, 2, 3, 0);
    EXPECT_EQ(hull->GetFaceNormalCount(), 3);
    EXPECT_EQ(hull->GetEdgeNormalCount(), 3);
    EXPECT_EQ(hull->GetIndexCount(), 24);
    ASSERT_EQ(hull->GetFaceCount(), 6);
    EXPECT_EQ(hull->GetFace(3).first, 12);
    EXPECT_EQ(hull->GetFace(3).vertexCount, 4);
    EXPECT_EQ(hull->GetFace(3).normalIndex, 1);
    EXPECT_EQ(hull->GetFace(3).reversed, 1);
    ASSERT_EQ(hull->GetEdgeCount(), 12);
    EXPECT_EQ(hull->GetEdge(5).a, 1);
    EXPECT_EQ(hull->GetEdge(5).b, 3);
    EXPECT_EQ(hull->GetEdge(5).directionIndex, 1);
    // Stored mass properties are kept as they are.
    EXPECT_EQ(hull->GetVolume(), 11.0f);
    EXPECT_EQ(hull->GetMinimumRadius(), 0.25f);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eConvexHullReadTest, IndicesPastTheirArraysAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(HullData&);
    } cases[] = {
        {"normal index 3", [](HullData& d) { d.faces[2][2] = 3; }},
        {"direction index 3", [](HullData& d) { d.edges[0][2] = 3; }},
        {"edge vertex 8", [](HullData& d) { d.edges[11][0] = 8; }},
        {"index-list entry 8", [](HullData& d) { d.indices[0] = 8; }},
        {"face running past the list", [](HullData& d) { d.faces[5][0] = 21; }},
        {"65 vertices", [](HullData& d) { d.vertices.resize(65, {0.0f, 0.0f, 0.0f}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HullData d = BoxHullData(1, 1, 1);
        c.damage(d);
        DataFileWriter w;
        WriteHull(w, 1, ShapeData(), d);
        WriteSentinel(w);
        Open(w.Finish());
        bool ok = true;
        const eConvexHullShape* hull = ReadNew<eConvexHullShape>(&ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(hull->GetVertexCount(), 0);
        EXPECT_EQ(hull->GetFaceCount(), 0);
        EXPECT_EQ(hull->GetEdgeCount(), 0);
        EXPECT_TRUE(SentinelFollows());
    }
}

// --- Support features -----------------------------------------------------------------------

TEST(eConvexHullShape, SupportFeatureTurnsFromFaceToEdgePastOneDegree) {
    HullShape cube(mVec3(1, 1, 1));
    // Along +X the feature facing against it is face 0 (-X), ids in index-list order.
    for (float degrees : {0.0f, 0.5f}) {
        SCOPED_TRACE(degrees);
        const float a = degrees * 3.14159265f / 180.0f;
        eCollisionSupport s;
        cube.GetLocalSupport(mVec3(std::cos(a), 0, std::sin(a)), &s);
        ASSERT_EQ(s.type, eCollisionSupport::kFace);
        EXPECT_EQ(s.faceId, 0);
        ASSERT_EQ(s.numIds, 4);
        const int ids[4] = {0, 4, 6, 2};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.ids[i], ids[i]);
        EXPECT_EQ(s.numPoints, 8);
    }
    // Two degrees off: only the Y edges lie across it; the lowest is 0-2.
    const float a = 2.0f * 3.14159265f / 180.0f;
    eCollisionSupport s;
    cube.GetLocalSupport(mVec3(std::cos(a), 0, std::sin(a)), &s);
    ASSERT_EQ(s.type, eCollisionSupport::kEdge);
    EXPECT_EQ(s.ids[0], 0);
    EXPECT_EQ(s.ids[1], 2);
}

TEST(eConvexHullShape, LocalFormValuesAnEdgeByItsSecondVertexAndTheWorldFormByItsLowerEnd) {
    HullShape cube(mVec3(1, 1, 1));
    // Across the Y edges but tilted up Y by half a degree: corner 0 lies lower than
    // corner 2, the second vertex of edge 0-2.
    const mVec3 dir = Unit(0.999f, 0.0087f, 0.0436f);
    eCollisionSupport local, world;
    cube.GetLocalSupport(dir, &local);
    EXPECT_EQ(local.type, eCollisionSupport::kPoint);
    EXPECT_EQ(local.ids[0], 0);

    // Placed a quarter turn about Z: the direction turns with it, the points move.
    const mOCS frame(mVec3(5, 0, 0), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1)));
    mVec3 worldDir;
    worldDir.Xform(dir, frame.basis);
    cube.GetSupport(worldDir, frame, &world);
    ASSERT_EQ(world.type, eCollisionSupport::kEdge);
    EXPECT_EQ(world.ids[0], 0);
    EXPECT_EQ(world.ids[1], 2);
    // Corner 0 (-1, -1, -1) in the world.
    ExpectVec(world.GetVertex(0), 6, -1, -1, kHullTol);
}

TEST(eConvexHullShape, PointSupportAndProjections) {
    HullShape box(mVec3(1, 2, 3));
    const mOCS frame = Placed(1, 2, 3, 90, 0, 0);  // heading 90: X becomes +Y
    mVec3 p;
    box.GetSupport(mVec3(0, 1, 0), frame, &p);
    EXPECT_NEAR(p.Dot(mVec3(0, 1, 0)), 2 + 1, kHullTol);
    float lo, hi, centre;
    box.GetProjectedMinMax(mVec3(0, 1, 0), frame, &lo, &hi, &centre);
    EXPECT_NEAR(lo, 1, kHullTol);
    EXPECT_NEAR(hi, 3, kHullTol);
    EXPECT_NEAR(centre, 2, kHullTol);
}

// --- Pair routines on a hull that is a box ------------------------------------------------

// Box A (1, 0.5, 0.75) at the origin turned (10, 20, 30) against B (0.8, 0.6, 0.4).
struct BoxPairCase {
    const char* what;
    mOCS frameB;
};
const BoxPairCase kBoxPairs[] = {
    {"over the top face", Placed(0.1f, 0.05f, 1.05f, 12, 18, 33)},
    {"edge first", Placed(1.6f, 0.2f, 0.2f, 45, 0, 0)},
    {"turned and sunk", Placed(1.1f, 0.7f, 0.3f, 30, 40, 50)},
    {"corner into a face", Placed(0.2f, 0.1f, 1.5f, 45, 35.26f, 0)},
    {"apart", Placed(3, 0.2f, 0, 0, 0, 0)},
    {"apart across an edge", Placed(1.9f, 1.3f, 0.1f, 45, 0, 0)},
};

// The box B as a hull whose vertices lie off its own origin by `offset`, placed
// where the box is: its centre (the contained sphere's) is the box's centre.
struct OffsetBoxHull : HullShape {
    OffsetBoxHull(const mVec3& e, const mVec3& offset) : offset(offset) {
        HullData d = BoxHullData(e.x, e.y, e.z);
        for (auto& v : d.vertices)
            for (int k = 0; k < 3; ++k) v[k] += offset[k];
        EXPECT_TRUE(Make(d));
    }
    mOCS Where(const mOCS& box) const {
        mOCS f = box;
        mVec3 shift;
        shift.Xform(offset, box.basis);
        f.position = box.position - shift;
        return f;
    }
    mVec3 offset;
};

TEST(eBoxConvexHull, HullThatIsABoxAgreesWithBoxBox) {
    const mVec3 ea(1, 0.5f, 0.75f), eb(0.8f, 0.6f, 0.4f);
    BoxShape a(ea), b(eb);
    const OffsetBoxHull hb(eb, mVec3(2, -1, 0.5f));
    ExpectVec(hb.GetCenterOfCollision(), 2, -1, 0.5f, 1e-5f);
    const mOCS frameA = Placed(0, 0, 0, 10, 20, 30);
    for (const BoxPairCase& c : kBoxPairs) {
        SCOPED_TRACE(c.what);
        eCollisionContactInfo boxes, hull;
        const bool touch = eCollision::BoxBox(&a, &b, frameA, c.frameB, &boxes);
        ASSERT_EQ(eCollision::BoxConvexHull(&a, &hb, frameA, hb.Where(c.frameB), &hull), touch);
        if (touch) {
            EXPECT_GT(hull.GetNumContacts(), 0);
            ExpectSameContacts(hull, boxes);
        } else {
            // The box's own rows come first in both lists.
            ASSERT_TRUE(hull.HasSeperationAxis());
            const mVec3& w = boxes.GetSeperationAxis();
            const mVec3& g = hull.GetSeperationAxis();
            EXPECT_NEAR(std::fabs(g.Dot(w)), 1.0f, kHullTol);
        }
    }
}

TEST(eConvexHullConvexHull, TwoHullsThatAreBoxesAgreeWithBoxBox) {
    const mVec3 ea(1, 0.5f, 0.75f), eb(0.8f, 0.6f, 0.4f);
    BoxShape a(ea), b(eb);
    HullShape ha(ea), hb(eb);
    const mOCS frameA = Placed(0, 0, 0, 10, 20, 30);
    for (const BoxPairCase& c : kBoxPairs) {
        SCOPED_TRACE(c.what);
        eCollisionContactInfo boxes, hulls;
        const bool touch = eCollision::BoxBox(&a, &b, frameA, c.frameB, &boxes);
        ASSERT_EQ(eCollision::ConvexHullConvexHull(&ha, &hb, frameA, c.frameB, &hulls), touch);
        if (touch) ExpectSameContacts(hulls, boxes);
    }
}

TEST(eBoxConvexHull, BoxesApartStoreTheBoxRowInWorldSpace) {
    BoxShape a(mVec3(1, 1, 1));
    HullShape b(mVec3(1, 1, 1));
    // A turned 90 about Z (its X is world +Y); the hull far along world +Y and
    // turned too, so that the axis must be turned back out of the hull's space.
    const mOCS frameA = Placed(0, 0, 0, 90, 0, 0);
    const mOCS frameB = Placed(0.3f, 3, 0, 30, 0, 0);
    eCollisionContactInfo info;
    EXPECT_FALSE(eCollision::BoxConvexHull(&a, &b, frameA, frameB, &info));
    ASSERT_TRUE(info.HasSeperationAxis());
    ExpectVec(info.GetSeperationAxis(), frameA.basis.X.x, frameA.basis.X.y, frameA.basis.X.z, kHullTol);
}

TEST(eSphereConvexHull, SphereTakesTheNearestFaceEdgeOrCorner) {
    HullShape cube(mVec3(1, 1, 1));
    SphereShape sphere(0.5f);
    const mOCS hullFrame = Placed(2, -1, 0.5f, 20, 30, 40);
    // Centre in the hull's space, and the hull's nearest point to it.
    struct Case {
        const char* what;
        mVec3 centre, nearest;
    } cases[] = {
        {"face", mVec3(1.3f, 0.2f, 0.1f), mVec3(1, 0.2f, 0.1f)},
        {"edge", mVec3(1.2f, 1.2f, 0.3f), mVec3(1, 1, 0.3f)},
        {"corner", mVec3(-1.2f, 1.2f, -1.2f), mVec3(-1, 1, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mOCS frame = hullFrame;
        frame.position.Xform(c.centre, hullFrame);
        mVec3 q, n;
        q.Xform(c.nearest, hullFrame);
        n = q - frame.position;
        const float d = n.Normalize();
        eCollisionContactInfo info;
        ASSERT_TRUE(eCollision::SphereConvexHull(&sphere, &cube, frame, hullFrame, &info));
        ASSERT_EQ(info.GetNumContacts(), 1);
        const eCollisionContact& k = info.GetContact(0);
        ExpectVec(k.normal, n.x, n.y, n.z, 1e-4f);
        EXPECT_NEAR(k.depth, 0.5f - d, 1e-4f);
        const mVec3 onSphere = frame.position + n * 0.5f;
        ExpectVec(k.pointA, onSphere.x, onSphere.y, onSphere.z, 1e-4f);
        ExpectVec(k.pointB, q.x, q.y, q.z, 1e-4f);

        // The same through the box routine, whose normals run from the box.
        eCollisionContactInfo box;
        BoxShape b(mVec3(1, 1, 1));
        ASSERT_TRUE(eCollision::BoxSphere(&b, &sphere, hullFrame, frame, &box));
        ExpectVec(box.GetContact(0).normal, -n.x, -n.y, -n.z, 1e-4f);
    }
}

TEST(eSphereConvexHull, SphereBeyondACornerIsPartedByTheFirstEdgeAxis) {
    HullShape cube(mVec3(1, 1, 1));
    SphereShape sphere(0.5f);
    const mOCS hullFrame = Placed(2, -1, 0.5f, 20, 30, 40);
    mOCS frame = hullFrame;
    frame.position.Xform(mVec3(1.45f, 1.45f, 1.45f), hullFrame);
    eCollisionContactInfo info;
    EXPECT_FALSE(eCollision::SphereConvexHull(&sphere, &cube, frame, hullFrame, &info));
    // The faces only touch it (overlap 0); edge 0 (y = z = -1) parts it along (0, 1, 1).
    mVec3 axis;
    axis.Xform(Unit(0, 1, 1), hullFrame.basis);
    ExpectVec(info.GetSeperationAxis(), axis.x, axis.y, axis.z, 1e-5f);
}

TEST(eCapsuleConvexHull, CapsuleLyingOnAFaceGivesTwoContacts) {
    HullShape cube(mVec3(1, 1, 1));
    CapsuleShape capsule(0.5f, 0.5f);
    // Along X, its segment 1.4 above the top face.
    const mOCS frame(mVec3(0.2f, 0.1f, 1.4f), mBasis(mVec3(0, 0, -1), mVec3(0, 1, 0), mVec3(1, 0, 0)));
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::CapsuleConvexHull(&capsule, &cube, frame, mOCS::Identity(), &info));
    ASSERT_EQ(info.GetNumContacts(), 2);
    for (int i = 0; i < 2; ++i) {
        const eCollisionContact& k = info.GetContact(i);
        ExpectVec(k.normal, 0, 0, -1, kHullTol);
        EXPECT_NEAR(k.depth, 0.1f, kHullTol);
        EXPECT_NEAR(k.pointA.z, 0.9f, kHullTol);
        EXPECT_NEAR(k.pointB.z, 1.0f, kHullTol);
    }
    EXPECT_NEAR(std::fabs(info.GetContact(0).pointA.x - info.GetContact(1).pointA.x), 1.0f, kHullTol);
}

// --- Dispatch -------------------------------------------------------------------------------

TEST(eConvexHullDispatch, NormalsRunFromTheEntryShapeAndPointsKeepTheRoutineOrder) {
    HullShape hull(mVec3(1, 1, 1)), small(mVec3(0.5f, 0.5f, 0.5f));
    BoxShape box(mVec3(0.5f, 0.5f, 0.5f));
    SphereShape sphere(0.5f);
    const mOCS at = mOCS::Identity();
    const mOCS above = Placed(0, 0, 1.4f);
    struct Case {
        const char* what;
        const eShape* entry;
        const eShape* other;
        const mOCS& entryFrame;
        const mOCS& otherFrame;
        float normalZ;
        float firstPointZ;  // where the routine's first shape is deepest
    } cases[] = {
        {"box entry", &box, &hull, above, at, -1, 0.9f},
        {"hull entry against a box", &hull, &box, at, above, 1, 0.9f},
        {"sphere entry", &sphere, &hull, above, at, -1, 0.9f},
        {"hull entry against a sphere", &hull, &sphere, at, above, 1, 0.9f},
        {"hull entry against a hull", &hull, &small, at, above, 1, 1.0f},
        {"hull entry from above", &small, &hull, above, at, -1, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eCollisionContactInfo info;
        ASSERT_TRUE(c.entry->Collide(c.other, 0, 0, c.entryFrame, c.otherFrame, &info));
        ASSERT_GT(info.GetNumContacts(), 0);
        for (int i = 0; i < info.GetNumContacts(); ++i) {
            const eCollisionContact& k = info.GetContact(i);
            ExpectVec(k.normal, 0, 0, c.normalZ, kHullTol);
            EXPECT_NEAR(k.pointA.z, c.firstPointZ, kHullTol);
            EXPECT_NEAR(k.depth, 0.1f, kHullTol);
        }
    }
}

// --- The generic test past 24 axes ----------------------------------------------------------

class eConvexHullFallbackTest : public CollisionTest {
protected:
    // The cube [-1, 1] with a normal entry per face; `extraNormals` more entries
    // and `extraDirections` more directions that no face or edge names.
    eConvexHullShape* ReadCube(int extraNormals, int extraDirections) {
        HullData d = BoxHullData(1, 1, 1);
        d.normals = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
        for (int f = 0; f < 6; ++f) {
            d.faces[f][2] = static_cast<uint8_t>(f);
            d.faces[f][3] = 0;
        }
        const float k = 1.0f / std::sqrt(3.0f);
        for (int i = 0; i < extraNormals; ++i) d.normals.push_back({i & 1 ? k : -k, i & 2 ? k : -k, k});
        for (int i = 0; i < extraDirections; ++i) d.directions.push_back({k, k, i & 1 ? k : -k});
        DataFileWriter w;
        WriteHull(w, 1, ShapeData(), d);
        Open(w.Finish());
        bool ok = false;
        eConvexHullShape* hull = ReadNew<eConvexHullShape>(&ok);
        EXPECT_TRUE(ok);
        return hull;
    }
};

TEST_F(eConvexHullFallbackTest, EighteenAxesStayOnSeparatingAxesAndTwentyFiveGoGeneric) {
    BoxShape box(mVec3(1, 1, 1));
    // 3 x (3 + 1) + 6 = 18, and 3 x (4 + 1) + 10 = 25.
    const eConvexHullShape* eighteen = ReadCube(0, 0);
    const eConvexHullShape* twentyFive = ReadCube(4, 1);
    const mOCS frameA = Placed(0, 0, 0, 30, 0, 0);
    const mOCS apart = Placed(5, 1, 0.3f);
    const mOCS sunk = Placed(1.7f, 0.9f, 0.3f, 10, 20, 0);

    eCollisionContactInfo sat, generic, boxes;
    EXPECT_FALSE(eCollision::BoxConvexHull(&box, eighteen, frameA, apart, &sat));
    ExpectVec(sat.GetSeperationAxis(), frameA.basis.X.x, frameA.basis.X.y, frameA.basis.X.z, kHullTol);
    ASSERT_TRUE(eCollision::BoxConvexHull(&box, eighteen, frameA, sunk, &sat));
    ASSERT_TRUE(eCollision::BoxBox(&box, &box, frameA, sunk, &boxes));
    ExpectSameContacts(sat, boxes);

    eCollisionContactInfo fallback;
    EXPECT_FALSE(eCollision::BoxConvexHull(&box, twentyFive, frameA, apart, &fallback));
    EXPECT_FALSE(eCollision::GenericConvexCollide(&box, twentyFive, frameA, apart, &generic));
    const mVec3& axis = fallback.GetSeperationAxis();
    ExpectVec(axis, generic.GetSeperationAxis().x, generic.GetSeperationAxis().y, generic.GetSeperationAxis().z, 0);
    // GJK's direction is not the box's row, so the two paths are told apart.
    EXPECT_LT(axis.Dot(frameA.basis.X), 0.999f);
}

// --- One hull against one mesh triangle -----------------------------------------------------

// The triangle (0,0,0), (4,0,0), (0,4,0) facing +Z, and a half-size 0.5 cube turned
// 40 degrees about X, then 25 about Z, its centre at (2, -t, -t), below edge 0.
// The cube's third row crossed with edge 0 is the axis (0, 0.7960, 0.6053); the
// pair is parted along it alone at t = 0.6, and at t = 0.35 it is their least
// overlap (0.149, against 0.354 on the plane normal).

struct HullBelowEdge {
    HullBelowEdge()
        : hull(mVec3(0.5f, 0.5f, 0.5f)),
          basis(mVec3(0.9063078f, 0.4226183f, 0.0f), mVec3(-0.3237444f, 0.6942720f, 0.6427876f),
                mVec3(0.2716538f, -0.5825634f, 0.7660444f)) {}
    bool Run(float t, unsigned int flags, const mOCS& meshFrame, mVec3* normal, float* best,
             eCollisionContactInfo* info) {
        const mOCS frame(mVec3(2, -t, -t), basis);
        mVec3 normals[3], directions[3];
        for (int i = 0; i < 3; ++i) {
            hull.GetFaceNormal(i, frame, &normals[i]);
            hull.GetEdgeNormal(i, frame, &directions[i]);
        }
        mVec3 edges[3];
        *best = FLT_MAX;
        normal->Zero();
        return eCollision::ConvexHullTriangle(kTri, edges, flags, kPlane, &hull, frame, normals, 3, directions, 3,
                                              meshFrame, best, normal, info);
    }
    HullShape hull;
    mBasis basis;
};

TEST(eConvexHullTriangle, PartedAlongAnEdgeAxisWhateverTheEdgeFlag) {
    HullBelowEdge h;
    // The mesh turned a quarter about Z: mesh X is world +Y, mesh Y world -X.
    const mOCS meshFrame(mVec3(5, 5, 5), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1)));
    for (unsigned int flags : {0x3fu, 0x3eu}) {
        SCOPED_TRACE(flags);
        mVec3 normal;
        float best;
        eCollisionContactInfo info;
        EXPECT_FALSE(h.Run(0.6f, flags, meshFrame, &normal, &best, &info));
        ASSERT_TRUE(info.HasSeperationAxis());
        // The hull's direction is the cube's -Z row, so the axis comes out negated.
        ExpectVec(info.GetSeperationAxis(), kEdgeAxis.y, 0.0f, -kEdgeAxis.z, 1e-4f);
    }
}

TEST(eConvexHullTriangle, EdgeAxisBecomesTheNormalOnlyWhenItsFlagIsSet) {
    HullBelowEdge h;
    mVec3 normal;
    float best;
    eCollisionContactInfo info;
    ASSERT_TRUE(h.Run(0.35f, 0x3f, mOCS::Identity(), &normal, &best, &info));
    ExpectVec(normal, kEdgeAxis.x, kEdgeAxis.y, kEdgeAxis.z, 1e-4f);
    EXPECT_NEAR(best, 0.149f, 1e-3f);
    // Edge 0 unmarked: the plane normal (the cube's centre below the triangle) wins.
    ASSERT_TRUE(h.Run(0.35f, 0x3e, mOCS::Identity(), &normal, &best, &info));
    ExpectVec(normal, 0, 0, 1, kHullTol);
    EXPECT_NEAR(best, 0.354f, 1e-3f);
}

TEST(eConvexHullTriangle, HullOverTheFaceTakesThePlaneNormal) {
    HullShape cube(mVec3(0.5f, 0.5f, 0.5f));
    const mOCS frame = Placed(1, 1, 0.4f);
    mVec3 normals[3], directions[3], edges[3], normal(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        cube.GetFaceNormal(i, frame, &normals[i]);
        cube.GetEdgeNormal(i, frame, &directions[i]);
    }
    float best = FLT_MAX;
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::ConvexHullTriangle(kTri, edges, 0x3f, kPlane, &cube, frame, normals, 3, directions, 3,
                                               mOCS::Identity(), &best, &normal, &info));
    EXPECT_NEAR(best, 0.1f, kHullTol);
    ExpectVec(normal, 0, 0, -1, kHullTol);
}

// --- Against the reference ------------------------------------------------------------------

class eConvexHullOracle : public ::testing::TestWithParam<KindPair> {};

// Whether the pair's own separating axes decide it (else the generic test does).
bool OnSeparatingAxes(const PlacedShape& a, const PlacedShape& b) {
    const eConvexHullShape& h = (b.kind == ShapeKind::Hull ? b : a).hull;
    const int faces = h.GetFaceNormalCount(), edges = h.GetEdgeNormalCount();
    if (a.kind == ShapeKind::Hull && b.kind == ShapeKind::Hull)
        return a.hull.GetFaceNormalCount() + faces + a.hull.GetEdgeNormalCount() * edges <= 24;
    const ShapeKind other = a.kind == ShapeKind::Hull ? b.kind : a.kind;
    if (other == ShapeKind::Box) return 3 * (edges + 1) + faces <= 24;
    if (other == ShapeKind::Capsule) return 3 * edges + h.GetVertexCount() + faces <= 24;
    return true;
}

// Random prisms against every kind, through the dispatch: the touching verdict
// agrees with the reference wherever the pair is not within 1e-4 of touching. On
// the pair's own axes, where these are the whole list (all but the capsule's),
// the deepest contact has the exact depth and normal (the reference's penetration
// falls short of it by up to 2e-3 here). Only shallow overlaps are held to
// it: deeper in, the side a normal points to comes from the two centres, and a
// hull's centre (its contained sphere's) need not lie mid-way on every axis.
TEST_P(eConvexHullOracle, AgreesWithTheReference) {
    const KindPair kinds = GetParam();
    const bool exact = kinds.a != ShapeKind::Capsule && kinds.b != ShapeKind::Capsule;
    const unsigned seed = 3000 + 10 * int(kinds.a) + int(kinds.b);
    std::mt19937 rng(seed);
    int compared = 0, depths = 0;
    for (int i = 0; i < 2000; ++i) {
        PlacedShape a, b;
        MakeRandomPair(rng, kinds.a, kinds.b, &a, &b);
        if (CcdNearTouching(a, b, 1e-4f)) continue;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " pair " << i);
        const bool expected = CcdIntersect(a, b);
        eCollisionContactInfo info;
        ASSERT_EQ(a.Get()->Collide(b.Get(), 0, 0, a.frame, b.frame, &info), expected);
        ++compared;
        if (!expected) {
            EXPECT_TRUE(info.HasSeperationAxis());
            continue;
        }
        if (!exact || !OnSeparatingAxes(a, b) || info.GetNumContacts() == 0) continue;
        float depth;
        mVec3 dir;
        if (!ExactDepth(a, b, &depth, &dir) || depth < 1e-2f || depth > 0.2f) continue;
        int deepest = 0;
        for (int c = 1; c < info.GetNumContacts(); ++c)
            if (info.GetContact(c).depth > info.GetContact(deepest).depth) deepest = c;
        EXPECT_NEAR(info.GetContact(deepest).depth, depth, 1e-3f);
        EXPECT_GT(info.GetContact(deepest).normal.Dot(dir), std::cos(1.0f * 3.14159265f / 180.0f));
        ++depths;
    }
    EXPECT_GT(compared, 1500);
    if (exact) {
        EXPECT_GT(depths, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, eConvexHullOracle,
    ::testing::Values(KindPair{ShapeKind::Box, ShapeKind::Hull}, KindPair{ShapeKind::Hull, ShapeKind::Box},
                      KindPair{ShapeKind::Sphere, ShapeKind::Hull}, KindPair{ShapeKind::Hull, ShapeKind::Sphere},
                      KindPair{ShapeKind::Capsule, ShapeKind::Hull}, KindPair{ShapeKind::Hull, ShapeKind::Capsule},
                      KindPair{ShapeKind::Hull, ShapeKind::Hull}));

}  // namespace
