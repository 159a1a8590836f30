// The health-and-safety screen: its animation by frame, the fades, presses, page
// switches and time-out, the picture names by language and region, the pictures it
// refuses, the whole screen run over the graphics stand-in, and what it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cApp.h"
#include "core/cCommandLine.h"
#include "platform/eConfigWii.h"
#include "platform/shell/eHomeButton.h"
#include "platform/eInput.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputJoystick_wii.h"
#include "platform/shell/eSafetyScreen.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/TplWriter.h"

namespace {

using Joy = eInputJoystick;
using Screen = eSafetyScreen;

const uint16_t kWhite = 0xFFFF;

std::vector<uint8_t> Page(uint16_t width = 32, uint16_t height = 16, const tpl::TplOptions& options = {}) {
    return tpl::WriteSolidTpl(width, height, kWhite, options);
}

class SafetyScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedCommandLine = cGetCommandLine();
        cSetCommandLine("");
        host::ResetDVD();
        host::ResetSC();
        host::ResetWPAD();
        host::ResetGXVertex();
        ASSERT_TRUE(fixture::StartControllers(config));
        Screen::ResetForTest();
        eHomeButton::ResetForTest();
        cAppResetStateForTest();
    }

    void TearDown() override {
        Screen::ResetForTest();
        eHomeButton::ResetForTest();
        if (videoUp) eVideoPlatform::FreeBuffers();
        savedVideo.Restore();
        Joy::PlatformUninitialize();
        config.reset();
        host::ResetWPAD();
        host::ResetGX();
        host::ResetGXVertex();
        host::ResetVI();
        host::ResetSC();
        cSetCommandLine(savedCommandLine);
        cAppResetStateForTest();
    }

    // The graphics layer up, presenting without waiting for retraces.
    void VideoUp() {
        fixture::ResetVideoHost();
        ASSERT_TRUE(fixture::BringUpVideo());
        videoUp = true;
    }

    void Extra(bool on) { config->bSafetyScreenExtra = on; }

    // One frame of the animation, with controller 0 holding A or nothing.
    static void Tick(bool holdA = false) {
        ASSERT_TRUE(fixture::PushHeld(holdA ? WPAD_BUTTON_A : 0));
        Screen::AnimTick();
    }

    // The ticks (counted from 1) at which the state changed, with the new state.
    static std::vector<std::pair<int, int>> RunTimeline(const std::vector<int>& pressTicks, int ticks = 640) {
        std::vector<std::pair<int, int>> changes;
        int last = Screen::s_state;
        for (int t = 1; t <= ticks; ++t) {
            bool press = false;
            for (int p : pressTicks) press = press || p == t;
            Tick(press);
            if (Screen::s_state != last) changes.push_back({t, Screen::s_state});
            last = Screen::s_state;
        }
        return changes;
    }

    // Runs the whole screen; answers the frames it presented.
    static int Show() {
        const int before = eVideo::s_nCurFrame;
        Screen::Show();
        return eVideo::s_nCurFrame - before;
    }

    fixture::DiscFolder disc;
    std::optional<eConfigWii> config;
    const char* savedCommandLine = nullptr;
    fixture::SavedVideo savedVideo;
    bool videoUp = false;
};

// --- The picture container the fixtures write ---------------------------------------------

