// Materials, templates, layers and sets read from their files: the versions of a
// material, the platform record and its defaults, effective render states and
// their override groups, the shader table, synchronising a material's properties
// with its template, diffuse maps, copies, and damaged files.
#include "render/eMaterial.h"

#include <gtest/gtest.h>

#include "render/eShader.h"
#include "render/eTexCoordGen.h"
#include "render/eTexture.h"
#include "tests/render/MaterialDataFixture.h"

namespace {

using render::LayerDesc;
using render::MaterialDesc;
using render::RenderStateDesc;
using render::TemplateDesc;

// Each test describes its objects as plain records, writes them as files under fixed GUIDs, loads
// them through the renderer and checks what the loaded object answers. Most of the material tests
// go through a pair of helpers: one writes template 1, the other points material 2 at it, writes
// it and loads it, so the template has to be written first. Tests that run several cases write the
// same GUIDs again and call Reload in between, since objects and configuration stay loaded until
// then. A pointer taken before a Reload belongs to the dropped objects and must not be used after
// it.
class eMaterialTest : public MaterialDataFixture {
protected:
    void SetUp() override {
        MaterialDataFixture::SetUp();
        // Two render passes; the shader table test counts on this number. A fatal failure in SetUp
        // keeps the test body from running at all.
        ASSERT_NE(LoadPasses(2), nullptr);
        // The templates written by WriteBasicTemplate refer to this type by the number 5, so the
        // two numbers must change together.
        WriteType(5);
    }

    // A template (GUID 1) of material type 5 with the given state.
    void WriteBasicTemplate(const RenderStateDesc& state, std::vector<render::Record> properties = {},
                            uint16_t materialCount = 0, uint32_t revision = 0) {
        TemplateDesc t;
        t.state = State(state);
        t.materialType = TypeRef(5);
        t.properties = std::move(properties);
        // The number of leading template properties that belong in each material's own list. With
        // 1 and the list {Vec1, texture}, a material receives the Vec1 and the texture stays with
        // the template alone.
        t.materialCount = materialCount;
        t.revision = revision;
        WriteTemplate(1, t);
    }
    // A material (GUID 2) of template 1.
    eMaterial* LoadMaterial(MaterialDesc m = {}, uint32_t version = 17) {
        // Replaces whatever template reference the caller set. A test that needs a material
        // without a template has to call WriteMaterial itself.
        m.materialTemplate = TemplateRef(1);
        WriteMaterial(2, m, version);
        return Load<eMaterial>(2);
    }
    // Drops the loaded objects and loads the configuration again.
    void Reload() {
        // The old configuration has to go before the passes are loaded again; this is the step
        // that lets a rewritten file be read in place of the object loaded earlier.
        eRendererConfig::Uninitialize();
        ASSERT_NE(LoadPasses(2), nullptr);
    }
};

// Walks up the version numbers: 15 reads nothing, 16 adds the template but has no platform record,
// 17 adds the record, and 18 is refused as newer than what can be read.
TEST_F(eMaterialTest, VersionsDecideWhatIsRead) {
    WriteBasicTemplate({});
    // Up to 15: an empty material that loads.
    const eMaterial* old = LoadMaterial({}, 15);
    ASSERT_TRUE(Loaded(old));
    // The file was written with a reference to template 1, so null here means the reference was
    // not taken, not that there was none.
    EXPECT_EQ(old->GetTemplate(), nullptr);
    EXPECT_EQ(old->GetOwnPlatformData(), nullptr);

    Reload();
    const eMaterial* v16 = LoadMaterial({}, 16);
    ASSERT_TRUE(Loaded(v16));
    ASSERT_NE(v16->GetTemplate(), nullptr);
    EXPECT_EQ(v16->GetOwnPlatformData(), nullptr);
    // It draws with the defaults: white colours, lighting mode 0, nothing on the stages.
    const eMaterial::ePlatformData& d = v16->GetPlatformData();
    // GetOwnPlatformData answers null for a material without a record, while GetPlatformData falls
    // back on shared default values, so callers that draw need no null check.
    for (const eColor& c : d.colors) EXPECT_EQ(c, eColor(255, 255, 255, 255));
    EXPECT_EQ(d.lightingMode, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.textures[i].Get(), nullptr);
        EXPECT_EQ(d.texGens[i], nullptr);
    }

