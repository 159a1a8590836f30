// Path search over the walkable triangles: the A* with its width test, the funnel
// that keeps the agent's radius from every corner, the tangent angles, the path
// objects with their stream form, and a follower on a found path.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/cManager.h"
#include "core/cStream.h"
#include "core/cTimeValue.h"
#include "math/mLine.h"
#include "navigation/eNavMeshPath.h"
#include "navigation/ePathController.h"
#include "tests/navigation/NavMeshCheck.h"
#include "tests/navigation/NavMeshFixture.h"

namespace navtest {
namespace {

using eFunnelDeque = eNavMesh::eFunnelDeque;
constexpr float kPi = std::numbers::pi_v<float>;

// The square [x0, x1] x [y0, y1] at height 0 as two counter-clockwise triangles.
void AddSquare(float x0, float y0, float x1, float y1) {
    ASSERT_NE(Walkable().AddTri(mVec3(x0, y0, 0), mVec3(x1, y0, 0), mVec3(x1, y1, 0), 4, 0.0f), nullptr);
    ASSERT_NE(Walkable().AddTri(mVec3(x0, y0, 0), mVec3(x1, y1, 0), mVec3(x0, y1, 0), 4, 0.0f), nullptr);
}

// A corridor of `n` unit squares along +X, one unit wide.
void AddCorridor(int n) {
    for (int i = 0; i < n; ++i) AddSquare(static_cast<float>(i), 0, static_cast<float>(i + 1), 1);
}

std::vector<mVec3> Points(const eNavMeshPath& path) {
    std::vector<mVec3> out;
    const ePath* p = path.GetPath();
    if (!p) return out;
    for (int i = 0; i < p->GetNumPoints(); ++i) out.push_back(p->GetChannels()[0][i].frame.position);
    return out;
}

bool AnyVisited() {
    for (auto it = Walkable().GetTris().First(); it; ++it)
        for (auto t = it->GetValue().First(); t; ++t)
            if ((*t)->flags & (eNavMesh::eTri::kVisited | eNavMesh::eTri::kVisitedWidth)) return true;
    return false;
}

class eNavMeshSearch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m.Ok());
        m.Config().fNavMeshTolerance = 0.1f;
    }
    NavMeshModule m;
};

TEST_F(eNavMeshSearch, StartAndGoalInOneTriangleGiveTheTwoHitPointsForAnyRadius) {
    AddSquare(0, 0, 4, 4);
    for (float radius : {0.0f, 0.5f, 100.0f}) {
        eNavMeshPath path;
        float length = -1.0f;
        // Both points are above the floor: the path runs between the hits below them.
        ASSERT_TRUE(eNavMesh::FindPath(mVec3(3, 0.5f, 0.5f), mVec3(3, 2.5f, 0.25f), 1.0f, radius, &path, &length, false));
        const std::vector<mVec3> pts = Points(path);
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_EQ(pts[0], mVec3(3, 0.5f, 0));
        EXPECT_EQ(pts[1], mVec3(3, 2.5f, 0));
        EXPECT_FLOAT_EQ(length, 2.0f);
        float bare = -1.0f;
        EXPECT_TRUE(eNavMesh::FindPath(mVec3(3, 0.5f, 0.5f), mVec3(3, 2.5f, 0.25f), 1.0f, radius, nullptr, &bare, false));
        EXPECT_FLOAT_EQ(bare, 2.0f);
    }
}

TEST_F(eNavMeshSearch, NoTriangleUnderAnEndFailsWithLengthZero) {
    AddSquare(0, 0, 1, 1);
    float length = 5.0f;
    eNavMeshPath path;
    EXPECT_FALSE(eNavMesh::FindPath(mVec3(0.5f, 0.5f, 0), mVec3(3, 3, 0), 1.0f, 0.1f, &path, &length, true));
    EXPECT_EQ(length, 0.0f);
    EXPECT_EQ(path.GetPath(), nullptr);
    // Too deep below the start.
    EXPECT_FALSE(eNavMesh::FindPath(mVec3(0.2f, 0.5f, 2), mVec3(0.8f, 0.5f, 0), 1.0f, 0.1f, &path, &length, true));
}

