// Widgets drawn through the real draw path over a black frame: a sprite widget's
// box, opacity multiplied down the tree, a scroll box clipping and shifting its
// children, and drawing that reads only the copied draw state. The layer's frame is
// stood for by a camera whose units are pixels, with the interface origin at the centre.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "tests/ui/UIDrawFixture.h"

namespace {

using namespace uidraw;

class gcUIWidgetDrawTest : public UIDrawTest {};

TEST_F(gcUIWidgetDrawTest, ASpriteWidgetCoversExactlyItsBox) {
    WidgetData s = W(ui_id::kSprite, "s", 1);
    s.position = {100, 0, 50};
    gcUITemplateInstance* i = Build({s});
    ASSERT_NE(i, nullptr);
    gcUIWidgetInstance* w = Child(&i->GetRoot(), 0);
    w->SetSprite(cHandleT<eSprite>(Flat(10, {200, 40, 60, 255})));
    w->SetLocalSize(mVec2(64, 32));
    Frame(i);
    // Centre (420, 290): columns 388 to 451, rows z 274 to 305.
    for (int x : {388, 420, 451})
        for (int z : {274, 290, 305}) ExpectColour(x, z, 200, 40, 60);
    for (const auto& out : {std::pair{387, 290}, {452, 290}, {420, 273}, {420, 306}, {320, 240}})
        ExpectColour(out.first, out.second, 0, 0, 0);
}

TEST_F(gcUIWidgetDrawTest, AFullScreenDialogDrawsItsSpriteWidgetInTheLayersFrame) {
    // Square pixels (p = 1): one layer unit is one pixel both ways, the layer's
    // origin at the screen's centre (320, 240) with z up. A 64 x 32 box at (100, 50)
    // covers columns 388 to 451 and rows 240 - 50 - 16 = 174 to 205 from the top.
    const eVideo::eVideoMode savedMode = eVideo::s_videoMode;
    eVideo::s_videoMode = static_cast<eVideo::eVideoMode>(2);
    gcUI& full = gcUI::s_fullscreenUI;
    full.SetViewport(static_cast<const eViewport*>(nullptr));
    full.SetLocalToWorld(eCamera::kDefaultFOV);
    WidgetData s = W(ui_id::kSprite, "s", 1);
    s.position = {100, 0, 50};
    gcUITemplateInstance* d = Build({s}, &full);
    ASSERT_NE(d, nullptr);
    gcUIWidgetInstance* w = Child(&d->GetRoot(), 0);
    w->SetSprite(cHandleT<eSprite>(Flat(10, {200, 40, 60, 255})));
    w->SetLocalSize(mVec2(64, 32));
    full.CopyUpdateToDrawState();
    eDrawContext screen;
    gcViewport::DrawFullscreen(screen);
    auto row = [](int x, int r) { return host::GXEfbPixel(static_cast<u32>(x), static_cast<u32>(r)); };
    for (int x : {388, 420, 451})
        for (int r : {174, 190, 205}) EXPECT_NEAR(row(x, r).r, 200, 2) << x << "," << r;
    for (const auto& out : {std::pair{387, 190}, {452, 190}, {420, 173}, {420, 206}, {320, 240}})
        EXPECT_EQ(row(out.first, out.second).r, 0) << out.first << "," << out.second;
    full.CloseAllDialogs(true);
    full.CopyUpdateToDrawState();
    eVideo::s_videoMode = savedMode;
}

TEST_F(gcUIWidgetDrawTest, OpacityMultipliesDownTheTree) {
    WidgetData s = W(ui_id::kSprite, "s", 2);
    s.opacity = 0.5f;
    WidgetData g = W(ui_id::kGroup, "g", 1, {s});
    g.opacity = 0.5f;
    gcUITemplateInstance* i = Build({g});
    ASSERT_NE(i, nullptr);
    gcUIWidgetInstance* w = Child(Child(&i->GetRoot(), 0), 0);
    w->SetSprite(cHandleT<eSprite>(Flat(10, {255, 255, 255, 255})));
    w->SetLocalSize(mVec2(20, 20));
    Frame(i);
    // White at 0.25 over black.
    ExpectColour(320, 240, 64, 64, 64);
    // Opacity 0 anywhere on the way draws nothing.
    Child(&i->GetRoot(), 0)->m_fOpacity = 0.0f;
    Child(&i->GetRoot(), 0)->SetDirtyState();
    for (u32 y = 230; y < 250; ++y)
        for (u32 x = 310; x < 330; ++x) host::SetGXEfbPixel(x, y, GXColor{0, 0, 0, 255});
    Frame(i);
    ExpectColour(320, 240, 0, 0, 0);
}

TEST_F(gcUIWidgetDrawTest, AScrollBoxShowsItsCanvasOfItsShiftedChildren) {
    // On screen the scissor clips; in an interface placed in the world the stencil
    // would, but it does nothing here, so the scissor from the projected bounds does.
    gcUI world(nullptr, gcUI::kGeom);
    for (gcUI* into : {static_cast<gcUI*>(nullptr), &world}) {
        SCOPED_TRACE(into ? "world" : "screen");
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, GXColor{0, 0, 0, 255});
        // Children 100 wide at x -100, 0 and 100: red, green, blue over x -150 to 150.
        WidgetData r = W(ui_id::kSprite, "r", 2), g = W(ui_id::kSprite, "g", 3), b = W(ui_id::kSprite, "b", 4);
        r.position = {-100, 0, 0};
        b.position = {100, 0, 0};
        WidgetData box = W(ui_id::kScrollBox, "box", 1, {r, g, b});
        box.canvas = {100, 50};
        box.pivotOrigin = 0;
        gcUITemplateInstance* i = Build({box}, into);
        ASSERT_NE(i, nullptr);
        gcUIWidgetInstance* boxW = Child(&i->GetRoot(), 0);
        const texenc::Rgba colours[3] = {{250, 0, 0, 255}, {0, 250, 0, 255}, {0, 0, 250, 255}};
        for (int k = 0; k < 3; ++k) {
            gcUIWidgetInstance* c = Child(boxW, k);
            c->SetSprite(cHandleT<eSprite>(Flat(10 + 10 * static_cast<uint32_t>(k) + (into ? 100 : 0), colours[k])));
            c->SetLocalSize(mVec2(100, 50));
        }
        boxW->SetScrollPos(mVec2(-100, 0));
        Frame(i);
        EXPECT_FLOAT_EQ(boxW->GetSize().x, 100.0f);
        // The box covers x 270 to 370 and z 215 to 265 on screen: the blue child (its x
        // 50 to 150) fills it; the green one, moved to 170 to 270, is clipped away.
        ExpectColour(275, 240, 0, 0, 250);
        ExpectColour(365, 240, 0, 0, 250);
        ExpectColour(320, 220, 0, 0, 250);
        ExpectColour(320, 260, 0, 0, 250);
        ExpectColour(265, 240, 0, 0, 0);
        ExpectColour(200, 240, 0, 0, 0);
        ExpectColour(375, 240, 0, 0, 0);
        ExpectColour(320, 270, 0, 0, 0);
        ExpectColour(320, 210, 0, 0, 0);
        // The scissor is the whole frame again afterwards.
        EXPECT_EQ(dc.GetScissor().x, 0);
        EXPECT_EQ(dc.GetScissor().y, 0);
        EXPECT_EQ(dc.GetScissor().width, 640);
        EXPECT_EQ(dc.GetScissor().height, 480);
    }
    world.CloseAllDialogs(true);
}

