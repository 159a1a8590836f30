// An interface panel standing in a world, drawn through world cameras: the world
// culls the panel, its record goes through the renderer's bin, and the panel draws
// its layer's dialogs, holding their textures from the cull to the draw; a change to
// its draw list reaches the pixels through the world's copy alone. And a geom widget
// in a dialog, whose geom lives in its layer's world. Pixels are worked out by hand
// from the camera's view and the panel's width in the world.
#include <functional>

#include "game/gcInterfaceHooks.h"
#include "platform/eConfigBase.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eRenderer.h"
#include "scene/eWorld.h"
#include "tests/support/TestGeoms.h"
#include "tests/ui/UIDrawFixture.h"
#include "tools/lib/UIEmbedWriter.h"
#include "ui/gcUIGeomWidget.h"

namespace uidraw {

// A flat sprite that counts the texture references the layer takes for it.
class tRefCountSprite : public eSpriteSimple {
    cDECLARE_TYPE(tRefCountSprite)
    explicit tRefCountSprite(cBase* owner) : eSpriteSimple(owner) {}
    bool RefsTextures() const override { return true; }
    void RefTextures(eDrawContext&, bool on) const override { refs += on ? 1 : -1; }
    mutable int refs = 0;
};
cDEFINE_TYPE(tRefCountSprite, eSpriteSimple, 0x7E5A09B1u, "Test Ref Count Sprite", nullptr, nullptr, 4, 0);

namespace {

class gcUIGeomPanelDrawTest : public UIDrawTest {
protected:
    void SetUp() override {
        UIDrawTest::SetUp();
        ASSERT_TRUE(eDrawContext::Initialize());
    }
    void TearDown() override {
        fixture::Hooks().Reset();
        layer.CloseAllDialogs(true);
        delete panel;
        delete panelTemplate;
        // The fixture's context may hold arrays in the pool's memory.
        FreshDrawContext();
        eDrawContext::Uninitialize();
        UIDrawTest::TearDown();
    }