// The nearest a path comes to a point, seen from above.
float Clearance(const std::vector<mVec3>& pts, const mVec3& c) {
    float best = 1e30f;
    for (size_t i = 1; i < pts.size(); ++i) {
        mVec3 a = pts[i - 1], b = pts[i], q;
        a.z = b.z = c.z;
        mLine::FindClosestPointOnSegment(a, b, c, &q);
        best = mMin(best, q.Distance(c));
    }
    return best;
}

TEST_F(eNavMeshSearch, ACorridorNarrowerThanTheClearanceBlocksTheSearch) {
    AddCorridor(10);
    // Clearance 2 x (radius + 0.1) against a corridor 1.0 wide.
    const struct {
        float radius;
        bool found;
    } cases[] = {{0.45f, false}, {0.35f, true}, {0.0f, true}};
    for (const auto& c : cases) {
        eNavMeshPath path;
        float length = 0.0f;
        EXPECT_EQ(eNavMesh::FindPath(mVec3(0.5f, 0.5f, 0), mVec3(9.5f, 0.5f, 0), 1.0f, c.radius, &path, &length, false),
                  c.found)
            << c.radius;
        EXPECT_FALSE(AnyVisited());
        if (!c.found) continue;
        // It runs from end to end keeping the funnel radius from every wall corner
        // (less the little that the chord between two touch points cuts off).
        const std::vector<mVec3> pts = Points(path);
        ASSERT_GE(pts.size(), 2u);
        EXPECT_EQ(pts.front(), mVec3(0.5f, 0.5f, 0));
        EXPECT_EQ(pts.back(), mVec3(9.5f, 0.5f, 0));
        EXPECT_GE(length, 9.0f);
        for (int i = 1; i < 10; ++i)
            for (float y : {0.0f, 1.0f})
                EXPECT_GE(Clearance(pts, mVec3(static_cast<float>(i), y, 0)), c.radius + 0.1f - 1e-3f) << i << " " << y;
    }
}

// A lone triangle's corridor from its corner C between the other two corners A and
// B: the height over AB, or the shorter of CA and CB when the angle at A or at B is
// obtuse (the height's foot falls outside AB).
TEST_F(eNavMeshSearch, TheWidthAtACornerIsItsHeightUnlessAnAngleAcrossIsObtuse) {
    const struct {
        mVec3 c;
        float width;
    } cases[] = {
        {mVec3(2, 1, 0), 1.0f},                 // both acute: the height
        {mVec3(-1, 1, 0), std::sqrt(2.0f)},     // 135 degrees at A: CA
        {mVec3(5, 1, 0), std::sqrt(2.0f)},      // 135 degrees at B: CB
        {mVec3(-0.9f, 3, 0), std::sqrt(9.81f)}, // about 107 degrees at A: CA
        {mVec3(0.5f, 3, 0), 3.0f},              // 80.5 degrees at A: the height
    };
    for (const auto& c : cases) {
        eNavMesh::eTri* tri = Walkable().AddTri(mVec3(0, 0, 0), mVec3(4, 0, 0), c.c, 4, 0.0f);
        ASSERT_NE(tri, nullptr);
        // The corner where edges k and k + 1 meet is C.
        int k = -1;
        for (int i = 0; i < 3; ++i) {
            const eNavMesh::eEdge* e = tri->edges[i];
            if (e->verts[1 - tri->GetEdgeWinding(i)]->position == c.c) k = i;
        }
        ASSERT_GE(k, 0);
        EXPECT_NEAR(eNavMesh::CalculateTriWidths(tri, k), c.width, 1e-5f) << c.c.x << " " << c.c.y;
        Walkable().RemoveTri(tri);
    }
}