TEST_F(gcUIWidgetDrawTest, DrawingReadsOnlyTheCopiedState) {
    WidgetData s = W(ui_id::kSprite, "s", 1);
    gcUITemplateInstance* i = Build({s});
    ASSERT_NE(i, nullptr);
    gcUIWidgetInstance* w = Child(&i->GetRoot(), 0);
    w->SetSprite(cHandleT<eSprite>(Flat(10, {0, 250, 0, 255})));
    w->SetLocalSize(mVec2(20, 20));
    i->UpdateSize();
    i->UpdateState();
    // Moved after the copy: still drawn at the old place.
    w->m_position.Set(100, 0, 0);
    w->SetDirtyXform();
    Frame(i, false);
    ExpectColour(320, 240, 0, 250, 0);
    ExpectColour(420, 240, 0, 0, 0);
}

// Full-screen dialogs drawn through the layer: a 64 x 32 sprite box at (x, z) of the
// layer's frame covers columns 320 + x - 32 to 320 + x + 31 and rows 240 - z - 16 to
// 240 - z + 15 from the top (square pixels).
class gcUIDialogDrawTest : public gcUIWidgetDrawTest {
protected:
    void SetUp() override {
        gcUIWidgetDrawTest::SetUp();
        savedMode = eVideo::s_videoMode;
        eVideo::s_videoMode = static_cast<eVideo::eVideoMode>(2);
        full.SetViewport(static_cast<const eViewport*>(nullptr));
        full.SetLocalToWorld(eCamera::kDefaultFOV);
    }
    void TearDown() override {
        full.CloseAllDialogs(true);
        full.GetScreenFader().Reset();
        full.CopyUpdateToDrawState();
        eVideo::s_videoMode = savedMode;
        gcUIWidgetDrawTest::TearDown();
    }
    gcUIDialogInstance* Box(float x, float z, uint32_t n, texenc::Rgba colour, unsigned int flags = 0,
                            gcUIDialogInstance* parent = nullptr) {
        WidgetData s = W(ui_id::kSprite, "s", 1);
        s.position = {x, 0, z};
        auto* d = static_cast<gcUIDialogInstance*>(Build({s}, &full, flags, parent));
        if (!d) return nullptr;
        gcUIWidgetInstance* w = Child(&d->GetRoot(), 0);
        w->SetSprite(cHandleT<eSprite>(Flat(n, colour)));
        w->SetLocalSize(mVec2(64, 32));
        return d;
    }
    // The frame's end as the game runs it (destroyed dialogs freed, the layer copied),
    // then the buffer cleared to black and the full-screen layer drawn.
    void Show() {
        gcUI::FreeAllDestroyed();
        full.CopyUpdateToDrawState();
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, GXColor{0, 0, 0, 255});
        eDrawContext screen;
        gcViewport::DrawFullscreen(screen);
    }
    static int RedAt(int x, int row) { return host::GXEfbPixel(static_cast<u32>(x), static_cast<u32>(row)).r; }

    gcUI& full = gcUI::s_fullscreenUI;
    eVideo::eVideoMode savedMode{};
};

