// The creature's region mesh as the demo tool writes it: the floor less the region's
// boxes in rectangles of two triangles, the sides of the floor and the boxes walls, and
// a path over it, found by the engine's search, that goes round a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "navigation/eNavMesh.h"
#include "navigation/eNavMeshPath.h"
#include "navigation/ePath.h"
#include "platform/eConfigBase.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DemoCreature.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/NavMeshWriter.h"

namespace democreature_test {

// The mesh's owner: a data set in region slot 0.
class tCreatureRegion : public cFactory {
    cDECLARE_TYPE(tCreatureRegion)
    explicit tCreatureRegion(cBase* owner) : cFactory(owner) {}
    void AssignCopy(const cBase*) override {}
};

}  // namespace democreature_test

cDEFINE_TYPE(democreature_test::tCreatureRegion, cFactory, 0x7E5C0001u, "Creature Test Region", nullptr, nullptr, 4, 0);

namespace democreature_test {
namespace {

// A 4 m square region with a 1 m box in its middle, a marking (only drawn) and a box
// of another region; the creature guards its west side.
demo::GameSpec Square() {
    demo::DemoSource source;
    std::string error;
    const std::string text =
        "region ww\noffer ww eng eng\ngame\n"
        "region A 0 0 4 4 808080\nregion B 0 4 4 8 808080\n"
        "box A 1 1 2 909090 2 2 0\nmark A 1 1 FFFFFF 0.5 0.5\nbox B 1 1 2 909090 2 6 0\n"
        "set S0 A B start\nplayer 3.5 3.5 0 0 4 FF8000\n"
        "trigger A bell 3.5 2 0 1 1 1 bell\ncreature A 0.5 2 -90 2 A040E0\n";
    EXPECT_TRUE(demo::ParseDemoSource(text, &source, &error)) << error;
    return source.game;
}

float Area(const fixture::NavTri& t) {
    const auto& p = t.p;
    return 0.5f * ((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]));
}

TEST(DemoCreatureMesh, TheFloorLessItsBoxesInRectanglesWithWallsOnTheirSides) {
    const demo::GameSpec spec = Square();
    ASSERT_TRUE(spec.world.creature.present);
    EXPECT_TRUE(demo::RegionHasNavMesh(spec, 0));
    EXPECT_FALSE(demo::RegionHasNavMesh(spec, 1));
    EXPECT_TRUE(demo::RegionNavMesh(spec, 1).empty()) << "no creature walks there";

    // The box's sides at 1.5 and 2.5 cut the floor into 3 x 3 rectangles; the middle
    // one is the box: 8 rectangles, 16 triangles, 15 square metres.
    const std::vector<fixture::NavTri> tris = demo::RegionNavMesh(spec, 0);
    ASSERT_EQ(tris.size(), 16u);
    float area = 0.0f;
    int walls = 0;
    for (const fixture::NavTri& t : tris) {
        EXPECT_GT(Area(t), 0.0f) << "counter-clockwise from above";
        area += Area(t);
        const float cx = (t.p[0][0] + t.p[1][0] + t.p[2][0]) / 3, cy = (t.p[0][1] + t.p[1][1] + t.p[2][1]) / 3;
        EXPECT_FALSE(cx > 1.5f && cx < 2.5f && cy > 1.5f && cy < 2.5f) << "inside the box";
        for (int k = 0; k < 3; ++k) {
            const auto& a = t.p[static_cast<size_t>(k)];
            const auto& b = t.p[static_cast<size_t>((k + 1) % 3)];
            EXPECT_EQ(t.constrainedStatic[static_cast<size_t>(k)], t.constrained[static_cast<size_t>(k)]);
            if (!t.constrained[static_cast<size_t>(k)]) continue;
            ++walls;
            // A wall lies along the floor's edge or the box's side, never across a
            // rectangle.
            const bool alongX = a[1] == b[1], alongY = a[0] == b[0];
            ASSERT_TRUE(alongX || alongY) << "a diagonal is no wall";
            const float line = alongX ? a[1] : a[0];
            const float mid = alongX ? (a[0] + b[0]) / 2 : (a[1] + b[1]) / 2;
            const bool edge = line == 0.0f || line == 4.0f;
            const bool side = (line == 1.5f || line == 2.5f) && mid > 1.5f && mid < 2.5f;
            EXPECT_TRUE(edge || side) << "wall at " << line << " through " << mid;
        }
    }
    EXPECT_NEAR(area, 15.0f, 1e-4f);
    // Three pieces on each of the floor's four edges, and the box's four sides.
    EXPECT_EQ(walls, 12 + 4);
}

TEST(DemoCreatureMesh, TheEnginesPathGoesRoundTheBoxAtTheAgentsRadius) {
    host::ResetDVD();
    eConfigBase* saved = eConfigBase::s_pInstance;
    eConfigBase config(nullptr);
    config.nNavMeshPoolSize = 1 << 20;
    eConfigBase::s_pInstance = &config;
    ASSERT_TRUE(eNavMesh::Initialize());
    {
        tCreatureRegion region(nullptr);
        region.SetReferenceMask(4u << 20);
        eNavMesh mesh(&region);
        fixture::DataFileWriter w;
        fixture::WriteNavMeshBlock(w, demo::RegionNavMesh(Square(), 0));
        fixture::DiscFolder disc;
        disc.Write("navmesh.dat", w.Finish());
        cFile f;
        ASSERT_TRUE(f.Open("navmesh.dat"));
        ASSERT_TRUE(mesh.Read(f, nullptr));
        f.Close(true);
        EXPECT_EQ(eNavMesh::s_dataWalkable->GetNumTris(), 16);

        // From the west side to the east side: the box stands on the straight way (3 m),
        // so the path bends over a corner, keeping radius + margin (0.3 m) from it: no
        // longer than the way over the points half a metre above the box's two corners.
        const float radius = 0.2f;
        eNavMeshPath path;
        float length = 0.0f;
        ASSERT_TRUE(eNavMesh::FindPath(mVec3(0.5f, 2.0f, 0.0f), mVec3(3.5f, 2.0f, 0.0f), 1.0f, radius, &path, &length,
                                       false));
        ASSERT_NE(path.GetPath(), nullptr);
        EXPECT_GT(length, 3.05f);
        EXPECT_LT(length, 2.0f * std::hypot(1.0f, 0.5f + 0.5f) + 1.0f);
        // Every point of it keeps the radius from the box.
        const ePath& p = *path.GetPath();
        const float total = p.GetLength(0);
        EXPECT_NEAR(total, length, 0.05f);
        for (float d = 0.0f; d <= total; d += 0.02f) {
            mVec3 at;
            p.GetPosAt(d, 0, &at);
            const float dx = std::max({1.5f - at.x, 0.0f, at.x - 2.5f});
            const float dy = std::max({1.5f - at.y, 0.0f, at.y - 2.5f});
            ASSERT_GE(std::hypot(dx, dy), radius) << "at " << at.x << ", " << at.y;
            ASSERT_TRUE(at.x >= 0.0f && at.x <= 4.0f && at.y >= 0.0f && at.y <= 4.0f);
        }
        path.Clear();
    }
    eNavMesh::Uninitialize();
    eConfigBase::s_pInstance = saved;
}

}  // namespace
}  // namespace democreature_test
