// The system dialog: setup keeps the option count in the platform's range, Show runs
// the shown event at once and puts the box up on the dialog's thread, and an answer
// (the controller's, a close, or a completion raised directly) runs the hidden event
// on the next Update.
#include <gtest/gtest.h>

#include "core/cApp.h"
#include "core/cManager.h"
#include "platform/eInputJoystick.h"
#include "platform/eROMFont.h"
#include "render/eDrawContext.h"
#include "script/gcEvent.h"
#include "sdk/hostcontrol_font.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/WaitUntil.h"
#include "ui/gcSystemUI.h"

namespace {

// Records what its event ran with.
class tRecordRun : public gcExpression {
    cDECLARE_TYPE(tRecordRun)
public:
    explicit tRecordRun(cBase* owner) : gcExpression(owner) {}
    float Evaluate() const override {
        ++s_nRuns;
        const gcEventParams* p = gcEvent::GetCurParams();
        s_pSubject = p ? p->m_pParticipants[0] : nullptr;
        if (const gcEventStackData* s = gcEvent::GetCurStackData())
            for (int i = 0; i < 3; ++i) s_fParams[i] = s->m_fParams[i];
        return 1.0f;
    }
    void AssignCopy(const cBase*) override {}
    static int s_nRuns;
    static cBase* s_pSubject;
    static float s_fParams[3];
};
int tRecordRun::s_nRuns = 0;
cBase* tRecordRun::s_pSubject = nullptr;
float tRecordRun::s_fParams[3] = {};
cDEFINE_TYPE(tRecordRun, gcExpression, 0x7E850002u, "Test Record Run", nullptr, nullptr, 4, 0);

class gcSystemUITest : public ::testing::Test {
protected:
    void SetUp() override {
        shown.GetActions().Insert(0, static_cast<gcExpression*>(tRecordRun::New(nullptr, &shown)));
        hidden.GetActions().Insert(0, static_cast<gcExpression*>(tRecordRun::New(nullptr, &hidden)));
        subject = static_cast<gcEvent*>(gcEvent::New(nullptr, nullptr));
        tRecordRun::s_nRuns = 0;
        tRecordRun::s_pSubject = nullptr;
    }
    void TearDown() override {
        ui.CloseDialog();
        ui.WaitForFinish();
        delete subject;
    }

    gcSystemUI ui;
    gcEvent shown{nullptr, "OnShown"};
    gcEvent hidden{nullptr, "OnHidden"};
    // Any data object will do as the subject; it has no handle, so it resolves to none.
    gcEvent* subject = nullptr;
};

TEST_F(gcSystemUITest, TheOptionCountIsKeptToTheBoxsThree) {
    const struct {
        int asked, kept;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {3, 3}, {4, 3}, {99, 3}};
    for (const auto& c : cases) {
        ui.SetupUIOptions(gcSystemUI::gcUIType(0), 2, c.asked, nullptr, nullptr, cHandle());
        EXPECT_EQ(ui.GetOptionCount(), c.kept) << c.asked;
    }
    EXPECT_EQ(ui.GetUser(), 2);
}

TEST_F(gcSystemUITest, TheBoxStaysUpUntilClosedAndThenRunsTheHiddenEventWithNoChoice) {
    ui.SetupUIOptions(gcSystemUI::gcUIType(0), 0, 0, &shown, &hidden, cHandle());
    ui.Show();
    EXPECT_EQ(tRecordRun::s_nRuns, 1) << "the shown event runs at once";
    EXPECT_EQ(ui.GetShownEvent(), nullptr);
    EXPECT_TRUE(ui.IsShown());
    ASSERT_TRUE(fixture::WaitUntil([&] { return ui.IsBoxUp(); })) << "the thread puts the box up";
    for (int frame = 0; frame < 5; ++frame) ui.Update();
    EXPECT_TRUE(ui.IsRunning()) << "a box without options waits for the game";
    EXPECT_EQ(tRecordRun::s_nRuns, 1);
    ui.CloseDialog();
    ASSERT_TRUE(fixture::WaitUntil([&] { return !ui.IsRunning(); }));
    EXPECT_FALSE(ui.IsBoxUp());
    ui.Update();
    EXPECT_EQ(tRecordRun::s_nRuns, 2);
    EXPECT_FLOAT_EQ(tRecordRun::s_fParams[0], -1.0f) << "closed, no option chosen";
    EXPECT_FLOAT_EQ(tRecordRun::s_fParams[2], 0.0f) << "the user";
    // Closing again with no box up answers nothing.
    ui.CloseDialog();
    ui.Update();
    EXPECT_EQ(tRecordRun::s_nRuns, 2);
}

// The dialog's controller answers: right moves the cursor (never past the last
// option), confirm answers the option under it; other controllers are not read.
TEST_F(gcSystemUITest, TheUsersControllerChoosesAndConfirmsAnOption) {
    using J = eInputJoystick;
    auto press = [](int c, int button) {
        J::s_state[c].present = true;
        J::s_state[c].buttons[button].m_bPressed = true;
    };
    auto release = [] {
        for (J::eInputState& s : J::s_state)
            for (J::eButtonState& b : s.buttons) b.m_bPressed = false;
    };
    ui.SetupUIOptions(gcSystemUI::gcUIType(0), 1, 2, nullptr, &hidden, cHandle());
    ui.Show();
    ASSERT_TRUE(fixture::WaitUntil([&] { return ui.IsBoxUp(); }));
    press(0, J::kConfirm);
    ui.Update();
    release();
    EXPECT_TRUE(ui.IsRunning()) << "controller 0 is not the dialog's";
    for (int i = 0; i < 3; ++i) {
        press(1, J::kNavigateRight);
        ui.Update();
        release();
    }
    EXPECT_EQ(ui.GetSelectedOption(), 1);
    press(1, J::kConfirm);
    ui.Update();
    release();
    ASSERT_TRUE(fixture::WaitUntil([&] { return !ui.IsRunning(); }));
    ui.Update();
    EXPECT_EQ(tRecordRun::s_nRuns, 1);
    EXPECT_FLOAT_EQ(tRecordRun::s_fParams[0], 1.0f);
    EXPECT_FLOAT_EQ(tRecordRun::s_fParams[2], 1.0f);
}

TEST_F(gcSystemUITest, ACompletionRunsTheHiddenEventOnce) {
    ui.SetupUIOptions(gcSystemUI::gcUIType(0), 3, 1, nullptr, &hidden, cHandle());
    ui.Show();
    ui.Complete(2);  // the platform dialog answers; the second result stays unset
    EXPECT_EQ(tRecordRun::s_nRuns, 0) << "only the main thread's Update runs it";
    ui.Update();
    EXPECT_EQ(tRecordRun::s_nRuns, 1);
    EXPECT_FLOAT_EQ(tRecordRun::s_fParams[0], 2.0f);
    EXPECT_FLOAT_EQ(tRecordRun::s_fParams[1], -1.0f);
    EXPECT_FLOAT_EQ(tRecordRun::s_fParams[2], 3.0f);
    EXPECT_TRUE(ui.IsFinished());
    EXPECT_FALSE(ui.IsCompleted());
    ui.Complete(1);
    ui.Update();
    EXPECT_EQ(tRecordRun::s_nRuns, 1) << "the event is taken when it runs";
}

TEST_F(gcSystemUITest, ACompletionWithoutAHiddenEventOnlyFinishes) {
    ui.SetupUIOptions(gcSystemUI::gcUIType(0), -1, 1, nullptr, nullptr, cHandle());
    ui.Complete(0, 1);
    ui.Update();
    EXPECT_TRUE(ui.IsFinished());
    EXPECT_EQ(tRecordRun::s_nRuns, 0);
    EXPECT_EQ(ui.GetSecondResult(), 1);
}

// The box drawn over a frame, the graphics layer up as at start-up.
class gcSystemUIDrawTest : public gcSystemUITest {
protected:
    void SetUp() override {
        gcSystemUITest::SetUp();
        host::ResetFont();
        fixture::ResetVideoHost();
        cAppResetStateForTest();
        ASSERT_TRUE(fixture::BringUpVideo(VI_NTSC));
        m_bVideoUp = true;
        eVideoPlatform::ResetState();
        eVideoPlatform::ConfigureVertexFormats();
        ASSERT_TRUE(eROMFont::Initialize());
    }
    void TearDown() override {
        gcSystemUITest::TearDown();
        eROMFont::Uninitialize();
        if (m_bVideoUp) eVideoPlatform::FreeBuffers();
        m_savedVideo.Restore();
        cAppResetStateForTest();
        host::ResetFont();
        host::ResetGX();
        host::ResetVI();
    }