TEST_F(gcUIDialogDrawTest, AChildThatHidesItsParentTakesItsPixelsUntilItDetaches) {
    // Parent at (100, 50): columns 388 to 451, rows 174 to 205. Child at (-100, 50).
    gcUIDialogInstance* parent = Box(100, 50, 10, {200, 40, 60, 255});
    ASSERT_NE(parent, nullptr);
    Show();
    EXPECT_NEAR(RedAt(420, 190), 200, 2);
    gcUIDialogInstance* child = Box(-100, 50, 30, {120, 200, 60, 255}, gcUIDialog::kHidesParent, parent);
    ASSERT_NE(child, nullptr);
    Show();
    EXPECT_EQ(RedAt(420, 190), 0) << "the parent is hidden";
    EXPECT_NEAR(RedAt(220, 190), 120, 2) << "the child shows";
    child->Close();
    Show();
    EXPECT_NEAR(RedAt(420, 190), 200, 2) << "back once the child detached";
    EXPECT_EQ(RedAt(220, 190), 0);
}

TEST_F(gcUIDialogDrawTest, UnderACoveringScreenFaderOnlyADialogDrawnOverFadersShows) {
    gcUIDialogInstance* under = Box(100, 50, 10, {200, 40, 60, 255});
    gcUIDialogInstance* over = Box(-100, 50, 30, {120, 200, 60, 255}, gcUIDialog::kDrawOverFaders);
    ASSERT_NE(under, nullptr);
    ASSERT_NE(over, nullptr);
    eSpriteSimple* blue = Flat(50, {10, 20, 230, 255});
    full.GetScreenFader().Fade(true, true, false, blue->GetMaterial(), 0.0f, 0, nullptr, cHandle(), gcEventStackData());
    Show();
    EXPECT_NEAR(host::GXEfbPixel(420, 190).b, 230, 2) << "the fader covers the plain dialog";
    EXPECT_NEAR(RedAt(420, 190), 10, 2);
    EXPECT_NEAR(RedAt(220, 190), 120, 2) << "drawn after the fader";
    EXPECT_NEAR(host::GXEfbPixel(320, 240).b, 230, 2);
}

// Full-screen loops and stack dialogs present whole frames: the video is up, and the
// presented frame is read back; the display shows a frame one flip after it was
// drawn, so each state is presented twice. Square pixels over 640 x 480: a 64 x 32 box at
// (100, 50) of the full-screen frame covers columns 388 to 451 and rows 174 to 205.
class gcUILoopPixelTest : public gcUIWidgetDrawTest {
protected:
    void SetUp() override {
        gcUIWidgetDrawTest::SetUp();
        savedMode = eVideo::s_videoMode;
        savedFrontEnd = eVideoPlatform::s_frontEnd;
        savedStep = eConfigBase::s_updateTime;
        fixture::ResetVideoHost();
        eVideoPlatform::s_nCurBuffer = 0;
        ASSERT_TRUE(fixture::BringUpVideo());
        eVideo::s_videoMode = static_cast<eVideo::eVideoMode>(2);
        eConfigBase::s_updateTime = 20;
        full.SetViewport(static_cast<const eViewport*>(nullptr));
        full.SetLocalToWorld(eCamera::kDefaultFOV);
        // No layer current: loops and stack dialogs open in the full-screen layer.
        gcUI::s_pCurrent = nullptr;
    }
    void TearDown() override {
        full.CloseAllDialogs(true);
        full.CopyUpdateToDrawState();
        eVideoPlatform::FreeBuffers();
        eVideoPlatform::s_frontEnd = savedFrontEnd;
        eVideoPlatform::s_rstate = {};
        eVideoPlatform::s_prevState = {};
        eVideoPlatform::s_pFrameBuffer = eVideoPlatform::s_pStencilBuffer = nullptr;
        host::ResetVI();
        host::ResetSC();
        eVideo::s_videoMode = savedMode;
        eConfigBase::s_updateTime = savedStep;
        gcUIWidgetDrawTest::TearDown();
    }
    // A dialog template holding one sprite widget at (x, z).
    gcUIDialog* Template(float x, float z) {
        WidgetData s = W(ui_id::kSprite, "s", 1);
        s.position = {x, 0, z};
        gcUI scratch(nullptr, 0);
        Build({s}, &scratch);
        scratch.CloseAllDialogs(true);
        return static_cast<gcUIDialog*>(templates.back());
    }
    // Its widget shows one colour over 64 x 32.
    void Paint(gcUITemplateInstance* d, uint32_t n, texenc::Rgba colour) {
        gcUIWidgetInstance* w = Child(&d->GetRoot(), 0);
        w->SetSprite(cHandleT<eSprite>(Flat(n, colour)));
        w->SetLocalSize(mVec2(64, 32));
    }
    // Red of the presented frame at column x, row r from the top.
    static int Red(int x, int r) {
        std::vector<u8> rgb;
        u32 w = 0, h = 0;
        if (!host::VIPresentedFrame(&rgb, &w, &h) || static_cast<u32>(x) >= w || static_cast<u32>(r) >= h) return -1;
        return rgb[(static_cast<size_t>(r) * w + static_cast<size_t>(x)) * 3];
    }

