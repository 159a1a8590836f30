// The Home Button menu: loading its resources, the disable count, the "not
// available" icon's animation and drawing, the press check, the menu's frame loop
// (game told, sounds paused, controllers kept and let go, reset held back, the
// pointer's jitter filter, the choice carried out) and the cursor helpers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "core/cApp.h"
#include "core/cCommandLine.h"
#include "platform/eConfigWii.h"
#include "platform/eHomeButtonHooks.h"
#include "platform/shell/eHomeButton.h"
#include "platform/eInput.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputJoystick_wii.h"
#include "platform/eMemCard.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "sdk/hostcontrol_hbm.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/TplWriter.h"

namespace {

using Joy = eInputJoystick;
using HB = eHomeButton;

// What the game heard: the menu notifications, and whether sounds were paused then.
struct Heard {
    // 1 when the menu is about to open, 0 when it has closed.
    int shown;
    bool soundsPaused;
};
std::vector<Heard> g_heard;
// The pause state is read during the notification itself, which is the only way to check the order
// of telling the game and pausing its sounds.
void OnMenu(int shown) { g_heard.push_back({shown, eAudio::IsPaused()}); }

std::vector<int> g_resetCodes;
void OnReset(int code) { g_resetCodes.push_back(code); }

// Deliberately not a multiple of 32: the buffers are aligned to 32 bytes, so a size rounded up for
// alignment would differ from the file's real size.
constexpr unsigned int kConfigSize = 123;

class HomeButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedCommandLine = cGetCommandLine();
        cSetCommandLine("");
        // The host's simulated hardware is cleared before the controllers start, so their start-up
        // commands go to fresh records.
        host::ResetDVD();
        host::ResetSC();
        host::ResetWPAD();
        host::ResetHBM();
        host::ResetGQR();
        host::ResetGXVertex();
        ASSERT_TRUE(fixture::StartControllers(config));
        // The menu keeps its state in statics, so what an earlier test left behind has to be
        // cleared before any test sets values.
        HB::ResetForTest();
        cAppResetStateForTest();
        // The memory status takes part in the press check. It is saved here and set to ok, so a
        // test is refused only for trouble it sets up itself.
        savedMemCard = eMemCard::s_status[0];
        eMemCard::s_status[0] = eMemCard::kStatusOk;
        g_heard.clear();
        g_resetCodes.clear();
        // By default the menu closes by itself after three frames with "return". Tests that need
        // another ending or length replace this.
        host::SetHBMChoice(HBM_CHOICE_RETURN, 3);

        WriteResources(disc);
    }

    void TearDown() override {
        HB::ResetForTest();
        eHomeButtonHooks::s_checkButtonPressed = nullptr;
        // Only tests that called VideoUp have buffers to free.
        if (videoUp) eVideoPlatform::FreeBuffers();
        savedVideo.Restore();
        eMemCard::s_status[0] = savedMemCard;
        Joy::PlatformUninitialize();
        // The configuration is destroyed only after the controllers have shut down.
        config.reset();
        host::ResetWPAD();
        host::ResetHBM();
        host::ResetGQR();
        host::ResetGX();
        host::ResetGXVertex();
        host::ResetVI();
        host::ResetSC();
        host::ResetDVD();
        cSetCommandLine(savedCommandLine);
        cAppResetStateForTest();
    }

    // Takes the folder as an argument so that a test can build a complete disc of its own and then
    // change a single file. The generated bytes depend only on the arguments, so a test can make
    // them again to compare.
    static void WriteResources(const fixture::DiscFolder& folder) {
        folder.Write("HomeButton/homeBtn_ENG.arc", fixture::BinaryBytes(3000, 1));
        folder.Write("HomeButton/SpeakerSe.arc", fixture::BinaryBytes(2000, 2));
        folder.Write("HomeButton/home.csv", fixture::TextBytes(500, 3));
        folder.Write("HomeButton/config.txt", fixture::TextBytes(kConfigSize, 4));
        folder.Write("HomeButton/HomeButtonSe.arc", fixture::BinaryBytes(4000, 5));
        folder.Write("HomeButton/homeBtnNotAvailIcon.tpl", tpl::WriteSolidTpl(32, 16, 0xFFFF));
    }

    // The graphics layer up, presenting without waiting for retraces; the menu and
    // its black frames present through it.
    void VideoUp() {
        fixture::ResetVideoHost();
        ASSERT_TRUE(fixture::BringUpVideo());
        // Set only after bring-up succeeded, since it tells TearDown that there are buffers to
        // free.
        videoUp = true;
        // Tests begin with a 4:3 display; those about widescreen set the flag afterwards.
        eVideoPlatform::s_bWidescreen = false;
    }

    // Everything the menu needs: resources, video, the game's callback.
    void Ready() {
        VideoUp();
        ASSERT_TRUE(HB::Initialize());
        // Checked separately because Initialize also returns true when a resource is missing. Only
        // this flag says that the menu can open.
        ASSERT_TRUE(HB::s_bHomeButtonValid);
        HB::s_uiCallback = OnMenu;
    }

    // One game frame: controller 0's report (holding `hold`), then the controllers update.
    static void Frame(u32 hold = 0) {
        // The report has to be queued before the update that reads it.
        ASSERT_TRUE(fixture::PushHeld(hold));
        eInput::Update(cTimeValue(20), true, true);
    }
    // A press of Home, and the frame whose controller check sees it.
    static void PressHome() {
        // Two frames are needed: the first update takes in the button, and the check in the second
        // acts on it. When the menu opens, its whole frame loop runs inside that second call, so
        // afterwards the menu has already closed again.
        Frame(WPAD_BUTTON_HOME);
        Frame();
    }

    fixture::DiscFolder disc;
    // Optional so that TearDown can end the configuration's life at a chosen point instead of
    // leaving it to member destruction.
    std::optional<eConfigWii> config;
    const char* savedCommandLine = nullptr;
    fixture::SavedVideo savedVideo;
    eMemCard::eStatus savedMemCard = eMemCard::kStatusOk;
    bool videoUp = false;
};

