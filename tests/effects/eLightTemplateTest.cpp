// Light templates: every kind's block in the versions that change its fields, the
// shadow-buffer layout each kind answers, light templates and the parameters they
// give their lights, and damaged blocks.
#include "effects/eLightTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "effects/eLight.h"
#include "effects/eLocalLights.h"
#include "render/eDrawContext.h"
#include "render/eTexture.h"
#include "tests/effects/LightFixture.h"

namespace {

using fixture::DataFileWriter;
using light::TypeTemplate;

// Most tests here write a block with the light:: writers and read it back into an object of the
// set the base fixture keeps, so the expected values come from the bytes written.
class eLightTemplateTest : public fixture::LightTest {
protected:
    // The class to create is looked up from the type id at run time, so one helper serves all the
    // kinds. The object is made under G(n), so a test that loads several passes a different n each
    // time. The read's result goes out through ok and is not checked here, because the version
    // tests need it to be false.
    eLightTypeTemplate* LoadKind(const TypeTemplate& t, bool* ok, unsigned int n = 1) {
        const std::vector<uint8_t> bytes = light::File([&](DataFileWriter& w) { light::WriteTypeTemplateBlock(w, t); });
        const cType* type = cType::GetTypeFromId(t.typeId);
        EXPECT_NE(type, nullptr);
        cObject* made = set->CreateObject(type, G(n), false, 0, false);
        *ok = ReadInto(made, bytes);
        return dcast<eLightTypeTemplate*>(made);
    }

