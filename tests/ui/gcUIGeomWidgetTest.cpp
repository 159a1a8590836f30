// Geom widgets and interface geoms: the widget's size from its geom, the restart on
// showing, its own draw pass scaled to the widget; the interface geom template's
// block, the panel's scale, activation and deactivation.
#include <random>

#include "core/cFile.h"
#include "core/cManager.h"
#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterialType.h"
#include "render/eRenderer.h"
#include "effects/eParticleSystem.h"
#include "effects/eParticleSystemTemplate.h"
#include "tests/support/OneBinRenderer.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/TestGeoms.h"
#include "tests/ui/UIFixture.h"
#include "tools/lib/UIEmbedWriter.h"
#include "ui/gcUIGeomWidget.h"

namespace uitest {
namespace {

// Builds widgets and panel geoms by hand and checks them mostly through counters and callbacks
// kept in the shared fixture::Hooks(). SetUp makes one loaded geom template and keeps its type and
// guid in geomRef, so that widget data built from geomRef leads back to it. Panels take a longer
// way: their data is written to bytes, put on the disc, read back by the template, and an instance
// is then created from it. No frame loop runs here, so each test calls the update it needs itself
// (UpdateSize, UpdateState, UpdateGeom or the panel's Update) before it reads a result.
class gcUIGeomWidgetTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        fixture::Hooks().Reset();
        geomTemplate = static_cast<tDynamicGeomTemplate*>(
            set->CreateObject(tDynamicGeomTemplate::Type(), cGUID(kGuid, 0x950), false, 0, false));
        // The template is created in place, not read from a file, so the loaded flag is set by
        // hand; Panel does the same after a good read.
        geomTemplate->SetFlags(cObject::kLoaded);
        // Type and guid must be the ones used at the creation above, or widgets built from this
        // reference find no geom.
        geomRef = {tDynamicGeomTemplate::Type()->GetTypeId(), kGuid, 0x950};
    }
    void TearDown() override {
        // A test may leave callbacks here that captured its own locals by reference; they are
        // dropped first, so that nothing in the base tear-down can call them.
        fixture::Hooks().Reset();
        UITest::TearDown();
    }
    gcUIGeomWidgetInstance* Widget(gcUITemplateInstance* i) { return dcast<gcUIGeomWidgetInstance*>(Find(i, "geom")); }
    // Turns the data into file bytes and hands them on; tests of damaged files call the other
    // overload with bytes of their own.
    gcUIGeomTemplate* Panel(const fixture::UIGeomTemplateData& d, bool* ok = nullptr) {
        fixture::DataFileWriter w;
        fixture::WriteUIGeomTemplate(w, d);
        return Panel(w.Finish(), ok);
    }
    // Returns the template even when the read failed, so only ok tells the two apart. Each call
    // takes a new guid and a new file name, which keeps several panels in one test from meeting
    // each other.
    gcUIGeomTemplate* Panel(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
        auto* t = static_cast<gcUIGeomTemplate*>(
            set->CreateObject(gcUIGeomTemplate::Type(), cGUID(kGuid, nextGuid++), false, 0, false));
        const std::string name = "g" + std::to_string(files++) + ".gt";
        disc.Write(name, bytes);
        cFile f;
        const bool read = f.Open(name.c_str()) && t->Read(f, &pool);
        if (read) t->SetFlags(cObject::kLoaded);
        if (ok) *ok = read;
        return t;
    }
    // g stays null when no instance is made. The caller owns the geom and deletes it.
    gcUIGeom* Geom(gcUIGeomTemplate* t) {
        eGeom* g = nullptr;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, t, &g);
        return dcast<gcUIGeom*>(g);
    }

    tDynamicGeomTemplate* geomTemplate = nullptr;
    ObjRef geomRef;
};

