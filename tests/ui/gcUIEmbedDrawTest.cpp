// Pixels of the radar and the template widget, worked out by hand: one layer unit
// is one pixel, the layer's origin at the screen's centre (320, 240), z up.
#include "effects/eParticleSystem.h"
#include "effects/eParticleSystemTemplate.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "render/eRenderEntry.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "script/gcNamedSet.h"
#include "tests/ui/UIDrawFixture.h"
#include "tools/lib/UIEmbedWriter.h"
#include "ui/gcUIGeomWidget.h"
#include "ui/gcUIRadar.h"
#include "ui/gcUITemplateWidget.h"

namespace {

using namespace uidraw;
using fixture::ObjRef;

class gcUIEmbedDrawTest : public UIDrawTest {
protected:
    cEnumeration* Enum(uint32_t n, int entries, ObjRef* ref) {
        auto* e = Create<cEnumeration>(n);
        for (int i = 0; i < entries; ++i) e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        e->SetFlags(cObject::kLoaded);
        *ref = {cEnumeration::Type()->GetTypeId(), G(n).a, G(n).b};
        return e;
    }
    static ObjRef Ref(const cObject* o) { return {o->GetType()->GetTypeId(), o->GetGUID().a, o->GetGUID().b}; }
};

TEST_F(gcUIEmbedDrawTest, ARadarDrawsItsIconWhereTheEntityIs) {
    ObjRef centreRef, iconRef, varRef;
    cEnumeration* centreSet = Enum(40, 1, &centreRef);
    cEnumeration* icons = Enum(41, 1, &iconRef);
    cEnumeration* vars = Enum(42, 1, &varRef);
    eSpriteSimple* icon = Flat(50, {250, 20, 30, 255});
    icon->SetSize(mVec2(8, 8));
    // This data set resolves no references on reading: the sets and names are
    // given in code.
    fixture::RadarData r;
    r.flags = 0x20;
    Build({fixture::RadarWidget(W(0, "radar", 1), r)});
    gcUITemplate* tmpl = templates.back();
    tmpl->AddRelationshipSet(centreSet);
    tmpl->SetDefaultRelationship(tmpl->AddRelationshipSet(icons), 0, icon);
    auto* data = dcast<gcUIRadar*>(tmpl->GetRoot()->GetFirstChild());
    ASSERT_NE(data, nullptr);
    data->m_centre = gcEnumEntryPair(centreSet, centreSet->GetEntry(0)->GetHandle());
    data->m_iconSet = gcEnumEntryPair(icons, icons->GetEntry(0)->GetHandle());
    data->m_iconVariable = gcEnumEntryPair(vars, vars->GetEntry(0)->GetHandle());
    gcUITemplateInstance* i = tmpl->CreateDynamicInstance(cGUID());
    ASSERT_NE(i, nullptr);
    made.push_back(i);

    cDynamicMemPool pool{"RadarDraw", 1u << 21, 0, 1.0f};
    auto* t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
    t->SetGUID(G(60));
    cManager::Add(t);
    t->SetFlags(cObject::kLoaded);
    auto* values = static_cast<gcFloatSet*>(gcFloatSet::New(&pool, t));
    values->m_enumeration = cHandleT<cEnumeration>(vars);
    values->m_values.SetSize(1, 0.0f);
    t->m_variableSets.Add(values);
    gcEntity* made[2] = {};
    for (int k = 0; k < 2; ++k) {
        made[k] = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        made[k]->SetGUID(G(61 + static_cast<uint32_t>(k)));
        cManager::Add(made[k]);
        made[k]->SetTemplate(t);
        made[k]->Reset(&pool, true);
        mOCS f = mOCS::Identity();
        f.position.Set(k ? 50.0f : 0.0f, 0.0f, 0.0f);
        made[k]->SetLocalToWorld(f);
        made[k]->Activate(true, false);
    }
    i->SetRelationship(gcEnumEntryPair(centreSet, centreSet->GetEntry(0)->GetHandle()), cHandle(made[0]), false);
    gcUIWidgetInstance* radar = Child(&i->GetRoot(), 0);
    radar->UpdateAppearance(cTimeValue(0), gcEventStackData());
    Frame(i);
    // The 8 x 8 icon centred 50 right of the centre: columns 366 to 373, rows z
    // 236 to 243; nothing at the centre, where the centre entity is left out.
    for (int x : {366, 370, 373})
        for (int z : {236, 240, 243}) ExpectColour(x, z, 250, 20, 30);
    for (const auto& out : {std::pair{365, 240}, {374, 240}, {370, 235}, {370, 244}, {320, 240}})
        ExpectColour(out.first, out.second, 0, 0, 0);
    for (gcEntity* e : made) e->Activate(false, false);
    gcEntity::RemoveAllInactive();
    for (gcEntity* e : made) delete e;
    delete t;
}

TEST_F(gcUIEmbedDrawTest, AGeomWidgetDrawsItsGeomInsideItsBox) {
    // One particle of size 1 at the effect's origin in a 40 x 40 widget 100 right of
    // the centre: one model unit is half the widget, so the particle is a 20 x 20
    // square centred on (420, 240), columns 410 to 429 and rows 230 to 249.
    ASSERT_TRUE(eParticleSystemTemplate::Initialize());
    // The widget culls its geom into the draw context's own lists, for the current
    // renderer; both are put back however the test ends.
    ASSERT_TRUE(eDrawContext::Initialize());
    struct Restore {
        cHandleT<eRenderer> renderer = eDrawContext::s_hCurrentRenderer;
        ~Restore() {
            eDrawContext::s_hCurrentRenderer = renderer;
            eDrawContext::Uninitialize();
        }
    } restore;
    auto* effect = Create<eParticleSystemTemplate>(90);
    // The effect's material is drawn through a renderer whose one bin takes its type.
    eMaterial* material = FlatMaterial(91, Map(91, {40, 220, 90, 255}));
    auto* type = Create<eMaterialType>(95);
    eMaterialTemplate* look = material->m_template.Get();
    look->m_materialType = cHandleT<eMaterialType>(type);
    look->RebuildShaders(cMemPool::GetPoolFromPtr(look));
    auto* renderer = Create<eRenderer>(96);
    auto* bin = static_cast<eRenderBin*>(eRenderBin::New(cMemPool::GetPoolFromPtr(renderer), renderer));
    bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(Find<eRenderPass>(kPassBase)),
             cHandleT<eMaterialLayer>(), 0);
    renderer->AddEntry(bin);
    eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>(renderer);
    effect->hMaterial = cHandleT<eMaterial>(material);
    // Local particles move with the widget; world-space ones would stand in the layer.
    effect->nFlags |= eParticleSystemTemplate::kLocal;
    effect->nMaxParticles = 1;
    effect->fBirthRate = 1000.0f;
    effect->Reset(&instances, false);
    effect->SetFlags(cObject::kLoaded);
    WidgetData geom = fixture::GeomWidget(W(0, "geom", 1), Ref(effect), {40, 40});
    geom.position = {100, 0, 0};
    gcUITemplateInstance* i = Build({geom});
    ASSERT_NE(i, nullptr);
    auto* w = dcast<gcUIGeomWidgetInstance*>(Child(&i->GetRoot(), 0));
    ASSERT_NE(w, nullptr);
    // References are not resolved on reading here: the effect is given in code.
    dcast<gcUIGeomWidget*>(w->GetData())->m_geomTemplate = cHandleT<eGeomTemplate>(effect);
    w->Reset(&instances, true);
    ASSERT_NE(dcast<eParticleSystem*>(w->GetGeom()), nullptr);
    // Shown as its dialog would show it: the effect starts, and a second later it
    // has its particle.
    w->Show(false, true);
    w->Show(true, false);
    w->UpdateGeom(cTimeValue(cTimeValue::kTicksPerSecond));
    w->GetGeom()->CopyUpdateToDrawState();
    // Drawn through a context of its own, gone before the draw context's lists are.
    {
        eDrawContext draw;
        draw.SetCamera(view);
        draw.SetViewport(&viewport, true);
        draw.SetScissor(&viewport, true);
        i->UpdateSize();
        i->UpdateState();
        i->GetRoot().Draw(draw, view, mOCS(mVec3(320.0f, 0.5f, 240.0f), mOCS::Identity().basis), 1.0f);
    }
    // Nothing else is lit: 400 pixels, all inside the square.
    int lit = 0, outside = 0;
    for (int z = 0; z < 480; ++z)
        for (int x = 0; x < 640; ++x) {
            const GXColor c = Pixel(x, z);
            if (!c.r && !c.g && !c.b) continue;
            ++lit;
            if (x < 410 || x > 429 || z < 230 || z > 249) ++outside;
        }
    EXPECT_EQ(lit, 400);
    EXPECT_EQ(outside, 0);
    for (int x : {410, 420, 429})
        for (int z : {230, 240, 249}) ExpectColour(x, z, 40, 220, 90);
    for (const auto& out : {std::pair{409, 240}, {430, 240}, {420, 229}, {420, 250}, {320, 240}})
        ExpectColour(out.first, out.second, 0, 0, 0);
}

