// The compound, multi-sphere and mesh pair routines: every pair entered from either
// side points its normals away from the entry shape; contacts carry the indices of
// their sub-shapes, spheres, triangles and tri lists; meshes skip triangles that
// face away; a missed compound reports its bounding box's axis; and the 32 places of
// one answer are shared by every piece of a pair.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCompoundShape.h"
#include "collision/eConvexHullShape.h"
#include "collision/eCylinderShape.h"
#include "collision/eMeshShape.h"
#include "collision/eMultiSphereShape.h"
#include "collision/eSphereShape.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/support/Frames.h"

using namespace coltest;
using fixture::MeshSourceTriangle;
using mathtest::ExpectVec;

namespace {

constexpr float kPieceTol = 1e-4f;

// A frame turned by the angle about Z.
mOCS TurnedAt(float angle, float x, float y, float z) {
    mOCS f = fixture::At(x, y, z);
    const float c = std::cos(angle), s = std::sin(angle);
    f.basis.X.Set(c, s, 0.0f);
    f.basis.Y.Set(-s, c, 0.0f);
    f.basis.Z.Set(0.0f, 0.0f, 1.0f);
    return f;
}

// Two triangles covering [-s, s] x [-s, s] at z = 0, facing +Z, sharing the diagonal
// from (-s, -s) to (s, s).
std::vector<MeshSourceTriangle> Square(float s, uint16_t surface = 0) {
    return {{{-s, -s, 0}, {s, -s, 0}, {s, s, 0}, surface}, {{-s, -s, 0}, {s, s, 0}, {-s, s, 0}, surface}};
}

class ePieceRoutinesTest : public CollisionTest {
protected:
    eMeshShape* Mesh(const std::vector<MeshSourceTriangle>& tris, int leafSize = 8) {
        DataFileWriter w;
        fixture::WriteMeshShape(w, fixture::BuildMeshShape(tris, leafSize));
        Open(w.Finish());
        bool ok = false;
        eMeshShape* mesh = ReadNew<eMeshShape>(&ok);
        EXPECT_TRUE(ok);
        return mesh;
    }
    eConvexHullShape* Hull(const HullData& data) {
        DataFileWriter w;
        WriteHull(w, 1, ShapeData(), data);
        Open(w.Finish());
        bool ok = false;
        eConvexHullShape* hull = ReadNew<eConvexHullShape>(&ok);
        EXPECT_TRUE(ok);
        return hull;
    }
    template <typename T>
    T* Make() {
        T* shape = static_cast<T*>(T::New(&pool, nullptr));
        made.push_back(shape);
        return shape;
    }
    eBoxShape* Box(float h, const mOCS& offset = mOCS::Identity()) {
        eBoxShape* box = Make<eBoxShape>();
        box->SetHalfExtents(mVec3(h, h, h));
        box->SetBasicShapeProperties(offset, cName(), 1.0f, mVec3(0, 0, 0), 0, 0);
        box->FinishShape(true, 1.0f);
        return box;
    }
    eMultiSphereShape* MultiSphere(float r, float h, const mOCS& offset = mOCS::Identity()) {
        eMultiSphereShape* multi = Make<eMultiSphereShape>();
        multi->SetSize(r, h);
        multi->SetBasicShapeProperties(offset, cName(), 1.0f, mVec3(0, 0, 0), 0, 0);
        multi->FinishShape(true, 1.0f);
        return multi;
    }
    // The compound owns its sub-shapes: they are taken out of `made`.
    eCompoundShape* Compound(std::initializer_list<eShape*> subs) {
        eCompoundShape* c = Make<eCompoundShape>();
        for (eShape* s : subs) {
            std::erase(made, s);
            c->GetSubShapes().Add(s);
        }
        c->FinishShape(true, 1.0f);
        return c;
    }
};

// --- Dispatch --------------------------------------------------------------------------------

// Every kind reaches from z = -1 to z = +1 about its frame (the mesh is a floor at
// z = 0). B sits 0.1 into A above it; whichever shape enters, the normals run from
// it to the other, and no contact is deeper than the overlap.
TEST_F(ePieceRoutinesTest, EveryPairPointsItsNormalsAwayFromTheEntryShape) {
    eSphereShape* sphere = Make<eSphereShape>();
    sphere->SetRadius(1.0f);
    eCapsuleShape* capsule = Make<eCapsuleShape>();
    capsule->SetRadius(0.5f);
    capsule->SetHalfLength(0.5f);
    eCylinderShape* cylinder = Make<eCylinderShape>();
    cylinder->SetSize(1.0f, 1.0f);
    eConvexHullShape* hull = Make<eConvexHullShape>();
    ASSERT_TRUE(MakeHull(hull, BoxHullData(1.0f, 1.0f, 1.0f)));
    eMeshShape* floor = Mesh(Square(5.0f));
    const struct {
        const char* name;
        const eShape* shape;
    } kinds[] = {
        {"box", Box(1.0f)},
        {"sphere", sphere},
        {"multi-sphere", MultiSphere(0.5f, 0.5f)},
        {"capsule", capsule},
        {"cylinder", cylinder},
        {"hull", hull},
        {"compound", Compound({Box(1.0f), Box(0.5f, fixture::At(3, 0, 0))})},
        {"mesh", floor},
    };
    for (const auto& a : kinds) {
        for (const auto& b : kinds) {
            if (a.shape == floor && b.shape == floor) continue;
            SCOPED_TRACE(testing::Message() << a.name << " entered against " << b.name);
            // Above a floor, 0.1 into it; otherwise B above A.
            const bool floorA = a.shape == floor, floorB = b.shape == floor;
            const mOCS frameA = floorB ? fixture::At(0, 0, 0.9f) : fixture::At(0, 0, 0);
            const mOCS frameB =
                floorA ? fixture::At(0, 0, 0.9f) : (floorB ? fixture::At(0, 0, 0) : fixture::At(0, 0, 1.9f));
            const float sign = floorB ? -1.0f : 1.0f;
            eCollisionContactInfo info;
            ASSERT_TRUE(a.shape->Collide(b.shape, 0, 0, frameA, frameB, &info));
            ASSERT_GE(info.GetNumContacts(), 1);
            // The generic test's normals are good to EPA's tolerance, and its clipped
            // contacts may lie on the reference face at depth 0.
            for (int i = 0; i < info.GetNumContacts(); ++i) {
                const eCollisionContact& c = info.GetContact(i);
                EXPECT_GT(c.normal.z * sign, 0.999f);
                EXPECT_GE(c.depth, -1e-4f);
                EXPECT_LE(c.depth, 0.1f + 1e-3f);
            }
            eCollisionContactInfo apart;
            const mOCS farB = floorA ? fixture::At(0, 0, 3.0f) : fixture::At(0, 0, 5.0f);
            const mOCS farA = floorB ? fixture::At(0, 0, 3.0f) : fixture::At(0, 0, 0);
            EXPECT_FALSE(a.shape->Collide(b.shape, 0, 0, farA, farB, &apart));
            EXPECT_EQ(apart.GetNumContacts(), 0);
        }
    }
}

// --- Meshes ---------------------------------------------------------------------------------

TEST_F(ePieceRoutinesTest, SphereOnASharedEdgeIsStampedWithEachTriangleAndItsList) {
    // List 0: one far triangle of surface 0; list 1: a far triangle, then the square.
    std::vector<MeshSourceTriangle> tris = {{{20, 20, 0}, {21, 20, 0}, {20, 21, 0}, 0},
                                            {{30, 30, 0}, {31, 30, 0}, {30, 31, 0}, 1}};
    for (const MeshSourceTriangle& t : Square(2.0f, 1)) tris.push_back(t);
    eMeshShape* mesh = Mesh(tris);
    ASSERT_EQ(mesh->GetTriLists().GetSize(), 2);
    eSphereShape sphere(nullptr);
    sphere.SetRadius(1.0f);
    // Over the diagonal, 0.1 deep.
    const mOCS frame = fixture::At(0.5f, 0.5f, 0.9f);
    for (bool meshEnters : {false, true}) {
        SCOPED_TRACE(meshEnters ? "mesh enters" : "sphere enters");
        eCollisionContactInfo info;
        const bool hit = meshEnters ? mesh->Collide(static_cast<const eShape*>(&sphere), 1, 0, mOCS::Identity(),
                                                    frame, &info)
                                    : sphere.Collide(static_cast<const eShape*>(mesh), 0, 1, frame,
                                                     mOCS::Identity(), &info);
        ASSERT_TRUE(hit);
        ASSERT_EQ(info.GetNumContacts(), 2);
        for (int i = 0; i < 2; ++i) {
            const eCollisionContact& c = info.GetContact(i);
            EXPECT_EQ(c.feature.subObject, 1 + i) << "triangles 1 and 2 of the list";
            EXPECT_EQ(c.feature.mesh, 1) << "list 1";
            ExpectVec(c.normal, 0, 0, meshEnters ? 1.0f : -1.0f, kPieceTol);
            EXPECT_NEAR(c.depth, 0.1f, kPieceTol);
            ExpectVec(c.pointA, 0.5f, 0.5f, -0.1f, kPieceTol);  // on the sphere
            ExpectVec(c.pointB, 0.5f, 0.5f, 0.0f, kPieceTol);   // on the floor
        }
    }
    eCollisionContactInfo other;
    EXPECT_FALSE(sphere.Collide(static_cast<const eShape*>(mesh), 0, 0, frame, mOCS::Identity(), &other));
    EXPECT_FALSE(sphere.Collide(static_cast<const eShape*>(mesh), 0, 2, frame, mOCS::Identity(), &other))
        << "no list 2";
}

TEST_F(ePieceRoutinesTest, ShapeBehindATrianglesPlaneGetsNoContactFromIt) {
    eMeshShape* mesh = Mesh(Square(5.0f));
    const eBoxShape* box = Box(1.0f);
    eCollisionContactInfo info;
    // Its centre 0.5 below the floor: it overlaps both triangles, from behind.
    EXPECT_FALSE(
        box->Collide(static_cast<const eShape*>(mesh), 0, 0, fixture::At(1, 1, -0.5f), mOCS::Identity(), &info));
    EXPECT_EQ(info.GetNumContacts(), 0);
    EXPECT_TRUE(box->Collide(static_cast<const eShape*>(mesh), 0, 0, fixture::At(1, 1, 0.5f), mOCS::Identity(), &info));
}

// The box on a floor placed at (10, 0, 5) and turned: contacts in world space.
TEST_F(ePieceRoutinesTest, BoxRestingOnATurnedFloorFromEitherSide) {
    eMeshShape* mesh = Mesh(Square(5.0f));
    const eBoxShape* box = Box(1.0f);
    const mOCS meshFrame = TurnedAt(0.5f, 10, 0, 5);
    const mOCS boxFrame = TurnedAt(0.2f, 10.5f, 0.5f, 5.9f);
    for (bool meshEnters : {false, true}) {
        SCOPED_TRACE(meshEnters ? "mesh enters" : "box enters");
        eCollisionContactInfo info;
        const bool hit = meshEnters ? mesh->Collide(static_cast<const eShape*>(box), 0, 0, meshFrame, boxFrame, &info)
                                    : box->Collide(static_cast<const eShape*>(mesh), 0, 0, boxFrame, meshFrame, &info);
        ASSERT_TRUE(hit);
        // The bottom face's corners and the diagonal's crossings of its rim, shared out
        // between the two triangles.
        ASSERT_GE(info.GetNumContacts(), 4);
        for (int i = 0; i < info.GetNumContacts(); ++i) {
            const eCollisionContact& c = info.GetContact(i);
            ExpectVec(c.normal, 0, 0, meshEnters ? 1.0f : -1.0f, kPieceTol);
            EXPECT_NEAR(c.depth, 0.1f, kPieceTol);
            EXPECT_NEAR(c.pointA.z, 4.9f, kPieceTol) << "on the box";
            EXPECT_NEAR(c.pointB.z, 5.0f, kPieceTol) << "on the floor";
            mVec3 local;
            local.XformInv(c.pointA, boxFrame);
            EXPECT_NEAR(mMax(std::fabs(local.x), std::fabs(local.y)), 1.0f, kPieceTol) << "on the bottom face's rim";
            EXPECT_EQ(c.feature.mesh, 0);
        }
    }
}

// A hull whose vertices lie 0.5 to 2.5 above its origin, its origin 0.6 below the
// floor: the axis routine skips every triangle (the origin is behind them), the
// generic one tests from the centre of the hull's box and finds the hull 0.1 deep.
TEST_F(ePieceRoutinesTest, HullsOfMoreThan24AxesGoThroughTheGenericRoutine) {
    eMeshShape* mesh = Mesh(Square(5.0f));
    const struct {
        int faceNormals;
        bool generic;
    } cases[] = {{12, true}, {11, false}};  // with 4 directions: 12 + 12 + 1 = 25, 11 + 12 + 1 = 24
    for (const auto& k : cases) {
        SCOPED_TRACE(k.faceNormals);
        HullData data = BoxHullData(1.0f, 1.0f, 1.0f);
        for (auto& v : data.vertices) v[2] += 1.5f;
        // Repeated entries no face names: the routines still count them.
        while (static_cast<int>(data.normals.size()) < k.faceNormals) data.normals.push_back({0, 0, 1});
        data.directions.push_back({0, 0, 1});
        const eConvexHullShape* hull = Hull(data);
        ASSERT_EQ(hull->GetFaceNormalCount(), k.faceNormals);
        ASSERT_EQ(hull->GetEdgeNormalCount(), 4);
        eCollisionContactInfo info;
        const bool hit =
            hull->Collide(static_cast<const eShape*>(mesh), 0, 0, fixture::At(0, 0, -0.6f), mOCS::Identity(), &info);
        EXPECT_EQ(hit, k.generic);
        EXPECT_EQ(info.GetNumContacts() > 0, k.generic);
        for (int i = 0; i < info.GetNumContacts(); ++i) {
            ExpectVec(info.GetContact(i).normal, 0, 0, -1, 1e-3f);
            EXPECT_NEAR(info.GetContact(i).depth, 0.1f, 1e-3f);
        }
    }
}

TEST_F(ePieceRoutinesTest, MultiSphereOnAMeshStampsItsSpheresAndTheTriangles) {
    eMeshShape* mesh = Mesh(Square(5.0f));
    // Lying across the diagonal y = x, each of its four spheres (radius 0.5, 2/3 or
    // more from the diagonal) 0.1 into the floor: spheres 0 and 1 over triangle 1
    // (y > x), 2 and 3 over triangle 0.
    const float a = std::sqrt(0.5f);
    mOCS lying = fixture::At(0, 0, 0.4f);
    lying.basis.X.Set(0, 0, 1);
    lying.basis.Y.Set(-a, -a, 0);
    lying.basis.Z.Set(a, -a, 0);
    const eMultiSphereShape* multi = MultiSphere(0.5f, 2.0f);
    ASSERT_EQ(multi->GetNumSpheres(), 4);
    eCollisionContactInfo info;
    ASSERT_TRUE(multi->Collide(static_cast<const eShape*>(mesh), 0, 0, lying, mOCS::Identity(), &info));
    ASSERT_EQ(info.GetNumContacts(), 4);
    const unsigned short words[4] = {0x0001, 0x0101, 0x0200, 0x0300};  // sphere, triangle
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(info.GetContact(i).feature.subObject, words[i]) << i;
        ExpectVec(info.GetContact(i).normal, 0, 0, -1, kPieceTol);
        EXPECT_NEAR(info.GetContact(i).depth, 0.1f, kPieceTol);
    }
}

