// Dynamic models: completing keys against the bind pose and blending a layer's keys
// over the running result, channel by channel.
#include <gtest/gtest.h>

#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "tests/physics/ModelFixture.h"

namespace {

using modeltest::ModelTest;

eAnimationClipKey KeyFrame(mVec3 p, float pw, mQuat r, float rw, mVec3 s, float sw) {
    eAnimationClipKey k;
    k.position = p;
    k.rotation = r;
    k.scale = s;
    k.positionWeight = pw;
    k.rotationWeight = rw;
    k.scaleWeight = sw;
    return k;
}

// A quarter turn about Z.
mQuat Quarter() { return mQuat(0.0f, 0.0f, 0.70710678f, 0.70710678f); }

void ExpectKeyVec(const mVec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

class eDynamicModelKeysTest : public ModelTest {
protected:
    // Node 1 binds at (1, 0, 0) with no turn.
    void SetUp() override {
        fixture::DynamicMeshData m = modeltest::Skeleton(2);
        m.nodes[1].frame = fixture::IdentityFrame(1.0f, 0.0f, 0.0f);
        mesh = Mesh(m);
        model = Model(Template({modeltest::kMeshType, 1}, 0));
    }
    const eDynamicMesh* mesh = nullptr;
    eDynamicModel* model = nullptr;
};

struct ValidateCase {
    const char* what;
    float weight;      // the completion's weight
    float pw, sw;      // the key's position and scale weights
    mVec3 position;    // expected
    float positionWeight;
    mVec3 scale;
    float scaleWeight;
};

TEST_F(eDynamicModelKeysTest, CompletionAgainstTheBindPose) {
    const mVec3 key(3.0f, 0.0f, 0.0f);
    const mVec3 big(3.0f, 3.0f, 3.0f);
    const ValidateCase cases[] = {
        // Half of a whole key: halfway from the bind position.
        {"half weight", 0.5f, 1.0f, 1.0f, mVec3(2.0f, 0.0f, 0.0f), 1.0f, mVec3(2.0f, 2.0f, 2.0f), 1.0f},
        {"whole weight keeps the key", 1.0f, 1.0f, 1.0f, key, 1.0f, big, 1.0f},
        {"an unset channel takes the bind pose", 1.0f, 0.0f, 0.0f, mVec3(1.0f, 0.0f, 0.0f), 1.0f, big, 0.0f},
        {"a partly set key times the weight", 0.5f, 0.5f, 0.5f, mVec3(1.5f, 0.0f, 0.0f), 1.0f,
         mVec3(1.5f, 1.5f, 1.5f), 1.0f},
        {"weight 0 is the bind pose", 0.0f, 1.0f, 1.0f, mVec3(1.0f, 0.0f, 0.0f), 1.0f, mVec3(1.0f, 1.0f, 1.0f), 0.0f},
    };
    for (const ValidateCase& c : cases) {
        eAnimationClipKey keys[2];
        keys[1] = KeyFrame(key, c.pw, mQuat::Identity(), 1.0f, big, c.sw);
        model->ValidateAnimationKeys(mesh, 1, 2, c.weight, keys);
        SCOPED_TRACE(c.what);
        ExpectKeyVec(keys[1].position, c.position.x, c.position.y, c.position.z);
        EXPECT_EQ(keys[1].positionWeight, c.positionWeight);
        EXPECT_EQ(keys[1].rotationWeight, 1.0f);
        ExpectKeyVec(keys[1].scale, c.scale.x, c.scale.y, c.scale.z);
        EXPECT_EQ(keys[1].scaleWeight, c.scaleWeight);
    }
}

TEST_F(eDynamicModelKeysTest, CompletionTurnsPartWayFromTheBindRotation) {
    eAnimationClipKey keys[2];
    keys[1] = KeyFrame(mVec3(1.0f, 0.0f, 0.0f), 1.0f, Quarter(), 0.5f, mVec3(1.0f, 1.0f, 1.0f), 0.0f);
    model->ValidateAnimationKeys(mesh, 1, 2, 1.0f, keys);
    // Half a quarter turn about Z: sin and cos of 22.5 degrees.
    EXPECT_NEAR(keys[1].rotation.z, 0.38268343f, 1e-5f);
    EXPECT_NEAR(keys[1].rotation.w, 0.92387953f, 1e-5f);
    EXPECT_EQ(keys[1].rotationWeight, 1.0f);
}

TEST_F(eDynamicModelKeysTest, ALayerSettingOnlyRotationKeepsThePositionsBelow) {
    // The running result is the base: the first controller put node 1 at (5, 0, 0).
    eAnimationClipKey base[2];
    base[1] = KeyFrame(mVec3(5.0f, 0.0f, 0.0f), 1.0f, mQuat::Identity(), 1.0f, mVec3(1.0f, 1.0f, 1.0f), 0.0f);
    eAnimationClipKey keys[2];
    keys[1] = KeyFrame(mVec3(9.0f, 9.0f, 9.0f), 0.0f, Quarter(), 1.0f, mVec3(1.0f, 1.0f, 1.0f), 0.0f);
    model->BlendAnimationKeys(mesh, 1, 2, 1.0f, base, keys, base);
    ExpectKeyVec(keys[1].position, 5.0f, 0.0f, 0.0f);
    EXPECT_NEAR(keys[1].rotation.z, 0.70710678f, 1e-5f);
    EXPECT_EQ(keys[1].positionWeight, 1.0f);
    EXPECT_EQ(keys[1].scaleWeight, 0.0f);
}

TEST_F(eDynamicModelKeysTest, WithoutABaseUnsetChannelsComeFromTheBindPose) {
    eAnimationClipKey running[2];
    running[1] = KeyFrame(mVec3(5.0f, 0.0f, 0.0f), 1.0f, mQuat::Identity(), 1.0f, mVec3(2.0f, 2.0f, 2.0f), 1.0f);
    eAnimationClipKey keys[2];
    keys[1] = KeyFrame(mVec3(9.0f, 0.0f, 0.0f), 0.0f, mQuat::Identity(), 1.0f, mVec3(1.0f, 1.0f, 1.0f), 0.0f);
    model->BlendAnimationKeys(mesh, 1, 2, 0.5f, running, keys, nullptr);
    // The new key's position is the bind position (1, 0, 0), blended halfway with
    // the running (5, 0, 0); its scale is unit, blended halfway with 2.
    ExpectKeyVec(keys[1].position, 3.0f, 0.0f, 0.0f);
    ExpectKeyVec(keys[1].scale, 1.5f, 1.5f, 1.5f);
    EXPECT_EQ(keys[1].scaleWeight, 1.0f);
}

TEST_F(eDynamicModelKeysTest, BlendMovesTheRunningKeyByTheBlend) {
    eAnimationClipKey running[2];
    running[1] = KeyFrame(mVec3(0.0f, 0.0f, 0.0f), 1.0f, mQuat::Identity(), 1.0f, mVec3(1.0f, 1.0f, 1.0f), 0.0f);
    eAnimationClipKey keys[2];
    keys[1] = KeyFrame(mVec3(4.0f, 0.0f, 0.0f), 1.0f, mQuat::Identity(), 1.0f, mVec3(3.0f, 3.0f, 3.0f), 1.0f);
    model->BlendAnimationKeys(mesh, 1, 2, 0.25f, running, keys, nullptr);
    ExpectKeyVec(keys[1].position, 1.0f, 0.0f, 0.0f);
    // No scale below: the new key's scale stays whole.
    ExpectKeyVec(keys[1].scale, 3.0f, 3.0f, 3.0f);
    EXPECT_EQ(keys[1].scaleWeight, 1.0f);
}

}  // namespace