TEST_F(gcUIGeomWidgetTest, TheContentSizeIsAHundredTimesTheGeomsRadius) {
    gcUITemplateInstance* i = Build(Root({fixture::GeomWidget(W(0, "geom", 1), geomRef)}));
    gcUIGeomWidgetInstance* w = Widget(i);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetGeom(), nullptr);
    EXPECT_EQ(w->GetGeom()->GetTemplate(), geomTemplate);
    EXPECT_EQ(w->GetGeom()->GetOwner(), w);
    // Radius 0.5 times 100 gives a 50 x 50 widget, so its bounds run from -25 to 25 around the
    // centre.
    w->GetGeom()->SetVisVolume(mVec3(0, 0, 0), 0.5f);
    // The volume was changed on the geom behind the widget's back; the size must be marked dirty
    // for UpdateSize to work it out again.
    w->SetDirtySize();
    i->UpdateSize();
    EXPECT_EQ(w->GetLocalSize(), mVec2(50, 50));
    EXPECT_EQ(w->GetBounds().min, mVec3(-25, 0, -25));
    EXPECT_EQ(w->GetBounds().max, mVec3(25, 0, 25));
    // A reset with the same template keeps the geom.
    eGeom* geom = w->GetGeom();
    w->Reset(&instances, true);
    EXPECT_EQ(w->GetGeom(), geom);
}

TEST_F(gcUIGeomWidgetTest, ShowingAgainRestartsTheGeomAndAForcedShowDoesNot) {
    gcUITemplateInstance* i = Build(Root({fixture::GeomWidget(W(0, "geom", 1), geomRef)}));
    gcUIGeomWidgetInstance* w = Widget(i);
    ASSERT_NE(w->GetGeom(), nullptr);
    // Building the instance may have reset the geom already, so the resets are counted from here.
    const int resets = fixture::Hooks().resets;
    w->Show(false, false);
    EXPECT_FALSE(w->GetGeom()->IsActive());
    EXPECT_EQ(fixture::Hooks().resets, resets);
    w->Show(true, false);
    EXPECT_TRUE(w->GetGeom()->IsActive());
    EXPECT_EQ(fixture::Hooks().resets, resets + 1) << "started over";
    w->Show(true, true);
    EXPECT_EQ(fixture::Hooks().resets, resets + 1) << "a forced show keeps it running";
}

TEST_F(gcUIGeomWidgetTest, TheGeomUpdatesOnlyWhileTheWidgetIsVisible) {
    gcUITemplateInstance* i = Build(Root({fixture::GeomWidget(W(0, "geom", 1), geomRef)}));
    gcUIGeomWidgetInstance* w = Widget(i);
    auto* geom = dcast<eDynamicGeom*>(w->GetGeom());
    ASSERT_NE(geom, nullptr);
    // The flag serves as a probe: it stays set until the geom is really stepped.
    geom->DirtyUpdateFlag(eDynamicGeom::kUpdateOpacity);
    // Hiding and showing are both forced, so that no restart of the geom mixes with the step under
    // test.
    w->Show(false, true);
    w->UpdateGeom(cTimeValue(20));
    EXPECT_TRUE(geom->NeedsUpdate()) << "hidden: no step";
    w->Show(true, true);
    w->UpdateGeom(cTimeValue(20));
    EXPECT_FALSE(geom->NeedsUpdate());
}

TEST_F(gcUIGeomWidgetTest, WorldSpaceParticlesStandWhereTheWidgetIsInHalfWidgetUnits) {
    auto* effect = static_cast<eParticleSystemTemplate*>(
        set->CreateObject(eParticleSystemTemplate::Type(), cGUID(kGuid, 0x951), false, 0, false));
    effect->SetFlags(cObject::kLoaded);
    // Only the place of the effect matters here, so it needs no particles.
    effect->nMaxParticles = 0;
    const ObjRef effectRef{eParticleSystemTemplate::Type()->GetTypeId(), kGuid, 0x951};
    struct Case {
        std::array<float, 2> size;
        mVec3 want;
    };
    // At (100, 0, 50): h = 20 for 40 x 20; a widget of no size leaves the effect be.
    const Case cases[] = {{{40, 20}, mVec3(5, 0, 2.5f)}, {{0, 0}, mVec3(0, 0, 0)}};
    for (const Case& c : cases) {
        WidgetData geom = fixture::GeomWidget(W(0, "geom", 1), effectRef, c.size);
        geom.position = {100, 0, 50};
        gcUITemplateInstance* i = Build(Root({geom}));
        gcUIGeomWidgetInstance* w = Widget(i);
        ASSERT_NE(dcast<eParticleSystem*>(w->GetGeom()), nullptr);
        // This step moves the effect: 100 / 20 = 5 and 50 / 20 = 2.5. With a size of 0 there is
        // nothing to divide by, and it stays at the origin.
        i->UpdateState();
        EXPECT_EQ(w->GetGeom()->GetLocalToWorld().position, c.want) << c.size[0];
    }
}

