// The light environment: the ambient colour from the world's probes.
#include "render/eLightEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/cManager.h"
#include "platform/eConfigWii.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "render/eIBLProbeTree.h"
#include "scene/eMeshInstanceDataManager.h"
#include "scene/eWorld.h"
#include "tests/scene/MeshFixture.h"

namespace {

struct LightProbe {
    mVec3 position;
    mVec4 colour;
};

class eLightEnvironmentTest : public meshtest::MeshTest {
protected:
    // This body runs before the members are destroyed, so the manager goes while the world that
    // holds a handle to it still exists. A test that never calls AddProbes deletes null, which
    // does nothing.
    ~eLightEnvironmentTest() override { delete m_manager; }

    // A lighting environment whose tree is one leaf holding the probes.
    void AddProbes(const std::vector<LightProbe>& probes) {
        // Call this at most once per test: m_manager keeps one pointer, so a second call would
        // lose the first manager. The ASSERT lines leave this helper, not the calling test.
        eIBLProbeTree* tree = static_cast<eIBLProbeTree*>(eIBLProbeTree::New(&pool, nullptr));
        eIBLProbeKDNode leaf;
        // With a single leaf there is no split to walk, so the leaf's count has to equal the
        // length of the probe list sized below.
        leaf.below = static_cast<unsigned short>(probes.size());
        ASSERT_TRUE(tree->GetNodes().SetSize(1, leaf));
        ASSERT_TRUE(tree->GetProbes().SetSize(static_cast<int>(probes.size()), eIBLProbe()));
        for (size_t i = 0; i < probes.size(); ++i) {
            tree->GetProbes()[static_cast<int>(i)].position = probes[i].position;
            tree->GetProbes()[static_cast<int>(i)].colour = probes[i].colour;
        }
        m_manager = static_cast<eMeshInstanceDataManager*>(eMeshInstanceDataManager::New(&pool, nullptr));
        // The manager gets its identity before cManager::Add registers it, and the handle for the
        // world is made last, once the tree is in place.
        m_manager->SetGUID(cGUID(0x757, 0x31));
        ASSERT_TRUE(cManager::Add(m_manager));
        m_manager->SetIBLProbeTree(tree);
        world.AddLightingEnvironment(cHandleT<eMeshInstanceDataManager>(m_manager));
    }

    eWorld world;

private:
    eMeshInstanceDataManager* m_manager = nullptr;
};

// The tolerance leaves room for the rounding of weights, sums and doubling; near 1 a float step is
// about 1.2e-7, so 1e-6 is some eight steps.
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
    // Worked through: 2 x 0.8 = 1.6 becomes 1, 2 x 0.1 = 0.2 stays, 2 x 0.6 = 1.2 becomes 1, and
    // alpha remains 0.25. The probe is off the queried point, yet alone it still weighs 1.
    mVec4 c;
    eLightEnvironment::GetAmbientColor(&world, mVec3(0.0f, 0.0f, 0.0f), &c);
    ExpectColour(c, 1.0f, 0.2f, 1.0f, 0.25f);
}