// --- Resources --------------------------------------------------------------------------------

TEST_F(HomeButtonTest, InitializeLoadsEveryResourceAndSetsTheMenuUp) {
    ASSERT_TRUE(HB::Initialize());
    EXPECT_TRUE(HB::s_bHomeButtonValid);
    // A reference to the static setup, not a copy, so the checks after Uninitialize see the
    // cleared fields.
    const HBMSetup& s = HB::s_homeButtonInfo;
    for (void* p : {s.layout, s.speakerSounds, s.messages, s.config, s.work, HB::s_pHomeButtonSounds,
                    HB::s_pHomeButtonSoundInstance, HB::s_pNotAvailIconTexData}) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        // Everything must come from the menu's own pool and start on a 32-byte boundary.
        EXPECT_TRUE(HB::s_homeButtonPool.GetAllocator()->Contains(p));
    }
    EXPECT_EQ(std::memcmp(s.config, fixture::TextBytes(kConfigSize, 4).data(), kConfigSize), 0);
    // The exact 123 bytes of the file, not the size of the aligned buffer.
    EXPECT_EQ(s.configSize, kConfigSize);
    EXPECT_EQ(s.workSize, 0x80000u);
    EXPECT_EQ(s.backFlag, 1);
    EXPECT_EQ(s.language, SC_LANG_ENGLISH);
    EXPECT_EQ(s.cursor, 0);
    EXPECT_EQ(s.messageFlag, 0);
    EXPECT_EQ(s.soundCallback, nullptr);
    EXPECT_EQ(s.allocator, nullptr);
    EXPECT_EQ(HB::s_nIconWidth, 32);
    EXPECT_EQ(HB::s_nIconHeight, 16);
    // The menu's packed loads: registers 2 to 5 for u8, u16, s8 and s16, unscaled.
    const u32 types[] = {OS_GQR_U8, OS_GQR_U16, OS_GQR_S8, OS_GQR_S16};
    for (int reg = 2; reg <= 5; ++reg) {
        // The array starts at register 2, so register 4 is compared with types[2], the s8 type.
        EXPECT_EQ(host::GetGQR(reg).type, types[reg - 2]);
        EXPECT_EQ(host::GetGQR(reg).scale, 0u);
    }

    HB::Uninitialize();
    // The list is built anew from the current values of the pointers, so this tests that each was
    // reset to null and not only that the memory was freed.
    for (void* p : {s.layout, s.speakerSounds, s.messages, s.config, s.work, HB::s_pHomeButtonSounds,
                    HB::s_pHomeButtonSoundInstance, HB::s_pNotAvailIconTexData})
        EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(HB::s_bHomeButtonValid);
}

TEST_F(HomeButtonTest, TheLayoutFollowsTheConsoleLanguage) {
    struct {
        u8 language;
        const char* file;
    } cases[] = {{SC_LANG_JAPANESE, "homeBtn.arc"},     {SC_LANG_ENGLISH, "homeBtn_ENG.arc"},
                 {SC_LANG_GERMAN, "homeBtn_GER.arc"},   {SC_LANG_FRENCH, "homeBtn_FRA.arc"},
                 {SC_LANG_SPANISH, "homeBtn_SPA.arc"},  {SC_LANG_ITALIAN, "homeBtn_ITA.arc"},
                 {SC_LANG_DUTCH, "homeBtn_NED.arc"},    {SC_LANG_KOREAN, "homeBtn_ENG.arc"}};
    // Korean has no layout of its own and uses the English one, though the setup still reports
    // Korean as the language.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new folder for each case, so that a layout written for an earlier language can't be
        // picked up by mistake.
        fixture::DiscFolder folder;
        WriteResources(folder);
        // The English layout from WriteResources stays on the disc with other contents. If the
        // wrong file were chosen, loading would still succeed but the comparison of these 77 bytes
        // would fail.
        folder.Write(std::string("HomeButton/") + c.file, fixture::BinaryBytes(77, 9));
        host::SetSCLanguage(c.language);
        HB::ResetForTest();
        ASSERT_TRUE(HB::Initialize());
        ASSERT_NE(HB::s_homeButtonInfo.layout, nullptr);
        EXPECT_EQ(std::memcmp(HB::s_homeButtonInfo.layout, fixture::BinaryBytes(77, 9).data(), 77), 0);
        EXPECT_EQ(HB::s_homeButtonInfo.language, c.language);
    }
}