    // A default-constructed context, passed to the shadow-layout queries; the counts expected
    // below hold for that state.
    eDrawContext dc;
};

// The shadow values all differ from the defaults that the omni 4 case checks (none, hard, 128,
// -0.001, 0.4), so a field the reader leaves out shows up. Type 2 reads back as kShadowDynamic.
TypeTemplate Kind(uint32_t typeId, uint32_t version) {
    TypeTemplate t;
    t.typeId = typeId;
    t.version = version;
    t.shadow = {2, true, 256, {0.25f, 0.75f}};
    return t;
}

TEST_F(eLightTemplateTest, KindsReadTheirFieldsByVersion) {
    // One row holds the trace text, the block to write and the checks that only this kind and
    // version need; the loop at the end makes the checks common to all rows.
    struct Case {
        const char* what;
        TypeTemplate t;
        std::function<void(const eLightTypeTemplate&)> check;
    };
    // The cast is unchecked, so this may be used only in rows whose type id is the omni one.
    auto omni = [](const eLightTypeTemplate& t) { return static_cast<const eOmniLightTemplate&>(t).m_shadow; };
    TypeTemplate spotOmni = Kind(light::kSpotOmniTemplateId, 1);
    // Differs from the first entry in type, softness, size and bias, so an answer taken from the
    // wrong entry fails the check.
    spotOmni.second = {1, false, 64, {0, 0}};
    TypeTemplate sun8 = Kind(light::kSunTemplateId, 8);
    // Only the splits are given; the other per-cascade arrays stay empty, so their three entries
    // must come from the reader's fill.
    sun8.splits = {10, 20, 40};
    TypeTemplate sun12 = Kind(light::kSunTemplateId, 12);
    sun12.splits = {10, 20, 40};
    // Two radii and one occluder flag for three splits: the arrays are short so that both the read
    // part and the filled part can be checked.
    sun12.minRadius = {1, 2};
    sun12.occluders = {true};
    sun12.extra[0] = {5, 6, 7};
    sun12.singleBuffer = true;
    // Named for its six splits, not its version, which is 12.
    TypeTemplate sun6 = Kind(light::kSunTemplateId, 12);
    sun6.splits = {1, 2, 3, 4, 5, 6};
    TypeTemplate spot10 = Kind(light::kSpotTemplateId, 10);
    spot10.orthographic = true;
    const Case cases[] = {
        {"omni 4 keeps every default", Kind(light::kOmniTemplateId, 4),
         [&](const eLightTypeTemplate& t) {
             // Kind put type 2, size 256 and its own biases into the description, yet at version 4
             // none of them reaches the object.
             const eLightShadowSettings s = omni(t);
             EXPECT_EQ(s.type, eLightTypeTemplate::kShadowNone);
             EXPECT_EQ(s.size, 128);
             EXPECT_FALSE(s.soft);
             EXPECT_FLOAT_EQ(s.bias[0], -0.001f);
             EXPECT_FLOAT_EQ(s.bias[1], 0.4f);
         }},
        {"omni 5 with its dropped float", Kind(light::kOmniTemplateId, 5),
         [&](const eLightTypeTemplate& t) {
             EXPECT_EQ(omni(t).type, eLightTypeTemplate::kShadowDynamic);
             // The size and both biases have to come out right, which they would not if the
             // dropped float shifted the fields after it.
             EXPECT_EQ(omni(t).size, 256);
             EXPECT_FLOAT_EQ(omni(t).bias[0], 0.25f);
             EXPECT_FLOAT_EQ(omni(t).bias[1], 0.75f);
         }},
        {"omni 6 with its dropped float and bool", Kind(light::kOmniTemplateId, 6),
         [&](const eLightTypeTemplate& t) {
             EXPECT_TRUE(omni(t).soft);
             EXPECT_FLOAT_EQ(omni(t).bias[1], 0.75f);
         }},
        {"omni 8", Kind(light::kOmniTemplateId, 8),
         [&](const eLightTypeTemplate& t) { EXPECT_FLOAT_EQ(omni(t).bias[0], 0.25f); }},
        {"spot 10 with two more dropped floats", spot10,
         [&](const eLightTypeTemplate& t) {
             const auto& s = static_cast<const eSpotLightTemplate&>(t);
             // The flag and the last bias are checked together, so both ends of the shadow
             // settings around the dropped floats must line up.
             EXPECT_TRUE(s.m_bOrthographic);
             EXPECT_FLOAT_EQ(s.m_shadow.bias[1], 0.75f);
         }},
        {"spot-omni answers map i from entry i", spotOmni,
         [&](const eLightTypeTemplate& t) {
             // Two maps, each with its own buffer, and the index is the map's number; the type,
             // size and softness answers then follow the same number.
             EXPECT_EQ(t.GetNumShadowMaps(dc), 2);
             EXPECT_EQ(t.GetNumShadowBuffers(dc), 2);
             EXPECT_EQ(t.GetShadowBufferIndex(dc, 1), 1);
             EXPECT_EQ(t.GetShadowBufferType(0), eLightTypeTemplate::kShadowDynamic);
             EXPECT_EQ(t.GetShadowBufferType(1), eLightTypeTemplate::kShadowCached);
             EXPECT_EQ(t.GetShadowBufferSize(0), 256);
             EXPECT_EQ(t.GetShadowBufferSize(1), 64);
             EXPECT_TRUE(t.IsShadowBufferSoft(0));
             EXPECT_FALSE(t.IsShadowBufferSoft(1));
             // There is one bias pair for both entries. 0.75 is the second bias of entry 0; entry
             // 1 was given zeros.
             EXPECT_FLOAT_EQ(static_cast<const eSpotOmniLightTemplate&>(t).m_shadowBias[1], 0.75f);
         }},
        {"sun 8 sizes its four arrays to the splits", sun8,
         [&](const eLightTypeTemplate& t) {
             const auto& s = static_cast<const eSunLightTemplate&>(t);
             // Has to stop the test on failure, because the loops below index three entries.
             ASSERT_EQ(s.GetNumCascades(), 3);
             for (const cArray<float>* a : {&s.m_minCasterRadius, &s.m_extra[0], &s.m_extra[1]}) {
                 ASSERT_EQ(a->GetSize(), 3);
                 for (int i = 0; i < 3; ++i) EXPECT_EQ((*a)[i], 0.0f);
             }
             // The fourth array holds flags, not floats, so it cannot join the loop above.
             ASSERT_EQ(s.m_occluderCasters.GetSize(), 3);
             for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.m_occluderCasters[i]);
             // Without the single-buffer flag each cascade has its own buffer, and cascade 2
             // answers buffer 2.
             EXPECT_EQ(t.GetNumShadowBuffers(dc), 3);
             EXPECT_EQ(t.GetShadowBufferIndex(dc, 2), 2);
         }},
        {"sun 12, three splits in one buffer", sun12,
         [&](const eLightTypeTemplate& t) {
             const auto& s = static_cast<const eSunLightTemplate&>(t);
             EXPECT_EQ(t.GetNumShadowMaps(dc), 3);
             // The single-buffer flag leaves the three maps but puts them all in buffer 0.
             EXPECT_EQ(t.GetNumShadowBuffers(dc), 1);
             for (int i = 0; i < 3; ++i) EXPECT_EQ(t.GetShadowBufferIndex(dc, i), 0);
             // What was read stays; the rest of each array is filled.
             ASSERT_EQ(s.m_minCasterRadius.GetSize(), 3);
             // The block held {1, 2}: entry 1 is read as 2, and entry 2 is added as 0.
             EXPECT_EQ(s.m_minCasterRadius[1], 2.0f);
             EXPECT_EQ(s.m_minCasterRadius[2], 0.0f);
             // The occluder flag comes out as the cascade's switchedOff. Only entry 0 was written,
             // as true; entry 2 was filled in as false.
             EXPECT_TRUE(s.GetCascade(0).switchedOff);
             EXPECT_FALSE(s.GetCascade(2).switchedOff);
             // The first extra array was written whole as {5, 6, 7}; the second was left empty and
             // is still brought up to three entries.
             EXPECT_EQ(s.m_extra[0][2], 7.0f);
             EXPECT_EQ(s.m_extra[1].GetSize(), 3);
         }},
        {"sun with six splits answers four maps", sun6,
         [&](const eLightTypeTemplate& t) {
             // The template keeps all six splits; only the shadow map and buffer counts stop at
             // four.
             EXPECT_EQ(static_cast<const eSunLightTemplate&>(t).GetNumCascades(), 6);
             EXPECT_EQ(t.GetNumShadowMaps(dc), 4);
             EXPECT_EQ(t.GetNumShadowBuffers(dc), 4);
         }},
        {"surface 3", Kind(light::kSurfaceTemplateId, 3),
         [&](const eLightTypeTemplate& t) {
             EXPECT_EQ(t.GetShadowBufferSize(0), 256);
             EXPECT_FLOAT_EQ(static_cast<const eSurfaceLightTemplate&>(t).m_shadow.bias[0], 0.25f);
         }},
        {"ambient occluder", Kind(light::kOccluderTemplateId, 1),
         [&](const eLightTypeTemplate& t) {
             // An occluder casts no shadow maps, whatever shadow values its description carries.
             EXPECT_EQ(t.GetNumShadowMaps(dc), 0);
             EXPECT_EQ(t.GetNumShadowBuffers(dc), 0);
             EXPECT_FALSE(t.UseLODs());
         }},
    };
    // Counts up with each row so that every template in the set has an id of its own.
    unsigned int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        eLightTypeTemplate* t = LoadKind(c.t, &ok, n++);
        // Stops here on a null template, since the checks below dereference it.
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(ok);
        char name[cName::kSize];
        t->GetName(name);
        EXPECT_STREQ(name, "Type");
        c.check(*t);
        // Every kind must name an instance type derived directly from eLight, the ambient occluder
        // included.
        EXPECT_EQ(t->GetInstanceType()->GetParent(), eLight::Type());
    }
}