    gcUI& full = gcUI::s_fullscreenUI;
    eVideo::eVideoMode savedMode{};
    eVideoPlatform::eFrontEnd savedFrontEnd;
    cTimeValue savedStep;
};

TEST_F(gcUILoopPixelTest, ALoopShowsOnlyItsDialogAndLeavesItsLayerStill) {
    gcUITemplateInstance* other = Build({W(ui_id::kSprite, "o", 1)}, &full);
    ASSERT_NE(other, nullptr);
    Paint(other, 30, {40, 220, 60, 255});
    auto* otherDialog = static_cast<gcUIDialogInstance*>(other);
    gcUIDialog* t = Template(100, 50);
    // A fade of the layer's letterbox under way: it stands still while the loop runs.
    gcUI::gcFader& bars = full.GetLetterboxFader();
    bars.Fade(true, true, false, Flat(50, {10, 20, 230, 255})->GetMaterial(), 0.0f, 6000, nullptr, cHandle(),
              gcEventStackData());
    const cTimeValue remaining = bars.GetRemainingTime();
    {
        gcUIFullscreenRenderLoop loop(t);
        gcUIDialogInstance* d = loop.GetDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetUI(), &full);
        Paint(d, 10, {200, 40, 60, 255});
        loop.Update(20);
        loop.PostUpdate();
        EXPECT_EQ(d->GetTimeOpen(), 20) << "real and game time both the step";
        EXPECT_EQ(otherDialog->GetTimeOpen(), 0) << "the layer's own update did not run";
        EXPECT_EQ(bars.GetRemainingTime(), remaining) << "nor its faders'";
        for (int pass = 0; pass < 2; ++pass) {
            eDrawContext frame;
            ASSERT_TRUE(loop.Draw(frame));
            eVideo::Flip();
        }
        // The display copy's vertical filter blends each row with its neighbours: the
        // box's top and bottom rows are checked one row in and one row out.
        for (int x : {388, 420, 451})
            for (int r : {175, 190, 204}) EXPECT_NEAR(Red(x, r), 200, 4) << x << "," << r;
        for (const auto& out : {std::pair{387, 190}, {452, 190}, {420, 172}, {420, 207}, {320, 240}, {220, 190}})
            EXPECT_LE(Red(out.first, out.second), 4) << out.first << "," << out.second;
    }
    EXPECT_EQ(full.FindDialog(t), nullptr) << "closed with the loop";
    EXPECT_EQ(full.FindDialog(otherDialog->GetTemplate()), otherDialog);
    bars.Reset();
}

TEST_F(gcUILoopPixelTest, ALoopWhoseDialogWasFreedDrawsClearedFramesAndClosesNothing) {
    gcUIDialog* t = Template(100, 50);
    {
        gcUIFullscreenRenderLoop none(ReadPlain());
        EXPECT_EQ(none.GetDialog(), nullptr) << "not a dialog template";
    }
    EXPECT_EQ(full.GetFirstUpdate(), nullptr);
    gcUIDialogInstance* kept = nullptr;
    {
        gcUIFullscreenRenderLoop loop(t);
        ASSERT_NE(loop.GetDialog(), nullptr);
        Paint(loop.GetDialog(), 10, {200, 40, 60, 255});
        full.CloseAllDialogs(true);
        EXPECT_EQ(loop.GetDialog(), nullptr);
        gcEventParams params;
        kept = full.OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
        ASSERT_NE(kept, nullptr);
        for (int pass = 0; pass < 2; ++pass) {
            loop.Update(20);
            loop.PostUpdate();
            eDrawContext frame;
            ASSERT_TRUE(loop.Draw(frame));
            eVideo::Flip();
        }
        EXPECT_LE(Red(420, 190), 4) << "a cleared frame";
    }
    EXPECT_EQ(full.FindDialog(t), kept) << "the loop closed nothing";
}