// Across the far side AB of the corner's triangle (A (0, 0), B (4, 0), C (2, 2)) lies
// a second triangle A, D, B. Of its two outer edges the one whose foot from C falls
// outside it (an obtuse angle at A or at B) does not narrow the corridor; the other
// one, 14 / sqrt(37) from C, does, below the shorter side sqrt(8) and above the
// height 2. D to the right puts the obtuse angle at B, D to the left at A.
TEST_F(eNavMeshSearch, AnEdgeAcrossNarrowsTheCornerOnlyWhereItsFootFallsOnIt) {
    const mVec3 A(0, 0, 0), B(4, 0, 0), C(2, 2, 0);
    const float width = 14.0f / std::sqrt(37.0f);
    for (const mVec3& D : {mVec3(6, -1, 0), mVec3(-2, -1, 0)}) {
        SCOPED_TRACE(D.x);
        eNavMesh::eTri* tri = Walkable().AddTri(A, B, C, 4, 0.0f);
        eNavMesh::eTri* across = Walkable().AddTri(A, D, B, 4, 0.0f);
        ASSERT_NE(tri, nullptr);
        ASSERT_NE(across, nullptr);
        int k = -1;
        for (int i = 0; i < 3; ++i) {
            const eNavMesh::eEdge* e = tri->edges[i];
            if (e->verts[1 - tri->GetEdgeWinding(i)]->position == C) k = i;
        }
        ASSERT_GE(k, 0);
        EXPECT_NEAR(eNavMesh::CalculateTriWidths(tri, k), width, 1e-5f);
        EXPECT_FALSE(AnyVisited());
        Walkable().RemoveTri(across);
        Walkable().RemoveTri(tri);
    }
}

TEST_F(eNavMeshSearch, TheFirstStepOutOfTheStartTriangleIsNeverTooNarrow) {
    AddSquare(0, 0, 1, 1);
    eNavMeshPath path;
    // The goal's triangle is the start's neighbour: no width is asked for.
    EXPECT_TRUE(eNavMesh::FindPath(mVec3(0.9f, 0.1f, 0), mVec3(0.1f, 0.9f, 0), 1.0f, 5.0f, &path, nullptr, false));
    EXPECT_EQ(Points(path).back(), mVec3(0.1f, 0.9f, 0));
}

// An L: four squares along +X, then four up from the last one; the inner corner is (3, 1).
void AddL() {
    for (int i = 0; i < 4; ++i) AddSquare(static_cast<float>(i), 0, static_cast<float>(i + 1), 1);
    for (int j = 1; j < 5; ++j) AddSquare(3, static_cast<float>(j), 4, static_cast<float>(j + 1));
}

TEST_F(eNavMeshSearch, AroundOneCornerThePathTouchesTheCircleOfTheFunnelRadius) {
    AddL();
    const mVec3 S(0.5f, 0.5f, 0), G(3.5f, 4.5f, 0), C(3, 1, 0);
    const float radius = 0.15f, funnel = radius + 0.1f;
    eNavMeshPath path;
    float length = 0.0f;
    ASSERT_TRUE(eNavMesh::FindPath(S, G, 1.0f, radius, &path, &length, false));
    const std::vector<mVec3> pts = Points(path);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0], S);
    EXPECT_EQ(pts[3], G);
    for (int i : {1, 2}) EXPECT_NEAR(pts[i].Distance(C), funnel, 1e-4f) << i;
    // S-T1 and T2-G touch the circle: each runs at right angles to its radius.
    const mVec3 d1 = pts[1] - S, r1 = pts[1] - C;
    const mVec3 d2 = G - pts[2], r2 = pts[2] - C;
    EXPECT_NEAR(d1.Dot(r1) / d1.Length(), 0.0f, 1e-4f);
    EXPECT_NEAR(d2.Dot(r2) / d2.Length(), 0.0f, 1e-4f);
    // Worked by hand: the two tangents plus the short chord between the touch points.
    const float t1 = mSqrt(S.DistanceSquared(C) - funnel * funnel);
    const float t2 = mSqrt(G.DistanceSquared(C) - funnel * funnel);
    EXPECT_NEAR(length, t1 + pts[1].Distance(pts[2]) + t2, 1e-4f);
    EXPECT_FALSE(AnyVisited());
}