TEST_F(HomeButtonTest, FrameStepAndStretchFollowTheDisplay) {
    struct {
        eConfigBase::eUpdateRate rate;
        eVideo::eVideoMode mode;
        bool wide;
        float step, adjustX;
    } cases[] = {
        {eConfigBase::kUpdateRate30Hz, eVideo::kVideoModeNTSC, false, 2.0f, 1.0f},
        {eConfigBase::kUpdateRate60Hz, eVideo::kVideoModeNTSC, true, 1.0f, 1.334375f},
        {eConfigBase::kUpdateRate30Hz, eVideo::kVideoModePAL, false, 2.4f, 1.0f},
        {eConfigBase::kUpdateRate60Hz, eVideo::kVideoModePAL, true, 1.2f, 1.334375f},
        {eConfigBase::kUpdateRate60Hz, eVideo::kVideoModeEURGB60, false, 1.0f, 1.0f},
    };
    // The step is 1 at 60 Hz and 2 at 30 Hz, and plain PAL multiplies it by 1.2: 30 Hz PAL gives 2
    // * 1.2 = 2.4. EURGB60 counts as a 60 Hz display and keeps 1. The horizontal stretch depends
    // only on the widescreen flag.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.rate);
        // Rate, mode and widescreen are all set before Initialize, because the setup values are
        // worked out there.
        eConfigBase::SetCurrentUpdateRate(c.rate);
        eVideo::s_videoMode = c.mode;
        eVideoPlatform::s_bWidescreen = c.wide;
        HB::ResetForTest();
        ASSERT_TRUE(HB::Initialize());
        EXPECT_FLOAT_EQ(HB::s_homeButtonInfo.frameStep, c.step);
        EXPECT_EQ(HB::s_homeButtonInfo.adjust.x, c.adjustX);
        EXPECT_EQ(HB::s_homeButtonInfo.adjust.y, 1.0f);
    }
}

TEST_F(HomeButtonTest, AMissingOrOversizedResourceLeavesTheGameWithoutTheMenu) {
    struct {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;  // empty: remove the file
    } cases[] = {
        {"no layout", "HomeButton/homeBtn_ENG.arc", {}},
        {"no sounds", "HomeButton/HomeButtonSe.arc", {}},
        {"no icon", "HomeButton/homeBtnNotAvailIcon.tpl", {}},
        {"icon not RGB5A3", "HomeButton/homeBtnNotAvailIcon.tpl",
         tpl::WriteSolidTpl(32, 16, 0xFFFF, [] { tpl::TplOptions o; o.format = tpl::kFormatRGBA8; return o; }())},
        {"icon short of its pixels", "HomeButton/homeBtnNotAvailIcon.tpl",
         tpl::WriteSolidTpl(32, 16, 0xFFFF, [] { tpl::TplOptions o; o.headerHeight = 64; return o; }())},
        // Larger than the whole pool: no room, and no stop of the program either.
        {"messages larger than the pool", "HomeButton/home.csv", std::vector<uint8_t>(HB::kPoolSize, 'x')},
    };
    // Besides missing files, the cases cover an icon in another pixel format and an icon whose
    // header claims 64 rows while its data holds 16. Both would load as files and are refused only
    // by looking at their contents.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::DiscFolder folder;
        WriteResources(folder);
        if (c.bytes.empty())
            unlink((folder.Path() + "/" + c.file).c_str());
        else
            folder.Write(c.file, c.bytes);
        // Drops the result of the previous case, so a resource loaded then can't hide that this
        // one is missing.
        HB::ResetForTest();
        // A bad resource is no start-up failure: the call succeeds and only the valid flag stays
        // false. Running out of work memory is treated differently, as the next test shows.
        EXPECT_TRUE(HB::Initialize());
        EXPECT_FALSE(HB::s_bHomeButtonValid);
        // Nothing stays half loaded. The layout is null even in the cases where its own file was
        // fine.
        EXPECT_EQ(HB::s_homeButtonInfo.work, nullptr);
        EXPECT_EQ(HB::s_homeButtonInfo.layout, nullptr);

        // The button then does nothing: no menu, and no icon even while disabled.
        HB::EnableHomeButton(false, true);
        PressHome();
        EXPECT_EQ(host::GetHBMRecord().creates, 0);
        EXPECT_EQ(HB::s_state, HB::kIconHidden);
    }
}

TEST_F(HomeButtonTest, WithoutRoomForTheWorkMemoryStartUpEnds) {
    // The resources take so much of the pool that the work memory no longer fits.
    disc.Write("HomeButton/home.csv", std::vector<uint8_t>(HB::kPoolSize - 0x80000, 'x'));
    // The table leaves 0x80000 bytes, exactly the work memory's size, and the other files have
    // already taken a part of them. Unlike a missing file, this makes Initialize return false.
    EXPECT_FALSE(HB::Initialize());
}

// --- Disabling --------------------------------------------------------------------------------

TEST_F(HomeButtonTest, TheMenuIsAllowedOnlyWhenEveryDisablerHasEnabledAgain) {
    struct Step {
        bool enable, showIcon;
        // The counter and the icon flag are the values expected after the call, not before it.
        int counter;
        bool iconAllowed;
    };
    struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"twice off, once on", {{false, true, 1, true}, {false, true, 2, true}, {true, true, 1, true}}},
        {"on never goes below zero", {{true, true, 0, true}, {false, true, 1, true}, {true, false, 0, true}}},
        {"one silent disabler hides the icon until all are done",
         {{false, false, 1, false}, {false, true, 2, false}, {true, true, 1, false}, {true, true, 0, true}}},
    };
    // In the last case a silent disabler clears the icon flag. A second disabler that would allow
    // the icon doesn't set it again, nor does the first enable, which only brings the counter from
    // 2 to 1. The flag returns when the counter reaches 0. The middle case shows that the showIcon
    // argument has no effect when enabling.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HB::ResetForTest();
        int k = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(k++);
            HB::EnableHomeButton(s.enable, s.showIcon);
            EXPECT_EQ(HB::s_nHomeButtonDisableCounter, s.counter);
            EXPECT_EQ(HB::s_bShowNotAvailIcon, s.iconAllowed);
        }
    }
}