TEST_F(gcUIGeomWidgetTest, TheDrawPassScalesOneModelUnitToHalfTheWidget) {
    eConfigBase config(nullptr);
    config.nDynamicDisplayListSize = 64 * 1024;
    eVideoPlatform::eFrontEnd frontEnd;
    ASSERT_TRUE(fixture::StartFrames(&frontEnd));
    ASSERT_TRUE(eDrawContext::Initialize());
    {
        // The inner block ends the lives of the bin and the draw context before the draw system is
        // uninitialized and the frames are stopped.
        fixture::OneBinRenderer bin(&pool, 0x7E26);
        // The current renderer is global; it is put back at the end of the block, before the bin
        // that owns this one goes away.
        const cHandleT<eRenderer> savedRenderer = eDrawContext::s_hCurrentRenderer;
        eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>(bin.renderer);
        gcUITemplateInstance* i = Build(Root({fixture::GeomWidget(W(0, "geom", 1), geomRef)}));
        gcUIGeomWidgetInstance* w = Widget(i);
        eGeom* geom = w->GetGeom();
        geom->SetVisVolume(mVec3(0, 0, 0), 0.5f);
        w->SetDirtySize();
        i->UpdateSize();
        i->UpdateState();
        float scaleSeen = 0.0f;
        // One record of the bin's own material type is queued, so the bin takes it and the draw
        // callback runs once.
        fixture::Hooks().cull = [&](const eGeom& g, eDrawContext& dc, const eCamera&, unsigned int, unsigned int,
                                    unsigned int) {
            dc.AddInfo(cHandleT<eMaterialType>(bin.type), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &g, 0,
                       0.0f, 1.0f, 0x7F);
        };
        fixture::Hooks().draw = [&](const eGeom& g, eDrawContext&, const eCamera&, const eDrawContext::eInfo&) {
            // The scale holds only during the pass, so it has to be read from inside the draw.
            scaleSeen = g.GetDrawState().scale;
        };
        eDrawContext dc;
        dc.SetDefaults();
        ASSERT_TRUE(dc.BeginFrame());
        eCamera camera{0};
        mFrustum box;
        box.SetOrtho(0.0f, 1.0f, 0.0f, 640.0f, 480.0f, 0.0f);
        camera.SetFrustum(box);
        // The middle of the 640 x 480 box, at depth 0.5 between its near plane 0 and far plane 1.
        const mOCS centre(mVec3(320.0f, 0.5f, 240.0f), mOCS::Identity().basis);
        const float before = geom->GetDrawState().scale;
        // Drawing the root reaches the geom widget, which culls and draws its geom within this
        // call.
        i->GetRoot().Draw(dc, camera, centre, 1.0f);
        EXPECT_EQ(fixture::Hooks().draws.size(), 1u);
        EXPECT_EQ(scaleSeen, 25.0f) << "half of the 50-unit widget";
        EXPECT_EQ(geom->GetDrawState().scale, before) << "put back after the pass";
        dc.EndFrame();
        eDrawContext::s_hCurrentRenderer = savedRenderer;
    }
    eDrawContext::Uninitialize();
    fixture::StopFrames(frontEnd);
}

TEST_F(gcUIGeomWidgetTest, APanelTemplateSizesItsLayerAndRefusesANarrowInterface) {
    struct Case {
        uint32_t version;
        int32_t width;
        bool loads;
    };
    // Each refused case has one cause: version 3 comes with a good width, and the widths 0 and -5
    // with a good version.
    const Case cases[] = {{1, 640, true}, {2, 640, true}, {3, 640, false}, {2, 0, false}, {2, -5, false}};
    for (const Case& c : cases) {
        fixture::UIGeomTemplateData d;
        d.version = c.version;
        d.width = c.width;
        d.worldWidth = 2.0f;
        bool ok = false;
        Panel(d, &ok);
        EXPECT_EQ(ok, c.loads) << c.version << " " << c.width;
    }
    fixture::UIGeomTemplateData d;
    d.worldWidth = 2.0f;
    d.height = 200;
    gcUIGeom* g = Geom(Panel(d));
    ASSERT_NE(g, nullptr);
    // The height plays no part: 640 x 200 at 2 units wide is only 0.625 high, yet the radius is
    // that of a 2 x 2 square, sqrt(1 + 1).
    EXPECT_FLOAT_EQ(g->GetVisVolume().radius, std::sqrt(2.0f)) << "the half diagonal of a 2-wide square";
    EXPECT_TRUE(g->GetUI().IsGeom());
    // The rectangle is centred on the panel's origin: -640 / 2 and -200 / 2.
    EXPECT_EQ(g->GetUI().GetViewportRect().position, mVec2(-320, -100));
    EXPECT_EQ(g->GetUI().GetViewportRect().size, mVec2(640, 200));
    EXPECT_EQ(g->GetCullFlags(), 5u);
    delete g;
}