TEST_F(eNavMeshSearch, AnUnconnectedGoalFailsAndPartialStillEndsAtTheGoal) {
    AddCorridor(3);
    AddSquare(10, 0, 11, 1);
    const mVec3 S(0.5f, 0.5f, 0), G(10.5f, 0.5f, 0);
    eNavMeshPath path;
    ASSERT_TRUE(path.Create(mVec3(7, 7, 0), mVec3(8, 8, 0), nullptr));
    float length = 0.0f;
    EXPECT_FALSE(eNavMesh::FindPath(S, G, 1.0f, 0.1f, &path, &length, false));
    // Without partial the path stays as it was; the length is that of the path toward the best node.
    std::vector<mVec3> pts = Points(path);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0], mVec3(7, 7, 0));
    EXPECT_GT(length, 0.0f);
    const float withoutPath = length;

    EXPECT_FALSE(eNavMesh::FindPath(S, G, 1.0f, 0.1f, &path, &length, true));
    pts = Points(path);
    ASSERT_GE(pts.size(), 2u);
    EXPECT_EQ(pts.front(), S);
    EXPECT_EQ(pts.back(), G);
    EXPECT_FLOAT_EQ(length, path.GetPath()->GetLength(0));
    EXPECT_NEAR(length, withoutPath, 1e-4f);
    EXPECT_FALSE(AnyVisited());
}

TEST_F(eNavMeshSearch, TheNodeLimitSucceedsWithAPathTowardTheBestNodeEndingAtTheGoal) {
    // A corridor along +X that turns up at its far end around the corner (n - 1, 1).
    // 100 squares stay inside the 1,023 nodes and the path bends round the corner;
    // 700 squares do not: the path runs toward the best node and on to the goal
    // without ever reaching the corner.
    const struct {
        int squares;
        bool aroundCorner;
    } cases[] = {{100, true}, {700, false}};
    for (const auto& c : cases) {
        Walkable().RemoveAll();
        AddCorridor(c.squares);
        const float x = static_cast<float>(c.squares - 1);
        for (int j = 1; j < 4; ++j) AddSquare(x, static_cast<float>(j), x + 1, static_cast<float>(j + 1));
        const mVec3 S(0.5f, 0.5f, 0), G(x + 0.5f, 3.5f, 0), corner(x, 1, 0);
        eNavMeshPath path;
        float length = 0.0f;
        EXPECT_TRUE(eNavMesh::FindPath(S, G, 1.0f, 0.1f, &path, &length, false)) << c.squares;
        const std::vector<mVec3> pts = Points(path);
        ASSERT_GE(pts.size(), 2u);
        EXPECT_EQ(pts.front(), S);
        EXPECT_EQ(pts.back(), G);
        int near = 0;
        for (const mVec3& q : pts) near += q.Distance(corner) < 0.2f + 1e-4f;
        EXPECT_EQ(near, c.aroundCorner ? 2 : 0) << c.squares;
        EXPECT_FALSE(AnyVisited());
    }
}