TEST_F(HomeButtonTest, EnablingToZeroHidesAShowingIcon) {
    HB::EnableHomeButton(false, true);
    // Puts the icon in the middle of its display by hand, so that the enable call alone has to
    // hide it.
    HB::s_state = HB::kIconHold;
    HB::s_fadeAlpha = 40;
    HB::EnableHomeButton(true, false);
    EXPECT_EQ(HB::s_state, HB::kIconHidden);
    EXPECT_EQ(HB::s_fadeAlpha, 0);
}

// --- The icon ----------------------------------------------------------------------------------

TEST_F(HomeButtonTest, TheIconFadesHoldsAndFadesByTheUpdateRate) {
    struct {
        eConfigBase::eUpdateRate rate;
        int fade, hold;
        std::vector<int> fadeIn;
    } cases[] = {
        {eConfigBase::kUpdateRate30Hz, 8, 30, {223, 191, 159, 127, 95, 63, 31, 0}},
        {eConfigBase::kUpdateRate60Hz, 15, 60, {238, 221, 204, 187, 170, 153, 136, 119, 102, 85, 68, 51, 34, 17, 0}},
    };
    // The steps are whole numbers cut off from 255 * (F - n) / F. With F = 8 the first update
    // gives 223.125, so 223; with F = 15 each step is exactly 17. The value counts downwards while
    // the icon appears, so 0 is fully visible and 255 invisible.
    ASSERT_TRUE(HB::Initialize());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fade);
        eConfigBase::SetCurrentUpdateRate(c.rate);
        HB::EnableHomeButton(false, true);  // a movie plays
        PressHome();
        ASSERT_EQ(HB::s_state, HB::kIconFadeIn);

        std::vector<std::pair<int, int>> changes;
        std::vector<int> alphas;
        int last = HB::s_state;
        // 200 updates cover the longest run, which is 15 + 61 + 15 = 91 at 60 Hz, and also show
        // that nothing changes after the icon is hidden.
        for (int u = 1; u <= 200; ++u) {
            HB::Update();
            alphas.push_back(HB::s_fadeAlpha);
            if (HB::s_state != last) changes.push_back({u, HB::s_state});
            last = HB::s_state;
        }
        // In over F updates; hold until the count reaches F + hold; out over F more.
        const int f = c.fade, h = c.hold;
        // For 30 Hz, F = 8 and hold = 30 put the changes at updates 8, 39 and 47. The extra 1 is
        // there because the hold ends on the update after the count has reached F + hold.
        const std::vector<std::pair<int, int>> expected = {{f, 1}, {f + h + 1, 2}, {f + h + 1 + f, 3}};
        EXPECT_EQ(changes, expected);
        EXPECT_EQ(std::vector<int>(alphas.begin(), alphas.begin() + f), c.fadeIn);
        // Fading out mirrors fading in.
        std::vector<int> out(alphas.begin() + f + h + 1, alphas.begin() + f + h + 1 + f);
        // Reverses the fade-in without its final 0, since the hold already showed that value, and
        // ends on 255. At 30 Hz this gives 31, 63 and so on up to 223, then 255: again eight
        // values.
        std::vector<int> mirrored(c.fadeIn.rbegin() + 1, c.fadeIn.rend());
        mirrored.push_back(255);
        EXPECT_EQ(out, mirrored);
        // Brings the disable counter back to 0, so the next case begins with a single disabler as
        // well.
        HB::EnableHomeButton(true, true);
    }
}

TEST_F(HomeButtonTest, APressDuringAMovieShowsTheIconAndASecondPressIsIgnored) {
    Ready();
    HB::EnableHomeButton(false, true);
    PressHome();
    EXPECT_TRUE(HB::IsHomeBtnNotAvailIconShown());
    // Moves the icon on from its start, so that a restart by the second press would be visible in
    // the frame count.
    for (int u = 0; u < 20; ++u) HB::Update();
    // PressHome updates the controllers but not the icon, so this count can change only if the
    // press starts the icon again.
    const int total = HB::s_totalFrame;
    const int state = HB::s_state;
    PressHome();
    EXPECT_EQ(HB::s_totalFrame, total);  // not started again
    EXPECT_EQ(HB::s_state, state);
    EXPECT_EQ(host::GetHBMRecord().creates, 0);
    EXPECT_TRUE(g_heard.empty());
}

TEST_F(HomeButtonTest, ADisablerWithoutIconKeepsThePressSilent) {
    // The resources are loaded, so the silence below comes from the disabler and not from a
    // missing icon.
    ASSERT_TRUE(HB::Initialize());
    HB::EnableHomeButton(false, false);  // the safety screen
    PressHome();
    EXPECT_FALSE(HB::IsHomeBtnNotAvailIconShown());
}