TEST_F(ePieceRoutinesTest, CompoundOnAMeshStampsTheSubShapeAndTheTriangle) {
    eMeshShape* mesh = Mesh(Square(5.0f));
    const eCompoundShape* c = Compound({Box(0.5f, fixture::At(-3, 2, 0)), Box(0.5f, fixture::At(3, -2, 0))});
    eCollisionContactInfo info;
    // Sub-shape 1 lies over triangle 0.
    ASSERT_TRUE(c->Collide(static_cast<const eShape*>(mesh), 1, 0, fixture::At(0, 0, 0.4f), mOCS::Identity(), &info));
    ASSERT_GE(info.GetNumContacts(), 1);
    for (int i = 0; i < info.GetNumContacts(); ++i) {
        EXPECT_EQ(info.GetContact(i).feature.subObject, 0x0100);
        EXPECT_EQ(info.GetContact(i).feature.mesh, 0);
        ExpectVec(info.GetContact(i).normal, 0, 0, -1, kPieceTol);
    }
    eCollisionContactInfo high;
    EXPECT_FALSE(c->Collide(static_cast<const eShape*>(mesh), 1, 0, fixture::At(0, 0, 3.0f), mOCS::Identity(), &high));
    EXPECT_FALSE(high.HasSeperationAxis()) << "a compound and a mesh keep no axis";
}