TEST_F(gcUILoopPixelTest, AStackDialogPresentsItsDialogWithoutFocusAndIsNeverSaved) {
    gcUIDialog* t = Template(100, 50);
    const u32 before = host::VIFramesShown();
    gcUIStackDialog stack(t);
    EXPECT_EQ(host::VIFramesShown(), before + 2) << "both buffers";
    gcUIDialogInstance* d = stack.GetDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetUI(), &full);
    EXPECT_FALSE(d->IsFocused());
    EXPECT_TRUE(d->NoMemCardReplicate());
    Paint(d, 10, {200, 40, 60, 255});
    stack.Draw();
    stack.Draw();
    EXPECT_EQ(host::VIFramesShown(), before + 4) << "one frame a call";
    EXPECT_NEAR(Red(420, 190), 200, 4);
    EXPECT_LE(Red(320, 240), 4);
    // Freed by someone else: cleared frames from then on.
    full.CloseAllDialogs(true);
    stack.Draw();
    stack.Draw();
    EXPECT_LE(Red(420, 190), 4);
}

// The game flow's driver over a loop with a dialog: a pass that ends the loop, by the
// exit check or by the platform, updates and post-updates once and draws nothing;
// then the texture cache is dropped.
struct tCountingExit {
    bool ExitRenderLoop() const {
        ++asked;
        return answer;
    }
    bool answer = true;
    mutable int asked = 0;
};

TEST_F(gcUILoopPixelTest, APassThatEndsTheLoopUpdatesOnceAndDrawsNothing) {
    gcUIDialog* t = Template(100, 50);
    // The wait for the GPU presents what is queued: the frames it shows by itself.
    const u32 waitBefore = host::VIFramesShown();
    eVideo::WaitForFinish();
    const u32 waitFrames = host::VIFramesShown() - waitBefore;
    for (const bool byPlatform : {false, true}) {
        tCountingExit exit;
        exit.answer = !byPlatform;
        if (byPlatform) cQuitApp();
        gcUIFullscreenRenderLoopT<tCountingExit> body(byPlatform ? nullptr : &exit, t);
        gcUIDialogInstance* d = body.GetDialog();
        ASSERT_NE(d, nullptr);
        const u32 shown = host::VIFramesShown();
        const u32 invalidated = host::GXCalls(host::GXCall::kInvalidateTexAll);
        eRenderLoopT<gcUIFullscreenRenderLoopT<tCountingExit>> loop(body);
        loop.Run();
        EXPECT_EQ(d->GetTimeOpen(), 20) << "one update of one step";
        EXPECT_EQ(exit.asked, byPlatform ? 0 : 1);
        EXPECT_EQ(loop.GetNumFrames(), 0);
        EXPECT_EQ(host::VIFramesShown(), shown + waitFrames) << "nothing drawn before the wait";
        EXPECT_EQ(host::GXCalls(host::GXCall::kInvalidateTexAll), invalidated + 1);
        cAppResetStateForTest();
    }
}

// --- Text widgets -------------------------------------------------------------------------
//
// One glyph 'A' fills a solid white 4 x 4 page (nearest filtering, so the quad is
// exactly the cell); the style prints it ten times as large, so each glyph is 40 x 40
// and a text box holding "A" is 40 x 40 around its widget's origin. Colour 0 is red,
// colour 3 green; white texels take the text colour.
class gcUITextDrawTest : public gcUIWidgetDrawTest {
protected:
    void SetUp() override {
        gcUIWidgetDrawTest::SetUp();
        // Nearest filtering: the glyph quad is exactly the cell.
        eMaterial* m = FlatMaterial(200, Map(200, {255, 255, 255, 255}, 0));

        eFont* f = Create<eFont>(203);
        cArray<cHandleT<eMaterial>> pages;
        pages.InsertAt(0, cHandleT<eMaterial>(m));
        f->SetPageMaterials(pages);
        cArray<eFontCharKern> glyphs;
        eFontCharKern a;
        a.character = L'A';
        a.width = a.height = a.advance = 4;
        glyphs.InsertAt(0, a);
        f->SetGlyphs(glyphs);
        f->SetLineHeight(4.0f);
        f->Reset(cMemPool::GetPoolFromPtr(f), false);
        f->SetFlags(cObject::kLoaded);

        render::FontStyleDesc sd;
        sd.fonts = {R(render::kFontTypeId, 203)};
        sd.scales = {10.0f};
        sd.colours = {0xFFFF0000u, 0xFF808080u, 0xFF0000FFu, 0xFF00FF00u, 0xFF000000u};
        Write(eFontStyle::Type(), render::kFontStyleTypeId, 204,
              [&](DataFileWriter& w) { render::WriteFontStyle(w, sd); });
        style = Load<eFontStyle>(204);
        ASSERT_NE(style, nullptr);
        ASSERT_EQ(style->GetFont(0).Get(), f);
    }
    static WidgetData TextW(uint32_t kind, uint16_t buffer, std::array<float, 2> minSize = {0, 0}) {
        WidgetData d = W(kind, "t", 1);
        d.flags = 3 | 4;
        d.bufferLength = buffer;
        d.minSize = minSize;
        return d;
    }
    static void Clear() {
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, GXColor{0, 0, 0, 255});
    }
    // Every pixel outside columns x0..x1 and rows z0..z1 (z up) is black.
    static int LitOutside(int x0, int x1, int z0, int z1) {
        int lit = 0;
        for (int z = 0; z < 480; ++z)
            for (int x = 0; x < 640; ++x) {
                if (x >= x0 && x <= x1 && z >= z0 && z <= z1) continue;
                const GXColor c = Pixel(x, z);
                if (c.r || c.g || c.b) ++lit;
            }
        return lit;
    }
    // The window 120 x 40 round the centre (columns 260 to 379, rows z 220 to 259)
    // is lit in the colour throughout, and nothing beside it.
    static void ExpectOnlyTheCentreWindow(int r, int g, int b) {
        int wrong = 0;
        for (int z = 220; z <= 259; ++z)
            for (int x = 260; x <= 379; ++x) {
                const GXColor c = Pixel(x, z);
                if (std::abs(c.r - r) > 2 || std::abs(c.g - g) > 2 || std::abs(c.b - b) > 2) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(LitOutside(260, 379, 220, 259), 0);
        for (int x : {260, 320, 379}) {
            ExpectColour(x, 220, r, g, b);
            ExpectColour(x, 259, r, g, b);
            ExpectColour(x, 219, 0, 0, 0);
            ExpectColour(x, 260, 0, 0, 0);
        }
        for (int z : {220, 240, 259}) {
            ExpectColour(260, z, r, g, b);
            ExpectColour(379, z, r, g, b);
            ExpectColour(259, z, 0, 0, 0);
            ExpectColour(380, z, 0, 0, 0);
        }
    }

    eFontStyle* style = nullptr;
};