TEST_F(HomeButtonTest, AFatalDriveErrorHidesTheIconAtOnce) {
    ASSERT_TRUE(HB::Initialize());
    HB::EnableHomeButton(false, true);
    PressHome();
    // One update moves the alpha below 255, so finding 255 at the end shows that it was set back.
    HB::Update();
    host::SetDriveStatus(DVD_STATE_FATAL_ERROR);
    HB::Update();
    // Hidden by the first update after the error, without passing through the fade-out.
    EXPECT_EQ(HB::s_state, HB::kIconHidden);
    EXPECT_EQ(HB::s_fadeAlpha, 255);
}

TEST_F(HomeButtonTest, TheIconSitsInTheSafeFrameCornerFadedByItsAlpha) {
    Ready();
    // Percentages of the half screen: 80 and 90 become the factors 0.8 and 0.9 in the position
    // checks below.
    config->safeFrame = mVec2(80.0f, 90.0f);
    struct {
        bool wide;
        float scale;
    } cases[] = {{false, 1.0f}, {true, 0.78f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wide);
        eVideoPlatform::s_bWidescreen = c.wide;
        // The screen camera's half extents follow the pixel aspect of the display.
        float w = 0.0f, h = 0.0f;
        // Has to follow the widescreen flag, because the extents depend on it.
        eCamera(0).MakeOrtho(&w, &h);
        // The state is set directly, so the drawing is tested without a press or a fade.
        HB::s_state = HB::kIconHold;
        HB::s_fadeAlpha = 55;
        // Taking the primitives also empties the record, so what was drawn earlier isn't counted
        // with the icon.
        host::TakeGXPrimitives();
        {
            eDrawContext dc;
            HB::Draw(dc);
        }
        const std::vector<host::GXDecodedPrimitive> p = host::TakeGXPrimitives();
        // One quad is the whole icon. The size is checked before the elements are used.
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].format, 7);
        ASSERT_EQ(p[0].vertices.size(), 4u);
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const auto& v : p[0].vertices) {
            minX = std::fmin(minX, v.position[0]);
            maxX = std::fmax(maxX, v.position[0]);
            minY = std::fmin(minY, v.position[1]);
            maxY = std::fmax(maxY, v.position[1]);
        }
        // The picture upright: its upper left texel at the quad's upper left.
        for (const auto& v : p[0].vertices) {
            EXPECT_EQ(v.texCoord[0][0], v.position[0] == minX ? 0.0f : 1.0f);
            // Texture rows run downwards while screen y runs upwards, so row 0 belongs to the
            // largest y.
            EXPECT_EQ(v.texCoord[0][1], v.position[1] == maxY ? 0.0f : 1.0f);
        }
        // The left and top edges sit on the safe frame, and the quad extends right and down from
        // there.
        EXPECT_FLOAT_EQ(minX, -w * 0.8f);
        EXPECT_FLOAT_EQ(maxY, h * 0.9f);
        // On a widescreen display both sides shrink by 0.78, so the 32 by 16 icon becomes 24.96 by
        // 12.48 and keeps its proportions.
        EXPECT_FLOAT_EQ(maxX - minX, 32.0f * c.scale);
        EXPECT_FLOAT_EQ(maxY - minY, 16.0f * c.scale);
    }
    // Hidden: nothing drawn.
    HB::s_state = HB::kIconHidden;
    host::TakeGXPrimitives();
    {
        eDrawContext dc;
        HB::Draw(dc);
    }
    EXPECT_TRUE(host::TakeGXPrimitives().empty());
}

// --- The menu -----------------------------------------------------------------------------------

TEST_F(HomeButtonTest, TheMenuRunsOverTheFrozenGameAndGivesEverythingBack) {
    Ready();
    // Drops the commands sent while the controllers started, so the checks on motor and speaker
    // see only what the menu caused.
    host::ClearWPADCommandLogs();
    const int frameBefore = eVideo::s_nCurFrame;
    PressHome();

    const host::HBMRecord& r = host::GetHBMRecord();
    // Each creation is matched by one deletion, for the menu and for its sounds, although the menu
    // has run and closed within PressHome.
    EXPECT_EQ(r.creates, 1);
    EXPECT_EQ(r.inits, 1);
    EXPECT_EQ(r.deletes, 1);
    EXPECT_EQ(r.soundCreates, 1);
    EXPECT_EQ(r.soundDeletes, 1);
    EXPECT_EQ(r.soundArchive, HB::s_pHomeButtonSounds);
    EXPECT_EQ(r.soundWork, HB::s_pHomeButtonSoundInstance);
    EXPECT_EQ(r.soundWorkSize, 0x18700u);
    EXPECT_EQ(r.setup.layout, HB::s_homeButtonInfo.layout);
    // Three frames, as chosen in SetUp, each with one calculation, one drawing and one sound
    // update.
    EXPECT_EQ(r.calcs.size(), 3u);
    EXPECT_EQ(r.draws, 3);
    EXPECT_EQ(r.soundUpdates, 3);
    EXPECT_FALSE(r.adjust);  // a 4:3 display
    EXPECT_TRUE(r.blackOutColorSet);
    // The components can't be negative, so a sum of 0 means that all three are 0, which is black.
    EXPECT_EQ(r.blackOutColor[0] + r.blackOutColor[1] + r.blackOutColor[2], 0);
    // "Return" goes back to the game without a blackout; the reset test covers the other path.
    EXPECT_FALSE(r.blackOutStarted);
    // Three menu frames and two black ones.
    EXPECT_EQ(eVideo::s_nCurFrame - frameBefore, 3 + 2);

    // Told before and after; sounds paused in between and running again afterwards.
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].shown, 1);
    EXPECT_EQ(g_heard[1].shown, 0);
    // The game hears of the closing while its sounds are still paused, and they resume only after
    // the callback has returned. The callback can therefore change sounds before any are heard.
    EXPECT_TRUE(g_heard[1].soundsPaused);
    EXPECT_FALSE(eAudio::IsPaused());
    EXPECT_FALSE(HB::s_bHomeMenuShown);

    // Controller 0: rumble stopped, speaker off for the menu and on again; the
    // pointer only for the menu, since the game does not use it.
    const host::WPADChannelRecord c = host::GetWPADChannel(0);
    // The logs must hold entries before back() and the index from the end may be used.
    ASSERT_FALSE(c.motorCommands.empty());
    EXPECT_EQ(c.motorCommands.back(), WPAD_MOTOR_STOP);
    ASSERT_GE(c.speakerCommands.size(), 2u);
    // The order matters: the last two speaker commands must be off and then on, or the game would
    // be left without its speaker.
    EXPECT_EQ(c.speakerCommands[c.speakerCommands.size() - 2], WPAD_SPEAKER_OFF);
    EXPECT_EQ(c.speakerCommands.back(), WPAD_SPEAKER_ON);
    EXPECT_FALSE(c.pointerOn);
    EXPECT_TRUE(c.connected);
    // The game's extension callback must be in place again after the menu has let the controllers
    // go.
    EXPECT_TRUE(c.extensionCallbackSet);
    // The menu saw controller 0 as a remote, and nothing on the others.
    for (const auto& frame : r.calcs) {
        EXPECT_TRUE(frame[0].present);
        EXPECT_EQ(frame[0].deviceKind, WPAD_DEV_CORE);
        for (int i = 1; i < 4; ++i) EXPECT_FALSE(frame[i].present);
    }
}

