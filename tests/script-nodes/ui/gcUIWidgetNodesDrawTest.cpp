// Widget actions seen in pixels, through the full-screen layer's real draw path over
// a frame: a text colour set by script reaches a focused box's glyph at the next copy
// to draw state, and a scripted fade covers the screen with its material.
#include "tests/ui/UIDrawFixture.h"

#include "script-nodes/ui/gcUIWidgetBehaviourNodes.h"
#include "script-nodes/ui/gcUIWidgetContentNodes.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/script-nodes/ui/WidgetNodeScene.h"
#include "tests/support/NodeHarness.h"

namespace uiwidgetnodes {
namespace {

// One glyph 'A' fills a solid white 4 x 4 page with nearest filtering; the style
// prints it ten times as large, so a text box holding "A" is a 40 x 40 square round
// the centre: columns 300 to 339, rows 220 to 259 from the top. Colour 0 is red and
// colour 3 (focused) green; white texels take the text colour.
class gcUIWidgetNodesDrawTest : public uidraw::UIDrawTest {
protected:
    void SetUp() override {
        UIDrawTest::SetUp();
        savedMode = eVideo::s_videoMode;
        eVideo::s_videoMode = static_cast<eVideo::eVideoMode>(2);
        savedTime = eConfigBase::s_updateTime;
        eConfigBase::s_updateTime = cTimeValue(20);
        gcUI& full = gcUI::s_fullscreenUI;
        full.SetViewport(static_cast<const eViewport*>(nullptr));
        full.SetLocalToWorld(eCamera::kDefaultFOV);

        eMaterial* page = FlatMaterial(200, Map(200, {255, 255, 255, 255}, 0));
        eFont* f = Create<eFont>(203);
        cArray<cHandleT<eMaterial>> pages;
        pages.InsertAt(0, cHandleT<eMaterial>(page));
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
        tWidgetSee::s_seen = SeenRun();
    }
    void TearDown() override {
        gcUI& full = gcUI::s_fullscreenUI;
        full.CloseAllDialogs(true);
        full.GetScreenFader().Reset();
        full.GetLetterboxFader().Reset();
        full.CopyUpdateToDrawState();
        for (gcExpression* n : nodes) delete n;
        eConfigBase::s_updateTime = savedTime;
        eVideo::s_videoMode = savedMode;
        UIDrawTest::TearDown();
    }

    // The node read from its written record in the pool of the renderer's data, whose
    // factory resolves the references.
    gcExpression* Read(const fixture::Node& record) {
        bool ok = false;
        gcExpression* n = nodefiles::ReadNode(disc, "node" + std::to_string(nodes.size()),
                                              nodeharness::RecordFile(record), cMemPool::GetPoolFromPtr(config), &ok);
        EXPECT_TRUE(ok);
        if (n) nodes.push_back(n);
        return n;
    }
    static float Run(const gcExpression* node, std::vector<cBase*> participants) {
        selecttest::Frame frame(std::move(participants));
        return node->Evaluate();
    }
    static void Fill(GXColor c) {
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, c);
    }
    // Row 0 at the top.
    static GXColor At(int x, int row) { return host::GXEfbPixel(static_cast<u32>(x), static_cast<u32>(row)); }
    static void Draw(bool copy) {
        if (copy) gcUI::s_fullscreenUI.CopyUpdateToDrawState();
        eDrawContext screen;
        gcViewport::DrawFullscreen(screen);
    }
    static fixture::UIWidgetRef Participant(int n) {
        fixture::UIWidgetRef r;
        r.primary = n;
        return r;
    }