// --- Compounds ------------------------------------------------------------------------------

TEST_F(ePieceRoutinesTest, CompoundThatMissesRecordsTheAxisOfItsBoundingBox) {
    // Unit boxes at X = +2 and -2: the bounding box spans X -3..3, Z -1..1. The small
    // box at (-2, 0, 1.75) is apart from sub-shape 0 along X as well, but from the
    // bounding box only along Z.
    const eCompoundShape* c = Compound({Box(1.0f, fixture::At(2, 0, 0)), Box(1.0f, fixture::At(-2, 0, 0))});
    const eBoxShape* small = Box(0.5f);
    const mOCS smallFrame = fixture::At(-2, 0, 1.75f);
    for (bool compoundEnters : {false, true}) {
        SCOPED_TRACE(compoundEnters ? "compound enters" : "box enters");
        eCollisionContactInfo info;
        const bool hit = compoundEnters ? c->Collide(static_cast<const eShape*>(small), 0, 0, mOCS::Identity(),
                                                     smallFrame, &info)
                                        : small->Collide(static_cast<const eShape*>(c), 0, 0, smallFrame,
                                                         mOCS::Identity(), &info);
        ASSERT_FALSE(hit);
        ASSERT_TRUE(info.HasSeperationAxis());
        const mVec3& axis = info.GetSeperationAxis();
        EXPECT_NEAR(axis.Length(), 1.0f, kPieceTol);
        float lo, hi, smallLo, smallHi;
        c->GetProjectedMinMax(axis, mOCS::Identity(), &lo, &hi);
        small->GetProjectedMinMax(axis, smallFrame, &smallLo, &smallHi);
        EXPECT_TRUE(hi < smallLo || smallHi < lo) << "the bounding box and the box are apart along it";
    }
    eCollisionContactInfo touching;
    EXPECT_TRUE(
        small->Collide(static_cast<const eShape*>(c), 0, 1, fixture::At(-2, 0, 1.4f), mOCS::Identity(), &touching));
    ASSERT_GE(touching.GetNumContacts(), 1);
    EXPECT_EQ(touching.GetContact(0).feature.subObject, 0x0001) << "sub-shape 1 in B's byte";
}