TEST_F(HomeButtonTest, PressesAreRefusedWhileTheDiscOrTheFlashMemoryIsInTrouble) {
    Ready();
    struct {
        const char* name;
        s32 drive;
        eMemCard::eStatus memCard;
    } cases[] = {
        {"cover open", DVD_STATE_COVER_OPEN, eMemCard::kStatusOk},
        {"flash memory corrupt", DVD_STATE_END, eMemCard::kStatusCorrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both conditions are set in every case, so each one has a single cause for the refusal
        // and doesn't inherit the previous one's.
        host::SetDriveStatus(c.drive);
        eMemCard::s_status[0] = c.memCard;
        PressHome();
        EXPECT_EQ(host::GetHBMRecord().creates, 0);
        EXPECT_TRUE(g_heard.empty());
    }
    // Both fine again: the next press opens it.
    host::SetDriveStatus(DVD_STATE_END);
    // A lack of space is not ok either, yet it doesn't block the menu. The check refuses
    // particular states, not everything other than ok.
    eMemCard::s_status[0] = eMemCard::kStatusNoSpace;
    PressHome();
    EXPECT_EQ(host::GetHBMRecord().creates, 1);
}

TEST_F(HomeButtonTest, AControllerBeyondTheGamesCountServesTheMenuOnly) {
    Ready();
    // Six frames, so that the menu still runs for a while after the second controller has joined
    // in its third.
    host::SetHBMChoice(HBM_CHOICE_RETURN, 6);
    // Frames are controller passes: Home goes down on the third game frame; the
    // menu opens on the fourth and reads its own passes from 3 on. Controller 1
    // connects during the menu's third frame.
    std::string error;
    ASSERT_TRUE(host::LoadInputScript("2 0 hold home\n3 0 hold\n5 1 connect\n", &error)) << error;
    // Four game updates use passes 0 to 3. The menu opens inside the fourth and consumes the later
    // passes itself.
    for (int f = 0; f < 4; ++f) eInput::Update(cTimeValue(20), true, true);

    const host::HBMRecord& r = host::GetHBMRecord();
    ASSERT_EQ(r.calcs.size(), 6u);
    for (size_t k = 0; k < r.calcs.size(); ++k) {
        SCOPED_TRACE(k);
        // The connection is scripted for pass 5. The menu's frame k reads pass 3 + k, so the
        // controller first appears at k = 2.
        EXPECT_EQ(r.calcs[k][1].present, k >= 2);
    }
    const host::WPADChannelRecord c1 = host::GetWPADChannel(1);
    EXPECT_FALSE(c1.connected);
    // Disconnected exactly once when the menu closes, since the game has no use for it. Controller
    // 0 belongs to the game and stays.
    EXPECT_EQ(c1.disconnects, 1);
    EXPECT_TRUE(host::GetWPADChannel(0).connected);
}

TEST_F(HomeButtonTest, ThePointerKeepsItsPlaceForMovesUnderTheJitterStep) {
    Ready();
    host::SetHBMChoice(HBM_CHOICE_RETURN, 4);
    std::string error;
    ASSERT_TRUE(host::LoadInputScript("2 0 hold home\n3 0 hold\n"
                                      "3 0 pointer 0.1 0.1\n"
                                      "4 0 pointer 0.11 0.2\n"
                                      "5 0 pointer 0.3 0.205\n"
                                      "6 0 nopointer\n",
                                      &error))
        << error;
    for (int f = 0; f < 4; ++f) eInput::Update(cTimeValue(20), true, true);

    const host::HBMRecord& r = host::GetHBMRecord();
    ASSERT_EQ(r.calcs.size(), 4u);
    // The axes are filtered separately. In the second frame x moves by 0.01 and is held while y
    // moves by 0.1 and is taken; in the third it is the other way round, with y held against a
    // move of 0.005. Without a pointer in the last frame the previous place remains.
    const float expected[4][2] = {{0.1f, 0.1f}, {0.1f, 0.2f}, {0.3f, 0.2f}, {0.3f, 0.2f}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // Compared exactly, because the filter passes on either the old or the new reading and
        // never a blend of both.
        EXPECT_EQ(r.calcs[k][0].cursor.x, expected[k][0]);
        EXPECT_EQ(r.calcs[k][0].cursor.y, expected[k][1]);
    }
    // The menu gets the filtered reading too.
    EXPECT_EQ(r.calcs[1][0].status.pos.x, 0.1f);
    EXPECT_EQ(r.calcs[1][0].status.pos.y, 0.2f);
}

TEST_F(HomeButtonTest, WithTheClassicOptionItsPadMovesTheCursorInsteadOfThePointer) {
    struct {
        bool option;
        float cursorX;
        u32 kind;
    } cases[] = {{true, 2 * 0.03515625f, WPAD_DEV_CLASSIC}, {false, 0.5f, WPAD_DEV_CORE}};
    // With the option on, two frames of holding right move the cursor from 0 by 2 * 0.03515625 =
    // 0.0703125, and the pointer at 0.5 is ignored. With it off the pointer decides, and the
    // attached pad is reported to the menu as a plain remote.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Each case needs controllers and host state from the start, so the fixture is torn down
        // and set up again by hand. The framework's own calls still enclose the whole test.
        TearDown();
        SetUp();
        // Set before Ready, so the option is in force before any controller pass.
        config->bClassicController = c.option;
        Ready();
        host::SetHBMChoice(HBM_CHOICE_RETURN, 2);
        std::string error;
        ASSERT_TRUE(host::LoadInputScript("0 0 extension classic\n"
                                          "2 0 hold home\n3 0 hold cl-right\n"
                                          "3 0 pointer 0.5 0.5\n",
                                          &error))
            << error;
        for (int f = 0; f < 4; ++f) eInput::Update(cTimeValue(20), true, true);
        const host::HBMRecord& r = host::GetHBMRecord();
        ASSERT_EQ(r.calcs.size(), 2u);
        EXPECT_FLOAT_EQ(r.calcs[1][0].cursor.x, c.cursorX);
        EXPECT_EQ(r.calcs[1][0].deviceKind, c.kind);
    }
}