// A zigzag band 2 wide whose centre line climbs and falls 4 over every 4 along X.
void AddZigzag(int corners, mVec3* start, mVec3* goal) {
    const float h = 1.4142135f;  // half the width measured straight up
    for (int i = 0; i <= corners; ++i) {
        const float x0 = 4.0f * i, x1 = x0 + 4.0f;
        const float y0 = (i % 2) ? 4.0f : 0.0f, y1 = (i % 2) ? 0.0f : 4.0f;
        const mVec3 a(x0, y0 - h, 0), b(x1, y1 - h, 0), c(x1, y1 + h, 0), d(x0, y0 + h, 0);
        ASSERT_NE(Walkable().AddTri(a, b, c, 4, 0.0f), nullptr);
        ASSERT_NE(Walkable().AddTri(a, c, d, 4, 0.0f), nullptr);
    }
    *start = mVec3(0.5f, 0.5f, 0);
    *goal = mVec3(4.0f * (corners + 1) - 0.5f, (corners % 2) ? 0.5f : 3.5f, 0);
}

TEST_F(eNavMeshSearch, AZigzagOfThreeHundredCornersKeepsItsEnd) {
    mVec3 S, G;
    AddZigzag(300, &S, &G);
    eNavMeshPath path;
    float length = 0.0f;
    ASSERT_TRUE(eNavMesh::FindPath(S, G, 1.0f, 0.2f, &path, &length, false));
    const std::vector<mVec3> pts = Points(path);
    ASSERT_EQ(pts.size(), 602u);
    EXPECT_EQ(pts.front(), S);
    EXPECT_EQ(pts.back(), G);
    // Every inner corner is passed twice at the funnel radius.
    for (size_t i = 1; i + 1 < pts.size(); i += 2) {
        const int k = static_cast<int>(i / 2) + 1;  // corner k at x = 4k
        const mVec3 corner(4.0f * k, (k % 2) ? 4.0f - 1.4142135f : 1.4142135f, 0);
        EXPECT_NEAR(pts[i].Distance(corner), 0.3f, 1e-3f) << i;
        EXPECT_NEAR(pts[i + 1].Distance(corner), 0.3f, 1e-3f) << i;
    }
}

// --- The funnel on its own -------------------------------------------------------------

TEST(eNavMeshFunnel, TangentAnglesAgainstHandWorkedValues) {
    eFunnelDeque f(mVec3(0, 0, 0), 1.0f);
    const mVec3 o(0, 0, 0);
    EXPECT_FLOAT_EQ(eFunnelDeque::ToTangent(o, mVec3(1, 1, 0)), kPi / 4);
    // From 2 away the tangent leaves the centre line by asin(1 / 2) = 30 degrees.
    EXPECT_NEAR(f.PointToTangent(o, mVec3(2, 0, 0), false), kPi / 6, 1e-6f);
    EXPECT_NEAR(f.PointToTangent(o, mVec3(2, 0, 0), true), -kPi / 6, 1e-6f);
    // Inside the circle the offset is atan(radius / 1).
    EXPECT_NEAR(f.PointToTangent(o, mVec3(0, 0.5f, 0), false), kPi / 2 + kPi / 4, 1e-6f);
    // Crossing between circles 4 apart: asin(1 / 2) again.
    EXPECT_NEAR(f.ToTangentAlt(o, mVec3(0, 4, 0), true), kPi / 2 - kPi / 6, 1e-6f);
    EXPECT_NEAR(f.ToTangentAlt(o, mVec3(0, 4, 0), false), kPi / 2 + kPi / 6, 1e-6f);
    const struct {
        float in, out;
    } wraps[] = {{kPi, kPi}, {-kPi, kPi}, {1.5f * kPi, -0.5f * kPi}, {-1.5f * kPi, 0.5f * kPi}, {0.25f, 0.25f}};
    for (const auto& w : wraps) EXPECT_NEAR(eFunnelDeque::AngleRange(w.in), w.out, 1e-6f) << w.in;
    // A point toward a right corner passes it on its left; back from the goal adds pi.
    EXPECT_NEAR(f.Angle(o, eFunnelDeque::kPoint, mVec3(2, 0, 0), eFunnelDeque::kRight), kPi / 6, 1e-6f);
    EXPECT_NEAR(f.Angle(o, eFunnelDeque::kPoint, mVec3(2, 0, 0), eFunnelDeque::kLeft), -kPi / 6, 1e-6f);
    EXPECT_NEAR(f.Angle(mVec3(2, 0, 0), eFunnelDeque::kRight, o, eFunnelDeque::kPoint), kPi - kPi / 6, 1e-6f);
    EXPECT_NEAR(f.Angle(o, eFunnelDeque::kRight, mVec3(0, 4, 0), eFunnelDeque::kLeft), kPi / 2 - kPi / 6, 1e-6f);
    EXPECT_FLOAT_EQ(f.Angle(o, eFunnelDeque::kLeft, mVec3(0, 4, 0), eFunnelDeque::kLeft), kPi / 2);
}