TEST_F(ePieceRoutinesTest, CompoundsAgainstEachOtherStampBothSubShapes) {
    const eCompoundShape* a = Compound({Box(1.0f, fixture::At(-5, 0, 0)), Box(1.0f, fixture::At(0, 0, 0))});
    const eCompoundShape* b =
        Compound({Box(1.0f, fixture::At(9, 0, 0)), Box(1.0f, fixture::At(9, 0, 0)), Box(1.0f, fixture::At(0, 0, 0))});
    eCollisionContactInfo info;
    ASSERT_TRUE(a->Collide(static_cast<const eShape*>(b), 1, 2, fixture::At(0, 0, 0), fixture::At(0, 0, 1.9f), &info));
    ASSERT_GE(info.GetNumContacts(), 1);
    for (int i = 0; i < info.GetNumContacts(); ++i) {
        // The entry hands the call to b, which goes first: its sub-shape 2 in the high byte.
        EXPECT_EQ(info.GetContact(i).feature.subObject, 0x0201);
        ExpectVec(info.GetContact(i).normal, 0, 0, 1, kPieceTol);
    }
    eCollisionContactInfo apart;
    EXPECT_FALSE(a->Collide(static_cast<const eShape*>(b), 0, 2, fixture::At(0, 0, 0), fixture::At(0, 0, 1.9f), &apart))
        << "sub-shape 0 lies far from b's sub-shape 2";
    EXPECT_FALSE(apart.HasSeperationAxis()) << "the bounding boxes overlap";
}