TEST_F(eLightTemplateTest, VersionsOutsideTheWindowFail) {
    // Omni 8, sun 12 and occluder 1 load in the test above, so 9, 13 and 2 here are the first
    // versions past their windows. The last row covers the lower end with version 0.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {light::kOmniTemplateId, 9},  {light::kSpotTemplateId, 13},    {light::kSpotOmniTemplateId, 3},
        {light::kSunTemplateId, 13},  {light::kSurfaceTemplateId, 5}, {light::kOccluderTemplateId, 2},
        {light::kOmniTemplateId, 0},
    };
    unsigned int n = 1;
    for (const auto& [type, version] : cases) {
        SCOPED_TRACE(version);
        // Starts at the value the test does not want, so a result that was never written cannot
        // pass.
        bool ok = true;
        LoadKind(Kind(type, version), &ok, n++);
        EXPECT_FALSE(ok);
    }
}

TEST_F(eLightTemplateTest, TypeTemplateBlockVersions) {
    // The u32 from version 22, dynamic casters from 23; 24 is past the window.
    struct {
        // The version goes to the light type template's inner block. The value and casters columns
        // are what the getters must answer: 0xFFFFFFFF and false are the defaults left when the
        // version does not carry the field.
        uint32_t version;
        bool ok;
        unsigned int value;
        bool casters;
    } cases[] = {{21, true, 0xFFFFFFFFu, false}, {22, true, 0x1234u, false}, {23, true, 0x1234u, true},
                 {24, false, 0, false}};
    unsigned int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const auto bytes = light::File([&](DataFileWriter& w) {
            // The outer block is the occluder's own and stays at version 1; only the inner block's
            // version changes, so a failure can be put down to that one.
            w.Begin(1);
            // The writer gets the same value and flag for each version, and the table says which
            // of them should arrive.
            light::WriteLightTypeTemplate(w, "Type", c.version, 0x1234u, true);
            w.End();
        });
        eAmbientOccluderLightTemplate* t = Make<eAmbientOccluderLightTemplate>(n++);
        EXPECT_EQ(ReadInto(t, bytes), c.ok);
        // After a refused read only the result counts; the fields are not looked at.
        if (!c.ok) continue;
        EXPECT_EQ(t->GetValue(), c.value);
        EXPECT_EQ(t->GetDynamicCastersOnly(), c.casters);
    }
}

