// Faders: fade timing over 20-tick updates (instant fades, short fades that jump at
// their end, fades from part way), completion events, pausing, a vanishing
// material; and their pixels through the full-screen layer's real draw path.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/cManager.h"
#include "platform/eConfigBase.h"
#include "platform/eDisplayList.h"
#include "platform/eVideo.h"
#include "render/eMaterial.h"
#include "render/eMaterialProperty.h"
#include "render/eTexture.h"
#include "script/gcEvent.h"
#include "tests/render/MaterialDataFixture.h"
#include "tests/support/WaitUntil.h"
#include "tools/lib/TextureEncoder.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

namespace {

// An expression that counts its runs and remembers its event's first participant.
class tCountRuns : public gcExpression {
    // Supplies the declarations that cDEFINE_TYPE completes below; both have to be present before
    // New can build the expression.
    cDECLARE_TYPE(tCountRuns)
public:
    explicit tCountRuns(cBase* owner) : gcExpression(owner) {}
    float Evaluate() const override {
        // The tally and target are static, which lets a const method change them and lets a test
        // read them without holding the expression itself.
        ++s_nRuns;
        // The parameters are those of the event now running. The null check covers an evaluation
        // with no current parameters, which records a null target.
        const gcEventParams* p = gcEvent::GetCurParams();
        s_pTarget = p ? p->m_pParticipants[0] : nullptr;
        return 1.0f;
    }
    // The expression has no data of its own, only statics, so a copy has nothing to take over.
    void AssignCopy(const cBase*) override {}
    // One counter serves both of the fixture's events. A test that expects 1 therefore also shows
    // that the other event did not run.
    static int s_nRuns;
    static cBase* s_pTarget;
};
int tCountRuns::s_nRuns = 0;
cBase* tCountRuns::s_pTarget = nullptr;
cDEFINE_TYPE(tCountRuns, gcExpression, 0x7E850001u, "Test Count Runs", nullptr, nullptr, 4, 0);

// Sets up two events, a material to fade with and a second object to act as the event's
// participant. The update time matters because a fade is shortened by two updates: at 20 ticks, a
// duration of 1000 has 1000 - 2 x 20 = 960 effective ticks.
class gcUIFaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The update time is a global, so it is kept here and put back in TearDown; otherwise
        // later tests would run with 20.
        savedTime = eConfigBase::s_updateTime;
        eConfigBase::s_updateTime = 20;
        material = static_cast<eMaterial*>(eMaterial::New(nullptr, nullptr));
        material->SetGUID(cGUID(0x7E85, 10));
        cManager::Add(material);
        // This one is never faded with. It is registered under its own GUID so that a handle to it
        // resolves, and a test can compare the participant with a known pointer.
        target = static_cast<eMaterial*>(eMaterial::New(nullptr, nullptr));
        target->SetGUID(cGUID(0x7E85, 11));
        cManager::Add(target);
        event = new (nullptr, __FILE__, __LINE__) gcEvent(nullptr, "OnCompleted");
        event->GetActions().Insert(0, static_cast<gcExpression*>(tCountRuns::New(nullptr, event)));
        other = new (nullptr, __FILE__, __LINE__) gcEvent(nullptr, "OnOther");
        other->GetActions().Insert(0, static_cast<gcExpression*>(tCountRuns::New(nullptr, other)));
        // Statics outlive a test, so counts left by the previous one have to be cleared here.
        tCountRuns::s_nRuns = 0;
        tCountRuns::s_pTarget = nullptr;
    }
    void TearDown() override {
        delete event;
        delete other;
        delete material;
        delete target;
        eConfigBase::s_updateTime = savedTime;
    }
    // Covers fade-ins with the fixture's own material and target. Restart defaults to true; tests
    // that carry on from a present opacity, or fade out, call Fade directly.
    void FadeIn(gcUI::gcFader& f, int duration, bool restart = true, const gcEvent* e = nullptr, bool pauses = false) {
        f.Fade(true, restart, pauses, cHandleT<eMaterial>(material), 0.0f, duration, e, cHandle(target),
               gcEventStackData());
    }

    cTimeValue savedTime;
    eMaterial* material = nullptr;
    eMaterial* target = nullptr;
    gcEvent* event = nullptr;
    gcEvent* other = nullptr;
};