TEST(eNavMeshFunnel, PointsCloserThanATenThousandthOfAMillimetreCollapse) {
    eFunnelDeque f(mVec3(0, 0, 0), 0.5f);
    f.AddPoint(mVec3(1, 1, 1), eFunnelDeque::kPoint, 0);
    f.AddPoint(mVec3(1 + 9e-6f, 1 - 9e-6f, 1), eFunnelDeque::kPoint, 0);
    EXPECT_EQ(f.GetNumPoints(), 1);
    f.AddPoint(mVec3(1, 1, 1 + 2e-5f), eFunnelDeque::kPoint, 0);
    EXPECT_EQ(f.GetNumPoints(), 2);
    // A right corner heading +X is passed at the radius to its left (+Y); a left one to its right.
    f.AddPoint(mVec3(5, 5, 0), eFunnelDeque::kRight, 0);
    f.AddPoint(mVec3(5, 5, 0), eFunnelDeque::kLeft, 0);
    ASSERT_EQ(f.GetNumPoints(), 4);
    EXPECT_NEAR(f.GetPoints()[2].y, 5.5f, 1e-6f);
    EXPECT_NEAR(f.GetPoints()[3].y, 4.5f, 1e-6f);
}

TEST(eNavMeshFunnel, ALongRightChainOfSixHundredCornersStaysWhole) {
    // Right corners on a circle of radius 100 around (0, -100), walked clockwise from
    // the top: each turns the chain further right, so all stay in the funnel.
    const int n = 600;
    const float r = 0.5f;
    eFunnelDeque f(mVec3(-1, 0.5f + 0.0f, 0), r);
    std::vector<mVec3> corners;
    for (int i = 0; i < n; ++i) {
        const float a = kPi / 2 - 0.002f * (i + 1);
        corners.emplace_back(100.0f * std::cos(a), -100.0f + 100.0f * std::sin(a), 0.0f);
        f.Add(corners.back(), eFunnelDeque::kRight);
    }
    const float end = kPi / 2 - 0.002f * (n + 1);
    const mVec3 G(100.5f * std::cos(end) + 10.0f * std::sin(end), -100.0f + 100.5f * std::sin(end) - 10.0f * std::cos(end), 0);
    f.Add(G, eFunnelDeque::kPoint);
    ASSERT_EQ(f.GetNumPoints(), 2 + 2 * n);
    EXPECT_EQ(f.GetPoints()[0], mVec3(-1, 0.5f, 0));
    EXPECT_EQ(f.GetPoints()[2 * n + 1], G);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(f.GetPoints()[1 + 2 * i].Distance(corners[i]), r, 1e-3f) << i;
        EXPECT_NEAR(f.GetPoints()[2 + 2 * i].Distance(corners[i]), r, 1e-3f) << i;
    }
}

// --- Path objects ------------------------------------------------------------------------