TEST_F(gcUITextDrawTest, AFullScreenDialogsTextBoxPrintsItsGlyphInTheStatesColour) {
    const eVideo::eVideoMode savedMode = eVideo::s_videoMode;
    eVideo::s_videoMode = static_cast<eVideo::eVideoMode>(2);
    gcUI& full = gcUI::s_fullscreenUI;
    full.SetViewport(static_cast<const eViewport*>(nullptr));
    full.SetLocalToWorld(eCamera::kDefaultFOV);
    gcUITemplateInstance* d = Build({TextW(fixture::ui_id::kTextBox, 4)}, &full);
    ASSERT_NE(d, nullptr);
    auto* box = dcast<gcUITextBoxInstance*>(Child(&d->GetRoot(), 0));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->SetFontStyle(cHandleT<eFontStyle>(style)));
    ASSERT_TRUE(box->SetText(L"A", -1));
    // The glyph covers layer x -20..20 and z -20..20: columns 300 to 339 and rows 220
    // to 259 from the top.
    auto row = [](int x, int r) { return host::GXEfbPixel(static_cast<u32>(x), static_cast<u32>(r)); };
    auto frame = [&] {
        Clear();
        full.CopyUpdateToDrawState();
        eDrawContext screen;
        gcViewport::DrawFullscreen(screen);
    };
    frame();
    EXPECT_FLOAT_EQ(box->GetSize().x, 40.0f);
    for (const auto& in : {std::pair{320, 240}, {300, 220}, {339, 259}}) {
        EXPECT_NEAR(row(in.first, in.second).r, 255, 2) << in.first << "," << in.second;
        EXPECT_NEAR(row(in.first, in.second).g, 0, 2);
    }
    for (const auto& out : {std::pair{299, 240}, {340, 240}, {320, 219}, {320, 260}}) {
        const GXColor c = row(out.first, out.second);
        EXPECT_EQ(c.r + c.g + c.b, 0) << out.first << "," << out.second;
    }
    ASSERT_TRUE(box->Focus(true));
    // Drawing reads the copy: green only after the next copy to draw state.
    Clear();
    eDrawContext screen;
    gcViewport::DrawFullscreen(screen);
    EXPECT_NEAR(row(320, 240).r, 255, 2);
    frame();
    EXPECT_NEAR(row(320, 240).r, 0, 2);
    EXPECT_NEAR(row(320, 240).g, 255, 2);
    EXPECT_EQ(row(340, 240).g, 0);
    full.CloseAllDialogs(true);
    full.CopyUpdateToDrawState();
    eVideo::s_videoMode = savedMode;
}