TEST(TplWriter, LaysOutTheHeaderAndTiledTexelsWhereTheReaderLooks) {
    // An 8 x 4 picture whose texels count 0..31 in row order.
    std::vector<uint16_t> texels(32);
    for (uint16_t i = 0; i < 32; ++i) texels[i] = i;
    const std::vector<uint8_t> f = tpl::WriteTpl(8, 4, texels);
    auto be32 = [&](size_t at) { return uint32_t{f[at]} << 24 | uint32_t{f[at + 1]} << 16 | f[at + 2] << 8 | f[at + 3]; };
    auto be16 = [&](size_t at) { return f[at] << 8 | f[at + 1]; };

    ASSERT_EQ(f.size(), 64u + 8 * 4 * 2);
    EXPECT_EQ(be32(4), 1u);    // one image
    EXPECT_EQ(be32(8), 12u);   // its table right after the file header
    EXPECT_EQ(be32(12), 20u);  // the image header after the 8-byte table entry
    EXPECT_EQ(be16(20), 4);    // height first
    EXPECT_EQ(be16(22), 8);
    EXPECT_EQ(be32(24), 5u);   // RGB5A3
    EXPECT_EQ(be32(28), 64u);
    // First tile: x 0-3 of rows 0-3; texel (0,1) is row 1's first, index 8.
    EXPECT_EQ(be16(64), 0);
    EXPECT_EQ(be16(64 + 4 * 2), 8);
    // Second tile starts with texel (4,0), index 4, after 16 texels.
    EXPECT_EQ(be16(64 + 16 * 2), 4);
    EXPECT_EQ(be16(64 + 31 * 2), 31);
}

TEST(TplWriter, PacksRGB5A3AsOpaqueOrTranslucent) {
    EXPECT_EQ(tpl::PackRGB5A3(255, 255, 255, 255), 0xFFFF);
    EXPECT_EQ(tpl::PackRGB5A3(255, 0, 0, 255), 0xFC00);
    EXPECT_EQ(tpl::PackRGB5A3(0, 0, 0, 0), 0x0000);
    EXPECT_EQ(tpl::PackRGB5A3(0, 255, 0, 128), 0x40F0);  // alpha 4 of 7, green 15 of 15
    uint8_t c[4];
    tpl::UnpackRGB5A3(0x40F0, c);
    EXPECT_EQ(c[1], 255);
    EXPECT_EQ(c[3], 146);  // 100b widened: 100 100 10
}

// --- Animation ------------------------------------------------------------------------------

TEST_F(SafetyScreenTest, WithoutAPressTheScreenHoldsThenTimesOut) {
    const std::vector<std::pair<int, int>> expected = {{15, 1}, {45, 2}, {615, 4}, {630, 5}};
    EXPECT_EQ(RunTimeline({}), expected);
    EXPECT_FALSE(Screen::s_bShowExtScreen);
}

TEST_F(SafetyScreenTest, TheSecondPageAlternatesAtItsThreeFrames) {
    Extra(true);
    std::vector<std::pair<int, int>> changes;
    std::vector<int> shownAfter;
    bool last = false;
    int lastState = Screen::s_state;
    for (int t = 1; t <= 640; ++t) {
        Tick();
        if (Screen::s_state != lastState) changes.push_back({t, Screen::s_state});
        if (Screen::s_bShowExtScreen != last) shownAfter.push_back(t);
        lastState = Screen::s_state;
        last = Screen::s_bShowExtScreen;
    }
    const std::vector<std::pair<int, int>> expected = {{15, 1},  {45, 2},  {165, 3}, {166, 2}, {315, 3},
                                                       {316, 2}, {465, 3}, {466, 2}, {615, 4}, {630, 5}};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(shownAfter, (std::vector<int>{166, 316, 466}));
    EXPECT_TRUE(Screen::s_bShowExtScreen);  // the second page is left showing
}

TEST_F(SafetyScreenTest, FadesRunInStepsOfSeventeen) {
    std::vector<int> in, out;
    for (int t = 1; t <= 630; ++t) {
        Tick();
        if (t <= 15) in.push_back(Screen::s_fadeAlpha);
        if (t > 615) out.push_back(Screen::s_fadeAlpha);
    }
    EXPECT_EQ(in, (std::vector<int>{238, 221, 204, 187, 170, 153, 136, 119, 102, 85, 68, 51, 34, 17, 0}));
    EXPECT_EQ(out, (std::vector<int>{17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}));
}