TEST_F(eLightEnvironmentTest, NoWorldOrNoProbesGivesDoubledGrey) {
    // Starting from zero shows that the call writes the result itself; an untouched output would
    // fail all four channels.
    mVec4 c(0.0f);
    eLightEnvironment::GetAmbientColor(nullptr, mVec3(0.0f, 0.0f, 0.0f), &c);
    ExpectColour(c, 1.0f, 1.0f, 1.0f, 1.0f);
    c = mVec4(0.0f);
    // The fixture's world exists here but was given no lighting environment, and it ends in the
    // same colour as the null world.
    eLightEnvironment::GetAmbientColor(&world, mVec3(0.0f, 0.0f, 0.0f), &c);
    ExpectColour(c, 1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace

namespace {

// The cells: 32 by 32 of 16 pixels, each rectangle the centre and 7/512 either way.
TEST(eLightEnvironmentCells, InitializeLaysOutTheCellsAndEmptiesTheTable) {
    // A count other than 1 is planted first so that the check below proves Initialize sets it. It
    // restarts at 1, not 0, because record 0 is the fallback cell.
    eLightEnvironment::s_nEnv = 17;
    ASSERT_TRUE(eLightEnvironment::Initialize());
    EXPECT_EQ(eLightEnvironment::s_nEnv, 1);
    // Cell n is at column n % 32 and row n / 32. Cell 33 is column 1, row 1, so its centre is 16 +
    // 8 = 24; cell 31 is column 31, row 0, with centre 16 x 31 + 8 = 504 and left edge 496.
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
        // The rectangle reaches 7 pixels from the centre and so covers 14 of the 16, one pixel in
        // from each edge, while the corners below span the whole cell.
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
    // Flip starts a new frame's requests: whatever the count was, it returns to 1 and record 0
    // stays reserved.
    eLightEnvironment::s_nEnv = 40;
    eLightEnvironment::Flip();
    EXPECT_EQ(eLightEnvironment::s_nEnv, 1);
    eLightEnvironment::Uninitialize();
    EXPECT_EQ(eLightEnvironment::s_pRenderTarget, nullptr);
}

// Requests take records 1 to 1,023 with the configuration's light-probe material;
// then, or when asked for the default, or without the material, cell 0.
TEST(eLightEnvironmentCells, RequestsTakeRecordsUntilTheTableIsFull) {
    ASSERT_TRUE(eLightEnvironment::Initialize());
    const mVec4 cell0(8.0f / 512, 8.0f / 512, 7.0f / 512, 7.0f / 512);
    auto expectRect = [](const mVec4& r, const mVec4& e) {
        EXPECT_FLOAT_EQ(r.x, e.x);
        EXPECT_FLOAT_EQ(r.y, e.y);
        EXPECT_FLOAT_EQ(r.z, e.z);
        EXPECT_FLOAT_EQ(r.w, e.w);
    };
    mVec4 rect;
    // No configuration: cell 0, nothing taken.
    EXPECT_TRUE(eLightEnvironment::RequestDiffuseEnv(mVec3(1, 2, 3), false, &rect));
    expectRect(rect, cell0);
    EXPECT_EQ(eLightEnvironment::s_nEnv, 1);

    eRendererConfig* config = nullptr;
    {
        // The engine configuration has to be alive while Create runs, because it sizes the pools
        // of the renderer configuration; it is not needed after that.
        eConfigWii engine(nullptr);
        config = eRendererConfig::Create();
    }
    ASSERT_NE(config, nullptr);
    eRendererConfig::s_pRendererConfig = config;
    config->m_specialMaterials[eRendererConfig::kLightEnvironmentMaterial] = cHandleT<eMaterial>(
        static_cast<eMaterial*>(config->CreateObject(eMaterial::Type(), cGUID(0x7E31, 1), false, 0, false)));
    // The material is now set, so the default flag alone leads to cell 0 here. The earlier call
    // passed false and got there for want of a configuration.
    EXPECT_TRUE(eLightEnvironment::RequestDiffuseEnv(mVec3(1, 2, 3), true, &rect));
    expectRect(rect, cell0);
    EXPECT_EQ(eLightEnvironment::s_nEnv, 1) << "use default";

    // Record 0 is never handed out, so the loop makes kMaxRequests - 1 = 1,023 requests and leaves
    // the count at 1,024.
    for (int i = 1; i < eLightEnvironment::kMaxRequests; ++i) {
        ASSERT_TRUE(eLightEnvironment::RequestDiffuseEnv(mVec3(static_cast<float>(i), 0, 0), false, &rect));
        // Record i: row i / 32, column i % 32.
        const float u = (16.0f * static_cast<float>(i % 32) + 8.0f) / 512, v = (16.0f * static_cast<float>(i / 32) + 8.0f) / 512;
        // Exact comparison works because each value is a whole number over 512, which a float
        // holds exactly: request 33 gives 24 / 512 = 0.046875 in both. The loop stops at the first
        // mismatch instead of reporting every later one.
        if (rect.x != u || rect.y != v) {
            ADD_FAILURE() << "request " << i;
            break;
        }
    }
    EXPECT_EQ(eLightEnvironment::s_nEnv, 1024);
    EXPECT_FLOAT_EQ(eLightEnvironment::s_pEnv[33].position.x, 33.0f);
    EXPECT_FLOAT_EQ(eLightEnvironment::s_pEnv[1023].position.x, 1023.0f);
    // The 1,024th request of the frame.
    EXPECT_TRUE(eLightEnvironment::RequestDiffuseEnv(mVec3(0, 0, 0), false, &rect));
    // A full table still answers true, so only the rectangle and the unchanged count show that the
    // request fell back to cell 0.
    expectRect(rect, cell0);
    EXPECT_EQ(eLightEnvironment::s_nEnv, 1024);

    eLightEnvironment::Flip();
    EXPECT_TRUE(eLightEnvironment::RequestDiffuseEnv(mVec3(0, 0, 0), false, &rect));
    // After the flip the next request takes record 1 again: column 1, row 0, hence 24 / 512 across
    // and 8 / 512 down.
    expectRect(rect, mVec4(24.0f / 512, 8.0f / 512, 7.0f / 512, 7.0f / 512));
    eRendererConfig::Uninitialize();
    // The count is static and outlives the test, so it is put back to 1.
    eLightEnvironment::Flip();
}

}  // namespace
