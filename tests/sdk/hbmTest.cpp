// The Home Button menu stand-in: what it answers and when, what it records of the
// readings it is fed, and its refusal of calls out of order; the quantisation registers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sdk/hbm.h"
#include "sdk/hostcontrol_hbm.h"
#include "sdk/wpad.h"

namespace {

// Runs the Home Button menu through its calls and compares what it answers and records. The
// fixture owns the buffers and one HBMSetup that points at them; a test picks the answer through
// host::SetHBMChoice or the environment, runs Open, calls HBMCalc until something other than
// HBM_CHOICE_NONE comes back, and reads host::GetHBMRecord. The choice, the record and the
// environment variable are shared by the whole process, so they are reset on both sides of a test.
// The quantisation register test at the end needs no fixture.
class HBMTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable goes before the reset, so that no setting from outside can stand in for the
        // default answer.
        unsetenv("ENGINE_HBM_CHOICE");
        host::ResetHBM();
        // One buffer serves as all four inputs: the tests need pointers that are not null, not
        // real menu data.
        setup.layout = layout;
        setup.speakerSounds = layout;
        setup.messages = layout;
        setup.config = layout;
        setup.work = work;
        setup.workSize = HBM_WORK_SIZE;
    }
    void TearDown() override {
        unsetenv("ENGINE_HBM_CHOICE");
        host::ResetHBM();
    }

    // HBMCreate has to come before HBMInit, which otherwise stops the program.
    void Open() {
        HBMCreate(&setup);
        HBMCreateSound(layout, work, HBM_SOUND_WORK_SIZE);
        HBMInit();
    }
    // The sound goes first, because HBMDelete stops the program while the sound still exists.
    void Close() {
        HBMDeleteSound();
        HBMDelete();
    }
    // Calls HBMCalc until it answers, at most `limit` times; the number of calls.
    static int CalcsUntilChoice(const HBMReadings* readings, int limit = 100) {
        // The count includes the call that answers: 5 means four calls gave HBM_CHOICE_NONE and
        // the fifth did not.
        for (int n = 1; n <= limit; ++n)
            if (HBMCalc(readings) != HBM_CHOICE_NONE) return n;
        return -1;
    }

    HBMSetup setup = {};
    char layout[64] = {};
    char work[16] = {};
};