    Reload();
    MaterialDesc m;
    // Mode 0 is the case where a record could be mistaken for a missing one, which is why it is
    // set explicitly here.
    m.lightingMode = 0;
    const eMaterial* v17 = LoadMaterial(m);
    ASSERT_TRUE(Loaded(v17));
    ASSERT_NE(v17->GetOwnPlatformData(), nullptr) << "a record even in lighting mode 0";
    EXPECT_EQ(v17->GetOwnPlatformData()->lightingMode, 0);

    Reload();
    // Only the platform block gets version 0; the material's file is still version 17 and must
    // load with everything outside that block.
    m.platformVersion = 0;
    const eMaterial* skipped = LoadMaterial(m);
    ASSERT_TRUE(Loaded(skipped));
    EXPECT_EQ(skipped->GetOwnPlatformData(), nullptr) << "a platform block of version 0 is skipped";

    Reload();
    EXPECT_FALSE(Loaded(LoadMaterial({}, 18)));
}

TEST_F(eMaterialTest, ThePlatformRecordHoldsColoursStagesAndGenerators) {
    WriteBasicTemplate({});
    // The texture's file must exist before the material loads, because stage 1 refers to it. It is
    // stored under the base type eTexture although the object inside has the frame buffer texture
    // type.
    disc.Write(fixture::DiscName(eTexture::Type(), G(60)),
               fixture::ObjectFileBytes(false, render::kFrameBufferTextureTypeId, kGuid, 60, "Tex", 0,
                                        [](DataFileWriter& w) { render::WriteFrameBufferTexture(w, {}); }));
    MaterialDesc m;
    // The mode is not zero because the rest of the record follows a non-zero mode word.
    m.lightingMode = 3;
    m.colors[0] = 0x80102030u;
    m.colors[1] = 0xFF405060u;
    m.colorBytes[1] = 2;
    // A kind without a texture, next to stage 1 which has both, shows that the two are stored
    // independently of each other.
    m.stages[0].kind = 3;
    m.stages[1].kind = 2;
    m.stages[1].texture = R(render::kFrameBufferTextureTypeId, 60);
    render::TexGenDesc g;
    g.mode = 1;
    g.columns = 4;
    // The generator sits on the last stage and on no other, so a mix-up of stage indices would
    // show in the null check on stage 0 or in the values on stage 2.
    m.stages[2].gen = render::TexGenRecord(g);
    const eMaterial* material = LoadMaterial(m);
    ASSERT_TRUE(Loaded(material));
    const eMaterial::ePlatformData* d = material->GetOwnPlatformData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lightingMode, 3);
    // The top byte of the colour word is eColor's first argument: 0x80102030 gives 0x80, 0x10,
    // 0x20, 0x30.
    EXPECT_EQ(d->colors[0], eColor(0x80, 0x10, 0x20, 0x30));
    EXPECT_EQ(d->colors[1], eColor(0xFF, 0x40, 0x50, 0x60));
    EXPECT_EQ(d->colorBytes[1], 2);
    EXPECT_EQ(d->stageKinds[0], 3);
    EXPECT_EQ(d->stageKinds[1], 2);
    EXPECT_NE(d->textures[1].Get(), nullptr);
    EXPECT_EQ(d->texGens[0], nullptr);
    ASSERT_NE(d->texGens[2], nullptr);
    EXPECT_EQ(d->texGens[2]->m_nMode, 1);
    EXPECT_EQ(d->texGens[2]->m_nColumns, 4);
    // A generator read as part of the record has the material as its owner.
    EXPECT_EQ(d->texGens[2]->GetOwner(), material);
}

// The mode keeps the low byte of its word; the light-colour bit above it marks a
// light's pass material without taking any mode byte for itself.
TEST_F(eMaterialTest, TheLightingModeWordGivesTheModeByteAndTheLightColourBit) {
    // 0x103 splits into the low byte 0x03 and the bit 0x100, giving mode 3 with the light colour.
    // 0xFF shows that all eight low bits belong to the mode and that none of them sets the light
    // colour.
    const struct {
        int32_t word;
        unsigned char mode;
        bool lightColour;
    } cases[] = {
        {1, 1, false}, {3, 3, false}, {4, 4, false}, {0xFF, 0xFF, false}, {0x103, 3, true}, {0x104, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Reload();
        MaterialDesc m;
        m.lightingMode = c.word;
        m.colors[0] = 0x80102030u;
        const eMaterial* material = LoadMaterial(m);
        ASSERT_TRUE(Loaded(material));
        const eMaterial::ePlatformData* d = material->GetOwnPlatformData();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->lightingMode, c.mode);
        EXPECT_EQ(d->lightColour, c.lightColour);
        EXPECT_EQ(d->colors[0], eColor(0x80, 0x10, 0x20, 0x30)) << "the record follows a non-zero word";
    }
}

