// The light environment: the ambient colour from the world's probes.
#include "render/eLightEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/cManager.h"
#include "render/eIBLProbeTree.h"
#include "scene/eMeshInstanceDataManager.h"
#include "scene/eWorld.h"
#include "tests/scene/MeshFixture.h"

namespace {

struct Probe {
    mVec3 position;
    mVec4 colour;
};

class eLightEnvironmentTest : public meshtest::MeshTest {
protected:
    ~eLightEnvironmentTest() override { delete m_manager; }

    // A lighting environment whose tree is one leaf holding the probes.
    void AddProbes(const std::vector<Probe>& probes) {
        eIBLProbeTree* tree = static_cast<eIBLProbeTree*>(eIBLProbeTree::New(&pool, nullptr));
        eIBLProbeKDNode leaf;
        leaf.below = static_cast<unsigned short>(probes.size());
        ASSERT_TRUE(tree->GetNodes().SetSize(1, leaf));
        ASSERT_TRUE(tree->GetProbes().SetSize(static_cast<int>(probes.size()), eIBLProbe()));
        for (size_t i = 0; i < probes.size(); ++i) {
            tree->GetProbes()[static_cast<int>(i)].position = probes[i].position;
            tree->GetProbes()[static_cast<int>(i)].colour = probes[i].colour;
        }
        m_manager = static_cast<eMeshInstanceDataManager*>(eMeshInstanceDataManager::New(&pool, nullptr));
        m_manager->SetGUID(cGUID(0x757, 0x31));
        ASSERT_TRUE(cManager::Add(m_manager));
        m_manager->SetIBLProbeTree(tree);
        world.AddLightingEnvironment(cHandleT<eMeshInstanceDataManager>(m_manager));
    }

    eWorld world;

private:
    eMeshInstanceDataManager* m_manager = nullptr;
};

void ExpectColour(const mVec4& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.x, r, 1e-6f);
    EXPECT_NEAR(c.y, g, 1e-6f);
    EXPECT_NEAR(c.z, b, 1e-6f);
    EXPECT_NEAR(c.w, a, 1e-6f);
}

TEST_F(eLightEnvironmentTest, AmbientIsTheWeightedProbeColoursDoubled) {
    // The point lies halfway between the probes, so each weighs 0.5:
    // 2 x (0.5 x 0.2 + 0.5 x 0.4) = 0.6, alpha 0.5 + 0.5 = 1.
    AddProbes({{mVec3(-1.0f, 0.0f, 0.0f), mVec4(0.2f, 0.2f, 0.2f, 1.0f)},
               {mVec3(1.0f, 0.0f, 0.0f), mVec4(0.4f, 0.4f, 0.4f, 1.0f)}});
    mVec4 c;
    eLightEnvironment::GetAmbientColor(&world, mVec3(0.0f, 0.0f, 0.0f), &c);
    ExpectColour(c, 0.6f, 0.6f, 0.6f, 1.0f);
}

TEST_F(eLightEnvironmentTest, AmbientDoublingClampsEachChannel) {
    // One probe weighs 1: red and blue double past 1, green stays below, alpha is
    // not doubled.
    AddProbes({{mVec3(0.0f, 1.0f, 0.0f), mVec4(0.8f, 0.1f, 0.6f, 0.25f)}});
    mVec4 c;
    eLightEnvironment::GetAmbientColor(&world, mVec3(0.0f, 0.0f, 0.0f), &c);
    ExpectColour(c, 1.0f, 0.2f, 1.0f, 0.25f);
}

TEST_F(eLightEnvironmentTest, NoWorldOrNoProbesGivesDoubledGrey) {
    mVec4 c(0.0f);
    eLightEnvironment::GetAmbientColor(nullptr, mVec3(0.0f, 0.0f, 0.0f), &c);
    ExpectColour(c, 1.0f, 1.0f, 1.0f, 1.0f);
    c = mVec4(0.0f);
    eLightEnvironment::GetAmbientColor(&world, mVec3(0.0f, 0.0f, 0.0f), &c);
    ExpectColour(c, 1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace

namespace {

// The cells: 32 by 32 of 16 pixels, each rectangle the centre and 7/512 either way.
TEST(eLightEnvironmentCells, InitializeLaysOutTheCellsAndEmptiesTheTable) {
    eLightEnvironment::s_nEnv = 17;
    ASSERT_TRUE(eLightEnvironment::Initialize());
    EXPECT_EQ(eLightEnvironment::s_nEnv, 1);
    const struct {
        int cell;
        float u, v;
        float x0, z0;
    } cases[] = {
        {0, 8.0f / 512, 8.0f / 512, 0, 0},
        {33, 24.0f / 512, 24.0f / 512, 16, 16},
        {31, 504.0f / 512, 8.0f / 512, 496, 0},
        {1023, 504.0f / 512, 504.0f / 512, 496, 496},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const eLightEnvironment::eIBLInfo& info = eLightEnvironment::s_pEnv[c.cell];
        EXPECT_FLOAT_EQ(info.rect.x, c.u);
        EXPECT_FLOAT_EQ(info.rect.y, c.v);
        EXPECT_FLOAT_EQ(info.rect.z, 7.0f / 512);
        EXPECT_FLOAT_EQ(info.rect.w, 7.0f / 512);
        // Top-left, top-right, bottom-left, bottom-right, in the plane y = 0; this
        // platform's centre-texel offset is 0.
        const float x[4] = {c.x0, c.x0 + 16, c.x0, c.x0 + 16}, z[4] = {c.z0, c.z0, c.z0 + 16, c.z0 + 16};
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(info.corners[k].x, x[k]) << k;
            EXPECT_FLOAT_EQ(info.corners[k].y, 0.0f) << k;
            EXPECT_FLOAT_EQ(info.corners[k].z, z[k]) << k;
        }
    }
    eLightEnvironment::s_nEnv = 40;
    eLightEnvironment::Flip();
    EXPECT_EQ(eLightEnvironment::s_nEnv, 1);
    eLightEnvironment::Uninitialize();
    EXPECT_EQ(eLightEnvironment::s_pRenderTarget, nullptr);
}

}  // namespace