TEST_F(SafetyScreenTest, APressCountsOnlyWhileWaiting) {
    struct {
        const char* name;
        bool extra;
        std::vector<int> presses;
        int fadeOutStart;
    } cases[] = {
        {"fade-in and minimum", false, {3, 20, 44}, 615},
        {"the frame the minimum ends", false, {45}, 615},
        {"first waiting frame", false, {46}, 46},
        {"later", false, {300}, 300},
        {"on a switch frame the switch wins", true, {165}, 615},
        {"on the switch itself", true, {166}, 615},
        {"after the switch", true, {167}, 167},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen::ResetForTest();
        Extra(c.extra);
        int fadeOutStart = -1;
        for (const auto& change : RunTimeline(c.presses))
            if (change.second == Screen::kStateFadeOut) fadeOutStart = change.first;
        EXPECT_EQ(fadeOutStart, c.fadeOutStart);
        EXPECT_EQ(Screen::s_state, Screen::kStateDone);
    }
}

TEST_F(SafetyScreenTest, AButtonHeldFromTheStartIsNoPress) {
    // Held down from the first frame: the press edge falls in the fade-in and is lost.
    for (int t = 1; t <= 640; ++t) Tick(true);
    EXPECT_EQ(Screen::s_state, Screen::kStateDone);
    EXPECT_EQ(Screen::s_totalFrame, 640);
}

// --- Pictures -------------------------------------------------------------------------------

