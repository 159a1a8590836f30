// The compound shape: its stored form and the reads it refuses, surfaces over the
// sub-shapes, bounds and supports, mass properties worked by hand, and casts and
// sweeps carried into one sub-shape's frame and back.
#include "collision/eCompoundShape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollisionInfo.h"
#include "collision/eContactCollector.h"
#include "collision/eSphereShape.h"
#include "math/mCollideInfo.h"
#include "math/mBox.h"
#include "math/mRay.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/support/Frames.h"

using namespace coltest;
using mathtest::ExpectVec;

namespace {

// Compounds come about in two ways here: built in memory from finished pieces and then finished
// themselves, or written to a byte stream and read back. The in-memory tests check what finishing
// derives from the pieces, then put queries through frames, several of them turned a quarter,
// where a forgotten rotation shows as swapped axes. The read tests end with a sentinel block,
// which catches a reader that stops short or runs on. This tolerance is for computed values;
// stored and copied ones are compared exactly.
constexpr float kCompoundTol = 1e-5f;

// A quarter turn about Z: X goes to Y.
mOCS Turned(float x, float y, float z) {
    // At supplies the position; the three axes are then overwritten, so a local point (x, y, z)
    // lands at (-y, x, z) from that position. The offset (3, 0, 0) becomes (0, 3, 0).
    mOCS f = fixture::At(x, y, z);
    f.basis.X.Set(0.0f, 1.0f, 0.0f);
    f.basis.Y.Set(-1.0f, 0.0f, 0.0f);
    f.basis.Z.Set(0.0f, 0.0f, 1.0f);
    return f;
}

eBoxShape* BoxPiece(const mVec3& half, float mass, const mOCS& offset) {
    eBoxShape* box = static_cast<eBoxShape*>(eBoxShape::New(nullptr, nullptr));
    box->SetHalfExtents(half);
    box->SetBasicShapeProperties(offset, cName(), mass, mVec3(0.0f, 0.0f, 0.0f), 0, 0);
    box->FinishShape(true, 1.0f);
    return box;
}

eSphereShape* SpherePiece(float radius, float mass, const mOCS& offset, int surface = 0) {
    eSphereShape* sphere = static_cast<eSphereShape*>(eSphereShape::New(nullptr, nullptr));
    sphere->SetRadius(radius);
    sphere->SetBasicShapeProperties(offset, cName(), mass, mVec3(0.0f, 0.0f, 0.0f), surface, 0);
    sphere->FinishShape(true, 1.0f);
    return sphere;
}

struct Compound : eCompoundShape {
    Compound() : eCompoundShape(nullptr) {}
    // Add just appends the piece. Bounds, mass and the other derived values wait for Finish, so
    // the last Add must come before it.
    Compound& Add(eShape* sub) {
        GetSubShapes().Add(sub);
        return *this;
    }
    Compound& Finish() {
        FinishShape(true, 1.0f);
        return *this;
    }
};

// Two unit boxes of mass 1 at X = +2 and -2.
void TwoBoxes(Compound* c) {
    c->Add(BoxPiece(mVec3(1, 1, 1), 1.0f, fixture::At(2, 0, 0)))
        .Add(BoxPiece(mVec3(1, 1, 1), 1.0f, fixture::At(-2, 0, 0)))
        .Finish();
}

// The fourth argument is the piece index, by which casts and sweeps on a compound choose the
// sub-shape they test. It is the one input that varies between queries.
eCollisionInfo PieceOf(unsigned int piece) {
    return eCollisionInfo(nullptr, nullptr, 0, piece, 0, mOCS::Identity(), false, false);
}

// --- Stored form ----------------------------------------------------------------------------

class eCompoundReadTest : public CollisionTest {};

TEST_F(eCompoundReadTest, ReadsTheSubShapesAndTakesTheBoxAsStored) {
    ShapeData shape;
    ShapeData sub = fixture::PlainShapeData("Sub", 1.0f);
    sub.surface = 6;
    sub.position[0] = 4.0f;
    DataFileWriter w;
    WriteCompound(
        w, 2, shape, 2,
        [&](DataFileWriter& s) {
            s.Object(kSphereId);
            WritePrimitive(s, 1, sub, {0.5f});
            s.Object(kBoxId);
            WritePrimitive(s, 1, ShapeData(), {1.0f, 2.0f, 3.0f});
        },
        {7.0f, 8.0f, 9.0f}, {0.5f, 0.25f, 0.125f});
    WriteSentinel(w);
    Open(w.Finish());
    // Starts at the opposite of the expected answer, so a read that leaves the flag unset fails
    // the test.
    bool ok = false;
    eCompoundShape* c = ReadNew<eCompoundShape>(&ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(c->GetMass(), 7.0f) << "the shape block comes first";
    ASSERT_EQ(c->GetNumSubShapes(), 2);
    ASSERT_TRUE(c->GetSubShape(0)->IsA(eSphereShape::Type()));
    EXPECT_EQ(static_cast<const eSphereShape*>(c->GetSubShape(0))->GetRadius(), 0.5f);
    ExpectVec(c->GetSubShape(0)->GetLocalOffset().position, 4.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(c->GetSubShape(1)->IsA(eBoxShape::Type()));
    ExpectVec(static_cast<const eBoxShape*>(c->GetSubShape(1))->GetHalfExtents(), 1, 2, 3, 0.0f);
    EXPECT_EQ(c->GetSubShape(0)->GetOwner(), c);
    EXPECT_EQ(c->GetSurface(), 6) << "sub-shape 0's";
    // The stored box does not fit the sub-shapes: the sphere spans X 3.5 to 4.5, this box 6.5 to
    // 7.5. A reader that worked the box out afresh would fail here.
    ExpectVec(c->GetBoxCenter(), 7.0f, 8.0f, 9.0f, 0.0f);
    ExpectVec(c->GetBoxHalfExtents(), 0.5f, 0.25f, 0.125f, 0.0f);
    EXPECT_TRUE(c->HasSubShapes());
    EXPECT_TRUE(SentinelFollows());
}

// Every refused compound reads false, keeps no sub-shape, and leaves the file at the
// next block.
TEST_F(eCompoundReadTest, RefusesOtherVersionsAndMissingSubShapes) {
    const ShapeData shape;
    // A sound sphere record opens the list in each case. Where the second record is the bad one,
    // the final count of zero shows that the good sphere before it is dropped too.
    auto sphereRecord = [&](DataFileWriter& s) {
        s.Object(kSphereId);
        WritePrimitive(s, 1, shape, {0.5f});
    };
    const struct {
        const char* name;
        uint32_t version;
        std::function<void(DataFileWriter&)> second;
    } cases[] = {
        {"version 1", 1, sphereRecord},
        {"version 3", 3, sphereRecord},
        {"a record of no object", 2, [](DataFileWriter& s) { s.NoObject(); }},
        {"a record of a collision mask", 2,
         [](DataFileWriter& s) {
             s.Object(kMaskId);
             WriteMask(s, 10, "Mask", 1u, 0u);
         }},
        {"a record of an unknown class", 2,
         [](DataFileWriter& s) {
             s.Object(0x7FFF1234u);
             s.Begin(1).U32(5).End();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataFileWriter w;
        WriteCompound(
            w, c.version, shape, 2,
            [&](DataFileWriter& s) {
                sphereRecord(s);
                c.second(s);
            },
            {0, 0, 0}, {1, 1, 1});
        WriteSentinel(w);
        Open(w.Finish());
        bool ok = true;
        eCompoundShape* compound = ReadNew<eCompoundShape>(&ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(compound->GetNumSubShapes(), 0);
        EXPECT_TRUE(SentinelFollows());
    }
}

// Compounds nested past the limit: the innermost that is too deep is refused and
// stays empty; the ones around it read.
TEST_F(eCompoundReadTest, NestingPastTheLimitLeavesTheDeepestEmpty) {
    const ShapeData shape;
    // Holding the lambda in a named std::function lets it call itself through its reference
    // capture. A depth of d writes d + 1 compounds, one inside the other, with a sphere in the
    // innermost: nest(w, 2) gives three.
    std::function<void(DataFileWriter&, int)> nest = [&](DataFileWriter& w, int depth) {
        WriteCompound(
            w, 2, shape, 1,
            [&](DataFileWriter& s) {
                if (depth == 0) {
                    s.Object(kSphereId);
                    WritePrimitive(s, 1, shape, {0.5f});
                } else {
                    s.Object(kCompoundId);
                    nest(s, depth - 1);
                }
            },
            {0, 0, 0}, {1, 1, 1});
    };
    DataFileWriter w;
    nest(w, eCompoundShape::kMaxNesting);  // kMaxNesting + 1 compounds
    WriteSentinel(w);
    Open(w.Finish());
    bool ok = false;
    const eShape* level = ReadNew<eCompoundShape>(&ok);
    // A nested compound refused for its depth does not fail its parent, unlike the bad records in
    // the test above. It stays in the list as an empty sub-shape and the outer read still
    // succeeds.
    EXPECT_TRUE(ok);
    for (int i = 0; i < eCompoundShape::kMaxNesting; ++i) {
        ASSERT_EQ(level->GetNumSubShapes(), 1) << "level " << i;
        level = level->GetSubShape(0);
        ASSERT_TRUE(level->IsA(eCompoundShape::Type()));
    }
    EXPECT_EQ(level->GetNumSubShapes(), 0) << "the one past the limit";
    EXPECT_TRUE(SentinelFollows());
}

TEST(eCompoundShape, CopiesItsSubShapesDeeply) {
    Compound source;
    TwoBoxes(&source);
    Compound copy;
    // The copy is not finished afterwards, so its bounds and mass must be right as soon as
    // AssignCopy returns. Sharing the sub-shapes instead of copying them would leave one owner for
    // two compounds.
    copy.AssignCopy(&source);
    ASSERT_EQ(copy.GetNumSubShapes(), 2);
    EXPECT_NE(copy.GetSubShape(0), source.GetSubShape(0));
    EXPECT_EQ(copy.GetSubShape(0)->GetOwner(), &copy);
    ExpectVec(copy.GetSubShape(1)->GetLocalOffset().position, -2, 0, 0, 0.0f);
    ExpectVec(copy.GetBoxHalfExtents(), 3, 1, 1, 0.0f);
    EXPECT_EQ(copy.GetMass(), 2.0f);
}

// --- Mass properties, bounds and supports ---------------------------------------------------

TEST(eCompoundShape, TwoBoxesApartAlongX) {
    // The moments add up to 2 x 2/3 = 4/3 about X and 2 x (2/3 + 4) = 28/3 about Y and Z. The
    // inverses expected below, 0.75 and 3/28, are their reciprocals.
    Compound c;
    TwoBoxes(&c);
    mBox box;
    c.GetAABB(&box, mOCS::Identity());
    ExpectVec(box.min, -3, -1, -1, kCompoundTol);
    ExpectVec(box.max, 3, 1, 1, kCompoundTol);
    ExpectVec(c.GetBoxCenter(), 0, 0, 0, kCompoundTol);
    ExpectVec(c.GetBoxHalfExtents(), 3, 1, 1, kCompoundTol);
    EXPECT_FLOAT_EQ(c.GetVolume(), 16.0f);
    ExpectVec(c.GetLocalCenterOfMass(), 0, 0, 0, kCompoundTol);
    EXPECT_EQ(c.GetMass(), 2.0f);
    EXPECT_EQ(c.GetInverseMass(), 0.5f);
    // Each box: 2/3 about every axis; about Y and Z each adds 1 x 2^2.
    ExpectVec(c.GetInverseInertia(), 0.75f, 3.0f / 28.0f, 3.0f / 28.0f, kCompoundTol);
    // This is a bound built from the parts: 2 to a box's centre plus sqrt(3) to that box's corner,
    // about 3.73. The farthest real corner, (3, 1, 1), is nearer, at about 3.32.
    EXPECT_NEAR(c.GetBoundingRadius(), 2.0f + std::sqrt(3.0f), kCompoundTol);
    // Equal contained spheres: the first (at +2) wins.
    EXPECT_EQ(c.GetMinimumRadius(), 1.0f);
    ExpectVec(c.GetCenterOfCollision(), 2, 0, 0, kCompoundTol);
}

TEST(eCompoundShape, OffCentreMassesMoveTheCentreAndTheParallelAxisTerms) {
    Compound c;
    // Masses 3 at X = 0 and 1 at X = 4: centre at X = 1; spheres of radius 0 add no
    // moments of their own. About Y and Z: 3 x 1 + 1 x 9 = 12.
    c.Add(SpherePiece(0.0f, 3.0f, fixture::At(0, 0, 0))).Add(SpherePiece(0.0f, 1.0f, fixture::At(4, 0, 0))).Finish();
    ExpectVec(c.GetLocalCenterOfMass(), 1, 0, 0, kCompoundTol);
    // Both masses lie on the X axis, so the moment about it is zero, and its inverse is expected
    // as 0 rather than infinity.
    ExpectVec(c.GetInverseInertia(), 0.0f, 1.0f / 12.0f, 1.0f / 12.0f, kCompoundTol);
}

TEST(eCompoundShape, TurnedSubShapesTurnTheirMoments) {
    Compound c;
    // Half extents (1, 2, 3), mass 3: moments (13, 10, 5); a quarter turn about Z
    // swaps the first two.
    c.Add(BoxPiece(mVec3(1, 2, 3), 3.0f, Turned(0, 0, 0))).Finish();
    // After the turn the moments are (10, 13, 5), so the inverses are 0.1, 1/13 and 0.2. Adding
    // them up unturned would put 1/13 first.
    ExpectVec(c.GetInverseInertia(), 0.1f, 1.0f / 13.0f, 0.2f, kCompoundTol);
    mBox box;
    c.GetAABB(&box, mOCS::Identity());
    ExpectVec(box.min, -2, -1, -3, kCompoundTol);
    ExpectVec(box.max, 2, 1, 3, kCompoundTol);
}

TEST(eCompoundShape, WeightlessSubShapesGiveFiniteAnswers) {
    Compound c;
    c.Add(BoxPiece(mVec3(1, 1, 1), 0.0f, fixture::At(2, 0, 0)))
        .Add(BoxPiece(mVec3(1, 1, 1), 0.0f, fixture::At(-1, 5, 0)))
        .Finish();
    // With a total mass of zero, dividing by it would give NaN. The pieces sit unevenly, their
    // plain average being (0.5, 2.5, 0), so a zero here cannot be a geometric centre.
    ExpectVec(c.GetLocalCenterOfMass(), 0, 0, 0, 0.0f);
    EXPECT_EQ(c.GetMass(), 0.0f);
    EXPECT_EQ(c.GetInverseMass(), 0.0f);
    ExpectVec(c.GetInverseInertia(), 0, 0, 0, 0.0f);
}

TEST(eCompoundShape, WithoutSubShapes) {
    Compound c;
    c.Finish();
    mBox box;
    c.GetAABB(&box, fixture::At(1, 2, 3));
    // No sub-shapes means an empty box, not a point at the frame's position. The support further
    // down does fall back to that position.
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(c.GetVolume(), 0.0f);
    ExpectVec(c.GetBoxCenter(), 0, 0, 0, 0.0f);
    ExpectVec(c.GetBoxHalfExtents(), 0, 0, 0, 0.0f);
    EXPECT_EQ(c.GetSurface(), -1);
    EXPECT_EQ(c.GetBoundingRadius(), 0.0f);
    EXPECT_EQ(c.GetInverseMass(), 0.0f);
    mVec3 p;
    c.GetSupport(mVec3(1, 0, 0), fixture::At(1, 2, 3), &p);
    ExpectVec(p, 1, 2, 3, 0.0f);
    EXPECT_FALSE(c.HasHardSurface(nullptr));
    EXPECT_EQ(c.GetAllCollisionMasks(nullptr), 0u);
}

TEST(eCompoundShape, SupportIsTheFartherSubShapes) {
    Compound c;
    c.Add(SpherePiece(1.0f, 1.0f, fixture::At(-3, 0, 0))).Add(SpherePiece(2.0f, 1.0f, fixture::At(3, 0, 0))).Finish();
    const mOCS frame = Turned(10, 0, 0);  // sub-shape 0 at (10, -3, 0), 1 at (10, 3, 0)
    // The radii differ so that directions square to the line of centres have one winner rather
    // than a tie. The piece reaching farther along the direction wins: for (0, -1, 0) sphere 0
    // reaches 4 and sphere 1 only -1.
    const struct {
        mVec3 dir;
        mVec3 expected;
    } cases[] = {
        {mVec3(0, 1, 0), mVec3(10, 5, 0)},     // sphere 1: 3 + 2
        {mVec3(0, -1, 0), mVec3(10, -4, 0)},   // sphere 0: -3 - 1
        {mVec3(1, 0, 0), mVec3(12, 3, 0)},     // sphere 1 reaches 12, sphere 0 11
        {mVec3(0, 0, -1), mVec3(10, 3, -2)},   // sphere 1 again
    };
    for (const auto& k : cases) {
        mVec3 p;
        c.GetSupport(k.dir, frame, &p);
        ExpectVec(p, k.expected.x, k.expected.y, k.expected.z, kCompoundTol);
    }
}

TEST(eCompoundShape, ProjectsAndBoxesThroughItsBoundingBox) {
    Compound c;
    TwoBoxes(&c);
    eBoxShape box(nullptr);
    mOCS boxFrame;
    // A bounding box off the compound's origin moves with the frame's turn.
    Compound off;
    off.Add(BoxPiece(mVec3(1, 1, 1), 1.0f, fixture::At(4, 0, 0))).Finish();
    off.GetBoxShape(Turned(1, 1, 1), &box, &boxFrame);
    ExpectVec(box.GetHalfExtents(), 1, 1, 1, kCompoundTol);
    // The box's centre (4, 0, 0) turns to (0, 4, 0) and then moves by (1, 1, 1). Taking the
    // frame's position alone would give (1, 1, 1).
    ExpectVec(boxFrame.position, 1, 5, 1, kCompoundTol);
    float lo, hi;
    off.GetProjectedMinMax(mVec3(0, 1, 0), Turned(1, 1, 1), &lo, &hi);
    EXPECT_NEAR(lo, 4.0f, kCompoundTol);
    EXPECT_NEAR(hi, 6.0f, kCompoundTol);
    c.GetProjectedMinMax(mVec3(0, 1, 0), Turned(0, 0, 0), &lo, &hi);
    EXPECT_NEAR(lo, -3.0f, kCompoundTol);
    EXPECT_NEAR(hi, 3.0f, kCompoundTol);
}

// --- Casts and sweeps -----------------------------------------------------------------------

// A sphere of radius 1 at (-3, 0, 0) and a box of half extents (1, 2, 0.5) turned a
// quarter about Z at (3, 0, 0): it spans X 1..5 and Y -1..1.
void SphereAndBox(Compound* c) {
    c->Add(SpherePiece(1.0f, 1.0f, fixture::At(-3, 0, 0)))
        .Add(BoxPiece(mVec3(1, 2, 0.5f), 1.0f, Turned(3, 0, 0)))
        .Finish();
}

TEST(eCompoundShape, RayTestsOnlyThePiecesSubShapeAndAnswersInTheCompoundsFrame) {
    Compound c;
    SphereAndBox(&c);
    mRay up(mVec3(3, -10, 0), mVec3(3, 10, 0));
    mVec3 point, normal;
    float t = 0.0f;
    ASSERT_TRUE(c.CastRay(up, PieceOf(1), &point, &normal, &t));
    ExpectVec(point, 3, -1, 0, kCompoundTol);
    // In the box's own frame the ray runs along local X and strikes the -X face. Turning (-1, 0,
    // 0) back into the compound's frame gives (0, -1, 0).
    ExpectVec(normal, 0, -1, 0, kCompoundTol);
    // A distance, from Y = -10 to -1, not a fraction of the ray's length of 20.
    EXPECT_NEAR(t, 9.0f, kCompoundTol);
    EXPECT_FALSE(c.CastRay(up, PieceOf(0), &point, &normal, &t)) << "the sphere is off the ray";
    const mRay throughSphere(mVec3(-3, -10, 0), mVec3(-3, 10, 0));
    EXPECT_FALSE(c.CastRay(throughSphere, PieceOf(1), &point, &normal, &t));
    ASSERT_TRUE(c.CastRay(throughSphere, PieceOf(0), &point, &normal, &t));
    ExpectVec(point, -3, -1, 0, kCompoundTol);
    EXPECT_FALSE(c.CastRay(up, PieceOf(2), &point, &normal, &t)) << "no such piece";
}

TEST(eCompoundShape, SphereCastMeetsThePiecesSubShapeInItsFrame) {
    Compound c;
    SphereAndBox(&c);
    const mSphere ball(mVec3(3, -10, 0), 0.5f);
    const mCollideInfo sweep(mVec3(3, -10, 0), mVec3(0, 1, 0), 20.0f);
    mVec3 point, normal;
    float t = 0.0f;
    ASSERT_TRUE(c.CastSphere(ball, sweep, PieceOf(1), &point, &normal, &t));
    // The point is the ball's centre at the touch, its radius of 0.5 short of the face at Y = -1.
    // The swept contact in the next test lies on the face itself.
    ExpectVec(point, 3, -1.5f, 0, kCompoundTol);
    ExpectVec(normal, 0, -1, 0, kCompoundTol);
    EXPECT_FALSE(c.CastSphere(ball, sweep, PieceOf(0), &point, &normal, &t));
}

TEST(eCompoundShape, SweptContactsTakeTheSubShapesFrameAndRestoreTheCollectors) {
    Compound c;
    SphereAndBox(&c);
    eContactCollector collector;
    const mOCS world = fixture::At(100, 0, 0);
    collector.SetLocalToWorld(world);
    // The collector refuses a hard contact that does not face its motion or comes with no move
    // left, so direction and length must be set before the sweep.
    collector.SetMoveDir(mVec3(0, 1, 0), 20.0f);
    const mSphere ball(mVec3(3, -10, 0), 0.5f);
    const mCollideInfo sweep(mVec3(3, -10, 0), mVec3(0, 1, 0), 20.0f);
    ASSERT_TRUE(c.GetSweptContacts(1, &ball, &sweep, PieceOf(1), &collector));
    ASSERT_EQ(collector.GetNumContacts(eContactCollector::kHard), 1);
    const eContact& contact = collector.GetContact(eContactCollector::kHard, 0);
    // The hit at (3, -1, 0) in the compound's frame moves by 100 along X. The collector's frame
    // has to take in both the sub-shape's offset and the compound's place during the call, then go
    // back to what it was, on a miss as well as a hit.
    ExpectVec(contact.point, 103, -1, 0, kCompoundTol);
    ExpectVec(contact.normal, 0, -1, 0, kCompoundTol);
    EXPECT_TRUE(collector.GetLocalToWorld() == world);
    EXPECT_FALSE(c.GetSweptContacts(1, &ball, &sweep, PieceOf(0), &collector));
    EXPECT_TRUE(collector.GetLocalToWorld() == world);
}

}  // namespace
