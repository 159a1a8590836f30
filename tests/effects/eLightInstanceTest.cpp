// Light instances: their block in both versions, the light made from the type
// template and placed, the aspect limit, switching on and off through the ring and
// the world, the frame update with its switch-offs, shadow invalidation around a
// sphere, copies, and damaged blocks.
#include "effects/eLightInstance.h"

#include <gtest/gtest.h>

#include <vector>

#include "effects/eLight.h"
#include "effects/eLocalLights.h"
#include "render/eTexture.h"
#include "scene/eWorld.h"
#include "tests/effects/EffectColours.h"
#include "tests/effects/LightFixture.h"
#include "tests/support/TestGeoms.h"

namespace {

using fixture::DataFileWriter;

using fixture::kRed;

// Each test gets a fresh set of three type templates and an empty world. Tests that need a kind
// other than the omni name its number: 901 for the spot, 902 for the sun.
class eLightInstanceTest : public fixture::LightTest {
protected:
    // The base set-up has to come first: the templates go into the set that Placed later searches.
    void SetUp() override {
        LightTest::SetUp();
        omniTemplate = Make<eOmniLightTemplate>(900);
        Make<eSpotLightTemplate>(901);
        Make<eSunLightTemplate>(902);
    }

    // An instance of the omni template (or the one named), its block read from data.
    eLightInstance* LoadInstance(unsigned int n, light::Instance i, bool* ok = nullptr) {
        // A block that already names a type template keeps it, so a test can point at a missing or
        // unsuitable one. The change is made to the parameter's own copy, and the caller's record
        // stays as it was.
        if (i.params.typeTemplate.type == 0) i.params.typeTemplate = R(light::kOmniTemplateId, 900);
        return Load<eLightInstance>(n, light::File([&](DataFileWriter& w) { light::WriteLightInstanceBlock(w, i); }),
                                    ok);
    }
    // A type-1 omni instance made in code, in the world.
    eLightInstance* Placed(unsigned int n, unsigned int typeTemplate = 900) {
        // The type template, type and world are filled in before Reset, because Reset makes the
        // light from them. The instance comes back switched off, so a test that needs it in the
        // ring calls Activate itself.
        eLightInstance* i = Make<eLightInstance>(n);
        // The cast is unchecked, so the number must belong to a geom template. The lookup goes by
        // type as well as number, which lets an instance carry the same number as a template.
        i->m_typeTemplate = static_cast<eGeomTemplate*>(set->FindObject(eGeomTemplate::Type(), G(typeTemplate), false));
        i->m_lightType = eLightTypeTemplate::kLightTypeTemplate;
        i->SetWorld(&world);
        i->Reset(&pool, false);
        return i;
    }
    eWorld world;
};


// The same record is written in both versions. Version 2 gives back the stored type 1 and specular
// flag; version 1 comes back as type 2 without specular, although the record says otherwise. The
// groups, script flag, colour, intensity and position are expected to be the same for both.
TEST_F(eLightInstanceTest, ReadsBothVersionsAndPlacesItsLight) {
    light::Instance stored;
    stored.params.lightType = 1;
    stored.params.noSpecular = false;
    stored.params.argb = 0xFF102030u;
    stored.params.floats[0] = 2.5f;
    stored.groups = 0x30;
    stored.scriptControllable = true;
    stored.light.position[0] = 7.0f;
    struct {
        uint32_t version;
        int type;
        bool noSpecular;
    } cases[] = {{2, 1, false}, {1, 2, true}};
    // The instance of the first pass is not deleted before the second, so each pass takes its own
    // number.
    unsigned int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        light::Instance i = stored;
        i.version = c.version;
        bool ok = false;
        eLightInstance* instance = LoadInstance(n++, i, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(instance->m_lightType, c.type);
        EXPECT_EQ(instance->m_bNoSpecular, c.noSpecular);
        EXPECT_EQ(instance->m_nLightGroups, 0x30u);
        EXPECT_TRUE(instance->m_bScriptControllable);
        eLight* light = instance->GetLight();
        ASSERT_NE(light, nullptr);
        EXPECT_TRUE(light->IsExactlyA(eOmniLight::Type()));
        EXPECT_EQ(light->GetOwner(), instance);
        // The light refers to the type template that the block named, here number 900, and not to
        // a copy of it.
        EXPECT_EQ(light->GetTemplate(), omniTemplate);
        EXPECT_EQ(light->GetLightType(), c.type);
        EXPECT_EQ(light->GetNoSpecular(), c.noSpecular);
        EXPECT_EQ(light->GetIntensity(), 2.5f);
        // The stored word is split from the top byte down: alpha 0xFF, red 0x10, green 0x20, blue
        // 0x30. eColor takes alpha first as well.
        EXPECT_EQ(light->GetColor(), eColor(0xFF, 0x10, 0x20, 0x30));
        EXPECT_FALSE(light->GetShadowsSubCulled());
        EXPECT_EQ(light->GetLocalToWorld().position.x, 7.0f) << "placed where its own block put it";
        // Loading makes and places the light but does not switch the instance on; that takes a
        // call to Activate.
        EXPECT_FALSE(instance->IsActive());
    }
}

// Losing the light's own record is not a failed load. The instance still gets a light from its
// type template, but the stored position of 7 is gone with the record, so the light sits at the
// origin and faces down.
TEST_F(eLightInstanceTest, ARecordOfAnotherClassIsSkippedAndTheLightPointsDown) {
    light::Instance i;
    i.light.typeId = light::kTextureId;  // a texture is no light
    i.light.position[0] = 7.0f;
    bool ok = false;
    eLightInstance* instance = LoadInstance(1, i, &ok);
    EXPECT_TRUE(ok);
    eLight* light = instance->GetLight();
    ASSERT_NE(light, nullptr) << "made by the reset from the type template";
    const mOCS& frame = light->GetLocalToWorld();
    EXPECT_EQ(frame.position.x, 0.0f);
    // Heading 0, pitch -90: forward (Y) points down.
    EXPECT_NEAR(frame.basis.Y.z, -1.0f, 1e-6f);
    // The up axis has swung round to +Y. Checking it along with the forward axis fixes the roll,
    // which a forward axis pointing straight down would leave open.
    EXPECT_NEAR(frame.basis.Z.y, 1.0f, 1e-6f);

    // The other way to have no light record: the block says outright that there is none. The
    // fallback must be the same as for a record of the wrong class.
    light::Instance none;
    none.light.typeId = fixture::kNoObject;
    instance = LoadInstance(2, none, &ok);
    EXPECT_TRUE(ok);
    ASSERT_NE(instance->GetLight(), nullptr);
    EXPECT_NEAR(instance->GetLight()->GetLocalToWorld().basis.Y.z, -1.0f, 1e-6f);
}

// Two ways to end up without a type template: target 0 refers to number 999, which no object was
// made under, and target 903 finds a geom template of the wrong kind. Neither makes the load fail,
// so the later calls on the instance have to cope with a null light.
TEST_F(eLightInstanceTest, WithoutATypeTemplateThereIsNoLightAndOnlyFlagsAreKept) {
    Make<eLightTemplate>(903);  // a geom template but no type template
    for (unsigned int target : {0u, 903u}) {
        SCOPED_TRACE(target);
        light::Instance i;
        i.params.typeTemplate = target ? R(light::kLightTemplateId, target) : R(light::kOmniTemplateId, 999);
        bool ok = false;
        eLightInstance* instance = LoadInstance(target + 1, i, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(instance->GetLight(), nullptr);
        instance->SetWorld(&world);
        instance->Activate(true);
        // The wish to be on is kept even though it can't be met. Wanted and active are separate
        // states, and being active takes a light.
        EXPECT_TRUE(instance->GetWantedActive());
        EXPECT_FALSE(instance->IsActive());
        // None of these calls has a light to work on. They check nothing but that the null light
        // is survived, both on the instance itself and in the static functions that go over the
        // active ones.
        instance->InvalidateLight();
        eLightInstance::UpdateAll(cTimeValue(20));
        eLightInstance::InvalidateLights(mSphere(mVec3(0, 0, 0), 100.0f));
        instance->Activate(false);
        EXPECT_FALSE(instance->GetWantedActive());
        delete instance;
    }
}

// The longer side is kept and the shorter one is raised to a twentieth of it. For 30 x 1 that is
// 30 / 20 = 1.5, and for 1 x 0 it is 0.05. At exactly 20 x 1 nothing changes, and 0 x 0 stays a
// point.
TEST_F(eLightInstanceTest, TheSourceRectangleIsLimitedToTwentyToOne) {
    struct {
        float w, h, wantW, wantH;
    } cases[] = {
        {30, 1, 30, 1.5f}, {1, 30, 1.5f, 30}, {1, 0, 1, 0.05f}, {0, 1, 0.05f, 1},
        {0, 0, 0, 0},      {20, 1, 20, 1},    {2, 1, 2, 1},
    };
    eLightInstance* instance = Placed(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // Reset writes the limited sides back into these fields, so both are set afresh for each
        // case; otherwise the result of one case would leak into the next.
        instance->m_fWidth = c.w;
        instance->m_fHeight = c.h;
        instance->Reset(&pool, false);  // a division by 0 here traps
        EXPECT_EQ(instance->m_fWidth, c.wantW);
        EXPECT_EQ(instance->m_fHeight, c.wantH);
    }
}

// For this type, Activate puts the light into the world and stops there: no link in the ring, no
// active flag on the instance or the light. UpdateAll therefore has no ring entry for it.
TEST_F(eLightInstanceTest, TypeTwoEntersTheWorldButNeverTheRing) {
    eLightInstance* instance = Placed(1);
    instance->m_lightType = eLightTypeTemplate::kLightTypeHidden;
    // Placed has already reset the instance as type 1, so the change of type needs another reset.
    // That reset also turns specular off.
    instance->Reset(&pool, false);
    EXPECT_TRUE(instance->m_bNoSpecular);
    eLight* light = instance->GetLight();
    instance->Activate(true);
    EXPECT_EQ(light->GetWorld(), &world);
    EXPECT_FALSE(instance->IsActive());
    EXPECT_EQ(eLightInstance::s_pFirstActive, nullptr);
    EXPECT_FALSE(light->IsActive());
    instance->Activate(false);
    // Cleaning this list is the step at which a type-1 light that was switched off leaves the
    // world, so the check comes after it and not before.
    world.CleanGeomStateChangedList();
    EXPECT_EQ(light->GetWorld(), &world) << "once in, it stays";
    delete instance;
}

// The ring changes at once with Activate, while leaving the world is settled when the list of
// changed geoms is cleaned. The checks are placed around those cleanings for that reason.
TEST_F(eLightInstanceTest, SwitchingOnAndOffLinksTheRingAndTheWorld) {
    eLightInstance* a = Placed(1);
    eLightInstance* b = Placed(2);
    a->Activate(true);
    b->Activate(true);
    EXPECT_TRUE(a->IsActive());
    // The first instance switched on stays at the head when the second one joins.
    EXPECT_EQ(eLightInstance::s_pFirstActive, a);
    EXPECT_EQ(a->GetLight()->GetWorld(), &world);
    EXPECT_TRUE(a->GetLight()->IsActive());
    world.CleanGeomStateChangedList();

    a->Activate(false);
    EXPECT_FALSE(a->IsActive());
    // Taking out the head must move the head on to the next instance, or the static pointer would
    // keep naming one that is off.
    EXPECT_EQ(eLightInstance::s_pFirstActive, b);
    world.CleanGeomStateChangedList();
    EXPECT_EQ(a->GetLight()->GetWorld(), nullptr);

    // Off and on again before the copy: the light stays in the world.
    b->Activate(false);
    // Switching on again has to cancel the pending removal. If it did not, the next cleaning would
    // take an active light out of the world.
    b->Activate(true);
    world.CleanGeomStateChangedList();
    EXPECT_EQ(b->GetLight()->GetWorld(), &world);
    EXPECT_TRUE(b->IsActive());

    // A reset that replaces the light keeps the instance on with the new one.
    b->m_typeTemplate = static_cast<eGeomTemplate*>(set->FindObject(eGeomTemplate::Type(), G(901), false));
    b->Reset(&pool, false);
    // The light is asked for anew after the reset, because the omni it returned before has been
    // replaced. The new spot must take over the old one's place in the world without another
    // Activate.
    EXPECT_TRUE(b->GetLight()->IsExactlyA(eSpotLight::Type()));
    EXPECT_TRUE(b->IsActive());
    EXPECT_EQ(b->GetLight()->GetWorld(), &world);
    delete a;
    delete b;
}

// A settled light needs no further updates, so a new fade has to wake it again. Without that,
// UpdateAll could pass it by and the colour would stay where it was.
TEST_F(eLightInstanceTest, AScriptFadeOfASettledInstanceCompletesUnderUpdateAll) {
    eLightInstance* instance = Placed(1);
    instance->Activate(true);
    eLight* light = instance->GetLight();
    for (int i = 0; i < 3; ++i) eLightInstance::UpdateAll(cTimeValue(20));
    ASSERT_FALSE(light->NeedsUpdate()) << "settled";
    world.CleanGeomStateChangedList();
    // The list was cleaned just before, so finding the light on it afterwards can come only from
    // this call.
    light->SetColor(kRed, nullptr, 1.0f, false, cTimeValue::FromSeconds(1.0f));
    EXPECT_TRUE(light->IsOnStateChangedList());
    // Thirty steps are enough for the fade of one second; the exact comparison that follows shows
    // it ends on the target colour and not merely near it.
    for (int i = 0; i < 30; ++i) eLightInstance::UpdateAll(cTimeValue(20));
    EXPECT_EQ(light->GetColor(), kRed);
    // Drawing reads its own copy of the colour, so the draw colour is checked after the copy is
    // made here.
    world.CleanGeomStateChangedList();
    EXPECT_EQ(light->GetDrawColor(), kRed);
    delete instance;
}

// The light is faded out directly, behind the instance's back. UpdateAll has to notice that it has
// run out and switch the instance off in that same call, not one frame later.
TEST_F(eLightInstanceTest, AnInstanceWhoseLightRunsOutIsOffWithinTheCall) {
    eLightInstance* instance = Placed(1);
    eLightInstance* other = Placed(2);
    instance->Activate(true);
    other->Activate(true);
    instance->GetLight()->Activate(false, cTimeValue::FromSeconds(0.5f));
    int calls = 0;
    // The limit of 100 calls keeps a fade that never ends from hanging the test; the count check
    // after the loop would then fail.
    while (instance->IsActive() && calls < 100) {
        eLightInstance::UpdateAll(cTimeValue(20));
        ++calls;
        if (instance->GetLight()->GetActivationLevel() <= 0.0f) {
            EXPECT_FALSE(instance->IsActive());
        }
    }
    // Half a second takes fifteen steps, or one more if rounding leaves a remainder after the
    // fifteenth.
    EXPECT_GE(calls, 15);
    EXPECT_LE(calls, 16);
    EXPECT_TRUE(other->IsActive());
    // The wanted flag has to go too, so that the instance does not count as waiting to be switched
    // on again.
    EXPECT_FALSE(instance->GetWantedActive());
    delete instance;
    delete other;
}

// Every member leaves the ring during a single walk over it. The walk must keep its place while
// links disappear under it, and must not stop after some fixed number of switch-offs.
TEST_F(eLightInstanceTest, MoreThanAThousandSwitchOffsInOneCall) {
    std::vector<eLightInstance*> all;
    // The numbers run across 900 to 902, which the templates use already. Placed still finds its
    // template because it looks for the geom template type.
    for (unsigned int n = 1; n <= 1001; ++n) {
        all.push_back(Placed(n));
        all.back()->Activate(true);
    }
    // A fade time of zero means that one UpdateAll is enough to finish them all together.
    for (eLightInstance* i : all) i->GetLight()->Activate(false, cTimeValue(0));
    eLightInstance::UpdateAll(cTimeValue(20));
    for (eLightInstance* i : all) EXPECT_FALSE(i->IsActive());
    EXPECT_EQ(eLightInstance::s_pFirstActive, nullptr);
    for (eLightInstance* i : all) delete i;
}

// Four lights, each with one reason to be hit or spared. The spheres of the sun and the inactive
// light surround the tested sphere, so distance can't be what saves them; the far light, from x =
// 28 to 32, is spared by distance alone.
TEST_F(eLightInstanceTest, InvalidateLightsSkipsSunsAndTakesOverlaps) {
    eLightInstance* overlapping = Placed(1);
    eLightInstance* far = Placed(2);
    eLightInstance* sun = Placed(3, 902);
    eLightInstance* off = Placed(4);
    const mSphere spheres[] = {mSphere(mVec3(3, 0, 0), 2), mSphere(mVec3(30, 0, 0), 2), mSphere(mVec3(0, 0, 0), 50),
                               mSphere(mVec3(0, 0, 0), 50)};
    eLightInstance* all[] = {overlapping, far, sun, off};
    for (int k = 0; k < 4; ++k) {
        eLight* light = all[k]->GetLight();
        light->SetVisVolume(spheres[k]);
        if (all[k] != off) all[k]->Activate(true);
        light->GetLocalToWorld();
        // The copy comes before the shadow target is allocated. A copy with an invalidation
        // pending drops the target, so one left over from the set-up would spoil the test.
        light->CopyUpdateToDrawState();  // clean: nothing pending
        ASSERT_TRUE(eRenderTargetCache::Allocate(light->GetShadowTarget(0), eRenderSurface::kSurfaceType2D, 64, 64, 0,
                                                 eRenderSurface::kFormatNone, eRenderSurface::kFormatNone));
    }
    // Reaches from x = -1 to 1: the first light's sphere (1 to 5) only touches it.
    eLightInstance::InvalidateLights(mSphere(mVec3(0, 0, 0), 1.5f));
    // The light spans x = 1 to 5 and the tested sphere ends at 1.5. The centres are 3 apart and
    // the radii add up to 3.5, so the light counts as hit although its centre lies outside the
    // tested sphere.
    EXPECT_TRUE(overlapping->GetLight()->IsInvalidationPending());
    EXPECT_TRUE(eRenderTargetCache::IsValid(overlapping->GetLight()->GetShadowTarget(0))) << "until the copy";
    // The copy is run on all four lights, so that an invalidation wrongly left pending on a spared
    // one would show as a lost target.
    for (eLightInstance* i : all) i->GetLight()->CopyUpdateToDrawState();
    EXPECT_FALSE(eRenderTargetCache::IsValid(overlapping->GetLight()->GetShadowTarget(0)));
    EXPECT_TRUE(eRenderTargetCache::IsValid(far->GetLight()->GetShadowTarget(0)));
    EXPECT_TRUE(eRenderTargetCache::IsValid(sun->GetLight()->GetShadowTarget(0))) << "suns are never touched";
    EXPECT_TRUE(eRenderTargetCache::IsValid(off->GetLight()->GetShadowTarget(0))) << "not active";
    for (eLightInstance* i : all) delete i;
    // Deleting the lights must give their shadow targets back as well; an entry still in the cache
    // would outlive its light.
    EXPECT_EQ(eRenderTargetCache::s_pFirstEntry, nullptr);
}

// Parameters travel two ways here: from a template into an instance, and from one instance to
// another. In both cases the receiver keeps values of its own, and the copy gets a light of its
// own.
TEST_F(eLightInstanceTest, TemplatesAndCopiesCarryTheParameters) {
    eLightTemplate* t = Make<eLightTemplate>(50);
    t->m_typeTemplate = static_cast<eGeomTemplate*>(set->FindObject(eGeomTemplate::Type(), G(901), false));
    t->m_color = kRed;
    t->m_fRadius = 9.0f;
    t->m_fTexScaleU = 4.0f;
    eLightInstance* a = Placed(1);
    a->m_nLightGroups = 6;
    a->SetInstanceTemplate(t);
    // Taking the template away again shows that its values were copied into the instance and are
    // not read through the pointer.
    a->SetInstanceTemplate(nullptr);
    EXPECT_EQ(a->m_fRadius, 9.0f);
    EXPECT_EQ(a->m_fTexScaleU, 4.0f);
    EXPECT_EQ(a->m_nLightGroups, 6u) << "groups stay";
    a->Reset(&pool, false);
    // The type template came over as well: the instance began as an omni and is a spot after the
    // reset.
    ASSERT_TRUE(a->GetLight()->IsExactlyA(eSpotLight::Type()));
    EXPECT_EQ(a->GetLight()->GetRadius(), 9.0f);
    // The light is moved after the reset, so the copy can have this position only if it was taken
    // from the light itself.
    a->GetLight()->SetLocalToWorld(fixture::At(1, 2, 3));

    // This instance gets no world, type template or reset of its own. Whatever it has afterwards
    // came from AssignCopy.
    eLightInstance* b = Make<eLightInstance>(2);
    b->AssignCopy(a);
    ASSERT_NE(b->GetLight(), nullptr);
    EXPECT_NE(b->GetLight(), a->GetLight());
    EXPECT_TRUE(b->GetLight()->IsExactlyA(eSpotLight::Type()));
    // The owner is the one thing that must not be copied along: a light that still named the first
    // instance would be left with a dangling owner once that one is deleted.
    EXPECT_EQ(b->GetLight()->GetOwner(), b);
    EXPECT_EQ(b->GetLight()->GetLocalToWorld().position.z, 3.0f);
    EXPECT_EQ(b->GetLight()->GetColor(), kRed);
    EXPECT_EQ(b->m_nLightGroups, 6u);
    EXPECT_EQ(b->GetWorld(), &world);
    delete a;
    delete b;
}

// Two kinds of damage with different demands. A block cut short must be reported as failed. A
// block with a flipped bit may still be readable, so its result is not checked, but the instance
// must be usable whatever came out.
TEST_F(eLightInstanceTest, DamagedBlocksFailOrKeepDefaultsWithoutACrash) {
    light::Instance i;
    i.params.typeTemplate = R(light::kSunTemplateId, 902);
    i.light.typeId = light::kSunLightId;
    const auto good = light::File([&](DataFileWriter& w) { light::WriteLightInstanceBlock(w, i); });
    bool ok = false;
    // The undamaged block has to load first, or the failures below would prove nothing.
    delete LoadInstance(1, i, &ok);
    ASSERT_TRUE(ok);
    // Sizes go up in steps of three from 8, so the cuts fall inside values as well as between
    // them.
    for (size_t size = 8; size + 4 < good.size(); size += 3) {
        eLightInstance* instance = Load<eLightInstance>(2, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)), &ok);
        EXPECT_FALSE(ok) << size;
        delete instance;
    }
    for (size_t at = 8; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        // One bit per byte, moving down with the position: byte 8 has bit 7 flipped, byte 9 bit 6,
        // byte 15 bit 0, and byte 16 bit 7 again.
        bad[at] ^= static_cast<uint8_t>(0x80 >> (at % 8));
        eLightInstance* instance = Load<eLightInstance>(2, bad, &ok);
        // The instance is used without looking at the result, so Load has to return one even for a
        // block that failed.
        instance->SetWorld(&world);
        instance->Activate(true);
        eLightInstance::UpdateAll(cTimeValue(20));
        // The instance may be in the ring at this point. Its destructor has to unlink it, or
        // UpdateAll in the next pass would walk into freed memory.
        delete instance;
    }
}

}  // namespace