TEST_F(SafetyScreenTest, PicturesAreNamedByConsoleLanguageAndRegion) {
    struct {
        const char* name;
        const char* commandLine;
        u8 language;
        bool extra;
        std::vector<const char*> files;
        bool loads;
    } cases[] = {
        {"english", "", SC_LANG_ENGLISH, false, {"Warning/warning_eng.tpl"}, true},
        {"german", "", SC_LANG_GERMAN, false, {"Warning/warning_ger.tpl"}, true},
        {"german wants its own", "", SC_LANG_GERMAN, false, {"Warning/warning_eng.tpl"}, false},
        {"europe", "/region=eu", SC_LANG_ENGLISH, false, {"Warning/warning_engEU.tpl"}, true},
        {"europe needs the EU page", "/region=eu", SC_LANG_ENGLISH, false, {"Warning/warning_eng.tpl"}, false},
        {"elsewhere the plain page", "/region=na", SC_LANG_ENGLISH, false, {"Warning/warning_engEU.tpl"}, false},
        {"both pages", "", SC_LANG_FRENCH, true, {"Warning/warning_fre.tpl", "Warning/warningExt_fre.tpl"}, true},
        {"both EU pages", "/region=eu", SC_LANG_DUTCH, true,
         {"Warning/warning_dutEU.tpl", "Warning/warningExt_dutEU.tpl"}, true},
        {"second page missing", "", SC_LANG_ENGLISH, true, {"Warning/warning_eng.tpl"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::DiscFolder folder;
        for (const char* f : c.files) folder.Write(f, Page());
        cSetCommandLine(c.commandLine);
        host::SetSCLanguage(c.language);
        Extra(c.extra);
        Screen::ResetForTest();
        EXPECT_EQ(Screen::Initialize(), c.loads);
        EXPECT_EQ(Screen::s_pWarningTexData != nullptr, c.loads);
        EXPECT_EQ(Screen::s_pWarningExtTexData != nullptr, c.loads && c.extra);
        if (c.loads) {
            EXPECT_EQ(Screen::s_nWidth, 32);
            EXPECT_EQ(Screen::s_nHeight, 16);
        }
    }
}

TEST_F(SafetyScreenTest, MalformedPicturesSkipTheScreenAndAllowTheMenuAgain) {
    VideoUp();
    auto withWidth = [](std::vector<uint8_t> f, uint16_t width) {
        f[22] = static_cast<uint8_t>(width >> 8);
        f[23] = static_cast<uint8_t>(width);
        return f;
    };
    tpl::TplOptions twoImages, rgba8, farTable, lateData, cut, claimsMore;
    twoImages.imageCount = 2;
    rgba8.format = tpl::kFormatRGBA8;
    farTable.imageTableOffset = 5000;
    lateData.pixelOffset = 100;  // the pixels run 36 bytes past the end
    cut.truncateTo = 64;
    claimsMore.headerWidth = 64;  // 64 x 16 texels over the pixels of 32 x 16

    struct {
        const char* name;
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;  // empty: no second page needed
    } cases[] = {
        {"no picture", {}, {}},
        {"header area only", Page(32, 16, cut), {}},
        {"size beyond its pixels", Page(32, 16, claimsMore), {}},
        {"two images", Page(32, 16, twoImages), {}},
        {"not RGB5A3", Page(32, 16, rgba8), {}},
        {"image table past the end", Page(32, 16, farTable), {}},
        {"pixels past the end", Page(32, 16, lateData), {}},
        {"no width", withWidth(Page(), 0), {}},
        {"second page of another size", Page(32, 16), Page(16, 16)},
        {"second page damaged", Page(32, 16), Page(32, 16, cut)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::DiscFolder folder;
        if (!c.first.empty()) folder.Write("Warning/warning_eng.tpl", c.first);
        if (!c.second.empty()) folder.Write("Warning/warningExt_eng.tpl", c.second);
        Extra(!c.second.empty());
        Screen::ResetForTest();
        eHomeButton::ResetForTest();

        EXPECT_EQ(Show(), 0);
        EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 0);
        EXPECT_TRUE(eHomeButton::s_bShowNotAvailIcon);
        EXPECT_EQ(Screen::s_pWarningTexData, nullptr);
        EXPECT_EQ(Screen::s_pWarningExtTexData, nullptr);
        EXPECT_FALSE(Screen::s_bLoad);
    }
}

TEST_F(SafetyScreenTest, PicturesNotMultiplesOfFourNeedTheirWholeTiles) {
    // 30 x 14 texels lie in 32 x 16 of tiles: 1,024 pixel bytes, not 840.
    tpl::TplOptions rows;
    rows.tiled = false;  // plain rows: only 840 bytes follow the header
    struct {
        const char* name;
        std::vector<uint8_t> file;
        bool loads;
    } cases[] = {{"tiled", Page(30, 14), true}, {"short of whole tiles", Page(30, 14, rows), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::DiscFolder folder;
        folder.Write("Warning/warning_eng.tpl", c.file);
        Screen::ResetForTest();
        EXPECT_EQ(Screen::Initialize(), c.loads);
    }
}

// --- The whole screen -------------------------------------------------------------------------

TEST_F(SafetyScreenTest, APressEndsTheScreenFifteenFramesLater) {
    VideoUp();
    disc.Write("Warning/warning_eng.tpl", Page());
    // The script's frames are the screen's controller reads: frame 99 is the 100th.
    std::string error;
    ASSERT_TRUE(host::LoadInputScript("99 0 hold a\n100 0 hold\n", &error)) << error;
    // 100 frames to the press, 15 of fading out, then two black frames.
    EXPECT_EQ(Show(), 100 + 15 + 2);
    EXPECT_EQ(Screen::s_state, Screen::kStateDone);
    EXPECT_EQ(Screen::s_pWarningTexData, nullptr);  // the pages go once the screen is over
    EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 0);
    EXPECT_FALSE(Screen::s_bLoad);
}

TEST_F(SafetyScreenTest, TheMenuStaysDisabledWhileTheScreenShows) {
    VideoUp();
    disc.Write("Warning/warning_eng.tpl", Page());
    std::string error;
    ASSERT_TRUE(host::LoadInputScript("59 0 hold a\n60 0 hold\n", &error)) << error;
    eHomeButton::EnableHomeButton(false, true);  // a disabler of the game's own
    Show();
    // The screen's own disabling is undone and the other one stays. The screen asked
    // for no icon, which holds until every disabler is gone.
    EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 1);
    EXPECT_FALSE(eHomeButton::s_bShowNotAvailIcon);
}

// --- Drawing --------------------------------------------------------------------------------

TEST_F(SafetyScreenTest, DrawsBackgroundPageAndFadeQuad) {
    VideoUp();
    disc.Write("Warning/warning_eng.tpl", Page(64, 32));
    ASSERT_TRUE(Screen::Initialize());
    float w = 0.0f, h = 0.0f;
    eCamera(0).MakeOrtho(&w, &h);
    ASSERT_GT(w, 0.0f);
    ASSERT_GT(h, 0.0f);
    // A 2:1 page inside the 2w x 2h screen: full width unless that makes it too tall.
    const float pageW = w <= 2.0f * h ? 2.0f * w : 4.0f * h;
    const float pageH = pageW / 2.0f;

    struct {
        int state;
        bool fadeQuad;
    } cases[] = {{Screen::kStateFadeIn, true}, {Screen::kStateWaiting, false}, {Screen::kStateFadeOut, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Screen::s_state = c.state;
        Screen::s_fadeAlpha = 200;
        host::TakeGXPrimitives();
        {
            eDrawContext dc;
            Screen::Draw(dc);
        }
        const std::vector<host::GXDecodedPrimitive> p = host::TakeGXPrimitives();
        ASSERT_EQ(p.size(), c.fadeQuad ? 3u : 2u);
        for (const auto& prim : p) {
            EXPECT_EQ(prim.primitive, GX_QUADS);
            ASSERT_EQ(prim.vertices.size(), 4u);
        }
        // Background: the whole screen in opaque white, through slot 0.
        EXPECT_EQ(p[0].format, 0);
        for (const auto& v : p[0].vertices) {
            EXPECT_EQ(std::fabs(v.position[0]), w);
            EXPECT_EQ(std::fabs(v.position[1]), h);
            EXPECT_EQ(v.color[0].r + v.color[0].g + v.color[0].b + v.color[0].a, 4 * 255);
        }
        // The page, centred, its texture upright: (0, 1) lower left, (1, 0) upper right.
        EXPECT_EQ(p[1].format, 7);
        for (const auto& v : p[1].vertices) {
            EXPECT_FLOAT_EQ(std::fabs(v.position[0]), pageW / 2.0f);
            EXPECT_FLOAT_EQ(std::fabs(v.position[1]), pageH / 2.0f);
            EXPECT_EQ(v.texCoord[0][0], v.position[0] < 0.0f ? 0.0f : 1.0f);
            EXPECT_EQ(v.texCoord[0][1], v.position[1] < 0.0f ? 1.0f : 0.0f);
        }
        if (c.fadeQuad) {
            for (const auto& v : p[2].vertices) {
                EXPECT_EQ(v.color[0].r + v.color[0].g + v.color[0].b, 0);
                EXPECT_EQ(v.color[0].a, 200);
            }
        }
    }
}

TEST_F(SafetyScreenTest, CutOrBitFlippedPicturesNeverLoadPastTheirBytes) {
    const std::vector<uint8_t> good = Page(8, 4);  // 64 header bytes and 64 pixel bytes
    ASSERT_EQ(good.size(), 128u);
    // Every cut leaves fewer pixel bytes than the picture's 64.
    for (size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        disc.Write("Warning/warning_eng.tpl", std::vector<uint8_t>(good.begin(), good.begin() + size));
        Screen::ResetForTest();
        EXPECT_FALSE(Screen::Initialize());
        EXPECT_EQ(Screen::s_pWarningTexData, nullptr);
    }
    // A flipped header byte either still describes a picture that fits the file or
    // is refused.
    for (size_t at = 0; at < 64; ++at) {
        for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
            SCOPED_TRACE(testing::Message() << "byte " << at << " mask " << int(mask));
            std::vector<uint8_t> f = good;
            f[at] ^= mask;
            disc.Write("Warning/warning_eng.tpl", f);
            Screen::ResetForTest();
            if (!Screen::Initialize()) continue;
            const int w = (Screen::s_nWidth + 3) / 4 * 4, h = (Screen::s_nHeight + 3) / 4 * 4;
            EXPECT_LE(w * h * 2, 64);
            EXPECT_NE(Screen::s_pWarningTexData, nullptr);
        }
    }
}

}  // namespace