TEST_F(gcUIGeomWidgetTest, TruncatedAndFlippedPanelBlocksFailWithoutHarm) {
    fixture::UIGeomTemplateData d;
    d.activation = {CountNode(0)};
    fixture::DataFileWriter w;
    fixture::WriteUIGeomTemplate(w, d);
    const std::vector<uint8_t> bytes = w.Finish();
    for (size_t cut = 1; cut < bytes.size() - 4; cut += 3) {
        // Starts true, so the check fails unless Panel really reports the failed read.
        bool ok = true;
        Panel(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), &ok);
        EXPECT_FALSE(ok) << cut;
    }
    // The fixed seed gives the same 200 flips on each run, so a failing one can be repeated.
    std::mt19937 rng(117);
    for (int n = 0; n < 200; ++n) {
        std::vector<uint8_t> b = bytes;
        b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        bool ok = false;
        gcUIGeomTemplate* t = Panel(b, &ok);
        // One flipped bit may still leave a valid block, so both outcomes are accepted; a template
        // that loaded must also survive making and freeing an instance.
        if (ok) delete Geom(t);
    }
}

TEST_F(gcUIGeomWidgetTest, ActivationRunsTheEventOnceAndDeactivationClosesTheDialogs) {
    fixture::UIGeomTemplateData d;
    d.activation = {CountNode(1)};
    gcUIGeom* g = Geom(Panel(d));
    ASSERT_NE(g, nullptr);
    // Creating the panel does not run the event; only the change to active does.
    EXPECT_EQ(tUICount::s_counts[1], 0);
    g->SetGeomFlagsOnOff(eGeom::kActive, 0);
    EXPECT_EQ(tUICount::s_counts[1], 1);
    g->SetGeomFlagsOnOff(eGeom::kActive, 0);
    EXPECT_EQ(tUICount::s_counts[1], 1) << "already active: nothing";
    gcUIDialogInstance* dialog = Open(g->GetUI(), Root({W(ui_id::kSprite, "s", 1)}));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetUI(), &g->GetUI());
    EXPECT_TRUE(dialog->IsGeom());
    // The first argument sets flags and the second clears them.
    g->SetGeomFlagsOnOff(0, eGeom::kActive);
    EXPECT_TRUE(dialog->IsClosing() || dialog->NeedsDestroy()) << "deactivation closes the layer's dialogs";
    g->SetGeomFlagsOnOff(eGeom::kActive, 0);
    EXPECT_EQ(tUICount::s_counts[1], 2) << "once per activation";
    // The closed dialog belongs to the panel's layer and is freed before the panel is deleted.
    g->GetUI().FreeDynamicInstances();
    delete g;
}

TEST_F(gcUIGeomWidgetTest, ThePanelMapsOneInterfaceUnitToItsShareOfTheWorldWidth) {
    fixture::UIGeomTemplateData d;
    d.worldWidth = 2.0f;
    gcUIGeom* g = Geom(Panel(d));
    ASSERT_NE(g, nullptr);
    Open(g->GetUI(), Root({W(ui_id::kSprite, "s", 1)}));
    mOCS at = mOCS::Identity();
    at.position.Set(10, 20, 30);
    g->SetLocalToParent(at);
    ASSERT_TRUE(g->GetUI().NeedsUpdate());
    g->Update(cTimeValue(0), cTimeValue(20));
    const mOCS& f = g->GetUI().GetLocalToWorld();
    // The interface is 640 units wide and the panel 2, so one interface unit is 2 / 640 = 1/320 of
    // a world unit; the position is the geom's own, unscaled.
    EXPECT_FLOAT_EQ(f.basis.X.x, 1.0f / 320.0f);
    EXPECT_FLOAT_EQ(f.basis.Z.z, 1.0f / 320.0f);
    EXPECT_EQ(f.position, mVec3(10, 20, 30));
    g->GetUI().CloseAllDialogs(true);
    g->GetUI().FreeDynamicInstances();
    delete g;
}

}  // namespace
}  // namespace uitest