TEST_F(eNavMeshSearch, CreateRegistersANamedPathAndReKeysItForAnotherGUID) {
    eNavMeshPath path;
    ASSERT_TRUE(path.Create(3, cGUID(0x12345678u, 0x0000FFFFu)));
    ePath* p = path.GetPath();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetNumPoints(), 3);
    EXPECT_EQ(p->GetNumChannels(), 1);
    EXPECT_EQ(cManager::Find(ePath::Type(), cGUID(0x12345678u, 0x0000FFFFu)), p);
    char name[64];
    p->GetName(name);
    EXPECT_STREQ(name, "NavMeshPath1234A987");
    EXPECT_TRUE(p->IsLoaded());
    EXPECT_TRUE(eNavMesh::s_pool.GetAllocator()->Contains(p));

    // The same object under a new key.
    ASSERT_TRUE(path.Create(5, cGUID(1, 2)));
    EXPECT_EQ(path.GetPath(), p);
    EXPECT_EQ(p->GetNumPoints(), 5);
    EXPECT_EQ(cManager::Find(ePath::Type(), cGUID(0x12345678u, 0x0000FFFFu)), nullptr);
    EXPECT_EQ(cManager::Find(ePath::Type(), cGUID(1, 2)), p);
    p->GetName(name);
    EXPECT_STREQ(name, "NavMeshPath00000003");
    // A null GUID keeps the key.
    ASSERT_TRUE(path.Create(2, cGUID()));
    EXPECT_EQ(p->GetGUID(), cGUID(1, 2));

    path.Clear();
    EXPECT_EQ(path.GetPath(), nullptr);
    EXPECT_EQ(cManager::Find(ePath::Type(), cGUID(1, 2)), nullptr);
}

// A stream written into its own buffer, and the bytes it filled.
struct Out {
    uint8_t buffer[4096] = {};
    cOutStream stream{buffer, sizeof buffer, false};
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(buffer, buffer + stream.NumBytesWritten()); }
};

TEST_F(eNavMeshSearch, TheStreamFormMakesTheNamedPathWhereNoneIsRegistered) {
    AddL();
    eNavMeshPath written;
    ASSERT_TRUE(eNavMesh::FindPath(mVec3(0.5f, 0.5f, 0), mVec3(3.5f, 4.5f, 0), 1.0f, 0.1f, &written, nullptr, false));
    const std::vector<mVec3> expected = Points(written);
    const cGUID guid = written.GetPath()->GetGUID();
    Out out;
    written.Write(out.stream);
    out.stream.Write(0x5Au, 8, false);
    eNavMeshPath none;
    none.Write(out.stream);
    const std::vector<uint8_t> bytes = out.Bytes();
    written.Clear();  // the reader makes its own

    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    eNavMeshPath read;
    ASSERT_TRUE(read.Read(in));
    ASSERT_NE(read.GetPath(), nullptr);
    EXPECT_EQ(cObjectKey::FromGUID(read.GetPath()->GetGUID()), cObjectKey::FromGUID(guid));
    const std::vector<mVec3> got = Points(read);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].ApproxEqual(expected[i], 0)) << i;
    unsigned int marker = 0;
    in.Read(marker, 8, false);
    EXPECT_EQ(marker, 0x5Au);
    // "No path" clears.
    EXPECT_TRUE(read.Read(in));
    EXPECT_EQ(read.GetPath(), nullptr);
}

TEST_F(eNavMeshSearch, APathReadWithoutChannelsIsGivenOneWhenItIsMadeAgain) {
    eNavMeshPath path;
    ASSERT_TRUE(path.Create(2, cGUID(7, 9)));
    // The stream form of a path of no channels: a count of 0.
    Out out;
    out.stream.Write(true);
    out.stream.Write(cObjectKey::FromGUID(cGUID(7, 9)), 32, true);
    out.stream.Write(path.GetHandle());
    out.stream.Write(0, 32, true);
    const std::vector<uint8_t> bytes = out.Bytes();
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(path.Read(in));
    ASSERT_EQ(path.GetPath()->GetNumChannels(), 0);
    ASSERT_TRUE(path.Create(mVec3(0, 0, 0), mVec3(3, 4, 0), nullptr));
    EXPECT_EQ(path.GetPath()->GetNumChannels(), 1);
    EXPECT_FLOAT_EQ(path.GetPath()->GetLength(0), 5.0f);
}