// --- Multi-spheres --------------------------------------------------------------------------

TEST_F(ePieceRoutinesTest, MultiSphereAgainstACapsuleStampsTheSpheresThatTouch) {
    // Radius 0.5, half length 1.5: four spheres at z = -1.5, -0.5, 0.5 and 1.5. A
    // capsule of radius 0.2 beside it along Z from z = -2 to 0.6 reaches spheres 0, 1
    // and 2 but not 3 (its top end lies 0.9 below sphere 3 and 0.6 aside).
    const eMultiSphereShape* multi = MultiSphere(0.5f, 1.5f);
    ASSERT_EQ(multi->GetNumSpheres(), 4);
    eCapsuleShape capsule(nullptr);
    capsule.SetRadius(0.2f);
    capsule.SetHalfLength(1.3f);
    const mOCS capsuleFrame = fixture::At(0.6f, 0, -0.7f);
    for (bool capsuleEnters : {false, true}) {
        SCOPED_TRACE(capsuleEnters ? "capsule enters" : "multi-sphere enters");
        eCollisionContactInfo info;
        const bool hit = capsuleEnters ? capsule.Collide(static_cast<const eShape*>(multi), 0, 0, capsuleFrame,
                                                         mOCS::Identity(), &info)
                                       : multi->Collide(static_cast<const eShape*>(&capsule), 0, 0,
                                                        mOCS::Identity(), capsuleFrame, &info);
        ASSERT_TRUE(hit);
        ASSERT_EQ(info.GetNumContacts(), 3);
        for (int i = 0; i < 3; ++i) {
            const eCollisionContact& c = info.GetContact(i);
            EXPECT_EQ(c.feature.subObject, i << 8) << "sphere " << i << " in A's byte";
            ExpectVec(c.normal, capsuleEnters ? -1.0f : 1.0f, 0, 0, kPieceTol);
            EXPECT_NEAR(c.depth, 0.1f, kPieceTol);
            EXPECT_NEAR(c.pointA.x, 0.5f, kPieceTol) << "first point on the sphere";
        }
    }
}