    // A renderer whose one bin takes the infos of material type 30 into the frame
    // buffer; the panel queues its record with the renderer's own type, 30 unless
    // given.
    eRenderer* PanelRenderer(uint32_t ownType = 30, uint32_t n = 31) {
        WriteType(30);
        WriteType(ownType);
        render::RendererDesc r;
        render::BufferDesc buffer;
        buffer.key = 1;
        r.buffers = {render::BufferRecord(buffer)};
        render::BinDesc bin;
        bin.entry.output = 1;
        bin.materialType = TypeRef(30);
        bin.pass = R(render::kRenderPassTypeId, kPassBase);
        r.entries = {render::BinRecord(bin)};
        r.materialTypes[0] = TypeRef(ownType);
        WriteRenderer(n, r);
        return Load<eRenderer>(n);
    }
    // The panel's template read from its file, and the panel made from it.
    gcUIGeom* Panel(float worldWidth) {
        fixture::UIGeomTemplateData d;
        d.worldWidth = worldWidth;
        fixture::DataFileWriter w;
        fixture::WriteUIGeomTemplate(w, d);
        disc.Write("panel.gt", w.Finish());
        panelTemplate = static_cast<gcUIGeomTemplate*>(gcUIGeomTemplate::New(&instances, nullptr));
        cFile f;
        EXPECT_TRUE(f.Open("panel.gt") && panelTemplate->Read(f, &instances));
        panelTemplate->SetFlags(cObject::kLoaded);
        eGeom* g = nullptr;
        eGeomTemplate::CreateAndResetInstance(&instances, nullptr, panelTemplate, &g);
        panel = dcast<gcUIGeom*>(g);
        return panel;
    }
    // The panel standing at `at` in the world, active, with a dialog whose one
    // sprite widget covers the 640 x 480 interface; the widget.
    gcUIWidgetInstance* Stand(eWorld& world, const mVec3& at, eSprite* sprite) {
        gcUIGeom* g = Panel(2.0f);
        EXPECT_NE(g, nullptr);
        if (!g) return nullptr;
        mOCS frame = mOCS::Identity();
        frame.position = at;
        g->SetLocalToParent(frame);
        g->AddToWorld(&world);
        g->SetGeomFlagsOnOff(eGeom::kActive, 0);
        return Cover(sprite);
    }
    // Another dialog on the panel whose one sprite widget covers the interface.
    gcUIWidgetInstance* Cover(eSprite* sprite) {
        gcUITemplateInstance* dialog = Build({W(ui_id::kSprite, "s", 1)}, &panel->GetUI());
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return nullptr;
        gcUIWidgetInstance* w = Child(&dialog->GetRoot(), 0);
        w->SetSprite(cHandleT<eSprite>(sprite));
        w->SetLocalSize(mVec2(640, 480));
        return w;
    }
    // The panel's update and its copy for drawing.
    void Step(eWorld& world) {
        ASSERT_TRUE(panel->GetUI().NeedsUpdate()) << "an open dialog keeps the layer updating";
        panel->Update(cTimeValue(0), cTimeValue(20));
        world.CleanGeomStateChangedList();
        panel->CopyUpdateToDrawState();
    }
    void Close() {
        panel->GetUI().CloseAllDialogs(true);
        panel->GetUI().FreeDynamicInstances();
    }
    // One frame of the world's view: cull, then the renderer's entries.
    void DrawWorld(eWorld& world, eRenderer* renderer, const eCamera& camera) {
        eDrawContext context;
        context.SetDefaults();
        context.SetWorld(&world);
        context.Reset(1, 0x3000);
        context.AddPrimaryCull(cHandleT<eRenderer>(renderer), camera, viewport, camera.GetWorldFrustum(),
                               camera.GetPosition(), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        context.Cull(false, 0.0f, -1);
        const eDrawContext::eInfoGroup* group = context.GetPrimaryCull(0)->groups[0];
        queued = 0;
        for (const eDrawContext::eInfo* i = group ? group->first : nullptr; i; i = i->next) {
            ++queued;
            depth = i->distance;
        }
        if (afterCull) afterCull();
        context.Draw();
        context.SetWorld(nullptr);
    }
    void Black() {
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, GXColor{0, 0, 0, 255});
    }