// A registered object of another kind under the key the stream names.
class tNotAPath : public cObject {
    cDECLARE_TYPE(tNotAPath)
    explicit tNotAPath(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase*) override {}
};

TEST_F(eNavMeshSearch, AStreamNamingAnotherKindOfObjectReadsPastThePointsAndKeepsNothing) {
    eNavMeshPath written;
    ASSERT_TRUE(written.Create(mVec3(1, 2, 3), mVec3(4, 5, 6), nullptr));
    Out out;
    written.Write(out.stream);
    out.stream.Write(0xA5u, 8, false);
    const std::vector<uint8_t> bytes = out.Bytes();
    const cGUID guid = written.GetPath()->GetGUID();
    written.Clear();
    tNotAPath other(nullptr);
    other.SetGUID(guid);
    ASSERT_TRUE(cManager::Add(&other));

    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    eNavMeshPath read;
    EXPECT_FALSE(read.Read(in));
    EXPECT_EQ(read.GetPath(), nullptr);
    unsigned int marker = 0;
    in.Read(marker, 8, false);
    EXPECT_EQ(marker, 0xA5u);
    cManager::Remove(&other);
}

TEST_F(eNavMeshSearch, TruncatedAndFlippedPathStreamsFailCleanly) {
    eNavMeshPath written;
    ASSERT_TRUE(written.Create(4, cGUID(0xABCD, 0x1234)));
    Out out;
    written.Write(out.stream);
    const std::vector<uint8_t> whole = out.Bytes();
    written.Clear();
    for (size_t size = 0; size < whole.size(); ++size) {
        cInStream in(whole.data(), static_cast<int>(size));
        eNavMeshPath read;
        EXPECT_FALSE(read.Read(in)) << size;
    }
    for (size_t bit = 0; bit < whole.size() * 8; ++bit) {
        std::vector<uint8_t> flipped = whole;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        cInStream in(flipped.data(), static_cast<int>(flipped.size()));
        eNavMeshPath read;
        read.Read(in);
        if (const ePath* p = read.GetPath()) {
            EXPECT_LE(p->GetNumPoints(), 4) << bit;
        }
    }
}

TEST_F(eNavMeshSearch, AFollowerFollowsAFoundPathToItsEnd) {
    AddL();
    const mVec3 S(0.5f, 0.5f, 0), G(3.5f, 4.5f, 0);
    eNavMeshPath path;
    float length = 0.0f;
    ASSERT_TRUE(eNavMesh::FindPath(S, G, 1.0f, 0.1f, &path, &length, false));
    ePathController follower;
    follower.Reset(path.GetPath(), 0, 0, S, 0.0f, 1.0f, true, false);
    EXPECT_NEAR(follower.current, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(follower.target, length);
    // Walking to each lead point in turn reaches the goal.
    mVec3 at = S;
    bool arrived = false;
    for (int step = 0; step < 200 && !arrived; ++step) {
        arrived = follower.Update(cTimeValue::FromSeconds(0.1f), 1.0f, at, 0.5f, false, false, 0.05f);
        path.GetPath()->GetPosAt(follower.lead, 0, &at);
    }
    EXPECT_TRUE(arrived);
    EXPECT_NEAR(follower.current, length, 0.05f);
    // A cleared path makes the follower arrive at once.
    path.Clear();
    EXPECT_TRUE(follower.Update(cTimeValue::FromSeconds(0.1f), 1.0f, at, 0.5f, false, false, 0.05f));
}

}  // namespace
}  // namespace navtest

cDEFINE_TYPE(navtest::tNotAPath, cObject, 0x7E5A0002u, "Nav Test Not A Path", nullptr, nullptr, 4, 0);
