// The renderer configuration: its file in every version, the fields beyond the
// fixed tables, a load that fails at start-up, the reset after a read (pass
// numbers, the current renderer, the sun lights, the decal system), reference
// visiting, the demo disc's configuration and damaged files.
#include "render/eRendererConfig.h"
#include "render/eRendererLightSet.h"

#include <gtest/gtest.h>

#include <vector>

#include "effects/eDecalSystem.h"
#include "effects/eLight.h"
#include "effects/eSunLight.h"
#include "render/eMaterial.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "scene/eGeomTemplate.h"
#include "scene/eOcclusionGeom.h"
#include "tests/render/RenderDataFixture.h"
#include "tools/lib/DemoDisc.h"

// A sun-light template: its instances are sun lights.
class tSunTemplate : public eDynamicGeomTemplate {
    cDECLARE_TYPE(tSunTemplate)
    explicit tSunTemplate(cBase* owner) : eDynamicGeomTemplate(owner) {}
    void AssignCopy(const cBase*) override {}
    // Names the type of geometry made from this template. The configuration makes its sun lights
    // from the templates in its sun slots, so a reference to this one there yields an eSunLight.
    const cType* GetInstanceType() const override { return eSunLight::Type(); }
};
// Registering the type under this id lets a reference in a test's data name it; kSunTemplate below
// must hold the same value, or the sun template references would not reach this class.
cDEFINE_TYPE(tSunTemplate, eDynamicGeomTemplate, 0x7E21A001u, "Test Sun Template", nullptr, nullptr, 4, 0);

