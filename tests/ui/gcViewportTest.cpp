// Viewports: the split-screen table applied at the copy to draw state, the count
// handed to the engine configuration, render flag 8, resolution changes, pointer
// lookups, the paused first camera, entity-following cameras and the data block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cReadBlock.h"
#include "entity/gcEntity.h"
#include "network/netgame/gcNetGame.h"
#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

namespace {

// Each test runs against a 640 x 480 buffer and freshly initialised viewports, with the fixture's
// own config installed as the engine configuration. The state involved is static and would leak
// from one test into the next, so SetUp saves what it replaces and TearDown puts it back. A
// typical test requests a configuration, calls CopyUpdateToDrawState to make it current, and then
// inspects the result through ExpectViewport, Active and SingleViewFlag.
class gcViewportTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        dataDir = cFile::s_dataDir;
        cFile::SetDataDirectory("");
        savedConfig = eConfigBase::s_pInstance;
        savedRate = eConfigBase::s_currentUpdateRate;
        savedTime = eConfigBase::s_updateTime;
        savedFlags = eDrawContext::s_nDefaultRenderFlags;
        // Three different rates, so that s_currentUpdateRate alone reveals which viewport count
        // was handed over: 30 Hz for one, 20 Hz for two, 60 Hz for more.
        config.updateRateOneViewport = eConfigBase::kUpdateRate30Hz;
        config.updateRateTwoViewports = eConfigBase::kUpdateRate20Hz;
        config.updateRateMoreViewports = eConfigBase::kUpdateRate60Hz;
        eConfigBase::s_pInstance = &config;
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
        // -1 matches no real buffer size, so the first UpdateAll of a test sees a size it has not
        // met before.
        gcViewport::s_nPrevBufferWidth = gcViewport::s_nPrevBufferHeight = -1;
        // The buffer size has to be set by now: the first full-screen rectangle is expected to be
        // 640 x 480 without any copy or update.
        ASSERT_TRUE(gcViewport::Initialize());
    }
    void TearDown() override {
        // Dialogs are closed while the viewports that hold their layers are still initialised.
        gcViewport::CloseAllDialogs(true);
        gcViewport::UninitializeViewports();
        // Both the current and the requested configuration are reset, otherwise a request left
        // pending by one test would be applied by the next one's copy.
        gcViewport::s_curConfig = gcViewport::s_nextConfig = gcViewport::kConfigSingle;
        gcViewport::s_nPrevBufferWidth = gcViewport::s_nPrevBufferHeight = -1;
        gcNetGame::s_nFlags = 0;
        eConfigBase::s_pInstance = savedConfig;
        eConfigBase::s_currentUpdateRate = savedRate;
        eConfigBase::s_updateTime = savedTime;
        eDrawContext::s_nDefaultRenderFlags = savedFlags;
        eVideoPlatform::s_nFBWidth = fbWidth;
        eVideoPlatform::s_nFBHeight = fbHeight;
        cFile::SetDataDirectory(dataDir);
    }
    static void ExpectViewport(int i, int x, int y, int w, int h) {
        // Reads the update camera. The draw camera has its own viewport, which one test checks
        // separately.
        const eViewport& v = gcViewport::Get(i)->GetCamera().GetUpdateCamera().GetViewport();
        EXPECT_TRUE(gcViewport::Get(i)->IsActive()) << i;
        EXPECT_EQ(v.x, x) << i;
        EXPECT_EQ(v.y, y) << i;
        EXPECT_EQ(v.width, w) << i;
        EXPECT_EQ(v.height, h) << i;
    }
    // Collects the indices in ascending order, so a result can be compared directly with a literal
    // list such as {0, 1}.
    static std::vector<int> Active() {
        std::vector<int> out;
        for (int i = 0; i < gcViewport::kNumViewports; ++i)
            if (gcViewport::Get(i)->IsActive()) out.push_back(i);
        return out;
    }
    static bool SingleViewFlag() { return (eDrawContext::s_nDefaultRenderFlags & 0x8) != 0; }

    eConfigBase config{nullptr};
    eConfigBase* savedConfig = nullptr;
    eConfigBase::eUpdateRate savedRate{};
    cTimeValue savedTime;
    unsigned int savedFlags = 0;
    // These initialisers run when the fixture is constructed, before SetUp overwrites the buffer
    // size, so they hold the values TearDown must restore.
    int fbWidth = eVideoPlatform::s_nFBWidth, fbHeight = eVideoPlatform::s_nFBHeight;
    cStr dataDir;
    fixture::DiscFolder disc;
};