// The parameters of a light template, in their stored order.
light::Params Params(const light::Ref& typeTemplate) {
    // The light type is 2 so that the test below can tell it from the type 1 a created light
    // reports.
    light::Params p;
    p.typeTemplate = typeTemplate;
    p.lightType = 2;
    p.blendMode = 1;
    p.argb = 0x80FF4020u;
    // Gives 1.5, 2.5 and so on up to 9.5, all different, so a check shows which entry was read:
    // the cone angle of 9.5 is the last one, and the radius of 2.5 is the second.
    for (int i = 0; i < 9; ++i) p.floats[i] = 1.5f + static_cast<float>(i);
    p.noSpecular = true;
    p.randomStart = false;
    p.texScale[0] = 2.0f;
    p.texScale[1] = 3.0f;
    return p;
}

TEST_F(eLightTemplateTest, LightTemplateGivesItsLightsItsParametersAndTypeOne) {
    // The objects are made under ids 50 to 53, the ones the references in the parameters name.
    eSpotLightTemplate* spot = Make<eSpotLightTemplate>(50);
    eTexture* texture = Make<eTextureMap>(51);
    // Both curves are flat, so the value expected from them does not depend on the time at which
    // they are evaluated.
    eDataGraphObject* intensity = DataCurve(52, {{0, 3}, {4, 3}});
    eColorGraphObject* colour = ColorCurve(53, {{0, eColor(255, 0, 0, 255)}, {2, eColor(255, 0, 0, 255)}});
    light::Params p = Params(R(light::kSpotTemplateId, 50));
    p.texture = R(light::kTextureId, 51);
    p.intensityGraph = R(light::kDataGraphId, 52);
    p.colorGraph = R(light::kColorGraphId, 53);
    bool ok = false;
    eLightTemplate* t = Load<eLightTemplate>(
        1, light::File([&](DataFileWriter& w) { light::WriteLightTemplateBlock(w, p); }), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t->GetTypeTemplate(), spot);
    // The light template has no instance type of its own; it answers the one of its type template,
    // here a spot.
    EXPECT_EQ(t->GetInstanceType(), eSpotLight::Type());
    // 0x80FF4020 splits into alpha 0x80, red 0xFF, green 0x40 and blue 0x20, the order of eColor's
    // arguments.
    EXPECT_EQ(t->m_color, eColor(0x80, 0xFF, 0x40, 0x20));
    EXPECT_EQ(t->m_lightType, 2);
    EXPECT_EQ(t->m_blendMode, 1);
    EXPECT_EQ(t->m_fConeAngle, 9.5f);
    EXPECT_EQ(t->m_fTexScaleV, 3.0f);

    eGeom* geom = nullptr;
    // The new light comes back through the last argument, and the test has to delete it.
    eGeomTemplate::CreateAndResetInstance(&pool, nullptr, t, &geom);
    eSpotLight* light = dcast<eSpotLight*>(geom);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetTemplate(), spot) << "the light's template is the type template";
    EXPECT_EQ(light->GetLightType(), eLightTypeTemplate::kLightTypeTemplate) << "type 1 whatever the data says";
    EXPECT_EQ(light->GetRadius(), 2.5f);
    EXPECT_EQ(light->GetInnerRadiusFraction(), 3.5f);
    EXPECT_TRUE(light->GetNoSpecular());
    EXPECT_EQ(light->GetBlendMode(), 1);
    EXPECT_EQ(light->GetTexture().Get(), texture);
    EXPECT_EQ(light->GetIntensityState(0).curve.Get(), intensity);
    EXPECT_EQ(light->GetColorState(0).curve.Get(), colour);
    EXPECT_EQ(light->GetIntensity(), 3.0f) << "the curve's value, evaluated once";
    // The colour curve wins over the template's own colour, 0x80FF4020.
    EXPECT_EQ(light->GetColor(), eColor(255, 0, 0, 255));
    EXPECT_EQ(light->GetCullFlags(), 0x19u);
    delete light;
}

