// The mesh's geometric predicates against hand-worked points, segments and angles.
#include <gtest/gtest.h>

#include <cmath>

#include "navigation/eNavMesh.h"

namespace {

// In this right triangle with legs of 4, a point's weight is x/4 for B, y/4 for C and 1 - (x +
// y)/4 for A. So (2, 2) has weight 0 at A and still counts as inside, while (3, 3) has -0.5.
const mVec3 kA(0, 0, 0), kB(4, 0, 0), kC(0, 4, 0);

TEST(eNavMeshPredicates, PointInTriangleUsesBarycentricWeightsWithTheTolerance) {
    struct Case {
        mVec3 p;
        // Compared with a weight, not a distance, so its reach grows with the triangle: 0.03 here
        // admits points up to 0.12 beyond the side x = 0.
        float tolerance;
        bool inside;
    } cases[] = {
        {{1, 1, 0}, 0.0f, true},
        {{2, 0, 0}, 0.0f, true},       // on an edge
        {{2, 2, 0}, 0.0f, true},       // on the hypotenuse
        {{-0.1f, 1, 0}, 0.0f, false},  // weight of B is -0.025
        {{-0.1f, 1, 0}, 0.03f, true},
        {{-0.1f, 1, 0}, 0.02f, false},
        {{3, 3, 0}, 0.0f, false},
        {{1, 1, 5}, 0.0f, true},  // above the plane: its projection counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(eNavMesh::IsPointInTri(c.p, kA, kB, kC, c.tolerance), c.inside)
            << c.p.x << "," << c.p.y << "," << c.p.z << " tol " << c.tolerance;
}

TEST(eNavMeshPredicates, SameSideOfALine) {
    const mVec3 a(0, 0, 0), b(10, 0, 0);
    EXPECT_TRUE(eNavMesh::IsSameSideLine({1, 1, 0}, {5, 3, 0}, a, b, 0.0f));
    // The cross products with the line are (0, 0, 10) and (0, 0, -30). Their product of -300 is
    // below the limit, where the pair above gives +300.
    EXPECT_FALSE(eNavMesh::IsSameSideLine({1, 1, 0}, {5, -3, 0}, a, b, 0.0f));
    // (10,0,0)x(1,1,0) . (10,0,0)x(5,-0.01,0) = 10 * -0.1 = -1.
    EXPECT_FALSE(eNavMesh::IsSameSideLine({1, 1, 0}, {5, -0.01f, 0}, a, b, 0.5f));
    // The limit applies to the product, which scales with the squared length of a-b: 100 * 1 *
    // -0.01 = -1 passes -1.5 but not -0.5.
    EXPECT_TRUE(eNavMesh::IsSameSideLine({1, 1, 0}, {5, -0.01f, 0}, a, b, 1.5f));
    EXPECT_TRUE(eNavMesh::IsSameSideLine({1, 1, 0}, {7, 0, 0}, a, b, 0.0f));  // on the line
}

TEST(eNavMeshPredicates, PointOnEdgeGivesTheFootAndItsDistance) {
    const mVec3 a(0, 0, 0), b(10, 0, 0);
    struct Case {
        mVec3 p;
        float tolerance;
        bool on;
        // A foot on the segment reports its squared distance even when the point is too far off to
        // count. A foot beyond the ends and the tolerance reports -1.
        float d2;
        float footX;
    } cases[] = {
        {{5, 0.5f, 0}, 1.0f, true, 0.25f, 5},
        {{5, 0.5f, 0}, 0.1f, false, 0.25f, 5},
        {{-0.5f, 0, 0}, 0.0f, false, -1.0f, 0},  // projects before the start
        {{-0.5f, 0, 0}, 1.0f, true, 0.0f, -0.5f},
        {{10.5f, 0.2f, 0}, 0.0f, false, -1.0f, 0},
        {{3, 0, 0}, 0.0f, true, 0.0f, 3},
    };
    for (const Case& c : cases) {
        mVec3 out(99, 99, 99);
        // No row expects 7, so a call that leaves the distance unwritten fails.
        float d2 = 7.0f;
        EXPECT_EQ(eNavMesh::IsPointOnEdge(c.p, a, b, &out, &d2, c.tolerance), c.on) << c.p.x << "," << c.p.y;
        EXPECT_FLOAT_EQ(d2, c.d2) << c.p.x << "," << c.p.y;
        if (c.d2 >= 0.0f) {
            EXPECT_FLOAT_EQ(out.x, c.footX);
            EXPECT_FLOAT_EQ(out.y, 0.0f);
        }
    }
    mVec3 out;
    float d2 = 7.0f;
    // An edge of no length has no direction to project on, so even its own point is refused,
    // whatever the tolerance.
    EXPECT_FALSE(eNavMesh::IsPointOnEdge(a, a, a, &out, &d2, 1.0f));
    EXPECT_FLOAT_EQ(d2, -1.0f);
}

TEST(eNavMeshPredicates, ClampedPointAndDistanceToTheLine) {
    const mVec3 a(0, 0, 0), b(10, 0, 0);
    mVec3 out;
    bool clamped = false;
    // The result is squared and measured to the clamped point: the foot at x = 12 moves back to b,
    // giving 2 * 2 + 3 * 3 = 13.
    EXPECT_FLOAT_EQ(eNavMesh::ClampPointOnEdge({12, 3, 0}, a, b, &out, &clamped), 13.0f);
    EXPECT_TRUE(clamped);
    EXPECT_EQ(out, b);
    EXPECT_FLOAT_EQ(eNavMesh::ClampPointOnEdge({4, 3, 0}, a, b, &out, &clamped), 9.0f);
    EXPECT_FALSE(clamped);
    EXPECT_EQ(out, mVec3(4, 0, 0));
    EXPECT_FLOAT_EQ(eNavMesh::ClampPointOnEdge({-3, -4, 0}, a, b, &out, &clamped), 25.0f);
    EXPECT_TRUE(clamped);
    EXPECT_EQ(out, a);

    // The line goes on past the segment's ends.
    EXPECT_FLOAT_EQ(eNavMesh::PointToLineDistanceSquared({12, 3, 0}, a, b), 9.0f);
    // Height counts as well: along this upright line z drops out and 1 + 1 = 2 is left.
    EXPECT_FLOAT_EQ(eNavMesh::PointToLineDistanceSquared({1, 1, 1}, {0, 0, 0}, {0, 0, 2}), 2.0f);
}

TEST(eNavMeshPredicates, AnglesAreInDegrees) {
    const mVec3 o(0, 0, 0);
    EXPECT_FLOAT_EQ(eNavMesh::GetAngleBetween({1, 0, 0}, o, {0, 3, 0}), 90.0f);
    EXPECT_FLOAT_EQ(eNavMesh::GetAngleBetween({1, 0, 0}, o, {-2, 2, 0}), 135.0f);
    EXPECT_FLOAT_EQ(eNavMesh::GetAngleBetween({1, 0, 0}, o, {-1, 0, 0}), 180.0f);
    // The first point lies on the vertex, so one leg has no length; the answer is 0, not NaN.
    EXPECT_FLOAT_EQ(eNavMesh::GetAngleBetween({1, 1, 0}, {1, 1, 0}, {-1, 0, 0}), 0.0f);

    // Two edges: the angle at their shared vertex, whichever end it is.
    eNavMesh::eVert p, q, r;
    p.position.Set(5, 0, 0);
    q.position.Set(1, 1, 0);
    r.position.Set(1, 4, 0);
    eNavMesh::eEdge e1, e2;
    e1.verts[0] = &p;
    e1.verts[1] = &q;
    e2.verts[0] = &q;
    e2.verts[1] = &r;
    // Between (4,-1) and (0,3): cos = -3 / (sqrt(17) * 3).
    const float expected = std::acos(-1.0 / std::sqrt(17.0)) * 180.0 / 3.14159265358979;
    EXPECT_NEAR(eNavMesh::GetAngleBetween(&e1, &e2), expected, 1e-4f);
    // Now the shared vertex q is the first edge's end and the second's start reversed: verts[0],
    // then verts[1]. The angle stays about 104.04 degrees.
    EXPECT_NEAR(eNavMesh::GetAngleBetween(&e2, &e1), expected, 1e-4f);
}

TEST(eNavMeshPredicates, DegenerateWhenTheAngleAtTheFirstOrSecondCornerIsAtMostAHundredthOfADegree) {
    const float rad = 3.14159265f / 180.0f;
    struct Case {
        // Corner order matters: the tall triangle below passes with its thin corner as c, but
        // would be degenerate with that corner listed first.
        mVec3 a, b, c;
        bool degenerate;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {0, 10 * std::tan(0.009f * rad), 0}, true},    // at b
        {{0, 0, 0}, {10, 0, 0}, {0, 10 * std::tan(0.011f * rad), 0}, false},   // at b
        {{0, 0, 0}, {10, 0, 0}, {10, 10 * std::tan(0.009f * rad), 0}, true},   // at a
        {{0, 0, 0}, {10, 0, 0}, {10, 10 * std::tan(0.011f * rad), 0}, false},  // at a
        // Only the corner at c is thin (0.0057 degrees): not tested.
        {{0, 0, 0}, {10, 0, 0}, {5, 100000, 0}, false},
        {{0, 0, 0}, {0, 0, 0}, {5, 5, 0}, true},
        {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eNavMesh::IsDegenerateTri(c.a, c.b, c.c), c.degenerate) << c.c.x << "," << c.c.y;
}

}  // namespace