TEST_F(gcUIFaderTest, AnInstantFadeInCompletesInsideFade) {
    gcUI::gcFader f;
    FadeIn(f, 0, true, event);
    EXPECT_TRUE(f.IsActive());
    EXPECT_FLOAT_EQ(f.GetOpacity(), 1.0f);
    // The count is already 1 before any Update, so the event ran within the Fade call.
    EXPECT_EQ(tCountRuns::s_nRuns, 1);
    EXPECT_EQ(tCountRuns::s_pTarget, target);
    f.Update(20);
    EXPECT_EQ(tCountRuns::s_nRuns, 1) << "the event is taken when it runs";
    EXPECT_TRUE(f.IsActive()) << "a faded-in fader keeps covering";
}

TEST_F(gcUIFaderTest, AnInstantFadeOutCompletesAtTheNextUpdate) {
    gcUI::gcFader f;
    // Starts from full cover and passes no event, so the count is still 0 when the fade-out
    // begins.
    FadeIn(f, 0);
    f.Fade(false, false, false, cHandleT<eMaterial>(material), 0.0f, 0, event, cHandle(target), gcEventStackData());
    EXPECT_TRUE(f.IsActive());
    // Unlike the instant fade-in, nothing changes until an update: the fader still covers fully
    // and the event has yet to run.
    EXPECT_FLOAT_EQ(f.GetOpacity(), 1.0f);
    EXPECT_EQ(tCountRuns::s_nRuns, 0);
    f.Update(20);
    EXPECT_FALSE(f.IsActive());
    EXPECT_FLOAT_EQ(f.GetOpacity(), 0.0f);
    EXPECT_EQ(tCountRuns::s_nRuns, 1);
}

TEST_F(gcUIFaderTest, AFadeOfTwoUpdatesOrLessJumpsAtItsEnd) {
    gcUI::gcFader f;
    FadeIn(f, 40);
    // 40 - 2 x 20 leaves no ticks to fade over, so there is no value in between: the first update
    // still gives 0 and the second gives 1.
    EXPECT_EQ(f.GetEffectiveDuration(), 0);
    f.Update(20);
    EXPECT_FLOAT_EQ(f.GetOpacity(), 0.0f);
    f.Update(20);
    EXPECT_FLOAT_EQ(f.GetOpacity(), 1.0f);
}

TEST_F(gcUIFaderTest, FromFortyPerCentTheFadeInReachesFullOnTheSeventeenthUpdate) {
    gcUI::gcFader f;
    FadeIn(f, 0);
    // 1000 ticks out (960 effective), skipped once, then 576 ticks: 1 - 576/960 = 0.4.
    f.Fade(false, false, false, cHandleT<eMaterial>(material), 0.0f, 1000, nullptr, cHandle(), gcEventStackData());
    f.Update(576);
    ASSERT_NEAR(f.GetOpacity(), 0.4f, 1e-6f);
    // With restart false the fade goes on from 0.4 instead of 0. The effective length is 600 - 40
    // = 560 ticks for a whole fade, of which 0.6 x 560 = 336 remain.
    f.Fade(true, false, false, cHandleT<eMaterial>(material), 0.0f, 600, event, cHandle(target), gcEventStackData());
    EXPECT_EQ(f.GetEffectiveDuration(), 560);
    int reached = 0;
    for (int i = 1; i <= 30; ++i) {
        f.Update(20);
        if (!reached && f.GetOpacity() >= 1.0f) reached = i;
        // The event waits for the full 600 ticks, which is update 30 (30 x 20), although the
        // opacity is full well before that.
        EXPECT_EQ(tCountRuns::s_nRuns, i == 30 ? 1 : 0) << i;
    }
    // 336 ticks at 20 an update is 16.8, so the opacity first reaches 1 on update 17.
    EXPECT_EQ(reached, 17);
    EXPECT_TRUE(f.IsActive());
}