TEST_F(eLightTemplateTest, ATypeTemplateOfAnotherKindCountsAsNone) {
    Make<eLightTemplate>(60);  // a geom template, but no light type template
    bool ok = false;
    eLightTemplate* t = Load<eLightTemplate>(
        1, light::File([&](DataFileWriter& w) { light::WriteLightTemplateBlock(w, Params(R(light::kLightTemplateId, 60))); }),
        &ok);
    ASSERT_TRUE(ok);
    // The reference itself resolves. It is the kind of the object that makes GetTypeTemplate
    // answer null, and with no type template there is no instance type and no light.
    EXPECT_NE(t->m_typeTemplate.Get(), nullptr);
    EXPECT_EQ(t->GetTypeTemplate(), nullptr);
    EXPECT_EQ(t->GetInstanceType(), nullptr);
    eGeom* geom = nullptr;
    eGeomTemplate::CreateAndResetInstance(&pool, nullptr, t, &geom);
    EXPECT_EQ(geom, nullptr);
}

TEST_F(eLightTemplateTest, LightTemplateVersionTwoIsSkippedAndFails) {
    // The object exists, so the empty reference checked below can only mean that the block's
    // contents were not taken.
    Make<eOmniLightTemplate>(50);
    bool ok = true;
    eLightTemplate* t = Load<eLightTemplate>(
        1, light::File([&](DataFileWriter& w) { light::WriteLightTemplateBlock(w, Params(R(light::kOmniTemplateId, 50)), 2); }),
        &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(t->m_fIntensity, 1.0f);
    EXPECT_EQ(t->m_typeTemplate.Get(), nullptr);
}

TEST_F(eLightTemplateTest, CopiesAndVisitsTakeEveryReference) {
    TypeTemplate sun = Kind(light::kSunTemplateId, 12);
    sun.splits = {10, 20};
    sun.texture = R(light::kTextureId, 51);
    eTexture* texture = Make<eTextureMap>(51);
    bool ok = false;
    // The cast is unchecked and holds because the description asked for the sun's type id.
    eSunLightTemplate* a = static_cast<eSunLightTemplate*>(LoadKind(sun, &ok, 1));
    ASSERT_TRUE(ok);
    eSunLightTemplate* b = Make<eSunLightTemplate>(2);
    b->AssignCopy(a);
    EXPECT_EQ(b->GetNumCascades(), 2);
    EXPECT_EQ(b->m_splitDistances[1], 20.0f);
    // No radii were written, so these two entries are the ones filled in at the read; the copy has
    // to take them along too.
    EXPECT_EQ(b->m_minCasterRadius.GetSize(), 2);
    EXPECT_EQ(b->m_sunTexture.Get(), texture);
    EXPECT_EQ(b->m_shadow.size, 256);

    std::vector<cBase*> seen;
    // The lambda captures nothing, so it can be passed as a plain callback; the list it fills
    // travels through the user pointer.
    auto visit = [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); };
    b->VisitReferences(0x40000000u, nullptr, visit, &seen, 0);
    EXPECT_NE(std::find(seen.begin(), seen.end(), texture), seen.end());

    // Id 1 is the sun template loaded above, which the copy must answer as its type template
    // further down.
    light::Params p = Params(R(light::kSunTemplateId, 1));
    p.texture = R(light::kTextureId, 51);
    p.intensityGraph = R(light::kDataGraphId, 52);
    p.colorGraph = R(light::kColorGraphId, 53);
    eDataGraphObject* intensity = Make<eDataGraphObject>(52);
    eColorGraphObject* colour = Make<eColorGraphObject>(53);
    eLightTemplate* t = Load<eLightTemplate>(
        3, light::File([&](DataFileWriter& w) { light::WriteLightTemplateBlock(w, p); }), &ok);
    ASSERT_TRUE(ok);
    eLightTemplate* copy = Make<eLightTemplate>(4);
    copy->AssignCopy(t);
    EXPECT_EQ(copy->GetTypeTemplate(), a);
    EXPECT_EQ(copy->m_fWidth, t->m_fWidth);
    // The sun's visit already put the texture in the list; without clearing it, the check on the
    // copy's texture would pass for the wrong reason.
    seen.clear();
    copy->VisitReferences(0x40000000u, nullptr, visit, &seen, 0);
    for (cBase* o : {static_cast<cBase*>(a), static_cast<cBase*>(texture), static_cast<cBase*>(intensity),
                     static_cast<cBase*>(colour)})
        EXPECT_NE(std::find(seen.begin(), seen.end(), o), seen.end());
}