// Checks the state left by Initialize alone, with no configuration request, copy or update.
TEST_F(gcViewportTest, TheRecordsStartAsOneFullScreenViewport) {
    EXPECT_EQ(Active(), (std::vector<int>{0}));
    ExpectViewport(0, 0, 0, 640, 480);
    EXPECT_TRUE(gcViewport::Get(0)->IsEnabled3D());
    EXPECT_FALSE(gcViewport::Get(5)->IsEnabled3D());
    EXPECT_TRUE(gcViewport::Get(0)->GetCamera().GetUpdateCamera().GetFlags() & eCamera::kFlagViewportAspect);
    char name[16];
    gcViewport::Get(2)->GetName(name);
    // The name counts from one while the index counts from zero, so index 2 is Viewport3.
    EXPECT_STREQ(name, "Viewport3");
    EXPECT_EQ(gcViewport::Get(0)->GetType()->GetTypeId(), 238u);
    // Index 5 is still a valid record, as used above. One past it and negative indices must give
    // null instead of reading outside the table.
    EXPECT_EQ(gcViewport::Get(6), nullptr);
    EXPECT_EQ(gcViewport::Get(-1), nullptr);
    EXPECT_EQ(gcViewport::Get(0)->GetUI().GetOwner(), gcViewport::Get(0));
    // Full-screen layer: the whole 640 x 480 buffer, 85 % safe frame by default.
    EXPECT_FLOAT_EQ(gcUI::s_fullscreenUI.GetViewportRect().size.x, 640.0f);
    // 640 * 0.85 = 544.
    EXPECT_FLOAT_EQ(gcUI::s_fullscreenUI.GetSafeRect().size.x, 544.0f);
}

