// The demo world's texture coordinates as the world writer makes them (the world as
// the program shows it is looked at by the demo run's test).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/cGroup.h"
#include "game/gcStaticInstance.h"
#include "physics/ePhysics.h"
#include "scene/eGeom.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModelTemplate.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/DemoGame.h"
#include "game/gcRegion.h"
#include "tools/lib/DemoDisc.h"

namespace demotexcoord_test {
namespace {

std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// --- Texture coordinates --------------------------------------------------------------------

// The console reads a mesh's texture coordinates as 16-bit numbers with twelve
// fraction bits: a checker of a metre a square covers at most 16 m of a face. A
// floor of 200 m takes squares of 8 m, so its corners stay within 16 bits.
class DemoWorldTexCoordTest : public maptest::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        demo::DemoSource source;
        std::string error;
        ASSERT_TRUE(demo::ParseDemoSource(ReadText(DEMO_GAME_SOURCE) + "region W -100 -100 100 -80 C03020\n", &source,
                                          &error))
            << error;
        const demo::GameHooks world;
        for (const auto& [name, bytes] : demo::DemoDiscFiles(source, &world)) disc.Write(name, bytes);
        ASSERT_TRUE(ePhysics::Initialize());
    }
    void TearDown() override {
        if (game) game->DeleteMap();
        ePhysics::Uninitialize();
        MapTest::TearDown();
    }
    // Entry i of a vis-data array, kept in the graphics processor's byte order.
    static int16_t Stored(const cArray<int16_t>& a, int i) {
        const uint16_t v = static_cast<uint16_t>(a[i]);
        return static_cast<int16_t>(static_cast<uint16_t>(v >> 8 | v << 8));
    }
};

TEST_F(DemoWorldTexCoordTest, AFloorTooWideForMetreSquaresTakesLargerOnes) {
    gcMap* map = game->LoadMap(cGUID(demo::kGameGuid, demo::kMapGuid), false);
    ASSERT_NE(map, nullptr);
    // Region W is the fourth region.
    gcRegion* region = map->LoadRegion(cGUID(demo::kGameGuid, demo::RegionGuid(3)), 0, true);
    ASSERT_NE(region, nullptr);
    const eStaticMesh* floor = nullptr;
    for (int i = 0; i < region->GetNumGroups(); ++i) {
        const cGroup* g = region->GetGroup(i);
        if (!g) continue;
        for (cObject* o = g->GetFirst(); o; o = g->GetNext(o))
            if (auto* s = dcast<gcStaticInstance*>(o))
                if (const eGeom* geom = s->GetGeom())
                    if (auto* t = dcast<const eStaticModelTemplate*>(geom->GetTemplate()))
                        floor = dcast<const eStaticMesh*>(t->GetMesh());
    }
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(floor->GetVisData(), nullptr);
    const cArray<int16_t>& uv = floor->GetVisData()->texCoords;
    ASSERT_EQ(uv.GetSize(), 48);
    // The top (+Z, the fifth face) from corner (-100, -10) to (100, 10) about its
    // centre: half a texture a square and 8 m a square is 1/16 a metre, so corner 0
    // is (-6.25, -0.625) and corner 2 (6.25, 0.625), in 1/4096.
    EXPECT_EQ(Stored(uv, 2 * 16), -25600);
    EXPECT_EQ(Stored(uv, 2 * 16 + 1), -2560);
    EXPECT_EQ(Stored(uv, 2 * 18), 25600);
    EXPECT_EQ(Stored(uv, 2 * 18 + 1), 2560);
    // The +X side, 20 m along y and 0.25 m high, keeps a metre a square: its corner
    // 0 at (y, z) = (-10, -0.125) is (-5, -0.0625).
    EXPECT_EQ(Stored(uv, 0), -20480);
    EXPECT_EQ(Stored(uv, 1), -256);
}

}  // namespace
}  // namespace demotexcoord_test