namespace {

using render::Ref;
using render::RendererConfigDesc;

constexpr uint32_t kRenderer = render::kRendererTypeId;
const uint32_t kSunTemplate = 0x7E21A001u;

class eRendererConfigTest : public RenderDataFixture {};

TEST_F(eRendererConfigTest, WithoutAConfigurationOcclusionIsOffAndThereAreNoPasses) {
    ASSERT_EQ(eRendererConfig::s_pRendererConfig, nullptr);
    EXPECT_FALSE(eRendererConfig::IsOcclusionEnabled());
    EXPECT_EQ(eRendererConfig::GetNumRenderPasses(), 0);
    // A new configuration starts with occlusion on.
    ASSERT_NE(eRendererConfig::Create(), nullptr);
    EXPECT_TRUE(eRendererConfig::IsOcclusionEnabled());
}

// Every field that a version gate governs is set in the data; each version reads
// only its own, and the fields after each gate still land where they belong.
TEST_F(eRendererConfigTest, EachVersionReadsTheFieldsItHolds) {
    // The plain values differ from the defaults of a new configuration (range 250, occlusion on,
    // m_nUnnamed 1), so a field that was skipped can be told from one that was read. Each
    // reference has its own number for the same reason: a slot filled from its neighbour's data
    // would not match.
    RendererConfigDesc d;
    d.flatCull = true;
    d.occlusionEnabled = false;
    d.occluderRange = 99.0f;
    for (int i = 0; i < 4; ++i) d.renderer[i] = R(kRenderer, 10 + i);
    for (int i = 0; i < 4; ++i) d.sunTemplates[i] = R(kSunTemplate, 20 + i);
    d.extra89 = R(render::kMaterialTypeId, 30);
    d.specialMaterials[eRendererConfig::kMaskMaterial] = R(render::kMaterialTypeId, 31);
    d.furtherMaterials[1] = R(render::kMaterialTypeId, 32);
    d.geomTemplates = {R(kSunTemplate, 40), R(kSunTemplate, 41)};
    d.unnamed = 7;

    // Read downwards, the table gives the version at which each field enters the file: the third
    // renderer at 91, more than one geometry template at 92, the fourth sun template at 93, the
    // occluder range at 94, the flat cull flag at 95, the fourth renderer and the unnamed number
    // at 97. Version 98 has no row.
    struct Case {
        uint32_t version;
        bool flatCull, range, renderer2, renderer3, sun4, unnamed;
        int templates;
    } cases[] = {
        {89, false, false, false, false, false, false, 1}, {90, false, false, false, false, false, false, 1},
        {91, false, false, true, false, false, false, 1},  {92, false, false, true, false, false, false, 2},
        {93, false, false, true, false, true, false, 2},   {94, false, true, true, false, true, false, 2},
        {95, true, true, true, false, true, false, 2},     {96, true, true, true, false, true, false, 2},
        {97, true, true, true, true, true, true, 2},       {99, true, true, true, true, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        bool ok = false;
        eRendererConfig* config = LoadConfig(d, c.version, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(config->m_bFlatCull, c.flatCull);
        // The occlusion flag has no gate among these versions: off in the data and on by default,
        // it must read as off in all of them.
        EXPECT_FALSE(config->m_bOcclusionEnabled);
        EXPECT_EQ(config->m_fOccluderRange, c.range ? 99.0f : 250.0f);
        EXPECT_EQ(config->m_renderer[1].Get(), Find<eRenderer>(11));
        // Get and Find both give null for something that never loaded, and two nulls compare
        // equal, so the match alone would prove nothing.
        EXPECT_NE(config->m_renderer[1].Get(), nullptr);
        EXPECT_EQ(config->m_renderer[2].Get(), c.renderer2 ? Find<eRenderer>(12) : nullptr);
        EXPECT_EQ(config->m_renderer[3].Get() != nullptr, c.renderer3);
        EXPECT_EQ(config->m_sunLightTemplates[0].Get(), Find<eGeomTemplate>(20)) << "type 1 is read second";
        EXPECT_EQ(config->m_sunLightTemplates[1].Get(), Find<eGeomTemplate>(21));
        EXPECT_EQ(config->m_sunLightTemplates[3].Get() != nullptr, c.sun4);
        EXPECT_EQ(config->GetSunLight(3) != nullptr, c.sun4);
        // Version 89's extra reference is read, so what it names exists, and dropped.
        EXPECT_EQ(Find<eMaterial>(30) != nullptr, c.version == 89);
        EXPECT_EQ(config->m_specialMaterials[eRendererConfig::kMaskMaterial].Get(), Find<eMaterial>(31));
        EXPECT_EQ(config->m_furtherMaterials[1].Get(), Find<eMaterial>(32));
        EXPECT_NE(config->m_furtherMaterials[1].Get(), nullptr);
        ASSERT_EQ(config->m_geomTemplates.GetSize(), c.templates);
        EXPECT_EQ(config->m_geomTemplates[0].Get(), Find<eGeomTemplate>(40));
        EXPECT_EQ(config->m_nUnnamed, c.unnamed ? 7 : 1);
        // Takes the loaded objects away with the configuration: material 30 from version 89 must
        // not still be found when version 90 is checked.
        eRendererConfig::Uninitialize();
    }
}

TEST_F(eRendererConfigTest, SpecialMaterialsLandInTheirDeclaredPlaces) {
    RendererConfigDesc d;
    for (uint32_t i = 0; i < eRendererConfig::kNumSpecialMaterials; ++i)
        d.specialMaterials[i] = R(render::kMaterialTypeId, 50 + i);
    // Number 70 stays clear of the special materials' 50 + i as long as there are at most 20 of
    // them; with more, one of them would share it.
    d.frameRateMaterial = R(render::kMaterialTypeId, 70);
    bool ok = false;
    eRendererConfig* config = LoadConfig(d, 99, &ok);
    ASSERT_TRUE(ok);
    for (uint32_t i = 0; i < eRendererConfig::kNumSpecialMaterials; ++i) {
        EXPECT_EQ(config->m_specialMaterials[i].Get(), Find<eMaterial>(50 + i)) << i;
        EXPECT_NE(config->m_specialMaterials[i].Get(), nullptr) << i;
    }
    EXPECT_EQ(config->m_frameRateMaterial.Get(), Find<eMaterial>(70));
}

// Version 100 is one past the newest used here, and its read fails, but Initialize still returns
// true and keeps the configuration with its failure flag set. Renderer 0 is named in the file and
// yet not made current, while the decal system and the occlusion geometry exist regardless of the
// read.
TEST_F(eRendererConfigTest, AnUnknownVersionFailsTheReadButStartUpGoesOn) {
    RendererConfigDesc d;
    d.renderer[0] = R(kRenderer, 1);
    WriteConfig(d, 100);
    ASSERT_TRUE(eRendererConfig::Initialize());
    eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->DidLoadFail());
    EXPECT_EQ(eDrawContext::GetCurrentRendererHandle().Get(), nullptr);
    // The map's update takes the decal system without asking.
    ASSERT_NE(config->GetDecalSystem(), nullptr);
    EXPECT_NE(config->GetOcclusionGeom(), nullptr);
    EXPECT_EQ(config->GetDecalSystem()->GetNumDrawLists(), eDecalSystem::kNumDrawLists);
}

TEST_F(eRendererConfigTest, MeshTablesHoldThreeEntries) {
    // Three is the most a table can hold and is allowed; four and a negative count both fail the
    // read. The unnamed number comes later in the file than the count, so it keeps its default 1
    // when the read stops there and becomes 5 when it goes on.
    struct {
        int32_t count;
        bool ok;
    } cases[] = {{0, true}, {3, true}, {4, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        RendererConfigDesc d;
        d.meshCount = c.count;
        d.unnamed = 5;
        bool ok = false;
        eRendererConfig* config = LoadConfig(d, 99, &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(config->m_nUnnamed, c.ok ? 5 : 1) << "nothing after the count is read";
        eRendererConfig::Uninitialize();
    }
}

TEST_F(eRendererConfigTest, PassesTakeTheirPositionsAndOutsidersTheirNamesakes) {
    RendererConfigDesc d;
    d.passes = {R(render::kRenderPassTypeId, 1), Ref(), R(render::kRenderPassTypeId, 2),
                R(render::kRenderPassTypeId, 3)};
    bool ok = false;
    eRendererConfig* config = LoadConfig(d, 99, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(eRendererConfig::GetNumRenderPasses(), 4);
    // A pass's index is its place in the list, empty entries included: with null at place 1, pass
    // 2 gets index 2 and pass 3 gets index 3.
    EXPECT_EQ(Find<eRenderPass>(1)->GetIndex(), 0);
    EXPECT_EQ(Find<eRenderPass>(2)->GetIndex(), 2) << "a null entry still counts";
    EXPECT_EQ(Find<eRenderPass>(3)->GetIndex(), 3);
    EXPECT_EQ(config->m_renderPasses[1].Get(), nullptr);

    // Passes loaded elsewhere: one named like a pass of the list, one like none.
    cDynamicMemPool pool("Outsiders", 1u << 12, 0, 1.0f);
    eRenderPass* namesake = static_cast<eRenderPass*>(eRenderPass::New(&pool, nullptr));
    eRenderPass* stranger = static_cast<eRenderPass*>(eRenderPass::New(&pool, nullptr));
    // The namesake shares the GUID of the pass at place 2 but is another object. Its index comes
    // from matching that GUID against the configuration's list: place 2 for the namesake, and -1
    // for the stranger, whose GUID is not there.
    namesake->SetGUID(G(2));
    stranger->SetGUID(G(9));
    namesake->Reset(&pool, false);
    stranger->Reset(&pool, false);
    EXPECT_EQ(namesake->GetIndex(), 2);
    EXPECT_EQ(stranger->GetIndex(), -1);
    EXPECT_EQ(namesake->GetSwitches().GetSize(), eRenderPass::kNumSwitches);
    delete namesake;
    delete stranger;
}

TEST_F(eRendererConfigTest, RendererZeroBecomesCurrentOnlyWhenNoneIs) {
    RendererConfigDesc d;
    d.renderer[0] = R(kRenderer, 1);
    bool ok = false;
    LoadConfig(d, 99, &ok);
    ASSERT_TRUE(ok);
    eRenderer* first = Find<eRenderer>(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(eDrawContext::GetCurrentRendererHandle().Get(), first);
    EXPECT_EQ(first->GetMaxWidth(), 640) << "initialised at the frame buffer's size";
    EXPECT_EQ(first->GetMaxHeight(), 480);
    // Unloading the configuration takes its renderers away, and the current handle then resolves
    // to null instead of naming a dead object, which leaves the next load free to pick a renderer
    // again.
    eRendererConfig::Uninitialize();
    EXPECT_EQ(eDrawContext::GetCurrentRendererHandle().Get(), nullptr);

    // A current renderer that resolves stays.
    cDynamicMemPool pool("Current", 1u << 14, 0, 1.0f);
    eRenderer* mine = static_cast<eRenderer*>(eRenderer::New(&pool, nullptr));
    mine->SetGUID(G(77));
    // The renderer is registered so that a handle to it resolves. An unresolved handle would count
    // as no current renderer, and renderer 0 would take its place.
    ASSERT_TRUE(cManager::Add(mine));
    eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>(mine);
    LoadConfig(d, 99, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(eDrawContext::GetCurrentRendererHandle().Get(), mine);
    // Initialising goes with becoming current: this one was loaded but passed over, so its width
    // stays 0.
    EXPECT_EQ(Find<eRenderer>(1)->GetMaxWidth(), 0) << "not initialised";
    // The handle is static, so it is cleared before the renderer it names is deleted.
    eDrawContext::s_hCurrentRenderer = cHandleT<eRenderer>();
    delete mine;
}

TEST_F(eRendererConfigTest, SunLightsFollowTheirTemplates) {
    eSunLight alone(nullptr);
    EXPECT_EQ(alone.GetBlendMode(), 3);
    EXPECT_EQ(alone.GetSubDrawCount(), 1);

    RendererConfigDesc d;
    for (int i = 0; i < 4; ++i) d.sunTemplates[i] = R(kSunTemplate, 1 + i);
    d.geomTemplates = {R(kSunTemplate, 5)};
    bool ok = false;
    eRendererConfig* config = LoadConfig(d, 99, &ok);
    ASSERT_TRUE(ok);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        eSunLight* light = config->GetSunLight(i);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->eGeom::GetTemplate(), Find<eGeomTemplate>(1 + i));
        EXPECT_EQ(light->GetOwner(), config);
        EXPECT_EQ(light->GetBlendMode(), 3);
        // The fourth light alone draws eight times, which is the count SetCascadeBlend(true) gives
        // a light, as the marks further down show.
        EXPECT_EQ(light->GetSubDrawCount(), i == 3 ? 8 : 1);
    }

    // Marks on the first two lights tell whether the next reset keeps them: a new
    // light would draw once.
    config->GetSunLight(0)->SetCascadeBlend(true);
    config->GetSunLight(1)->SetCascadeBlend(true);
    config->GetSunLight(0)->SetBlendMode(9);
    // The next reset meets three situations: an unchanged template keeps its light, a replaced one
    // (slot 1, now template 5) gets a new light, and an emptied one (slot 2) loses its light.
    config->m_sunLightTemplates[1] = cHandleT<eGeomTemplate>(Find<eGeomTemplate>(5));
    config->m_sunLightTemplates[2] = cHandleT<eGeomTemplate>();
    config->Reset(&eRendererConfig::s_memPool, false);
    ASSERT_NE(config->GetSunLight(0), nullptr);
    EXPECT_EQ(config->GetSunLight(0)->GetSubDrawCount(), 8) << "the same light";
    EXPECT_EQ(config->GetSunLight(0)->GetBlendMode(), 3) << "set again by every reset";
    EXPECT_EQ(config->GetSunLight(1)->GetSubDrawCount(), 1) << "a new light";
    ASSERT_NE(config->GetSunLight(1), nullptr);
    EXPECT_EQ(config->GetSunLight(1)->eGeom::GetTemplate(), Find<eGeomTemplate>(5));
    EXPECT_EQ(config->GetSunLight(2), nullptr);
    EXPECT_EQ(config->GetSunLight(3)->GetSubDrawCount(), 8);
}

TEST_F(eRendererConfigTest, TheDecalSystemIsSizedByTheEngineConfiguration) {
    // Set before the load, because the reset after a read sizes the decal system from these two
    // numbers. They differ from each other, so a mix-up of decal and triangle slots would show.
    eConfigBase::s_pInstance->nMaxDecals = 7;
    eConfigBase::s_pInstance->nMaxDecalTris = 33;
    bool ok = false;
    eRendererConfig* config = LoadConfig(RendererConfigDesc(), 99, &ok);
    ASSERT_TRUE(ok);
    const eDecalSystem* decals = config->GetDecalSystem();
    ASSERT_NE(decals, nullptr);
    EXPECT_EQ(decals->GetOwner(), config);
    EXPECT_EQ(decals->GetNumDrawLists(), 16);
    EXPECT_EQ(decals->GetNumDecalSlots(), 7);
    EXPECT_EQ(decals->GetNumFreeDecals(), 7);
    EXPECT_EQ(decals->GetNumTriSlots(), 33);
    EXPECT_EQ(decals->GetNumFreeTris(), 33);
    EXPECT_TRUE(decals->GetGeomFlags() & eGeom::kStatic);
    EXPECT_EQ(decals->GetCullFlags(), 1u);
    EXPECT_NE(config->GetOcclusionGeom(), nullptr);

    // A reset sizes them again.
    eConfigBase::s_pInstance->nMaxDecals = 12;
    config->Reset(&eRendererConfig::s_memPool, false);
    // decals was fetched before the reset and is read after it, so a reset must resize the
    // existing system in place; replacing it would leave this pointer dangling.
    EXPECT_EQ(decals->GetNumFreeDecals(), 12);
}

TEST_F(eRendererConfigTest, RendererVariableDefaultsFollowTheirEnumeration) {
    RendererConfigDesc d;
    d.variableDefaults = {1.0f, 2.0f};
    bool ok = false;
    eRendererConfig* config = LoadConfig(d, 99, &ok);
    ASSERT_TRUE(ok);
    // The file holds two defaults, but the table ends up with as many entries as the enumeration
    // names, which is 0 here. The surplus is dropped without failing the load.
    EXPECT_EQ(config->m_rendererVariableDefaults.GetSize(), 0) << "no enumeration names any variable";
}

TEST_F(eRendererConfigTest, CleaningKeepsWhatTheConfigurationNames) {
    RendererConfigDesc d;
    d.specialMaterials[eRendererConfig::kCopyMaterial] = R(render::kMaterialTypeId, 1);
    d.renderers = {R(kRenderer, 2)};
    d.passes = {R(render::kRenderPassTypeId, 3)};
    bool ok = false;
    eRendererConfig* config = LoadConfig(d, 99, &ok);
    ASSERT_TRUE(ok);
    // Made through the configuration but referred to by none of its fields, which is what Clean
    // goes by: the special material, the renderer and the pass survive because each is named by a
    // field.
    eMaterial* loose = static_cast<eMaterial*>(config->CreateObject(eMaterial::Type(), G(4), false, 0, false));
    ASSERT_NE(loose, nullptr);
    config->Clean(false);
    EXPECT_NE(Find<eMaterial>(1), nullptr);
    EXPECT_NE(Find<eRenderer>(2), nullptr);
    EXPECT_NE(Find<eRenderPass>(3), nullptr);
    EXPECT_EQ(Find<eMaterial>(4), nullptr) << "nothing names it";
}

TEST_F(eRendererConfigTest, TheDemoDiscStartsWithACurrentRenderer) {
    for (const auto& [name, bytes] : demo::RendererFiles()) disc.Write(name, bytes);
    ASSERT_TRUE(eRendererConfig::Initialize());
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    // Initialize also returns true after a failed read, so the failure flag has to be checked
    // separately.
    ASSERT_FALSE(config->DidLoadFail());
    const eRenderer* renderer = eDrawContext::GetCurrentRendererHandle().Get();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer, config->m_renderer[0].Get());
    // The opaque bin, then the lights' bin drawing into the same buffer after it.
    ASSERT_EQ(renderer->GetNumEntries(), 2);
    const eRenderBin* bin = dcast<const eRenderBin*>(renderer->GetEntry(0));
    const eRenderBin* lights = dcast<const eRenderBin*>(renderer->GetEntry(1));
    ASSERT_NE(bin, nullptr);
    ASSERT_NE(lights, nullptr);
    for (const eRenderBin* b : {bin, lights}) {
        EXPECT_TRUE(b->Qualifies());
        EXPECT_NE(b->GetOutputRenderBuffer(), nullptr);
        EXPECT_FALSE(b->GetMaterialType()->DidLoadFail());
        EXPECT_EQ(b->GetRenderPass()->GetIndex(), 0);
    }
    EXPECT_EQ(lights->GetOutputRenderBuffer(), bin->GetOutputRenderBuffer());
    EXPECT_NE(lights->GetMaterialType(), bin->GetMaterialType());
    EXPECT_EQ(eDrawContext::GetDefaultRenderPassIndex(), 0);
    // Its light set gives point lights, textured or not, their pass material and the
    // lights' mask the same; the material takes the light's colour and lands in the
    // lights' bin.
    const eRendererLightSet* set = renderer->GetLightSet().Get();
    ASSERT_NE(set, nullptr);
    const eMaterial* pass = set->GetMaterial(eRendererLightSet::kOmniTextured).Get();
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(set->GetMaterial(eRendererLightSet::kLightMask).Get(), pass);
    EXPECT_EQ(set->GetMaterial(eRendererLightSet::kOmni).Get(), pass);
    EXPECT_TRUE(pass->GetPlatformData().lightColour);
    EXPECT_EQ(pass->GetPlatformData().lightingMode, 3) << "unlit to whatever reads only the mode byte";
    ASSERT_NE(pass->GetTemplate(), nullptr);
    // A bin is tied to a material type, so this equality is what puts the light material into the
    // lights' bin and, as the two bins' types differ, keeps it out of the opaque one.
    EXPECT_EQ(pass->GetTemplate()->GetMaterialType(), lights->GetMaterialType());
}

TEST_F(eRendererConfigTest, CutOrFlippedFilesFailCleanly) {
    RendererConfigDesc d;
    // Lists, the mesh count and several references are filled so that cuts and flips also land in
    // counts and names, not only in fixed fields.
    d.passes = {R(render::kRenderPassTypeId, 1)};
    d.renderers = {R(kRenderer, 2)};
    d.renderer[0] = R(kRenderer, 2);
    d.variableDefaults = {0.5f};
    d.sunTemplates[3] = R(kSunTemplate, 3);
    d.meshCount = 2;
    d.geomTemplates = {R(kSunTemplate, 4)};
    std::vector<uint8_t> good;
    {
        WriteConfig(d);
        bool ok = false;
        LoadConfig(d, 99, &ok);
        ASSERT_TRUE(ok);
        eRendererConfig::Uninitialize();
        good = fixture::ObjectFileBytes(false, render::kRendererConfigTypeId, 1, 1, "RendererConfig", 0,
                                        [&](fixture::DataFileWriter& w) { WriteRendererConfig(w, d); });
    }
    // Puts the bytes in the configuration's file, loads them into a new configuration and takes it
    // down again, so that no attempt sees a configuration left by the one before.
    auto load = [&](const std::vector<uint8_t>& bytes) {
        disc.Write("RenderConfig/0000000100000001.rcfg", bytes);
        eRendererConfig* config = eRendererConfig::Create();
        const bool ok = config->Load();
        eRendererConfig::Uninitialize();
        return ok;
    };
    // Every cut that loses part of the configuration's block.
    for (size_t size = 0; size + 4 < good.size(); size += 3)
        EXPECT_FALSE(load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)))) << size;
    // A flipped bit may still read; none may crash, overrun or ask for more than
    // the pool holds (the pool's failure is fatal).
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        // The mask moves with the position: 0x40 for byte 1, 0x20 for byte 2, down to 0x01 for
        // byte 7. Byte 0 and each eighth byte after it get the whole 0x81, so two bits flip there.
        bad[at] ^= static_cast<uint8_t>(0x81 >> (at % 8));
        load(bad);
    }
}

}  // namespace