// Walks through the known configurations and two values outside the table. An unknown value is
// stored as given but activates no viewport, and the rate is then the one for a single viewport.
// Quad between the two unknown values shows that the viewports come back after such a state.
TEST_F(gcViewportTest, EachConfigurationGivesItsRectanglesAndCount) {
    const struct {
        gcViewport::gcConfig config;
        std::vector<int> active;
        eConfigBase::eUpdateRate rate;  // tells the count handed over: 1, 2 or 4
    } cases[] = {
        {gcViewport::kConfigSingle, {0}, eConfigBase::kUpdateRate30Hz},
        {gcViewport::kConfigHorizontalSplit, {0, 1}, eConfigBase::kUpdateRate20Hz},
        {gcViewport::kConfigVerticalSplit, {0, 1}, eConfigBase::kUpdateRate20Hz},
        {gcViewport::kConfigQuad, {0, 1, 2, 3}, eConfigBase::kUpdateRate60Hz},
        {static_cast<gcViewport::gcConfig>(7), {}, eConfigBase::kUpdateRate30Hz},
        {gcViewport::kConfigQuad, {0, 1, 2, 3}, eConfigBase::kUpdateRate60Hz},
        {static_cast<gcViewport::gcConfig>(-1), {}, eConfigBase::kUpdateRate30Hz},
    };
    for (const auto& c : cases) {
        gcViewport::SetConfiguration(c.config);
        gcViewport::CopyUpdateToDrawState();
        EXPECT_EQ(gcViewport::GetConfiguration(), c.config);
        EXPECT_EQ(Active(), c.active) << c.config;
        EXPECT_EQ(eConfigBase::s_currentUpdateRate, c.rate) << c.config;
    }
    gcViewport::SetConfiguration(gcViewport::kConfigQuad);
    gcViewport::CopyUpdateToDrawState();
    // Quad halves both sides, 640 / 2 = 320 and 480 / 2 = 240, and numbers the quarters row by
    // row: 1 is top right, 2 is bottom left.
    ExpectViewport(0, 0, 0, 320, 240);
    ExpectViewport(1, 320, 0, 320, 240);
    ExpectViewport(2, 0, 240, 320, 240);
    ExpectViewport(3, 320, 240, 320, 240);
    gcViewport::SetConfiguration(gcViewport::kConfigHorizontalSplit);
    gcViewport::CopyUpdateToDrawState();
    ExpectViewport(0, 0, 0, 640, 240);
    ExpectViewport(1, 0, 240, 640, 240);
    // The layers are placed in their viewports, and the draw cameras follow.
    const eRect& r = gcViewport::Get(0)->GetUI().GetViewportRect();
    // A layer's rectangle is centred on the origin, so a 640 x 240 viewport starts at -320, -120
    // and not at its place in the buffer.
    EXPECT_FLOAT_EQ(r.position.x, -320.0f);
    EXPECT_FLOAT_EQ(r.position.y, -120.0f);
    EXPECT_FLOAT_EQ(r.size.y, 240.0f);
    // The draw camera has the new rectangle straight after the copy, with no UpdateAll in between.
    EXPECT_EQ(gcViewport::Get(1)->GetCamera().GetDrawCamera().GetViewport().y, 240);
    gcViewport::SetConfiguration(gcViewport::kConfigVerticalSplit);
    gcViewport::CopyUpdateToDrawState();
    ExpectViewport(0, 0, 0, 320, 480);
    ExpectViewport(1, 320, 0, 320, 480);
}

// The horizontal split is replaced before any copy happens, so viewport 1 never becomes active
// with that shape.
TEST_F(gcViewportTest, ARequestTakesEffectAtTheCopyAndOnlyTheLastCounts) {
    gcViewport::SetConfiguration(gcViewport::kConfigHorizontalSplit);
    gcViewport::UpdateAll(20, false, false);
    EXPECT_EQ(Active(), (std::vector<int>{0})) << "the frame still runs with the old viewports";
    gcViewport::SetConfiguration(gcViewport::kConfigQuad);
    gcViewport::UpdateAll(20, false, false);
    EXPECT_EQ(Active(), (std::vector<int>{0}));
    gcViewport::CopyUpdateToDrawState();
    EXPECT_EQ(gcViewport::GetConfiguration(), gcViewport::kConfigQuad);
    EXPECT_EQ(Active(), (std::vector<int>{0, 1, 2, 3}));
    // 320 x 240 is the quad rectangle. The dropped horizontal split would have given 640 x 240 at
    // 0, 240.
    ExpectViewport(1, 320, 0, 320, 240);
}

TEST_F(gcViewportTest, RenderFlagEightMarksOneViewOutsideANetworkGame) {
    EXPECT_TRUE(SingleViewFlag());
    gcViewport::SetConfiguration(gcViewport::kConfigVerticalSplit);
    gcViewport::CopyUpdateToDrawState();
    EXPECT_FALSE(SingleViewFlag());
    // In a network game even one view leaves the flag clear, so the flag cannot be read as a plain
    // test for the single configuration.
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer;
    gcViewport::SetConfiguration(gcViewport::kConfigSingle);
    gcViewport::CopyUpdateToDrawState();
    EXPECT_FALSE(SingleViewFlag());
    gcNetGame::s_nFlags = 0;
    // The configuration is already single, so it is applied directly. This shows that the flag is
    // worked out again from the network flags at that moment.
    gcViewport::ApplyConfiguration(true);
    EXPECT_TRUE(SingleViewFlag());
}