// Format 2 stands for alpha test (flag 0x0001) and is decided first, format 1 for cull mode 2,
// which is no culling, and format 0 for the rest. The first case has both the flag and cull mode
// 2, and must answer 2.
TEST_F(eMaterialTest, PixelFormatAndCullFlagsFollowTheEffectiveState) {
    struct Case {
        const char* what;
        uint16_t flags;
        int32_t cull;
        uint16_t cullFlags;
        int pixelFormat;
    } cases[] = {
        {"alpha test wins over two-sided", 0x0001, 2, 3, 2},
        {"two-sided", 0x0000, 2, 6, 1},
        {"one-sided", 0x0002, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderStateDesc s;
        s.flags = c.flags;
        s.cull = c.cull;
        s.cullFlags = c.cullFlags;
        // On the template, then on the material over a default template.
        WriteBasicTemplate(s);
        const eMaterial* viaTemplate = LoadMaterial();
        ASSERT_TRUE(Loaded(viaTemplate));
        // The material has no state of its own, so the two answers below can only come from the
        // template's.
        EXPECT_EQ(viaTemplate->GetRenderState(), nullptr);
        EXPECT_EQ(viaTemplate->GetPixelFormat(), c.pixelFormat);
        EXPECT_EQ(viaTemplate->GetCullFlags(), c.cullFlags);
        Reload();
        // The template goes back to default values, so that the expected answers have to come from
        // the material's own state.
        WriteBasicTemplate({});
        MaterialDesc m;
        // All eight override bits, 0x01 to 0x80, are set. A group left out would be overwritten
        // with the default template's values at load.
        s.overrides = 0xFF;
        m.state = State(s);
        const eMaterial* own = LoadMaterial(m);
        ASSERT_TRUE(Loaded(own));
        EXPECT_EQ(own->GetPixelFormat(), c.pixelFormat);
        EXPECT_EQ(own->GetCullFlags(), c.cullFlags);
        Reload();
    }
    // With neither a template nor a state there are fixed answers: format 0 and cull flags 0x1F,
    // which has the five lowest bits set.
    eMaterial bare(nullptr);
    EXPECT_EQ(bare.GetPixelFormat(), 0);
    EXPECT_EQ(bare.GetCullFlags(), 0x1F);
    EXPECT_EQ(bare.GetDiffuseMap(), nullptr);
}

// A set override bit means that the material keeps its own values for that group; a clear bit
// means that the template's values are copied over them when the material loads.
TEST_F(eMaterialTest, AMaterialStateTakesTheGroupsItDoesNotOverride) {
    RenderStateDesc t;
    t.blend = 1;
    t.cull = 2;
    t.depth = 4;
    t.cullFlags = 6;
    // Nine flags are set, but one of them, 0x0008, lies outside every group and must not arrive.
    // The groups' flags are 0x0001, 0x0002, 0x0014, 0x00C0, 0x0100 and 0x0020, which together make
    // 0x01F7.
    t.flags = 0x01FF;
    t.alphaRef = 200;
    WriteBasicTemplate(t);
    const eMaterialRenderState* tmpl = nullptr;
    struct Case {
        uint16_t overrides;
        bool keepsBlend;
    } cases[] = {{0x00, false}, {0x20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overrides);
        RenderStateDesc own;  // every field at another value than the template's
        own.blend = 2;
        own.cull = 0;
        own.depth = 1;
        own.cullFlags = 1;
        own.flags = 0;
        own.alphaRef = 10;
        own.overrides = c.overrides;
        MaterialDesc m;
        m.state = State(own);
        const eMaterial* material = LoadMaterial(m);
        ASSERT_TRUE(Loaded(material));
        // Fetched again in each round, since the Reload at the end of the loop drops the template
        // of the round before.
        tmpl = material->GetTemplate()->GetRenderState();
        const eMaterialRenderState* s = material->GetRenderState();
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->IsOwnerTemplate());
        EXPECT_TRUE(tmpl->IsOwnerTemplate());
        EXPECT_EQ(s->GetControllingRenderState(), tmpl);
        EXPECT_EQ(tmpl->GetControllingRenderState(), nullptr);
        // Only this field differs between the two cases. Group 0x20 holds the blend mode and no
        // flags, so the flags expected below are the same in both.
        EXPECT_EQ(s->m_nBlendMode, c.keepsBlend ? 2 : 1);
        EXPECT_EQ(s->m_nCullMode, 2);
        EXPECT_EQ(s->m_nDepthFunc, 4);
        EXPECT_EQ(s->m_nCullFlags, 6);
        EXPECT_EQ(s->m_nFlags, 0x01F7) << "the template's flags of every group; 0x0008 belongs to none";
        EXPECT_EQ(s->m_nAlphaRef, 200);
        Reload();
    }
}

