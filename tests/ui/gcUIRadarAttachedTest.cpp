// The radar's filter on attached entities: an entity riding on another (attached to
// a parent) makes no blip when the radar leaves such entities out, among all active
// entities and among the players' entities alike.
#include <algorithm>
#include <vector>

#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcPlayer.h"
#include "script/gcNamedSet.h"
#include "tests/ui/UIFixture.h"
#include "tools/lib/UIEmbedWriter.h"
#include "ui/gcUIRadar.h"

namespace uitest {
namespace {

class gcUIRadarAttachedTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        entityTemplate = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        entityTemplate->SetGUID(cGUID(kGuid, 0x980));
        cManager::Add(entityTemplate);
        entityTemplate->SetFlags(cObject::kLoaded);
        centreSet = Enum(1, &centreRef);
        iconEnum = Enum(1, &iconRef);
        variables = Enum(1, &variablesRef);
        auto* values = static_cast<gcFloatSet*>(gcFloatSet::New(&pool, entityTemplate));
        values->m_enumeration = cHandleT<cEnumeration>(variables);
        values->m_values.SetSize(1, 0.0f);
        entityTemplate->m_variableSets.Add(values);
        Sprite(8, 8, &iconSprite);
    }
    void TearDown() override {
        for (gcEntity* e : entities) e->Detach(false);
        for (gcEntity* e : entities) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
        for (gcEntity* e : entities) delete e;
        gcPlayer::ResetAll();
        delete entityTemplate;
        UITest::TearDown();
    }

    cEnumeration* Enum(int entries, ObjRef* ref) {
        const cGUID guid(kGuid, nextGuid++);
        auto* e = static_cast<cEnumeration*>(set->CreateObject(cEnumeration::Type(), guid, false, 0, false));
        for (int i = 0; i < entries; ++i) e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        e->SetFlags(cObject::kLoaded);
        *ref = {cEnumeration::Type()->GetTypeId(), guid.a, guid.b};
        return e;
    }
    static fixture::EntryRef Entry(const cEnumeration* e, const ObjRef& ref) {
        return {ref, e->GetEntry(0)->GetHandle().GetValue()};
    }
    // An unclamped radar of one icon around the centre entity.
    gcUIRadarInstance* Radar(uint32_t flags) {
        fixture::RadarData r;
        r.flags = flags;
        r.centre = Entry(centreSet, centreRef);
        r.iconVariable = Entry(variables, variablesRef);
        r.iconSet = Entry(iconEnum, iconRef);
        TemplateData d = Root({fixture::RadarWidget(W(0, "radar", 1), r)});
        d.flags = 1;
        d.relationshipSets = {centreRef, iconRef};
        d.relationshipDefaults = {{ObjRef{}}, {iconSprite}};
        gcUITemplateInstance* instance = Build(d);
        if (!instance) return nullptr;
        instance->SetRelationship(gcEnumEntryPair(centreSet, centreSet->GetEntry(0)->GetHandle()), cHandle(centre),
                                  false);
        return dcast<gcUIRadarInstance*>(Find(instance, "radar"));
    }
    gcEntity* Entity(float x, float y) {
        auto* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        e->SetGUID(cGUID(kGuid, nextGuid++));
        cManager::Add(e);
        e->SetTemplate(entityTemplate);
        e->Reset(&pool, true);
        mOCS f = mOCS::Identity();
        f.position.Set(x, y, 0.0f);
        e->SetLocalToWorld(f);
        e->Activate(true, false);
        entities.push_back(e);
        return e;
    }
    // The blips' x positions, in ascending order.
    static std::vector<float> Xs(gcUIRadarInstance* radar) {
        radar->UpdateAppearance(cTimeValue(0), gcEventStackData());
        std::vector<float> xs;
        for (int i = 0; i < radar->GetBlipCount(); ++i) xs.push_back(radar->GetBlip(i).x);
        std::sort(xs.begin(), xs.end());
        return xs;
    }

    gcEntityTemplate* entityTemplate = nullptr;
    cEnumeration *centreSet = nullptr, *iconEnum = nullptr, *variables = nullptr;
    ObjRef centreRef, iconRef, variablesRef, iconSprite;
    gcEntity* centre = nullptr;
    std::vector<gcEntity*> entities;
};

TEST_F(gcUIRadarAttachedTest, AttachedEntitiesAreLeftOutOnlyWhenAsked) {
    // A walker 10 to the right and a rider 30 to the right, then attached to the
    // walker where it stands (its offset from the walker is (20, 0, 0)).
    centre = Entity(0, 0);
    gcEntity* walker = Entity(10, 0);
    gcEntity* rider = Entity(40, 0);
    mOCS offset = mOCS::Identity();
    offset.position.Set(20, 0, 0);
    ASSERT_TRUE(rider->AttachToParent(walker, -1, offset, true));
    ASSERT_TRUE(rider->IsAttached());
    ASSERT_TRUE(rider->IsActive()) << "riding on an active entity it stays active";
    EXPECT_FLOAT_EQ(rider->GetLocalToWorld().position.x, 30.0f);
    gcPlayer::Get(1)->SetEntity(walker);
    gcPlayer::Get(3)->SetEntity(rider);

    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<float> xs;
    };
    // 0x20 unclamped (a blip stands where its entity is), 0x10 the players only.
    const Case cases[] = {
        {"all, attached kept", 0x20, {10, 30}},
        {"all, attached left out", 0x20 | 0x2, {10}},
        {"players, attached kept", 0x20 | 0x10, {10, 30}},
        {"players, attached left out", 0x20 | 0x10 | 0x2, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gcUIRadarInstance* radar = Radar(c.flags);
        ASSERT_NE(radar, nullptr);
        EXPECT_EQ(Xs(radar), c.xs);
    }

    // Let go, the rider shows again where it was left.
    rider->Detach(false);
    ASSERT_FALSE(rider->IsAttached());
    gcUIRadarInstance* radar = Radar(0x20 | 0x2);
    ASSERT_NE(radar, nullptr);
    EXPECT_EQ(Xs(radar), (std::vector<float>{10, 30}));
}

TEST_F(gcUIRadarAttachedTest, AnEntitySwitchedOffThisFrameMakesNoBlip) {
    // Switched off, an entity keeps its slot in the active table until the frame's
    // sweep of inactive entities, which runs after the interface update.
    centre = Entity(0, 0);
    Entity(10, 0);
    gcEntity* leaving = Entity(25, 0);
    gcUIRadarInstance* radar = Radar(0x20);
    ASSERT_NE(radar, nullptr);
    EXPECT_EQ(Xs(radar), (std::vector<float>{10, 25}));
    leaving->Activate(false, false);
    EXPECT_EQ(Xs(radar), (std::vector<float>{10}));
}

}  // namespace
}  // namespace uitest