// Steps through three updates: 320 x 240 is the first size seen and is only stored, 800 x 600
// differs from the stored size and resizes the viewport, and a repeat of 800 x 600 changes
// nothing. No copy is needed for the resize.
TEST_F(gcViewportTest, ANewBufferSizeIsAppliedAtTheNextUpdateButNotTheFirstSeen) {
    eVideoPlatform::s_nFBWidth = 320;
    eVideoPlatform::s_nFBHeight = 240;
    gcViewport::UpdateAll(20, false, false);
    EXPECT_EQ(gcViewport::s_nPrevBufferWidth, 320);
    ExpectViewport(0, 0, 0, 640, 480);  // the first size seen is only remembered
    eVideoPlatform::s_nFBWidth = 800;
    eVideoPlatform::s_nFBHeight = 600;
    gcViewport::UpdateAll(20, false, false);
    ExpectViewport(0, 0, 0, 800, 600);
    gcViewport::UpdateAll(20, false, false);
    ExpectViewport(0, 0, 0, 800, 600);
}

// Covers both ways of giving a position: buffer pixels when the second argument is false, and
// coordinates around the origin when it is true.
TEST_F(gcViewportTest, PositionsFindTheirViewport) {
    gcViewport::SetConfiguration(gcViewport::kConfigVerticalSplit);
    gcViewport::CopyUpdateToDrawState();
    EXPECT_EQ(gcViewport::GetFromPosition(mVec2(330.0f, 10.0f), false, nullptr, nullptr), gcViewport::Get(1));
    // The last pixel inside the left half. Rectangles include their left and top edge and exclude
    // the right and bottom one, so x = 320 belongs to viewport 1 and x = 640 to none.
    EXPECT_EQ(gcViewport::GetFromPosition(mVec2(319.0f, 479.0f), false, nullptr, nullptr), gcViewport::Get(0));
    EXPECT_EQ(gcViewport::GetFromPosition(mVec2(320.0f, 0.0f), false, nullptr, nullptr), gcViewport::Get(1));
    EXPECT_EQ(gcViewport::GetFromPosition(mVec2(640.0f, 10.0f), false, nullptr, nullptr), nullptr);
    EXPECT_EQ(gcViewport::GetFromPosition(mVec2(10.0f, -1.0f), false, nullptr, nullptr), nullptr);
    // Centred: the virtual size around the origin, handed back.
    float w = 0.0f, h = 0.0f;
    // With a width of 320 the centred range runs from -160 to 160, so -150 is inside and the 170
    // tried below is outside.
    EXPECT_EQ(gcViewport::GetFromPosition(mVec2(-150.0f, 200.0f), true, &w, &h), gcViewport::Get(0));
    EXPECT_FLOAT_EQ(w, 320.0f);
    EXPECT_FLOAT_EQ(h, 480.0f);
    EXPECT_EQ(gcViewport::GetFromPosition(mVec2(170.0f, 0.0f), true, &w, &h), nullptr);
}

// A camera that holds still (a zero step, or pause mode) leaves its own layer as it is.
TEST_F(gcViewportTest, ACameraThatHoldsStillDoesNotUpdateItsLayer) {
    gcUIDialog* t = static_cast<gcUIDialog*>(gcUIDialog::New(nullptr, nullptr));
    gcEventParams params;
    gcUIDialogInstance* own = gcViewport::Get(0)->GetUI().OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
    ASSERT_NE(own, nullptr);
    gcViewport::UpdateAll(20, false, false);
    // The open time advances by the step passed to UpdateAll, which makes it a measure of whether
    // the layer was updated.
    EXPECT_EQ(own->GetTimeOpen(), 20);
    gcViewport::UpdateAll(0, false, false);
    EXPECT_EQ(own->GetTimeOpen(), 20);
    // Pause mode is static and TearDown does not reset it, so the test has to switch it off again
    // itself.
    gcCamera::s_bPauseModeEnabled = true;
    gcViewport::Get(0)->GetCamera().SetPaused(true);
    gcViewport::UpdateAll(20, false, false);
    EXPECT_EQ(own->GetTimeOpen(), 20) << "the paused camera's layer";
    gcViewport::Get(0)->GetCamera().SetPaused(false);
    gcCamera::s_bPauseModeEnabled = false;
    gcViewport::UpdateAll(20, false, false);
    // 20 + 20: the steps that passed while the camera held still are not made up afterwards.
    EXPECT_EQ(own->GetTimeOpen(), 40);
    // The instance was opened from t, so it is closed before t is deleted. Leaving this to
    // TearDown would be too late.
    gcViewport::CloseAllDialogs(true);
    delete t;
}