TEST_F(gcUIFaderTest, ANewFadeDropsTheOldEvent) {
    gcUI::gcFader f;
    FadeIn(f, 100, true, other);
    // Replaces the 100-tick fade before any update. The two updates below complete this 40-tick
    // one, and a count of 1 shows that the replaced event ran neither at the change nor later.
    FadeIn(f, 40, true, event);
    f.Update(20);
    f.Update(20);
    EXPECT_EQ(tCountRuns::s_nRuns, 1);
    EXPECT_EQ(f.GetEvent(), nullptr);
    // An empty event is not stored.
    gcEvent empty(nullptr, "OnNothing");
    FadeIn(f, 40, true, &empty);
    EXPECT_EQ(f.GetEvent(), nullptr);
}

TEST_F(gcUIFaderTest, APausingFadeHoldsTheLayersDialogsUntilItEnds) {
    gcUI layer(nullptr, 0);
    gcUIDialog* t = static_cast<gcUIDialog*>(gcUIDialog::New(nullptr, nullptr));
    gcEventParams params;
    gcUIDialogInstance* d = layer.OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
    ASSERT_NE(d, nullptr);
    // 60 ticks are three updates, and the last argument makes the fade hold the game for that
    // long.
    FadeIn(layer.GetScreenFader(), 60, true, nullptr, true);
    EXPECT_TRUE(layer.PausesGame());
    layer.Update(20, false);
    layer.Update(20, false);
    // Two updates have passed, yet the dialog's clock has not moved while the fade pauses the
    // layer.
    EXPECT_EQ(d->GetTimeOpen(), 0);
    EXPECT_TRUE(layer.PausesGame());
    layer.Update(20, false);  // the fade ends here and releases its pause
    EXPECT_FALSE(layer.PausesGame());
    // The update that ends the fade also counts for the dialog, so the pause has to be released
    // before the dialogs are updated within that same call.
    EXPECT_EQ(d->GetTimeOpen(), 20);
    layer.Update(20, false);
    EXPECT_EQ(d->GetTimeOpen(), 40);
    EXPECT_TRUE(layer.NeedsUpdate());
    // The dialog was opened from t, so it is closed before t is deleted; the layer itself lives
    // until the end of the test.
    layer.CloseAllDialogs(true);
    delete t;
}

TEST_F(gcUIFaderTest, AMaterialThatStopsResolvingResetsTheFader) {
    gcUI layer(nullptr, 0);
    FadeIn(layer.GetLetterboxFader(), 600, true, event, true);
    layer.Update(20, false);
    EXPECT_TRUE(layer.GetLetterboxFader().IsActive());
    delete material;
    // TearDown deletes this pointer too, so it is cleared to keep the material from being deleted
    // twice.
    material = nullptr;
    layer.Update(20, false);
    EXPECT_FALSE(layer.GetLetterboxFader().IsActive());
    EXPECT_FALSE(layer.PausesGame()) << "the pause is released";
    EXPECT_FLOAT_EQ(layer.GetLetterboxFader().GetOpacity(), 0.0f);
    // After the reset the full 600 is reported, not the 560 that the running fade would have had.
    EXPECT_EQ(layer.GetLetterboxFader().GetEffectiveDuration(), 600);
    EXPECT_EQ(tCountRuns::s_nRuns, 0) << "a reset runs no event";
}

// --- Pixels --------------------------------------------------------------------------------