TEST_F(eMaterialTest, OverrideGroupsCoverTheirFlagsAndFields) {
    // Each group alone: what moves from the controlling state and what stays.
    struct Case {
        unsigned int group;
        unsigned short flags;  // the template's flags that reach the material
    } cases[] = {
        {0x01, 0x0001}, {0x02, 0x0002}, {0x04, 0x0014}, {0x08, 0x00C0},
        {0x10, 0x0100}, {0x20, 0x0000}, {0x40, 0x0020}, {0x80, 0x0000},
    };
    // Every field of the source differs from a new state's value, so a copied field can be told
    // from an untouched one: alpha reference 7 against 64, depth function 5 against 2, cull flags
    // 9 against 1.
    eMaterialRenderState from, to;
    from.m_nFlags = 0xFFFF;
    from.m_nBlendMode = eMaterialRenderState::kBlendAdditive;
    from.m_nCullMode = eMaterialRenderState::kCullNone;
    from.m_nDepthFunc = 5;
    from.m_nCullFlags = 9;
    from.m_nAlphaRef = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // A fresh state for each group; otherwise the groups copied in earlier rounds would still
        // be there and hide what this one moves.
        to = eMaterialRenderState();
        // Here the bit names the group to copy, the opposite sense of the override mask, where a
        // set bit keeps a group from being copied.
        to.CopyGroup(c.group, from);
        EXPECT_EQ(to.m_nFlags, c.flags);
        EXPECT_EQ(to.m_nAlphaRef, c.group == 0x01 ? 7 : 64);
        EXPECT_EQ(to.m_nDepthFunc, c.group == 0x02 ? 5 : 2);
        EXPECT_EQ(to.m_nBlendMode, c.group == 0x20 ? 2 : 0);
        EXPECT_EQ(to.m_nCullMode, c.group == 0x40 ? 2 : 0);
        EXPECT_EQ(to.m_nCullFlags, c.group == 0x80 ? 9 : 1);
    }
}

TEST_F(eMaterialTest, TheShaderTableHasOneDrawableShaderPerPass) {
    WriteBasicTemplate({});
    const eMaterialTemplate* tmpl = Load<eMaterialTemplate>(1);
    ASSERT_TRUE(Loaded(tmpl));
    ASSERT_EQ(tmpl->GetNumShaders(), 2);
    for (int pass = 0; pass < 2; ++pass)
        for (int v = 0; v < 3; ++v)
            for (int p = 0; p < 3; ++p) EXPECT_TRUE(tmpl->GetShader(pass)->HasByteCode(v, p));
    // An index one past the last pass, or a negative one, answers null instead of reading outside
    // the table.
    EXPECT_EQ(tmpl->GetShader(2), nullptr);
    EXPECT_EQ(tmpl->GetShader(-1), nullptr);

    Reload();
    TemplateDesc t;
    // Version 0 makes the platform block count as absent, and both the shaders and the properties
    // are lost with it.
    t.platformVersion = 0;
    // A property is described on purpose, so that the count of 0 below comes from the skipped
    // block and not from an empty description.
    t.properties = {Vec1(1, 0.0f, 0.0f, 1.0f)};
    WriteTemplate(1, t);
    const eMaterialTemplate* empty = Load<eMaterialTemplate>(1);
    ASSERT_TRUE(Loaded(empty));
    EXPECT_EQ(empty->GetNumShaders(), 0);
    EXPECT_EQ(empty->GetNumProperties(), 0);
    ASSERT_NE(empty->GetRenderState(), nullptr) << "a template always has a state";
}