TEST_F(gcUIEmbedDrawTest, TheNestedRootDrawsOverTheWidgetsOwnChildren) {
    // The embedded template: a 20 x 20 sprite at its root's centre.
    gcUITemplateInstance* innerHolder = Build({W(ui_id::kSprite, "leaf", 1)});
    gcUITemplate* inner = templates.back();
    (void)innerHolder;
    WidgetData own = W(ui_id::kSprite, "own", 2);
    WidgetData host = fixture::TemplateWidget(W(0, "host", 1, {own}), Ref(inner));
    host.position = {-100, 0, 0};
    gcUITemplateInstance* i = Build({host});
    ASSERT_NE(i, nullptr);
    auto* widget = dcast<gcUITemplateWidgetInstance*>(Child(&i->GetRoot(), 0));
    ASSERT_NE(widget, nullptr);
    // References are not resolved on reading here: the template is given in code.
    dcast<gcUITemplateWidget*>(widget->GetData())->m_template = cHandleT<gcUITemplate>(inner);
    widget->Reset(&instances, true);
    ASSERT_NE(widget->GetNested(), nullptr);
    gcUIWidgetInstance* ownSprite = Child(widget, 0);
    ownSprite->SetSprite(cHandleT<eSprite>(Flat(70, {20, 30, 240, 255})));
    ownSprite->SetLocalSize(mVec2(40, 40));
    gcUIWidgetInstance* leaf = Child(&widget->GetNested()->GetRoot(), 0);
    ASSERT_NE(leaf, nullptr);
    leaf->SetSprite(cHandleT<eSprite>(Flat(80, {240, 200, 20, 255})));
    leaf->SetLocalSize(mVec2(20, 20));
    Frame(i);
    // Both centred at (220, 240): the leaf covers columns 210 to 229 over the own
    // sprite's 200 to 239.
    for (int x : {210, 220, 229}) ExpectColour(x, 240, 240, 200, 20);
    for (int x : {200, 205, 234, 239}) ExpectColour(x, 240, 20, 30, 240);
    ExpectColour(220, 255, 20, 30, 240);
    ExpectColour(199, 240, 0, 0, 0);
    ExpectColour(240, 240, 0, 0, 0);
}

}  // namespace