class gcUIFaderPixelTest : public MaterialDataFixture {
protected:
    void SetUp() override {
        MaterialDataFixture::SetUp();
        config = StartPixelDraw(GXColor{0, 0, 0, 255});
        ASSERT_NE(config, nullptr);
        // Square pixels, so one layer unit is one pixel both ways.
        eVideo::s_videoMode = static_cast<eVideo::eVideoMode>(2);
        // Uses map 1 and the numbers 10 and 11, since Flat takes two.
        white = Flat(10, Map(1, 4, 4, {{255, 255, 255, 255}}));
        gcUI::s_fullscreenUI.SetViewport(static_cast<const eViewport*>(nullptr));
        gcUI::s_fullscreenUI.SetLocalToWorld(eCamera::kDefaultFOV);
        savedTime = eConfigBase::s_updateTime;
        eConfigBase::s_updateTime = 20;
    }
    void TearDown() override {
        // The full-screen layer is static and outlives the test. Both faders are reset and the
        // reset state is then copied to the draw side, so neither copy goes on using the white
        // material after the fixture's data is torn down.
        gcUI::s_fullscreenUI.GetScreenFader().Reset();
        gcUI::s_fullscreenUI.GetLetterboxFader().Reset();
        gcUI::s_fullscreenUI.CopyUpdateToDrawState();
        eConfigBase::s_updateTime = savedTime;
        eDisplayList::Uninitialize();
        MaterialDataFixture::TearDown();
    }
    template <typename T>
    T* Create(uint32_t n) {
        // The type requested and the type cast to are both T, which the unchecked cast depends on.
        return static_cast<T*>(config->CreateObject(T::Type(), G(n), false, 0, false));
    }
    eTextureMap* Map(uint32_t n, int w, int h, std::vector<texenc::Rgba> texels) {
        render::TextureMapDesc d;
        d.texture.filter = 0;
        d.texture.width = static_cast<int16_t>(w);
        d.texture.height = static_cast<int16_t>(h);
        d.format = 3;
        d.mipMapped = false;
        d.width = static_cast<uint32_t>(w);
        d.height = static_cast<uint32_t>(h);
        // A single texel is repeated over the whole map, so one white entry at 4 x 4 becomes 16; a
        // longer list goes to the encoder as given.
        if (texels.size() == 1) texels.assign(static_cast<size_t>(w) * h, texels[0]);
        d.image = texenc::EncodeRGBA8(w, h, texels);
        Write(eTexture::Type(), render::kTextureMapTypeId, n,
              [&](DataFileWriter& w2) { render::WriteTextureMap(w2, d); });
        return Load<eTextureMap>(n);
    }
    // Takes two numbers, n for the template and n + 1 for the material, so the caller must leave
    // both free.
    eMaterial* Flat(uint32_t n, eTexture* texture) {
        eMaterialTemplate* t = Create<eMaterialTemplate>(n);
        t->GetRenderState()->m_nDepthFunc = 0;
        t->GetRenderState()->m_nCullMode = eMaterialRenderState::kCullNone;
        // Alpha blending lets the fader's opacity mix with what is behind it; the mid-grey test
        // depends on this.
        t->GetRenderState()->m_nBlendMode = eMaterialRenderState::kBlendAlpha;
        auto* p = static_cast<eMaterialPropertyTexture*>(eMaterialPropertyTexture::New(cMemPool::GetPoolFromPtr(t), t));
        p->m_texture = cHandleT<eTexture>(texture);
        t->m_properties.Add(p);
        eMaterial* m = Create<eMaterial>(n + 1);
        m->m_template = cHandleT<eMaterialTemplate>(t);
        // The texture is put in the material's first slot as well as in the template's property.
        m->EditPlatformData().textures[0] = cHandleT<eTexture>(texture);
        return m;
    }
    // Row 0 at the top of the screen.
    static GXColor Pixel(int x, int row) { return host::GXEfbPixel(static_cast<u32>(x), static_cast<u32>(row)); }
    void DrawFrame() {
        // Drawing reads the draw copy, so without this step the frame would show the state from
        // before the test's updates.
        gcUI::s_fullscreenUI.CopyUpdateToDrawState();
        eDrawContext dc;
        gcViewport::DrawFullscreen(dc);
    }

    eRendererConfig* config = nullptr;
    eMaterial* white = nullptr;
    cTimeValue savedTime;
};

