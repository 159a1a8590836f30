// Dynamic models: the ambient colour's fade and desaturation, and blend-node weights
// set at once, moved over time and wrapped round their range.
#include <gtest/gtest.h>

#include <vector>

#include "scene/eAnimationBlendNodeConfig.h"
#include "physics/eDynamicModel.h"
#include "tests/physics/ModelFixture.h"

namespace {

using modeltest::ModelTest;

TEST(eDynamicModelAmbient, FadesCloseInStepsOfSixAtMostAndOneAtLeast) {
    // Red 200 below its target, green 5 above, blue and alpha already there.
    eColor c(255, 0, 105, 50);
    const eColor target(255, 200, 100, 50);
    std::vector<int> reds, greens;
    for (int i = 0; i < 200 && c != target; ++i) {
        const eColor before = c;
        eDynamicModel::StepAmbientColor(&c, target);
        reds.push_back(c.r - before.r);
        greens.push_back(c.g - before.g);
    }
    EXPECT_EQ(c, target);
    // 200 x 6 / 64 is 18: six until the difference falls below 64 / 6 x 6 = 64
    // (then 64 x 6 / 64 = 6 still), then d x 6 / 64 down to a last step of 1.
    EXPECT_EQ(reds.front(), 6);
    int sum = 0;
    for (int d : reds) {
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 6);
        sum += d;
    }
    EXPECT_EQ(sum, 200);
    // Five below 64 / 6: one a step.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(greens[i], -1) << i;
    EXPECT_EQ(c.g, 100);
    EXPECT_EQ(c.a, 255);
}

TEST(eDynamicModelAmbient, StepsOfTheDifferenceShrinkBelowSixtyFour) {
    // 63 x 6 / 64 = 5; 20 x 6 / 64 = 1; 11 x 6 / 64 = 1.
    const struct {
        int from, to, step;
    } cases[] = {{0, 200, 6}, {0, 64, 6}, {0, 63, 5}, {0, 20, 1}, {30, 19, -1}, {255, 0, -6}, {7, 7, 0}};
    for (const auto& k : cases) {
        eColor c(0, static_cast<unsigned char>(k.from), 0, 0);
        eDynamicModel::StepAmbientColor(&c, eColor(0, static_cast<unsigned char>(k.to), 0, 0));
        EXPECT_EQ(c.r - k.from, k.step) << k.from << " -> " << k.to;
    }
}

TEST(eDynamicModelAmbient, DesaturationTowardsTheGreyAverage) {
    const eColor c(200, 30, 60, 90);  // grey (30 + 60 + 90) / 3 = 60
    EXPECT_EQ(eDynamicModel::DesaturateAmbientColor(c, 0.0f), eColor(200, 60, 60, 60));
    EXPECT_EQ(eDynamicModel::DesaturateAmbientColor(c, 1.0f), c);
    EXPECT_EQ(eDynamicModel::DesaturateAmbientColor(c, 0.5f), eColor(200, 45, 60, 75));
    // The average is an integer division: (10 + 10 + 11) / 3 = 10.
    EXPECT_EQ(eDynamicModel::DesaturateAmbientColor(eColor(0, 10, 10, 11), 0.0f), eColor(0, 10, 10, 10));
}

TEST_F(ModelTest, AmbientWithoutAWorldIsTheLightEnvironmentsDefault) {
    Mesh(modeltest::Skeleton(2));
    eDynamicModel* model = Model(Template({modeltest::kMeshType, 1}, 0));
    model->UpdateAmbient(true);
    // Mid grey doubled: white, which any saturation keeps.
    EXPECT_EQ(model->GetAmbientColor(), eColor(255, 255, 255, 255));
}

class eDynamicModelWeightsTest : public ModelTest {
protected:
    void SetUp() override {
        Mesh(modeltest::Skeleton(2));
        config = BlendNodeConfig(1, {{"speed", 0.0f, 0.0f, 1.0f, 0}, {"turn", 350.0f, 0.0f, 360.0f, 0x2}});
        model = Model(Template({modeltest::kMeshType, 1}, 0, {{modeltest::kBlendNodeConfigType, 1}}));
        // The reset's snap asks for one more node update, and the last node update
        // for one more collider update; after them nothing is pending.
        model->Update(cTimeValue(0), cTimeValue(0));
        model->Update(cTimeValue(0), cTimeValue(0));
        EXPECT_EQ(model->GetUpdateFlags(), eDynamicModel::kUpdateColliders);
        model->Update(cTimeValue(0), cTimeValue(0));
        ASSERT_EQ(model->GetUpdateFlags(), 0u);
    }
    const eModelBlendNodeState& State(int entry) {
        eModelBlendNodeIndex index;
        index.configIndex = 0;
        index.entryIndex = static_cast<unsigned char>(entry);
        return *model->GetBlendNodeState(index);
    }
    eAnimationBlendNodeConfig* config = nullptr;
    eDynamicModel* model = nullptr;
};