TEST_F(HomeButtonTest, ResetOrPowerDuringTheMenu) {
    struct {
        const char* name;
        void (*request)();
        int code;
        size_t calcs;
        int draws;
        bool blackOut;
    } cases[] = {
        // Power: the menu ends at once and the console switches off.
        {"power", cForceShutdown, kResetCodeShutdown, 1, 0, false},
        // Reset: the menu blacks out, then restarts the program.
        {"reset", cForceRestart, kResetCodeRestart, 1 + host::kHBMBlackOutFrames, 1 + host::kHBMBlackOutFrames, true},
    };
    // Power ends the menu in its first calculation, before anything is drawn. Reset lets that
    // frame finish and then runs the full blackout, hence one more than the blackout's frame count
    // for both calculations and drawings.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Ready();
        // The choice would come only after 50 frames, so a shorter run must have been ended by the
        // request.
        host::SetHBMChoice(HBM_CHOICE_SYSMENU, 50);
        cSetResetNotify(OnReset);
        // PressHome is split into its two frames here, because the request has to arrive between
        // the press and the check that opens the menu.
        Frame(WPAD_BUTTON_HOME);
        c.request();  // arrives just as the menu opens
        Frame();
        const host::HBMRecord& r = host::GetHBMRecord();
        EXPECT_EQ(r.calcs.size(), c.calcs);
        EXPECT_EQ(r.draws, c.draws);
        EXPECT_EQ(r.blackOutStarted, c.blackOut);
        // Held back while the menu ran, delivered once it had closed.
        EXPECT_EQ(g_resetCodes, std::vector<int>{c.code});
    }
}

using HomeButtonDeathTest = HomeButtonTest;

TEST_F(HomeButtonDeathTest, TheSystemMenuChoiceLeavesThroughTheResetNotification) {
    Ready();
    host::SetHBMChoice(HBM_CHOICE_SYSMENU, 2);
    // Turns the notification into an exit status. The offset of 40 keeps it apart from an ordinary
    // exit and from the 77 below.
    cSetResetNotify([](int code) { _exit(40 + code); });
    HB::s_uiCallback = [](int shown) {
        if (shown == 0) _exit(77);  // the game is never told the menu closed
    };
    // PressHome runs in a child process, so its exit doesn't end the test program. The empty
    // pattern accepts any error output; only the exit code counts.
    EXPECT_EXIT(PressHome(), ::testing::ExitedWithCode(40 + kResetCodeSysMenu), "");
}

TEST_F(HomeButtonTest, TheRestartChoiceRestarts) {
    Ready();
    host::SetHBMChoice(HBM_CHOICE_RESET, 2);
    cSetResetNotify(OnReset);
    PressHome();
    // OnReset returns, unlike the handler in the test above, so this also shows that the menu can
    // finish normally after the notification.
    EXPECT_EQ(g_resetCodes, std::vector<int>{kResetCodeRestart});
}