TEST_F(gcUIFaderPixelTest, AHalfOpaqueWhiteScreenFaderGivesMidGrey) {
    gcUI::gcFader& f = gcUI::s_fullscreenUI.GetScreenFader();
    f.Fade(true, true, false, cHandleT<eMaterial>(white), 0.0f, 1000, nullptr, cHandle(), gcEventStackData());
    f.Update(480);  // 480 of 960 effective ticks
    ASSERT_FLOAT_EQ(f.GetOpacity(), 0.5f);
    DrawFrame();
    // White at alpha 0.5 over black: 255 x 0.5 = 127.5.
    const GXColor c = Pixel(320, 240);
    // 127.5 is no whole colour value, so the check allows 2 either way.
    EXPECT_NEAR(c.r, 128, 2);
    EXPECT_NEAR(c.g, 128, 2);
    EXPECT_NEAR(c.b, 128, 2);
    const GXColor corner = Pixel(5, 5);
    EXPECT_NEAR(corner.r, 128, 2) << "the fader covers the whole layer";
}

TEST_F(gcUIFaderPixelTest, LetterboxBarsCoverTheirShareOfTheHeight) {
    gcUI::gcFader& f = gcUI::s_fullscreenUI.GetLetterboxFader();
    f.Fade(true, true, false, cHandleT<eMaterial>(white), 0.0f, 0, nullptr, cHandle(), gcEventStackData());
    ASSERT_FLOAT_EQ(f.GetOpacity(), 1.0f);
    DrawFrame();
    // 7.5 % of 480 = 36 rows at the top (0-35) and at the bottom (444-479), opaque.
    for (int row : {0, 17, 34, 445, 462, 479}) EXPECT_EQ(Pixel(320, row).r, 255) << row;
    // The samples leave out the rows touching each edge (35 and 36, 443 and 444), so rounding at a
    // bar's border cannot decide the result.
    for (int row : {37, 120, 240, 360, 442}) EXPECT_EQ(Pixel(320, row).r, 0) << row;

    // At opacity 0.5 the bars are half as high (18 rows) and still opaque.
    for (u32 y = 0; y < 480; ++y)
        for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, GXColor{0, 0, 0, 255});
    // The frame was blackened first because the bars shrink: rows 18 to 35 would otherwise still
    // be white from the first draw.
    f.Fade(false, true, false, cHandleT<eMaterial>(white), 0.0f, 1000, nullptr, cHandle(), gcEventStackData());
    f.Update(0);
    // 1 - 480 / 960 = 0.5, so each bar is 0.5 x 36 = 18 rows: 0 to 17 and 462 to 479.
    f.Update(480);
    ASSERT_FLOAT_EQ(f.GetOpacity(), 0.5f);
    DrawFrame();
    for (int row : {0, 9, 16, 463, 470, 479}) EXPECT_EQ(Pixel(100, row).r, 255) << row;
    for (int row : {19, 30, 240, 449, 460}) EXPECT_EQ(Pixel(100, row).r, 0) << row;
}

TEST_F(gcUIFaderPixelTest, DrawingReadsOnlyTheDrawCopyWhileTheNextFrameUpdates) {
    gcUI::gcFader& f = gcUI::s_fullscreenUI.GetScreenFader();
    f.Fade(true, true, false, cHandleT<eMaterial>(white), 0.0f, 1000, nullptr, cHandle(), gcEventStackData());
    f.Update(480);
    // The copy is taken before the thread starts and not again while it runs, which fixes frame N
    // at 0.5.
    gcUI::s_fullscreenUI.CopyUpdateToDrawState();
    // Frame N draws on a second thread while frame N+1 updates on this one.
    std::atomic<bool> drawn{false};
    std::thread render([&] {
        eDrawContext dc;
        gcViewport::DrawFullscreen(dc);
        drawn = true;
    });
    // Five updates add 100 ticks, taking the live opacity to 580 / 960, about 0.6. Drawn by
    // mistake, that would give about 154; even one update gives about 133, outside the tolerance
    // below.
    for (int i = 0; i < 5; ++i) gcUI::s_fullscreenUI.Update(20, false);
    // The pixels are read only after the join, when the drawing thread has finished writing them.
    render.join();
    EXPECT_TRUE(drawn);
    EXPECT_NEAR(Pixel(320, 240).r, 128, 2) << "frame N's opacity, whatever the update did";
    EXPECT_GT(f.GetOpacity(), 0.5f);
}

}  // namespace