// Separates three kinds of layer: the full-screen one, which depends on the first camera, that of
// another active viewport, which depends on its own camera, and that of an inactive viewport,
// which gets no time.
TEST_F(gcViewportTest, APausedFirstCameraHoldsTheFullScreenLayer) {
    gcUIDialog* t = static_cast<gcUIDialog*>(gcUIDialog::New(nullptr, nullptr));
    gcViewport::SetConfiguration(gcViewport::kConfigHorizontalSplit);
    gcViewport::CopyUpdateToDrawState();
    gcEventParams params;
    gcUIDialogInstance* full = gcUI::s_fullscreenUI.OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
    gcUIDialogInstance* second = gcViewport::Get(1)->GetUI().OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
    // Only viewports 0 and 1 are active in a split, so this dialog is open on a layer that must
    // not be updated.
    gcUIDialogInstance* idle = gcViewport::Get(3)->GetUI().OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
    ASSERT_TRUE(full && second && idle);
    gcCamera::s_bPauseModeEnabled = true;  // a camera holds only in pause mode
    gcViewport::Get(0)->GetCamera().SetPaused(true);
    gcViewport::UpdateAll(20, false, false);
    EXPECT_EQ(full->GetTimeOpen(), 0);
    EXPECT_EQ(second->GetTimeOpen(), 20) << "the cameras still update their layers";
    // Same pause, but with the second argument true: now viewport 1 stands still as well and stays
    // at 20.
    gcViewport::UpdateAll(20, true, false);  // a full-screen loop: nothing at all
    EXPECT_EQ(full->GetTimeOpen(), 0);
    EXPECT_EQ(second->GetTimeOpen(), 20);
    gcViewport::Get(0)->GetCamera().SetPaused(false);
    gcCamera::s_bPauseModeEnabled = false;
    // With the first camera running again, the same argument no longer holds anything back: the
    // full-screen layer goes from 0 to 20 and viewport 1 from 20 to 40.
    gcViewport::UpdateAll(20, true, false);
    EXPECT_EQ(full->GetTimeOpen(), 20);
    EXPECT_EQ(second->GetTimeOpen(), 40);
    EXPECT_EQ(idle->GetTimeOpen(), 0) << "an inactive viewport's layer";
    EXPECT_TRUE(gcViewport::HasOpenUIDialogs());
    // Closing also has to reach the dialog on the inactive viewport 3, or HasOpenUIDialogs could
    // not be relied on before t is deleted.
    gcViewport::CloseAllDialogs(true);
    EXPECT_FALSE(gcViewport::HasOpenUIDialogs());
    delete t;
}

TEST_F(gcViewportTest, TheFollowingCameraNamesItsViewport) {
    gcEntity* e = static_cast<gcEntity*>(gcEntity::New(nullptr, nullptr));
    e->SetGUID(cGUID(0x7E85, 1));
    cManager::Add(e);
    gcViewport::SetConfiguration(gcViewport::kConfigVerticalSplit);
    gcViewport::CopyUpdateToDrawState();
    gcCamera& camera = gcViewport::Get(1)->GetCamera();
    // Only camera states 4 to 7 count as following. 3 and 8 are the neighbours on either side that
    // must not match, even though they are given the same entity.
    for (int mode = 0; mode <= 8; ++mode) {
        camera.SetState(mode, e);
        EXPECT_EQ(gcViewport::GetFromEntity(e), mode >= 4 && mode <= 7 ? gcViewport::Get(1) : nullptr) << mode;
    }
    camera.SetState(4, e);
    // Viewport 3 is inactive here but its camera has the same entity, so a lookup that ignored
    // activity would find it.
    gcViewport::Get(3)->GetCamera().SetState(4, e);
    EXPECT_EQ(gcViewport::GetFromEntity(nullptr), nullptr);
    gcViewport::SetConfiguration(gcViewport::kConfigSingle);
    gcViewport::CopyUpdateToDrawState();
    // The cameras of viewports 1 and 3 were not given another state; it is the switch to a single
    // view that takes them out of the lookup.
    EXPECT_EQ(gcViewport::GetFromEntity(e), nullptr) << "inactive viewports follow nobody";
    delete e;
}