// --- Cursor --------------------------------------------------------------------------------------

TEST(eHomeButtonCursor, TheStickMovesByItsValueOver28Point4444) {
    struct {
        float x, y;
        Vec2 start;
        // What the function should return: false only for the stick at rest, where the cursor must
        // stay untouched.
        bool moved;
        Vec2 end;
    } cases[] = {
        {0.0f, 0.0f, {0.2f, 0.2f}, false, {0.2f, 0.2f}},
        {1.0f, 0.0f, {0.0f, 0.0f}, true, {1.0f / 28.4444f, 0.0f}},
        {0.0f, 1.0f, {0.0f, 0.0f}, true, {0.0f, -1.0f / 28.4444f}},  // up is towards -y
        {-0.5f, -0.25f, {0.1f, 0.1f}, true, {0.1f - 0.5f / 28.4444f, 0.1f + 0.25f / 28.4444f}},
        {1.0f, 0.0f, {0.99f, 0.0f}, true, {1.0f, 0.0f}},     // clamped at the edge
        {0.0f, -1.0f, {0.0f, 0.98f}, true, {0.0f, 1.0f}},
        {100.0f, 0.0f, {-1.0f, 0.0f}, true, {0.0f, 0.0f}},   // a step is at most 1
    };
    // A full push moves by 1 / 28.4444, about 0.035. For (-0.5, -0.25) x falls by about 0.0176 and
    // y rises by about 0.0088, since the stick's y is opposite to the cursor's. From 0.99 a full
    // push would reach 1.025 and stops at 1. A value of 100 would give a step of about 3.5, which
    // is cut to 1 and leads from -1 to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 100 + c.y);
        Vec2 cursor = c.start;
        EXPECT_EQ(eHomeButton::CalcAnalogCursorPos(c.x, c.y, &cursor), c.moved);
        EXPECT_FLOAT_EQ(cursor.x, c.end.x);
        EXPECT_FLOAT_EQ(cursor.y, c.end.y);
    }
}

TEST(eHomeButtonCursor, ThePadMovesBy9Over256AndDiagonalsByThatTimes0Point7071) {
    // A straight step is 0.03515625. Each axis of a diagonal gets about 0.0249, which makes the
    // diagonal about as long as a straight step.
    const float s = 9.0f / 256.0f, d = 9.0f / 256.0f * 0.7071f;
    struct {
        unsigned long buttons;
        bool moved;
        float dx, dy;
    } cases[] = {
        {0x0001, true, 0, -s},      // up
        {0x4000, true, 0, s},       // down
        {0x0002, true, -s, 0},      // left
        {0x8000, true, s, 0},       // right
        {0x0003, true, -d, -d},     // up left
        {0x8001, true, d, -d},      // up right
        {0x4002, true, -d, d},      // down left
        {0xC000, true, d, d},       // down right
        {0x4001, false, 0, 0},      // up and down
        {0x8002, false, 0, 0},      // left and right
        {0x0000, false, 0, 0},
        {0x0010, false, 0, 0},      // another button
        {0x0011, true, 0, -s},      // other buttons do not get in the way
        {0xC003, false, 0, 0},
    };
    // Opposite directions cancel and then count as no movement, so 0xC003, with all four held,
    // returns false. Bits outside the four directions are ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        // Starts well inside the range with different values on the two axes, so no step is
        // clamped and mixed-up axes would show.
        Vec2 cursor = {0.5f, -0.5f};
        EXPECT_EQ(eHomeButton::CalcDigitalCursorPos(c.buttons, &cursor), c.moved);
        EXPECT_FLOAT_EQ(cursor.x, 0.5f + c.dx);
        EXPECT_FLOAT_EQ(cursor.y, -0.5f + c.dy);
    }
    Vec2 edge = {1.0f, -1.0f};
    // Returns true although the corner holds the cursor in place: the result tells whether a
    // direction is held, not whether the position changed.
    EXPECT_TRUE(eHomeButton::CalcDigitalCursorPos(0x8001, &edge));
    EXPECT_EQ(edge.x, 1.0f);
    EXPECT_EQ(edge.y, -1.0f);
}

TEST_F(HomeButtonTest, WithoutRoomForTheSoundWorkMemoryNoPressOpensAMenu) {
    // Resources and the work memory fit; the 0x18700 bytes of sound work memory do not
    // (0x10000 are left after the work memory, less the other resources).
    disc.Write("HomeButton/home.csv", std::vector<uint8_t>(HB::kPoolSize - 0x80000 - 0x10000, 'x'));
    // Ready() can't be used, as it expects Initialize to succeed. The video is brought up on its
    // own, so the missing memory is the only obstacle left for the press.
    VideoUp();
    // The table leaves 0x90000 bytes. The work memory takes 0x80000 of them, and the 0x10000 left
    // are fewer than the 0x18700 the sounds need. As with the work memory, start-up reports
    // failure.
    EXPECT_FALSE(HB::Initialize());
    ASSERT_FALSE(HB::s_bHomeButtonValid);
    EXPECT_EQ(HB::s_pHomeButtonSoundInstance, nullptr);
    // Until start-up has ended, a press must not reach the menu library without memory.
    PressHome();
    EXPECT_EQ(host::GetHBMRecord().creates, 0);
}

}  // namespace