TEST_F(eDynamicModelWeightsTest, EntryIndexByConfigurationAndSubHandle) {
    eModelBlendNodeIndex index;
    ASSERT_TRUE(model->GetBlendNodeEntryIndex(config->Get(1), &index));
    EXPECT_EQ(index.configIndex, 0);
    EXPECT_EQ(index.entryIndex, 1);
    // A configuration the template does not name, and a sub-handle the
    // configuration does not hold.
    eAnimationBlendNodeConfig* other = BlendNodeConfig(2, {{"x", 0.0f, 0.0f, 1.0f, 0}});
    EXPECT_FALSE(model->GetBlendNodeEntryIndex(other->Get(0), &index));
    EXPECT_EQ(index.configIndex, 0xFF);
    EXPECT_EQ(index.entryIndex, 0xFF);
    EXPECT_FALSE(index.IsValid());
    EXPECT_FALSE(model->GetBlendNodeEntryIndex(config->Get(5), &index));
    // Setting either changes nothing.
    model->SetAnimationBlendNodeWeight(other->Get(0), 0.5f, cTimeValue(0));
    EXPECT_EQ(model->GetUpdateFlags(), 0u);
}

TEST_F(eDynamicModelWeightsTest, OverTimeTheWeightArrivesWithTheTime) {
    model->SetAnimationBlendNodeWeight(config->Get(0), 1.0f, cTimeValue(100));
    EXPECT_EQ(State(0).targetWeight, 1.0f);
    EXPECT_EQ(State(0).currentWeight, 0.0f);
    EXPECT_NE(model->GetUpdateFlags() & 0x80u, 0u);
    for (int i = 0; i < 5; ++i) model->Update(cTimeValue(10), cTimeValue(10));
    EXPECT_NEAR(State(0).currentWeight, 0.5f, 1e-5f);
    EXPECT_NE(model->GetUpdateFlags() & 0x80u, 0u);
    for (int i = 0; i < 5; ++i) model->Update(cTimeValue(10), cTimeValue(10));
    EXPECT_EQ(State(0).currentWeight, 1.0f);
    // Arrived: nothing more to step.
    model->Update(cTimeValue(10), cTimeValue(10));
    EXPECT_EQ(model->GetUpdateFlags() & 0x80u, 0u);
}

TEST_F(eDynamicModelWeightsTest, AtOnceWithoutTime) {
    model->SetAnimationBlendNodeWeight(config->Get(0), 0.75f, cTimeValue(0));
    EXPECT_EQ(State(0).currentWeight, 0.75f);
    EXPECT_EQ(State(0).targetWeight, 0.75f);
    EXPECT_EQ(model->GetUpdateFlags(), 0x2u);
    model->Update(cTimeValue(1), cTimeValue(1));
    // The same weight again changes nothing.
    model->SetAnimationBlendNodeWeight(config->Get(0), 0.75f, cTimeValue(0));
    EXPECT_EQ(model->GetUpdateFlags() & 0x2u, 0u);
    // A target outside the range is held to it when it moves over time.
    model->SetAnimationBlendNodeWeight(config->Get(0), 3.0f, cTimeValue(10));
    EXPECT_EQ(State(0).targetWeight, 1.0f);
}

TEST_F(eDynamicModelWeightsTest, AWrappingWeightTakesTheShortWayRound) {
    // From 350 to 10 over 360 ticks of the range: one degree a tick.
    model->SetAnimationBlendNodeWeight(config->Get(1), 370.0f, cTimeValue(360));
    EXPECT_EQ(State(1).targetWeight, 10.0f);
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) {
        model->Update(cTimeValue(5), cTimeValue(5));
        seen.push_back(State(1).currentWeight);
    }
    const float expected[] = {355.0f, 360.0f, 5.0f, 10.0f, 10.0f, 10.0f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(seen[i], expected[i], 1e-3f) << i;
}

TEST_F(eDynamicModelWeightsTest, PredictedInputsStepWithoutStoring) {
    model->SetAnimationBlendNodeWeight(config->Get(0), 1.0f, cTimeValue(100));
    eModelAnimationState state;
    state.blendNodeIndices.SetSize(2, eModelBlendNodeIndex());
    ASSERT_TRUE(model->GetBlendNodeEntryIndex(config->Get(0), &state.blendNodeIndices[0]));
    float inputs[2] = {-1.0f, -1.0f};
    model->GetUpdatedAnimationStateInputs(cTimeValue(30), &state, inputs);
    EXPECT_NEAR(inputs[0], 0.3f, 1e-6f);
    // An index that names nothing reads 0.
    EXPECT_EQ(inputs[1], 0.0f);
    // Past the target the prediction stops at it.
    model->GetUpdatedAnimationStateInputs(cTimeValue(500), &state, inputs);
    EXPECT_EQ(inputs[0], 1.0f);
    EXPECT_EQ(State(0).currentWeight, 0.0f);
}

}  // namespace