TEST_F(gcViewportTest, ListenersComeFromActiveThreeDimensionalViewports) {
    gcViewport::SetConfiguration(gcViewport::kConfigQuad);
    gcViewport::CopyUpdateToDrawState();
    // Still active but without 3D, so of the four quad viewports three remain as listeners.
    gcViewport::Get(1)->SetEnabled3D(false);
    mOCS frames[4];
    mVec3 velocities[4];
    EXPECT_EQ(gcViewport::GetListeners(frames, velocities, 4), 3);
    // The last argument is the capacity of the arrays: with room for 2, the third listener is left
    // out and the answer is the number written.
    EXPECT_EQ(gcViewport::GetListeners(frames, velocities, 2), 2);
}

TEST_F(gcViewportTest, OnlyVersionOneBlocksRead) {
    using fixture::DataFileWriter;
    // Builds a file with the block under test followed by a version 1 block holding a marker. The
    // optional field gives a refused block some content that has to be skipped.
    auto block = [](uint32_t version, bool field) {
        DataFileWriter w;
        w.Begin(version);
        if (field) w.U32(7);
        w.End();
        w.Begin(1).U32(0x600DF00Du).End();
        return w.Finish();
    };
    // Writes the bytes to disc, reads them into viewport 0 and answers Read's result. A file that
    // cannot be opened counts as a failure and leaves after untouched.
    auto read = [&](const std::vector<uint8_t>& bytes, uint32_t* after) {
        disc.Write("viewport.dat", bytes);
        cFile file;
        if (!file.Open("viewport.dat")) return false;
        const bool ok = gcViewport::Get(0)->Read(file, nullptr);
        // Opened wherever Read left the file, so the marker is found only if Read consumed exactly
        // its own block.
        cReadBlock tail(file);
        if (after) tail.Read(*after);
        return ok;
    };
    uint32_t after = 0;
    // A version 1 block needs no fields at all.
    EXPECT_TRUE(read(block(1, false), &after));
    EXPECT_EQ(after, 0x600DF00Du);
    for (uint32_t version : {0u, 2u, 0x7FFFFFFFu}) {
        // Cleared each time, so a marker read in an earlier round cannot make this one pass.
        after = 0;
        EXPECT_FALSE(read(block(version, true), &after)) << version;
        EXPECT_EQ(after, 0x600DF00Du) << "the refused block is skipped";
    }
    // Cut short or damaged anywhere: a clean answer, never a crash.
    const std::vector<uint8_t> good = block(1, false);
    // Results are ignored because they depend on where the cut falls: a cut inside the marker
    // block may leave the viewport's own block whole.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        read(cut, nullptr);
    }
    // Flips each bit of the file once, one per pass: i = 13 is bit 5 of byte 1.
    for (size_t i = 0; i < good.size() * 8; ++i) {
        std::vector<uint8_t> flipped = good;
        flipped[i / 8] ^= static_cast<uint8_t>(1u << (i % 8));
        read(flipped, nullptr);
    }
    // Six bytes end inside the first block, so here the answer is certain and is checked.
    EXPECT_FALSE(read(std::vector<uint8_t>(good.begin(), good.begin() + 6), nullptr));
}

}  // namespace