TEST_F(eLightTemplateTest, DamagedBlocksFailOrKeepDefaults) {
    TypeTemplate sun = Kind(light::kSunTemplateId, 12);
    // Gives the block arrays of different lengths, two of them shorter than the splits, so cuts
    // and flipped bits also land in and around array data.
    sun.splits = {10, 20, 30};
    sun.minRadius = {1, 2, 3};
    sun.occluders = {true, false, true};
    sun.extra[0] = {1};
    sun.extra[1] = {2, 3};
    const auto good = light::File([&](DataFileWriter& w) { light::WriteTypeTemplateBlock(w, sun); });
    // Reads the bytes into a new sun template under id 7 and deletes it at the end, so the next
    // call can use the id again.
    auto check = [&](const std::vector<uint8_t>& bytes, bool mustFail) {
        eSunLightTemplate* t = Make<eSunLightTemplate>(7);
        const bool ok = ReadInto(t, bytes);
        if (mustFail) {
            EXPECT_FALSE(ok);
        }
        // Whatever was read, the arrays the light reads by cascade are never short
        // after a good read.
        if (ok) {
            EXPECT_EQ(t->m_occluderCasters.GetSize(), t->GetNumCascades());
        }
        // Asked for even after a failed read, and past the three splits written: it must return
        // whatever state the arrays are in. The result is not checked.
        t->GetCascade(5);
        delete t;
    };
    bool ok = false;
    // The whole block has to load first; otherwise the failures below would prove nothing about
    // the damage.
    LoadKind(sun, &ok, 8);
    ASSERT_TRUE(ok);
    // Cuts the block at every third length from 8. Cuts that would drop four bytes or fewer are
    // not tried.
    for (size_t size = 8; size + 4 < good.size(); size += 3)
        check(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)), true);
    // Flips one bit in each byte from the ninth on, moving down a bit each time: 0x80 at byte 8,
    // 0x40 at byte 9, 0x01 at byte 15. A changed float can still make a valid block, so failure is
    // not demanded.
    for (size_t at = 8; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= static_cast<uint8_t>(0x80 >> (at % 8));
        check(bad, false);
    }
}

}  // namespace