    eVideo::eVideoMode savedMode{};
    cTimeValue savedTime;
    eFontStyle* style = nullptr;
    std::vector<gcExpression*> nodes;
};

TEST_F(gcUIWidgetNodesDrawTest, AFocusedBoxsScriptedColourShowsAtTheNextCopy) {
    fixture::WidgetData d = W(fixture::ui_id::kTextBox, "t", 1);
    d.flags = 3 | 4;
    d.bufferLength = 4;
    gcUITemplateInstance* dialog = Build({d}, &gcUI::s_fullscreenUI);
    ASSERT_NE(dialog, nullptr);
    auto* box = dcast<gcUITextBoxInstance*>(Child(&dialog->GetRoot(), 0));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->SetFontStyle(cHandleT<eFontStyle>(style)));
    ASSERT_TRUE(box->SetText(L"A", -1));
    ASSERT_TRUE(box->Focus(true));
    Fill({0, 0, 0, 255});
    Draw(true);
    EXPECT_NEAR(At(320, 240).g, 255, 2) << "focused: colour 3";

    // Slot 3 becomes blue; slot 0 (not in use) yellow.
    EXPECT_EQ(Run(Read(fixture::UISetTextColor(Participant(2), 3, 0xFF0000FFu)), {dialog, box}), 1.0f);
    EXPECT_EQ(Run(Read(fixture::UISetTextColor(Participant(2), 0, 0xFFFFFF00u, 1)), {dialog, box}), 1.0f);
    Fill({0, 0, 0, 255});
    Draw(false);
    EXPECT_NEAR(At(320, 240).g, 255, 2) << "drawing reads the copy made before";
    EXPECT_NEAR(At(320, 240).b, 0, 2);
    Fill({0, 0, 0, 255});
    Draw(true);
    for (const auto& in : {std::pair{320, 240}, {300, 220}, {339, 259}}) {
        const GXColor c = At(in.first, in.second);
        EXPECT_NEAR(c.r, 0, 2) << in.first << "," << in.second;
        EXPECT_NEAR(c.g, 0, 2);
        EXPECT_NEAR(c.b, 255, 2);
    }
    for (const auto& out : {std::pair{299, 240}, {340, 240}}) {
        const GXColor c = At(out.first, out.second);
        EXPECT_EQ(c.r + c.g + c.b, 0) << out.first << "," << out.second;
    }
}

TEST_F(gcUIWidgetNodesDrawTest, AOneSecondScriptedFadeInCoversTheScreenInBlack) {
    eMaterial* black = FlatMaterial(300, Map(300, {0, 0, 0, 255}));
    const fixture::ObjRef material{eMaterial::Type()->GetTypeId(), kGuid, 302};
    fixture::FadeData d;
    d.flags = 0x2 | 0x4;
    d.placement = 1;
    d.material = material;
    d.duration = fixture::Num(1);
    d.completed = {WidgetSee()};
    d.params = {fixture::Num(5), fixture::Num(6)};
    auto* fade = static_cast<gcDoUIFade*>(Read(fixture::UIFade(d)));
    ASSERT_NE(fade, nullptr);
    ASSERT_EQ(fade->m_material.Get(), black);
    EXPECT_EQ(Run(fade, {}), 1.0f);
    gcUI& full = gcUI::s_fullscreenUI;
    // 600 ticks, of which the last two updates show no change: 560 effective. After
    // 15 updates of 20 the opacity is 300 / 560, so grey 200 shows 200 x 260 / 560.
    for (int i = 0; i < 15; ++i) full.Update(20, false);
    Fill({200, 200, 200, 255});
    Draw(true);
    EXPECT_NEAR(At(320, 240).r, 93, 2);
    EXPECT_EQ(tWidgetSee::s_seen.runs, 0);
    for (int i = 15; i < 30; ++i) full.Update(20, false);
    EXPECT_EQ(tWidgetSee::s_seen.runs, 1) << "at the thirtieth update";
    full.Update(20, false);
    EXPECT_EQ(tWidgetSee::s_seen.runs, 1) << "once";
    EXPECT_EQ(tWidgetSee::s_seen.params[0], 5.0f);
    EXPECT_EQ(tWidgetSee::s_seen.params[1], 6.0f);
    Fill({200, 200, 200, 255});
    Draw(true);
    for (const auto& p : {std::pair{320, 240}, {0, 0}, {639, 479}}) {
        const GXColor c = At(p.first, p.second);
        EXPECT_EQ(c.r + c.g + c.b, 0) << p.first << "," << p.second;
    }
}

}  // namespace
}  // namespace uiwidgetnodes