TEST_F(ePieceRoutinesTest, MultiSpheresAgainstSpheresBoxesAndEachOther) {
    const eMultiSphereShape* multi = MultiSphere(0.5f, 0.5f);  // spheres at z = -0.5, 0, 0.5
    eSphereShape ball(nullptr);
    ball.SetRadius(0.5f);
    // Beside sphere 2 only, 0.1 deep along +X.
    eCollisionContactInfo info;
    ASSERT_TRUE(
        ball.Collide(static_cast<const eShape*>(multi), 0, 0, fixture::At(0.9f, 0, 0.5f), mOCS::Identity(), &info));
    ASSERT_EQ(info.GetNumContacts(), 1);
    EXPECT_EQ(info.GetContact(0).feature.subObject, 2) << "sphere 2 in B's byte";
    ExpectVec(info.GetContact(0).normal, -1, 0, 0, kPieceTol);
    ExpectVec(info.GetContact(0).pointA, 0.5f, 0, 0.5f, kPieceTol);  // first point on sphere 2

    const eBoxShape* box = Box(0.5f);
    eCollisionContactInfo boxInfo;
    ASSERT_TRUE(
        multi->Collide(static_cast<const eShape*>(box), 0, 0, mOCS::Identity(), fixture::At(0, 0, 1.4f), &boxInfo));
    ASSERT_EQ(boxInfo.GetNumContacts(), 1);
    EXPECT_EQ(boxInfo.GetContact(0).feature.subObject, 2);
    ExpectVec(boxInfo.GetContact(0).normal, 0, 0, 1, kPieceTol);
    EXPECT_NEAR(boxInfo.GetContact(0).pointA.z, 0.9f, kPieceTol) << "first point on the box";

    // Side by side 0.6 apart: each sphere meets its twin and the twin's neighbours
    // (0.78 away), not the spheres two along (1.17 away).
    eCollisionContactInfo pairInfo;
    ASSERT_TRUE(
        multi->Collide(static_cast<const eShape*>(multi), 0, 0, mOCS::Identity(), fixture::At(0.6f, 0, 0), &pairInfo));
    ASSERT_EQ(pairInfo.GetNumContacts(), 7);  // |i - j| <= 1
    const unsigned short words[7] = {0x0000, 0x0001, 0x0100, 0x0101, 0x0102, 0x0201, 0x0202};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(pairInfo.GetContact(k).feature.subObject, words[k]) << k;
        EXPECT_GT(pairInfo.GetContact(k).normal.x, 0.0f);
    }
}

// Four coincident multi-spheres (radius 1, spheres 1 apart) in a compound against a
// fifth 0.5 aside: each of its spheres meets the sub-shape's sphere level with it and
// their neighbours, 10 contacts a piece, so the fourth piece finds room for two.
TEST_F(ePieceRoutinesTest, The33rdContactAcrossPiecesIsDropped) {
    const eCompoundShape* c = Compound({MultiSphere(1.0f, 1.5f), MultiSphere(1.0f, 1.5f), MultiSphere(1.0f, 1.5f),
                                        MultiSphere(1.0f, 1.5f)});
    const eMultiSphereShape* multi = MultiSphere(1.0f, 1.5f);
    std::vector<int> expected;  // sphere i of the multi-sphere, then the piece
    eCollisionContactInfo info;
    for (int piece = 0; piece < 4; ++piece) {
        EXPECT_TRUE(
            multi->Collide(static_cast<const eShape*>(c), 0, piece, fixture::At(0.5f, 0, 0), mOCS::Identity(), &info));
        EXPECT_EQ(info.GetNumContacts(), mMin(10 * (piece + 1), 32));
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (std::abs(i - j) <= 1) expected.push_back((i << 8) | piece);
    }
    for (int k = 0; k < 32; ++k) EXPECT_EQ(info.GetContact(k).feature.subObject, expected[k]) << k;
}

}  // namespace