    gcUIGeomTemplate* panelTemplate = nullptr;
    gcUIGeom* panel = nullptr;
    int queued = 0;
    float depth = -1.0f;
    std::function<void()> afterCull;
};

TEST_F(gcUIGeomPanelDrawTest, ASpriteFillingADialogOnThePanelColoursThePanelsPixelsInTheWorldView) {
    eRenderer* renderer = PanelRenderer();
    ASSERT_TRUE(Loaded(renderer));
    ASSERT_NE(renderer->GetMaterialType().Get(), nullptr);
    ASSERT_EQ(renderer->GetMaterialType()->GetGUID(), G(30));
    eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>(renderer);

    // A 640 x 480 interface on a panel 2 world units wide: 1/320 unit per interface
    // unit, so the panel is 2 wide and 1.5 high, centred where the geom stands.
    eWorld world;
    ASSERT_NE(Stand(world, mVec3(0.5f, 5.0f, 0.25f), Flat(10, {200, 40, 60, 255})), nullptr);

    // The camera at the origin looking along +y with 90 degrees both ways (square
    // field, no viewport aspect): a point (x, 5, z) lands at column 320 + 320 x / 5
    // and row 240 + 240 z / 5 from the bottom.
    eCamera camera{0};
    camera.SetViewport(&viewport, false);
    camera.SetFOV(90.0f, 0.5f, 100.0f);

    struct Case {
        float opacity;
        int r, g, b;
    };
    // The flat sprite at the panel's opacity over black.
    const Case cases[] = {{1.0f, 200, 40, 60}, {0.5f, 100, 20, 30}, {0.0f, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        Black();
        panel->SetOpacity(c.opacity);
        Step(world);
        DrawWorld(world, renderer, camera);
        EXPECT_EQ(queued, c.opacity > 0.0f ? 1 : 0) << "one record, none when see-through";
        // x from 0.5 - 1 to 0.5 + 1: columns 288 to 415; z from 0.25 - 0.75 to
        // 0.25 + 0.75: rows 216 to 287.
        for (int x : {290, 320, 352, 413})
            for (int z : {218, 240, 252, 285}) ExpectColour(x, z, c.r, c.g, c.b);
        for (const auto& out : {std::pair{285, 252}, {418, 252}, {352, 213}, {352, 290}, {200, 240}, {500, 400}})
            ExpectColour(out.first, out.second, 0, 0, 0);
        if (c.opacity > 0.0f) {
            // Sorted by the distance to the panel, sqrt(0.5^2 + 5^2 + 0.25^2), in
            // units of the configured field of view.
            EXPECT_NEAR(depth, 5.0311529f * 90.0f / eConfigBase::s_pInstance->fDefaultFOV, 1e-4f);
        }
    }

    // Seen square on through a box 8 x 6 wide, 80 pixels a unit: columns 280 to
    // 439, rows 200 to 319; an orthographic view sorts it at depth 0.
    mFrustum box;
    box.SetOrtho(0.5f, 100.0f, -4.0f, 4.0f, 3.0f, -3.0f);
    camera.SetFrustum(box);
    Black();
    panel->SetOpacity(1.0f);
    Step(world);
    DrawWorld(world, renderer, camera);
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(depth, 0.0f);
    for (int x : {282, 360, 437})
        for (int z : {202, 260, 317}) ExpectColour(x, z, 200, 40, 60);
    for (const auto& out : {std::pair{277, 260}, {442, 260}, {360, 197}, {360, 322}})
        ExpectColour(out.first, out.second, 0, 0, 0);
    Close();
}

TEST_F(gcUIGeomPanelDrawTest, TheLayersTexturesAreHeldOnlyWhileARecordWaitsToDraw) {
    auto* sprite = static_cast<tRefCountSprite*>(tRefCountSprite::New(&instances, nullptr));
    sprite->SetGUID(G(60));
    ASSERT_TRUE(cManager::Add(sprite));
    sprite->SetMaterial(cHandleT<eMaterial>(FlatMaterial(61, Map(64, {10, 220, 90, 255}))));
    eWorld world;
    ASSERT_NE(Stand(world, mVec3(0.0f, 5.0f, 0.0f), sprite), nullptr);
    eCamera camera{0};
    camera.SetViewport(&viewport, false);
    camera.SetFOV(90.0f, 0.5f, 100.0f);

    // A renderer that bins its own type: referenced at the cull, let go after the
    // panel drew. One whose own type no bin takes: the record goes nowhere, and
    // neither may the references, frame after frame.
    struct Case {
        const char* what;
        uint32_t ownType, n;
        int records;
        int r, g, b;  // the screen's centre
    };
    const Case cases[] = {{"taken", 30, 31, 1, 10, 220, 90}, {"no bin takes it", 32, 33, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eRenderer* renderer = PanelRenderer(c.ownType, c.n);
        ASSERT_TRUE(Loaded(renderer));
        eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>(renderer);
        int held = -1;
        afterCull = [&] { held = sprite->refs; };
        for (int frame = 0; frame < 3; ++frame) {
            Black();
            Step(world);
            DrawWorld(world, renderer, camera);
            EXPECT_EQ(queued, c.records);
            EXPECT_EQ(held, c.records) << "held from the cull to the draw, frame " << frame;
            EXPECT_EQ(sprite->refs, 0) << "frame " << frame;
            ExpectColour(320, 240, c.r, c.g, c.b);
        }
    }
    Close();
    cManager::Remove(sprite);
    delete sprite;
}

TEST_F(gcUIGeomPanelDrawTest, ADrawListChangeInAFrameWithoutAPanelUpdateReachesThePixels) {
    eRenderer* renderer = PanelRenderer();
    ASSERT_TRUE(Loaded(renderer));
    eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>(renderer);
    eWorld world;
    // Two dialogs fill the panel: red opened first, green over it.
    gcUIWidgetInstance* red = Stand(world, mVec3(0.0f, 5.0f, 0.0f), Flat(10, {200, 40, 60, 255}));
    ASSERT_NE(red, nullptr);
    ASSERT_NE(Cover(Flat(20, {30, 200, 90, 255})), nullptr);
    eCamera camera{0};
    camera.SetViewport(&viewport, false);
    camera.SetFOV(90.0f, 0.5f, 100.0f);
    Black();
    Step(world);
    DrawWorld(world, renderer, camera);
    ExpectColour(320, 240, 30, 200, 90);

    // A script focuses the red dialog after the panel's update: it goes to the top of
    // the draw list, and the world's copy step alone must carry that to the panel.
    gcUIDialogInstance* first = red->GetDialog();
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(first->IsFocused());
    panel->GetUI().FocusDialog(first);
    ASSERT_TRUE(first->IsFocused());
    EXPECT_TRUE(panel->IsOnStateChangedList());
    world.CleanGeomStateChangedList();
    EXPECT_EQ(panel->GetUI().GetFirstCmd(), nullptr) << "the queued move was applied";
    Black();
    DrawWorld(world, renderer, camera);
    // The panel is 2 x 1.5 units at 5 units: columns 288 to 351, rows 216 to 263.
    for (int x : {290, 320, 349})
        for (int z : {218, 240, 261}) ExpectColour(x, z, 200, 40, 60);
    Close();
}

TEST_F(gcUIGeomPanelDrawTest, AGeomWidgetInADialogDrawsItsGeomWhereItsLayerLastCopiedIt) {
    eRenderer* renderer = PanelRenderer();
    ASSERT_TRUE(Loaded(renderer));
    eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>(renderer);
    auto* t = Create<tDynamicGeomTemplate>(70);
    ASSERT_NE(t, nullptr);
    t->SetFlags(cObject::kLoaded);
    // The geom draws a square of side 2 in its own units under its copied frame and
    // drawn scale: in a 40 x 40 widget one unit is 20, so the square fills the widget.
    eSpriteSimple* square = Flat(80, {30, 200, 90, 255});
    square->SetSize(mVec2(2, 2));
    fixture::Hooks().cull = [&](const eGeom& g, eDrawContext& dc, const eCamera&, unsigned int, unsigned int,
                                unsigned int) {
        dc.AddInfo(renderer->GetMaterialType(), eMaterialRenderState::kBlendAlpha, 0, 0, 0, 1, 0, &g, 0, 0.0f, 1.0f,
                   0);
    };
    fixture::Hooks().draw = [&](const eGeom& g, eDrawContext& dc, const eCamera& cam, const eDrawContext::eInfo&) {
        const eGeom::eGeomDrawState& s = g.GetDrawState();
        mOCS f = s.localToWorld;
        f.basis.X.Scale(s.scale);
        f.basis.Y.Scale(s.scale);
        f.basis.Z.Scale(s.scale);
        square->Draw(dc, cam, f, 1.0f, 0, nullptr);
    };
    const fixture::ObjRef ref{tDynamicGeomTemplate::Type()->GetTypeId(), kGuid, 70};
    // The widget's data finds the geom's template in the renderer configuration's set.
    cFactory* savedFactory = instances.GetFactory();
    instances.SetFactory(config);
    gcUITemplateInstance* d = Build({fixture::GeomWidget(W(0, "geom", 1), ref, {40, 40})}, &layer);
    instances.SetFactory(savedFactory);
    ASSERT_NE(d, nullptr);
    auto* w = dcast<gcUIGeomWidgetInstance*>(Child(&d->GetRoot(), 0));
    ASSERT_NE(w, nullptr);
    auto* geom = dcast<eDynamicGeom*>(w->GetGeom());
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(geom->GetWorld(), layer.GetWorld()) << "the geom lives in its layer's world";

    // The layer's origin at the screen's centre; a frame is its update, copy and draw.
    layer.SetLocalToWorld(mOCS(mVec3(320.0f, 0.5f, 240.0f), mOCS::Identity().basis));
    auto frame = [&] {
        Black();
        layer.Update(cTimeValue(20), false);
        layer.CopyUpdateToDrawState();
        layer.Draw(dc, view, 1.0f);
    };
    struct Case {
        float x, z;      // where the geom is moved, in widget units
        int x0, z0;      // the square's first column and row: 320 - 20 + x, 240 - 20 + z
    };
    const Case cases[] = {{0, 0, 300, 220}, {30, -50, 330, 170}, {-100, 60, 200, 280}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        mOCS at = mOCS::Identity();
        at.position.Set(c.x, 0.0f, c.z);
        geom->SetLocalToParent(at);
        frame();
        for (int x : {c.x0, c.x0 + 20, c.x0 + 39})
            for (int z : {c.z0, c.z0 + 20, c.z0 + 39}) ExpectColour(x, z, 30, 200, 90);
        for (const auto& out : {std::pair{c.x0 - 1, c.z0 + 20}, {c.x0 + 40, c.z0 + 20}, {c.x0 + 20, c.z0 - 1},
                                {c.x0 + 20, c.z0 + 40}})
            ExpectColour(out.first, out.second, 0, 0, 0);
    }
    layer.CloseAllDialogs(true);
    EXPECT_EQ(layer.GetWorld()->GetFirstStateChanged(), nullptr);
}

// The map asks each viewport's layer to hold its textures around the viewport's draw;
// the interface answers from start-up on, with nothing installed by the test.
TEST_F(gcUIGeomPanelDrawTest, TheMapsTextureReferencesReachTheViewportsLayer) {
    ASSERT_NE(gcInterfaceHooks::s_viewportRefTextures, nullptr);
    ASSERT_TRUE(gcViewport::Initialize());
    auto* sprite = static_cast<tRefCountSprite*>(tRefCountSprite::New(&instances, nullptr));
    sprite->SetGUID(G(70));
    ASSERT_TRUE(cManager::Add(sprite));
    sprite->SetMaterial(cHandleT<eMaterial>(FlatMaterial(71, Map(74, {10, 220, 90, 255}))));
    gcUI& ui = gcViewport::Get(0)->GetUI();
    ui.SetFlags(gcUI::kRefTextures, 0);
    gcUITemplateInstance* dialog = Build({W(ui_id::kSprite, "s", 1)}, &ui);
    ASSERT_NE(dialog, nullptr);
    gcUIWidgetInstance* w = Child(&dialog->GetRoot(), 0);
    w->SetSprite(cHandleT<eSprite>(sprite));
    w->SetLocalSize(mVec2(640, 480));
    ui.Update(20, false);
    ui.CopyUpdateToDrawState();

    gcInterfaceHooks::ViewportRefTextures(0, dc, true);
    EXPECT_EQ(sprite->refs, 1);
    gcInterfaceHooks::ViewportRefTextures(1, dc, true);
    gcInterfaceHooks::ViewportRefTextures(gcViewport::kNumViewports, dc, true);
    EXPECT_EQ(sprite->refs, 1) << "another viewport's layer, and none";
    gcInterfaceHooks::ViewportRefTextures(0, dc, false);
    EXPECT_EQ(sprite->refs, 0);

    ui.CloseAllDialogs(true);
    ui.FreeDynamicInstances();
    gcViewport::UninitializeViewports();
    cManager::Remove(sprite);
    delete sprite;
}

}  // namespace
}  // namespace uidraw