TEST_F(gcUITextDrawTest, ARenderThreadDrawsTheCopiedTextWhileTheMainThreadChangesItsStyle) {
    const eVideo::eVideoMode savedMode = eVideo::s_videoMode;
    eVideo::s_videoMode = static_cast<eVideo::eVideoMode>(2);
    gcUI& full = gcUI::s_fullscreenUI;
    full.SetViewport(static_cast<const eViewport*>(nullptr));
    full.SetLocalToWorld(eCamera::kDefaultFOV);
    gcUITemplateInstance* d = Build({TextW(fixture::ui_id::kTextBox, 4)}, &full);
    ASSERT_NE(d, nullptr);
    auto* box = dcast<gcUITextBoxInstance*>(Child(&d->GetRoot(), 0));
    ASSERT_NE(box, nullptr);
    // A second style of the same font whose normal colour is blue.
    render::FontStyleDesc sd;
    sd.fonts = {R(render::kFontTypeId, 203)};
    sd.scales = {10.0f};
    sd.colours = {0xFF0000FFu, 0xFF808080u, 0xFF0000FFu, 0xFF00FF00u, 0xFF000000u};
    Write(eFontStyle::Type(), render::kFontStyleTypeId, 205, [&](DataFileWriter& w) { render::WriteFontStyle(w, sd); });
    eFontStyle* blue = Load<eFontStyle>(205);
    ASSERT_NE(blue, nullptr);
    ASSERT_TRUE(box->SetFontStyle(cHandleT<eFontStyle>(style)));
    ASSERT_TRUE(box->SetText(L"A", -1));
    d->UpdateSize();
    full.CopyUpdateToDrawState();

    // The render thread draws the copied frame over and over as the main thread goes
    // on changing the box's style, as a pipelined frame does.
    std::atomic<bool> stop{false};
    std::atomic<int> draws{0};
    std::thread render([&] {
        while (!stop.load() && draws.load() < 2000) {
            eDrawContext screen;
            gcViewport::DrawFullscreen(screen);
            ++draws;
        }
    });
    for (int i = 0; i < 200; ++i) box->SetFontStyle(cHandleT<eFontStyle>(i % 2 ? style : blue));
    while (draws.load() < 3 && draws.load() < 2000) std::this_thread::yield();
    stop = true;
    render.join();
    EXPECT_GE(draws.load(), 3);
    // The last style set was the red one; the copy drawn all along was red too.
    Clear();
    eDrawContext screen;
    gcViewport::DrawFullscreen(screen);
    EXPECT_NEAR(Pixel(320, 240).r, 255, 2);
    EXPECT_NEAR(Pixel(320, 240).b, 0, 2);
    full.CloseAllDialogs(true);
    full.CopyUpdateToDrawState();
    eVideo::s_videoMode = savedMode;
}

TEST_F(gcUITextDrawTest, AScrollingMarqueeDrawsOnlyInsideItsWindow) {
    // A window 100 wide round the centre (columns 270 to 369) and as high as the text
    // (rows z 220 to 259), showing ten glyphs: 400 units of solid red.
    gcUITemplateInstance* i = Build({TextW(fixture::ui_id::kMarquee, 16, {100, 0})});
    ASSERT_NE(i, nullptr);
    auto* m = dcast<gcUIMarqueeInstance*>(Child(&i->GetRoot(), 0));
    ASSERT_NE(m, nullptr);
    m->SetFontStyle(cHandleT<eFontStyle>(style));
    m->SetText(L"AAAAAAAAAA", -1);
    for (float scroll : {0.0f, -30.0f, -290.0f, 60.0f}) {
        SCOPED_TRACE(scroll);
        Clear();
        m->SetScrollPos(scroll);
        Frame(i);
        EXPECT_EQ(LitOutside(270, 369, 220, 259), 0);
    }
    // At position p the text's left edge is at layer x -50 + p: at 60 the window's
    // first 60 units (columns 270 to 329) are empty and the rest red.
    ExpectColour(329, 240, 0, 0, 0);
    ExpectColour(330, 240, 255, 0, 0);
    ExpectColour(368, 250, 255, 0, 0);
    // At -350 it runs from -400 to 0: red up to column 319, then empty.
    Clear();
    m->SetScrollPos(-350.0f);
    Frame(i);
    ExpectColour(271, 230, 255, 0, 0);
    ExpectColour(319, 240, 255, 0, 0);
    ExpectColour(320, 240, 0, 0, 0);
}