TEST_F(eMaterialTest, PropertiesFollowTheTemplateWhenItsRevisionChanges) {
    // The material was made against revision 0 of a list (Vec1 1 in 0..1, colour 2);
    // each template below is of revision 5.
    MaterialDesc m;
    // Vec1 takes the id, the value, the minimum and the maximum. The value 0.75 is chosen to fit
    // the range 0..1 but not the 0..0.5 of a later template.
    m.properties = {Vec1(1, 0.75f, 0.0f, 1.0f), Color(2, 0xFF112233u)};

    {
        SCOPED_TRACE("the same list");
        WriteBasicTemplate({}, {Vec1(1, 0.1f, 0.0f, 1.0f), Color(2, 0xFFFFFFFFu)}, 2, 5);
        eMaterial* material = LoadMaterial(m);
        ASSERT_TRUE(Loaded(material));
        // After synchronising, the material carries the template's revision, which is how a later
        // load or reset can tell that nothing has changed.
        EXPECT_EQ(material->GetPropertyRevision(), 5u);
        ASSERT_EQ(material->GetNumProperties(), 2);
        EXPECT_EQ(static_cast<eMaterialPropertyVec1*>(material->GetProperty(0))->m_fValue, 0.75f);
        // Kept, not rebuilt: the objects are the same after another revision.
        eMaterialProperty* before[2] = {material->GetProperty(0), material->GetProperty(1)};
        // Revision 6 against the material's 5 makes the lists count as out of step, so the Reset
        // below has to compare them again although their ids, types and order still agree.
        material->GetTemplate()->m_nPropertyRevision = 6;
        material->Reset(cMemPool::GetPoolFromPtr(material), false);
        EXPECT_EQ(material->GetProperty(0), before[0]);
        EXPECT_EQ(material->GetProperty(1), before[1]);
        Reload();
    }
    {
        SCOPED_TRACE("reordered, with a new property and a new range");
        // Properties are matched by id, not by position: id 2 moves from index 1 to 0, id 1 from
        // index 0 to 2, and id 3, unknown to the material, is filled in between them.
        WriteBasicTemplate({}, {Color(2, 0xFFFFFFFFu), Vec1(3, 0.25f, -1.0f, 1.0f), Vec1(1, 0.1f, 0.0f, 0.5f)}, 3,
                           5);
        eMaterial* material = LoadMaterial(m);
        ASSERT_TRUE(Loaded(material));
        ASSERT_EQ(material->GetNumProperties(), 3);
        // dcast checks the type and gives null when another kind of property sits at this index,
        // which the assertions below turn into a failure before any value is read.
        const auto* color = dcast<const eMaterialPropertyColor*>(material->GetProperty(0));
        const auto* added = dcast<const eMaterialPropertyVec1*>(material->GetProperty(1));
        const auto* moved = dcast<const eMaterialPropertyVec1*>(material->GetProperty(2));
        ASSERT_NE(color, nullptr);
        ASSERT_NE(added, nullptr);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(color->m_color, eColor(0xFF, 0x11, 0x22, 0x33)) << "the material's value moves with it";
        EXPECT_EQ(added->GetId(), 3);
        EXPECT_EQ(added->m_fValue, 0.25f) << "a copy of the template's";
        // The new property must be an object of the material's own, or changing it would change
        // the template and every other material that uses it.
        EXPECT_NE(added, material->GetTemplate()->GetProperty(1));
        EXPECT_EQ(moved->m_fMin, 0.0f);
        EXPECT_EQ(moved->m_fMax, 0.5f) << "the template's range";
        EXPECT_EQ(moved->m_fValue, 0.5f) << "the material's 0.75 clamped into it";
        // The owner is the material for moved and added properties alike, including the one copied
        // from the template.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(material->GetProperty(i)->GetOwner(), material);
        Reload();
    }
    {
        SCOPED_TRACE("a material Vec1 of range 0..1 under a template of 0..2");
        WriteBasicTemplate({}, {Vec1(1, 0.0f, 0.0f, 2.0f), Color(2, 0xFFFFFFFFu)}, 2, 5);
        eMaterial* material = LoadMaterial(m);
        const auto* v = dcast<const eMaterialPropertyVec1*>(material->GetProperty(0));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->m_fMax, 2.0f);
        // The value is clamped, not rescaled: 0.75 already lies in 0..2 and stays, whereas scaling
        // it with the range would have given 1.5.
        EXPECT_EQ(v->m_fValue, 0.75f);
        Reload();
    }
}

