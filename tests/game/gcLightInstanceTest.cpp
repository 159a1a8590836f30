// The game's light instances: their block in the current and every older layout, the
// light made from what was read, and the on/off state kept through a capture.
#include "game/gcLightInstance.h"

#include <gtest/gtest.h>

#include "core/cStream.h"
#include "effects/eLight.h"
#include "effects/eLocalLights.h"
#include "entity/gcReplicationVisitor.h"
#include "scene/eWorld.h"
#include "tests/effects/LightFixture.h"

namespace {

using fixture::DataFileWriter;

// Writes a light instance block in a chosen layout version, loads it back as a gcLightInstance and
// checks the resulting fields, light and active state. SetUp makes omni template 900 first,
// because LoadGame points the instances it writes at it. The layout tests compare loaded fields
// with the stored values or with the defaults for fields a version lacks. The capture test sends
// one loaded light through Replicate in both directions over a shared byte buffer.
class gcLightInstanceTest : public fixture::LightTest {
protected:
    void SetUp() override {
        LightTest::SetUp();
        Make<eOmniLightTemplate>(900);
    }
    gcLightInstance* LoadGame(unsigned int n, uint32_t version, light::Instance i, bool blends, bool* ok) {
        // The instance is passed by value, so setting the template reference here leaves the
        // caller's copy unchanged for its next load.
        i.params.typeTemplate = R(light::kOmniTemplateId, 900);
        return Load<gcLightInstance>(
            n, light::File([&](DataFileWriter& w) { light::WriteGameLightInstanceBlock(w, version, i, blends); }), ok);
    }
    eWorld world;
};

TEST_F(gcLightInstanceTest, EveryLayoutReadsItsFieldsIntoTheirPlaces) {
    light::Instance stored;
    stored.params.lightType = 1;
    stored.params.blendMode = 2;
    stored.params.argb = 0xFF102030u;
    // Slot k holds 10 + k, so a loaded value tells which slot it came from: 12 is slot 2, 18 is
    // slot 8.
    for (int k = 0; k < 9; ++k) stored.params.floats[k] = 10.0f + static_cast<float>(k);
    stored.params.randomStart = false;
    stored.params.texScale[0] = 3.0f;
    stored.groups = 0x30;
    stored.initiallyActive = false;
    stored.scriptControllable = true;
    stored.light.position[0] = 7.0f;
    const eLightParameters defaults;
    unsigned int n = 1;
    for (uint32_t v = 1; v <= 13; ++v) {
        for (bool blends : {false, true}) {
            // The blending flag is varied for version 10 alone, which makes 14 loads over the 13
            // versions.
            if (blends && v != 10) continue;
            SCOPED_TRACE(testing::Message() << "version " << v << (blends ? " blending" : ""));
            bool ok = false;
            gcLightInstance* light = LoadGame(n++, v, stored, blends, &ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(light->m_nLightGroups, v >= 2 ? 0x30u : 0u);
            // False was stored, so true at version 1 is the value a light gets when its layout has
            // no such field.
            EXPECT_EQ(light->m_bInitiallyActive, v < 2);
            EXPECT_EQ(light->m_bScriptControllable, v >= 3);
            // From version 11 the stored mode 2 comes through; version 10 yields 1 when its flag
            // is set; otherwise the default mode stays.
            const int blend = v >= 11 ? 2 : (v == 10 && blends ? 1 : static_cast<int>(defaults.m_blendMode));
            EXPECT_EQ(static_cast<int>(light->m_blendMode), blend);
            EXPECT_EQ(light->m_color, v >= 4 ? eColor(0xFF, 0x10, 0x20, 0x30) : defaults.m_color);
            EXPECT_EQ(light->m_fIntensity, v >= 4 ? 10.0f : defaults.m_fIntensity);
            // Version 4's dropped fields lie around the intensity: the radius after them.
            EXPECT_EQ(light->m_fRadius, v >= 4 ? 11.0f : defaults.m_fRadius);
            EXPECT_EQ(light->m_fInnerRadiusFraction, v >= 6 ? 12.0f : defaults.m_fInnerRadiusFraction);
            EXPECT_EQ(light->m_fRadius2, v >= 9 ? 14.0f : defaults.m_fRadius2);
            // Slot 8 is expected from version 4, while slot 2 waits for version 6 and slot 4 for
            // version 9, so a field missing from a layout must not shift the ones after it.
            EXPECT_EQ(light->m_fConeAngle, v >= 4 ? 18.0f : defaults.m_fConeAngle);
            EXPECT_EQ(light->m_bRandomGraphStart, v < 7);
            EXPECT_EQ(light->m_fTexScaleU, v >= 8 ? 3.0f : defaults.m_fTexScaleU);
            // The light record after all of them is read.
            ASSERT_NE(light->GetLight(), nullptr);
            // The light record follows the parameters, so reading too much or too little before it
            // would lose this 7.
            EXPECT_EQ(light->GetLight()->GetLocalToWorld().position.x, 7.0f);
        }
    }
}

TEST_F(gcLightInstanceTest, VersionsZeroAndFourteenFail) {
    for (uint32_t v : {0u, 14u}) {
        // Starts true so that the check passes only if the load itself reports failure.
        bool ok = true;
        LoadGame(v + 100, v, light::Instance(), false, &ok);
        EXPECT_FALSE(ok) << v;
    }
}

TEST_F(gcLightInstanceTest, ALightCapturedOffComesBackOffThoughItStartsOn) {
    light::Instance i;
    i.initiallyActive = true;
    i.scriptControllable = true;
    bool ok = false;
    gcLightInstance* light = LoadGame(1, 13, i, false, &ok);
    ASSERT_TRUE(ok);
    light->SetWorld(&world);
    // Joining the world doesn't switch the light on even though initiallyActive is set, so the
    // first capture records it as off.
    ASSERT_FALSE(light->IsActive());
    unsigned char bytes[256] = {};
    cOutStream out(bytes, sizeof bytes, false);
    gcReplicationVisitor write(gcReplicationVisitor::kMemCardWrite);
    write.SetMemCardStream(&out);
    light->Replicate(&write);
    // An empty capture would leave the restore below with nothing but the buffer's zeros to read.
    ASSERT_GT(out.GetCurrentOffset(), 0);

    // The region comes back: its initial activation switches it on, the state off.
    light->Activate(light->m_bInitiallyActive);
    // The light must be on here, or finding it off after the read would prove nothing.
    ASSERT_TRUE(light->IsActive());
    cInStream in(bytes, sizeof bytes);
    gcReplicationVisitor read(gcReplicationVisitor::kMemCardRead);
    read.SetMemCardStream(&in);
    // Replicate serves both directions; the visitor's mode decides whether the state is written or
    // read.
    light->Replicate(&read);
    EXPECT_FALSE(light->IsActive());

    // And one captured on stays on.
    light->Activate(true);
    // A new stream starts again at the front of the buffer, overwriting the first capture; the
    // visitors are reused and only pointed at new streams.
    cOutStream on(bytes, sizeof bytes, false);
    write.SetMemCardStream(&on);
    light->Replicate(&write);
    // Switched off after the capture, so being on at the end can only come from the restored
    // state.
    light->Activate(false);
    cInStream back(bytes, sizeof bytes);
    read.SetMemCardStream(&back);
    light->Replicate(&read);
    EXPECT_TRUE(light->IsActive());
    light->Activate(false);
}

}  // namespace