TEST_F(gcUITextDrawTest, AClippingWindowCoversExactlyItsOwnRowsAndColumns) {
    // A window 120 x 40 round the centre: columns 260 to 379 and rows z 220 to 259.
    // Its content overfills it, so every pixel of it is lit in the content's colour
    // and none beside it.
    {
        SCOPED_TRACE("marquee");
        // Ten 40 x 40 glyphs from the window's left edge: 400 units of solid red.
        gcUITemplateInstance* i = Build({TextW(fixture::ui_id::kMarquee, 16, {120, 0})});
        ASSERT_NE(i, nullptr);
        auto* m = dcast<gcUIMarqueeInstance*>(Child(&i->GetRoot(), 0));
        ASSERT_NE(m, nullptr);
        m->SetFontStyle(cHandleT<eFontStyle>(style));
        m->SetText(L"AAAAAAAAAA", -1);
        Clear();
        m->SetScrollPos(0.0f);
        Frame(i);
        EXPECT_FLOAT_EQ(m->GetSize().x, 120.0f);
        EXPECT_FLOAT_EQ(m->GetSize().z, 40.0f);
        ExpectOnlyTheCentreWindow(255, 0, 0);
    }
    {
        SCOPED_TRACE("scroll box");
        // A blue child 300 x 120 round the centre of a 120 x 40 canvas.
        WidgetData box = W(ui_id::kScrollBox, "box", 1, {W(ui_id::kSprite, "c", 2)});
        box.canvas = {120, 40};
        box.pivotOrigin = 0;
        gcUITemplateInstance* i = Build({box});
        ASSERT_NE(i, nullptr);
        gcUIWidgetInstance* c = Child(Child(&i->GetRoot(), 0), 0);
        c->SetSprite(cHandleT<eSprite>(Flat(400, {0, 0, 250, 255})));
        c->SetLocalSize(mVec2(300, 120));
        Clear();
        Frame(i);
        EXPECT_FLOAT_EQ(Child(&i->GetRoot(), 0)->GetSize().z, 40.0f);
        ExpectOnlyTheCentreWindow(0, 0, 250);
    }
}

TEST_F(gcUITextDrawTest, AClippingWindowAHairOffThePixelLinesStillCoversItsOwnRowsAndColumns) {
    // The 120 x 40 window moved a fiftieth of a pixel each way in x and in z: its
    // edges project just below or just above the pixel lines 260 / 380 (columns) and
    // 220 / 260 (rows from the top). The nearest line is the edge in every case, so
    // the window is still columns 260 to 379 and rows z 220 to 259.
    constexpr float kHair = 0.02f;
    const struct {
        float dx, dz;
    } cases[] = {{-kHair, -kHair}, {-kHair, kHair}, {kHair, -kHair}, {kHair, kHair}};
    uint32_t id = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dz);
        WidgetData box = W(ui_id::kScrollBox, "box", 1, {W(ui_id::kSprite, "c", 2)});
        box.canvas = {120, 40};
        box.pivotOrigin = 0;
        box.position = {c.dx, 0, c.dz};
        gcUITemplateInstance* i = Build({box});
        ASSERT_NE(i, nullptr);
        gcUIWidgetInstance* content = Child(Child(&i->GetRoot(), 0), 0);
        content->SetSprite(cHandleT<eSprite>(Flat(id, {0, 0, 250, 255})));
        id += 10;
        content->SetLocalSize(mVec2(300, 120));
        Clear();
        Frame(i);
        ExpectOnlyTheCentreWindow(0, 0, 250);
    }
}

TEST_F(gcUITextDrawTest, AFocusedEditBoxShowsItsBlinkingCursorAtTheCursor) {
    // "AA" is 80 x 40 around the centre (columns 280 to 359); the cursor sprite, one
    // text unit wide and the line high, stands where the second glyph starts: columns
    // 320 to 329, drawn over the glyph.
    eSpriteSimple* cursor = Flat(300, {0, 0, 250, 255});
    cursor->SetSize(mVec2(1, 4));
    gcUITemplateInstance* i = Build({TextW(fixture::ui_id::kEditBox, 16)});
    ASSERT_NE(i, nullptr);
    auto* e = dcast<gcUIEditBoxInstance*>(Child(&i->GetRoot(), 0));
    ASSERT_NE(e, nullptr);
    // The data name no cursor sprite (the sprite lives in the renderer's set): give
    // them one and reset from them.
    auto* data = const_cast<gcUIEditBox*>(e->GetEditBoxData());
    data->m_cursorSprite = cHandleT<eSprite>(cursor);
    {
        // The instance lives in its memory block: its parts are replaced inside it.
        gcUIInstanceMemoryScope scope(i);
        e->Reset(&instances, false);
    }
    e->SetFontStyle(cHandleT<eFontStyle>(style));
    e->SetText(L"AA", -1);
    e->SetCursorPos(1);
    Frame(i);
    ExpectColour(324, 240, 255, 0, 0);
    EXPECT_EQ(LitOutside(280, 359, 220, 259), 0);
    ASSERT_TRUE(e->Focus(true));
    Clear();
    Frame(i);
    ExpectColour(320, 240, 0, 0, 250);
    ExpectColour(329, 259, 0, 0, 250);
    ExpectColour(330, 240, 0, 255, 0);
    ExpectColour(319, 240, 0, 255, 0);
    // Thirty frames of ten ticks hide it, thirty more show it again.
    for (int k = 0; k < 30; ++k) e->UpdateFocused(cTimeValue(10), gcEventStackData());
    Clear();
    Frame(i);
    ExpectColour(324, 240, 0, 255, 0);
    for (int k = 0; k < 30; ++k) e->UpdateFocused(cTimeValue(10), gcEventStackData());
    Clear();
    Frame(i);
    ExpectColour(324, 240, 0, 0, 250);
}

}  // namespace