// The property is in the file, but the template decides what the list holds, so without one the
// material ends up with no properties and revision 0.
TEST_F(eMaterialTest, WithoutATemplateTheListEmpties) {
    MaterialDesc m;
    m.properties = {Vec1(1, 0.75f, 0.0f, 1.0f)};
    WriteMaterial(2, m);  // no template reference
    eMaterial* material = Load<eMaterial>(2);
    ASSERT_TRUE(Loaded(material));
    EXPECT_EQ(material->GetNumProperties(), 0);
    EXPECT_EQ(material->GetPropertyRevision(), 0u);
}

TEST_F(eMaterialTest, DiffuseMapIsTheFirstTextureOfTheMaterialThenOfTheTemplate) {
    for (uint32_t n : {60u, 61u})
        disc.Write(fixture::DiscName(eTexture::Type(), G(n)),
                   fixture::ObjectFileBytes(false, render::kFrameBufferTextureTypeId, kGuid, n, "Tex", 0,
                                            [](DataFileWriter& w) { render::WriteFrameBufferTexture(w, {}); }));
    // Takes the property's id and the number of the texture file it refers to. Equal ids with
    // different files let the material's value be told from the template's.
    auto texture = [](uint16_t id, uint32_t n) {
        render::PropertyDesc p;
        p.type = render::kPropertyTextureTypeId;
        p.id = id;
        p.ref = R(render::kFrameBufferTextureTypeId, n);
        return render::PropertyRecord(p);
    };
    // The template has texture 9 (61) beyond the per-material count.
    WriteBasicTemplate({}, {Vec1(1, 0.0f, 0.0f, 1.0f), texture(9, 61)}, 1, 0);
    // This material's list holds only the Vec1, so the search finds no texture there and goes on
    // to the template's full list.
    const eMaterial* fromTemplate = LoadMaterial();
    ASSERT_TRUE(Loaded(fromTemplate));
    EXPECT_EQ(fromTemplate->GetDiffuseMap(), Find<eTexture>(61));

    Reload();
    // The count of 1 now takes in the texture, so id 9 exists in both lists, with file 61 in the
    // template and file 60 in the material.
    WriteBasicTemplate({}, {texture(9, 61)}, 1, 0);
    MaterialDesc m;
    m.properties = {texture(9, 60)};
    const eMaterial* own = LoadMaterial(m);
    ASSERT_TRUE(Loaded(own));
    // Guards the comparison below, which two null pointers would also pass.
    ASSERT_NE(Find<eTexture>(60), nullptr);
    EXPECT_EQ(own->GetDiffuseMap(), Find<eTexture>(60));
}

// The template is shared between the original and the copy, while the properties and the render
// state are duplicated. The revision starts at 0 although the template's is 4.
TEST_F(eMaterialTest, ACopyHasNoPlatformRecordNorRevision) {
    WriteBasicTemplate({}, {Vec1(1, 0.5f, 0.0f, 1.0f)}, 1, 4);
    MaterialDesc m;
    // The state is there so that the copy has one to duplicate; the checks at the end depend on
    // it.
    m.state = State({});
    m.properties = {Vec1(1, 0.25f, 0.0f, 1.0f)};
    const eMaterial* material = LoadMaterial(m);
    ASSERT_TRUE(Loaded(material));
    cDynamicMemPool pool("CopyTest", 1u << 16, 0, 1.0f);
    eMaterial copy(nullptr);
    copy.AssignCopy(material);
    EXPECT_EQ(copy.GetTemplate(), material->GetTemplate());
    EXPECT_EQ(copy.GetOwnPlatformData(), nullptr);
    EXPECT_EQ(copy.GetPropertyRevision(), 0u);
    ASSERT_EQ(copy.GetNumProperties(), 1);
    EXPECT_NE(copy.GetProperty(0), material->GetProperty(0));
    EXPECT_EQ(static_cast<eMaterialPropertyVec1*>(copy.GetProperty(0))->m_fValue, 0.25f);
    ASSERT_NE(copy.GetRenderState(), nullptr);
    EXPECT_NE(copy.GetRenderState(), material->GetRenderState());
    // The duplicated state must name the copy as its owner, not the material it was copied from.
    EXPECT_EQ(copy.GetRenderState()->GetOwner(), &copy);
}