    fixture::SavedVideo m_savedVideo;
    bool m_bVideoUp = false;
};

// The box is drawn in its colour (24, 40, 96) through the unlit colour channels the
// platform keeps (the vertex colour times the material register), and leaves them
// set: what the frame draws unlit next (the sky and the world's static models of the
// next frame, which the platform does not set again) takes its colour from its
// vertices and its material, not from channels that are off or gone.
TEST_F(gcSystemUIDrawTest, TheBoxLeavesTheColourChannelsAsThePlatformKeepsThem) {
    ui.SetupUIOptions(gcSystemUI::gcUIType(0), 0, 0, nullptr, nullptr, cHandle());
    ui.SetTitle(L"Controller disconnected");
    ui.SetMessage(L"Reconnect it.");
    ui.Show();
    ASSERT_TRUE(fixture::WaitUntil([&] { return ui.IsBoxUp(); }));
    ui.CopyUpdateToDrawState();
    ASSERT_TRUE(ui.WillDraw());

    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    eVideoPlatform::EnableLighting(true);
    eVideoPlatform::EnableLighting(false);
    ui.Draw(dc);
    const GXColor box = host::GXEfbPixel(110, 240);
    dc.EndFrame();
    // Within the 6-bit channels of the start-up frame buffer (96 reads back 97).
    EXPECT_NEAR(box.r, 24, 1);
    EXPECT_NEAR(box.g, 40, 1);
    EXPECT_NEAR(box.b, 96, 1);
    const host::GXPixelState& g = host::GXPixel();
    EXPECT_EQ(g.numChans, 1);
    for (int c : {0, 2}) {
        SCOPED_TRACE(c == 0 ? "colour" : "alpha");
        EXPECT_EQ(g.chan[c].enable, GX_TRUE);
        EXPECT_EQ(g.chan[c].ambSrc, GX_SRC_VTX);
        EXPECT_EQ(g.chan[c].matSrc, GX_SRC_REG);
        EXPECT_EQ(g.chan[c].lightMask, u32(GX_LIGHT_NULL));
    }
}

TEST(gcSystemUIInstance, TheOneInstanceIsReadyFromTheStart) {
    EXPECT_FALSE(gcSystemUI::s_instance.IsCompleted());
    EXPECT_FALSE(gcSystemUI::s_instance.IsRunning());
    EXPECT_EQ(gcSystemUI::s_instance.GetSecondResult(), -1);
    EXPECT_NE(gcSystemUI::s_instance.GetThreadId(), 0u);
}

}  // namespace