TEST_F(HBMTest, AnswersTheChosenButtonOnTheChosenFrame) {
    struct {
        s32 button;
        int frames;
        // Zero frames still takes one call, since the answer is handed out by HBMCalc.
        int calcs;
    } cases[] = {{HBM_CHOICE_SYSMENU, 5, 5}, {HBM_CHOICE_RESET, 1, 1}, {HBM_CHOICE_RETURN, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        host::SetHBMChoice(c.button, c.frames);
        Open();
        EXPECT_EQ(HBMGetSelectBtnNum(), HBM_CHOICE_NONE);
        EXPECT_EQ(CalcsUntilChoice(nullptr), c.calcs);
        EXPECT_EQ(HBMGetSelectBtnNum(), c.button);
        Close();
    }
    // Nothing resets the record between the cases, so the three rounds add up.
    EXPECT_EQ(host::GetHBMRecord().creates, 3);
    EXPECT_EQ(host::GetHBMRecord().deletes, 3);
}

TEST_F(HBMTest, TheEnvironmentSetsTheAnswerAndABadValueKeepsTheDefault) {
    struct {
        const char* text;
        s32 button;
        // A bad text is refused whole: "1,7junk" gives button 0 after 3 calls, not button 1 after
        // 7.
        int calcs;
    } cases[] = {{"1,7", 1, 7}, {"2,2", 2, 2}, {"x", 0, 3}, {"1,7junk", 0, 3}, {"-1,2", 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setenv("ENGINE_HBM_CHOICE", c.text, 1);
        host::ResetHBM();
        Open();
        EXPECT_EQ(CalcsUntilChoice(nullptr), c.calcs);
        EXPECT_EQ(HBMGetSelectBtnNum(), c.button);
        Close();
    }
}

TEST_F(HBMTest, AHomePressClosesTheMenuBackToTheGame) {
    // The set answer is 50 frames away, so an answer on the second call can only come from the
    // press.
    host::SetHBMChoice(HBM_CHOICE_SYSMENU, 50);
    Open();
    KPADStatus quiet = {}, home = {};
    home.classic.trigger = WPAD_CL_BUTTON_HOME;
    HBMReadings readings = {};
    readings.controller[2].status = &quiet;
    EXPECT_EQ(HBMCalc(&readings), HBM_CHOICE_NONE);
    readings.controller[2].status = &home;
    EXPECT_EQ(HBMCalc(&readings), HBM_CHOICE_RETURN);
    Close();
}

TEST_F(HBMTest, BlackOutEndsWithTheResetChoice) {
    host::SetHBMChoice(HBM_CHOICE_SYSMENU, 50);
    Open();
    HBMSetBlackOutColor(0, 0, 0);
    EXPECT_EQ(HBMCalc(nullptr), HBM_CHOICE_NONE);
    HBMStartBlackOut();
    // The count starts at HBMStartBlackOut, without the HBMCalc made before it.
    EXPECT_EQ(CalcsUntilChoice(nullptr), host::kHBMBlackOutFrames);
    EXPECT_EQ(HBMGetSelectBtnNum(), HBM_CHOICE_RESET);
    const host::HBMRecord& r = host::GetHBMRecord();
    EXPECT_TRUE(r.blackOutStarted);
    // Zeros alone could also mean a colour that was never set; this flag tells the two apart.
    EXPECT_TRUE(r.blackOutColorSet);
    EXPECT_EQ(r.blackOutColor[0] + r.blackOutColor[1] + r.blackOutColor[2], 0);
    Close();
}

TEST_F(HBMTest, RecordsTheReadingsOfEveryFrame) {
    host::SetHBMChoice(HBM_CHOICE_RETURN, 2);
    setup.frameStep = 2.0f;
    setup.language = 6;
    Open();
    HBMSetAdjustFlag(TRUE);
    KPADStatus a = {};
    a.pos = {0.25f, -0.5f};
    HBMReadings readings = {};
    readings.controller[1] = {&a, {0.5f, 0.75f}, WPAD_DEV_CLASSIC};
    HBMUpdateSound();
    HBMCalc(&readings);
    a.pos.x = 0.0f;  // the record holds a copy
    // A null status is how a controller is marked absent for a frame.
    readings.controller[1].status = nullptr;
    HBMCalc(&readings);
    HBMDraw();
    Close();

    const host::HBMRecord& r = host::GetHBMRecord();
    ASSERT_EQ(r.calcs.size(), 2u);
    EXPECT_FALSE(r.calcs[0][0].present);
    ASSERT_TRUE(r.calcs[0][1].present);
    EXPECT_EQ(r.calcs[0][1].status.pos.x, 0.25f);
    EXPECT_EQ(r.calcs[0][1].cursor.y, 0.75f);
    EXPECT_EQ(r.calcs[0][1].deviceKind, WPAD_DEV_CLASSIC);
    EXPECT_FALSE(r.calcs[1][1].present);
    EXPECT_EQ(r.setup.frameStep, 2.0f);
    EXPECT_EQ(r.setup.language, 6);
    EXPECT_TRUE(r.adjust);
    EXPECT_EQ(r.soundUpdates, 1);
    EXPECT_EQ(r.draws, 1);
    EXPECT_EQ(r.soundWorkSize, HBM_SOUND_WORK_SIZE);
    EXPECT_FALSE(r.open);
    EXPECT_FALSE(r.soundOpen);
}

using HBMDeathTest = HBMTest;

TEST_F(HBMDeathTest, CallsOutOfOrderOrWithoutBuffersStopTheProgram) {
    // EXPECT_DEATH runs its statement in a child process, so nothing it does changes the state
    // here; that is why HBMCreate and HBMCreateSound are called again outside it below.
    EXPECT_DEATH(HBMCalc(nullptr), "HBMCalc before HBMInit");
    EXPECT_DEATH(HBMInit(), "before HBMCreate");
    setup.work = nullptr;
    EXPECT_DEATH(HBMCreate(&setup), "lacks a buffer");
    setup.work = work;
    setup.workSize = HBM_WORK_SIZE - 1;
    EXPECT_DEATH(HBMCreate(&setup), "work memory too small");
    setup.workSize = HBM_WORK_SIZE;
    HBMCreate(&setup);
    EXPECT_DEATH(HBMCreateSound(layout, work, HBM_SOUND_WORK_SIZE - 1), "sound work memory too small");
    HBMCreateSound(layout, work, HBM_SOUND_WORK_SIZE);
    EXPECT_DEATH(HBMDelete(), "before HBMDeleteSound");
    Close();
}

TEST(GQR, KeepsWhatEachRegisterWasSetToAndLeavesRegisterZero) {
    host::ResetGQR();
    OSSetGQR(3, OS_GQR_U16, 0);
    OSSetGQR(3, OS_GQR_S16, 2);
    OSSetGQR(0, OS_GQR_U8, 0);
    // One past the last register: the call is ignored and not counted, like the one for register
    // 0.
    OSSetGQR(8, OS_GQR_U8, 0);
    EXPECT_EQ(host::GetGQR(3).type, OS_GQR_S16);
    EXPECT_EQ(host::GetGQR(3).scale, 2u);
    EXPECT_EQ(host::GetGQR(3).sets, 2);
    EXPECT_EQ(host::GetGQR(0).sets, 0);
    EXPECT_EQ(host::GetGQR(8).sets, 0);
    host::ResetGQR();
}

}  // namespace