// Forced blending needs two things at once: the override bit 0x10 and the flag 0x0100 which that
// group covers. Either one alone leaves it off, as the second and third cases show.
TEST_F(eMaterialTest, LayersReadEveryVersionAndForceBlending) {
    struct Case {
        uint32_t version;
        uint16_t overrides, flags;
        bool forced;
    } cases[] = {
        {5, 0x10, 0x0100, true},
        {5, 0x00, 0x0100, false},
        {5, 0x10, 0x0000, false},
        {4, 0x10, 0x0100, false},  // no render state before version 5
        {1, 0x10, 0x0100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        LayerDesc l;
        l.priority = 7;
        RenderStateDesc s;
        s.overrides = c.overrides;
        s.flags = c.flags;
        l.state = State(s);
        WriteLayer(3, l, c.version);
        const eMaterialLayer* layer = Load<eMaterialLayer>(3);
        ASSERT_TRUE(Loaded(layer));
        // The priority is expected from version 1 on, unlike the render state.
        EXPECT_EQ(layer->GetPriority(), 7);
        EXPECT_EQ(layer->IsAlphaBlendForced(), c.forced);
        // A layer from a file older than version 5 may have no state to ask. Where there is one,
        // it counts as owned by a template, so it does not take groups from a controlling state.
        if (layer->GetRenderState()) {
            EXPECT_TRUE(layer->GetRenderState()->IsOwnerTemplate());
        }
        Reload();
    }
}

TEST_F(eMaterialTest, ASetAnswersTheUnionOfItsMaterialsCullFlags) {
    for (uint32_t n : {2u, 3u}) {
        RenderStateDesc s;
        // One bit for each material, with no overlap, so that the union 1 | 4 = 5 proves that both
        // were counted.
        s.cullFlags = n == 2 ? 1 : 4;
        TemplateDesc t;
        t.state = State(s);
        WriteTemplate(n + 10, t);
        MaterialDesc m;
        m.materialTemplate = TemplateRef(n + 10);
        WriteMaterial(n, m);
    }
    // The third reference is empty and must add nothing to the union.
    Write(eMaterialSet::Type(), render::kMaterialSetTypeId, 4, [](DataFileWriter& w) {
        render::WriteMaterialSet(w, "Set", {R(render::kMaterialTypeId, 2), R(render::kMaterialTypeId, 3),
                                            render::Ref()});
    });
    const eMaterialSet* set = Load<eMaterialSet>(4);
    ASSERT_TRUE(Loaded(set));
    EXPECT_EQ(set->GetCullFlags(), 5);
    // A set without materials answers 0, the empty union, and not the 0x1F that a bare material
    // gives.
    eMaterialSet empty(nullptr);
    EXPECT_EQ(empty.GetCullFlags(), 0);
}

// The sample uses the optional parts as well, with properties, an overriding state and a texture
// generator, so that damage can fall into the reading code of each.
TEST_F(eMaterialTest, DamagedFilesFailWithoutACrash) {
    WriteBasicTemplate({}, {Vec1(1, 0.5f, 0.0f, 1.0f), Color(2, 0xFF000000u)}, 2, 1);
    MaterialDesc m;
    m.materialTemplate = TemplateRef(1);
    m.properties = {Vec1(1, 0.25f, 0.0f, 1.0f), Color(2, 0xFF102030u)};
    RenderStateDesc s;
    s.overrides = 0x20;
    m.state = State(s);
    render::TexGenDesc g;
    m.stages[0].gen = render::TexGenRecord(g);
    // The bytes are built directly instead of through LoadMaterial, because the undamaged file is
    // needed in memory; this is also why the template reference is set by hand above.
    const std::vector<uint8_t> good = fixture::ObjectFileBytes(
        false, render::kMaterialTypeId, kGuid, 2, "Obj", 0, [&](DataFileWriter& w) { render::WriteMaterial(w, m); });
    render::RendererConfigDesc c;
    for (int i = 0; i < 2; ++i) c.passes.push_back(R(render::kRenderPassTypeId, kPassBase + i));
    // Naming the material in the configuration ties its loading to that of the configuration.
    c.specialMaterials[0] = R(render::kMaterialTypeId, 2);
    // The configuration loaded in SetUp has to be gone before the one described here takes its
    // place.
    eRendererConfig::Uninitialize();
    ExpectDamageFailsCleanly<eMaterial>(2, c, good, 7, 3);
}

}  // namespace
