// The radar widget: its data block, where entities land inside each shape, the
// filters, the limit on blips and the order they draw in. Expected placements are
// worked out by hand from the shapes' sizes, the scale and the icons' half sizes.
#include <algorithm>
#include <cmath>
#include <random>

#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcCamera.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcPlayer.h"
#include "script/gcFunction.h"
#include "script/gcNamedSet.h"
#include "tests/ui/UIFixture.h"
#include "tools/lib/UIEmbedWriter.h"
#include "ui/gcUIRadar.h"

namespace uitest {
namespace {

using fixture::EntryRef;
using fixture::RadarData;

// Fixture for tests that follow one path: SetUp makes the sets, sprites and entity template,
// Entity() places entities in the world, Radar() builds a template instance around a RadarData
// block, and Update() rebuilds the blips that the test then reads. A test that needs a centre must
// assign it before calling Radar(), which binds the centre just once, while building.
class gcUIRadarTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        entityTemplate = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        entityTemplate->SetGUID(cGUID(kGuid, 0x900));
        cManager::Add(entityTemplate);
        entityTemplate->SetFlags(cObject::kLoaded);
        centreSet = Enum(1, &centreRef);
        // Three entries to match icons[3] and iconRefs[3]: entry i of the set gets sprite i as its
        // default in Radar(), and an entity picks it by holding the value i in its icon variable.
        iconEnum = Enum(3, &iconRef);
        stalkEnum = Enum(3, &stalkRef);
        variables = Enum(1, &variablesRef);
        categories = Enum(2, &categoriesRef);
        // One variable set holding one float, attached to the template before an entity is made
        // from it. Entity() writes the icon number through GetVariables()[0][0], so both indices
        // rely on this set being the first and having a value.
        auto* values = static_cast<gcFloatSet*>(gcFloatSet::New(&pool, entityTemplate));
        values->m_enumeration = cHandleT<cEnumeration>(variables);
        values->m_values.SetSize(1, 0.0f);
        entityTemplate->m_variableSets.Add(values);
        for (int i = 0; i < 3; ++i) icons[i] = Sprite(16, 16, &iconRefs[i]);
        stalk = Sprite(4, 4, &stalkSprite);
    }
    void TearDown() override {
        // Deactivation comes first because an entity keeps its slot in the active table until
        // RemoveAllInactive sweeps it; deleting before the sweep would leave dead pointers in that
        // table. The template goes after the entities that were given it.
        for (gcEntity* e : entities) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
        for (gcEntity* e : entities) delete e;
        // Some tests hand entities to players, so the players are reset to keep those assignments
        // out of the next test.
        gcPlayer::ResetAll();
        delete entityTemplate;
        UITest::TearDown();
    }

    // Makes a loaded enumeration with the given number of entries and fills ref with its type id
    // and GUID, the form in which template data names an object. nextGuid moves on with each call,
    // so no two objects made here share a GUID.
    cEnumeration* Enum(int entries, ObjRef* ref) {
        const cGUID guid(kGuid, nextGuid++);
        auto* e = static_cast<cEnumeration*>(set->CreateObject(cEnumeration::Type(), guid, false, 0, false));
        for (int i = 0; i < entries; ++i) e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        e->SetFlags(cObject::kLoaded);
        *ref = {cEnumeration::Type()->GetTypeId(), guid.a, guid.b};
        return e;
    }
    // Pairs the set's reference with the handle value of entry i. The data carries that handle and
    // not the index, so the enumeration must already have its entries when this is called.
    static EntryRef Entry(const cEnumeration* e, const ObjRef& ref, int i) {
        return {ref, e->GetEntry(i)->GetHandle().GetValue()};
    }
    static gcEnumEntryPair Pair(cEnumeration* e, int i) { return gcEnumEntryPair(e, e->GetEntry(i)->GetHandle()); }
    gcConstant* Constant(float value, ObjRef* ref) {
        const cGUID guid(kGuid, nextGuid++);
        auto* c = static_cast<gcConstant*>(set->CreateObject(gcConstant::Type(), guid, false, 0, false));
        c->SetFlags(cObject::kLoaded);
        c->m_fValue = value;
        *ref = {gcConstant::Type()->GetTypeId(), guid.a, guid.b};
        return c;
    }
    // Radar data naming the fixture's sets; the scale as a constant when not 1.
    RadarData Data(uint32_t flags, std::array<float, 2> size, float scale = 1.0f) {
        RadarData r;
        r.flags = flags;
        r.size = size;
        // At a scale of 1 no constant is made and r.scale keeps its default reference, so such
        // tests also cover a radar whose scale names nothing.
        if (scale != 1.0f) Constant(scale, &r.scale);
        r.centre = Entry(centreSet, centreRef, 0);
        r.iconVariable = Entry(variables, variablesRef, 0);
        r.iconSet = Entry(iconEnum, iconRef, 0);
        return r;
    }
    // A template with the centre, icon and stalk sets (icons and stalks by default)
    // and the radar under its root; the centre entity bound to the instance.
    gcUIRadarInstance* Radar(const RadarData& r) {
        TemplateData d = Root({fixture::RadarWidget(W(0, "radar", 1), r)});
        d.flags = 1;
        // The sets and the defaults below run in parallel. The centre has an empty default, as
        // Radar() binds it later; the icon entries get the three sprites; the stalk entries get a
        // sprite, nothing, and the same sprite, so icon 1 is the one without a stalk.
        d.relationshipSets = {centreRef, iconRef, stalkRef};
        d.relationshipDefaults = {{ObjRef{}}, {iconRefs[0], iconRefs[1], iconRefs[2]}, {stalkSprite, ObjRef{}, stalkSprite}};
        instance = Build(d);
        if (!instance) return nullptr;
        auto* radar = dcast<gcUIRadarInstance*>(Find(instance, "radar"));
        // Without a centre the relationship stays at its empty default. That suits tests that look
        // just at size or streaming.
        if (centre) instance->SetRelationship(Pair(centreSet, 0), cHandle(centre), false);
        return radar;
    }
    // Makes an entity at the given position whose icon variable holds icon. The variable is
    // written after SetTemplate and Reset so that neither can overwrite it. With activate false
    // the entity is still recorded for TearDown but is never switched on here.
    gcEntity* Entity(float x, float y, float z = 0.0f, float icon = 0.0f, bool activate = true) {
        auto* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        e->SetGUID(cGUID(kGuid, nextGuid++));
        cManager::Add(e);
        e->SetTemplate(entityTemplate);
        e->Reset(&pool, true);
        mOCS f = mOCS::Identity();
        f.position.Set(x, y, z);
        e->SetLocalToWorld(f);
        e->GetVariables()[0][0] = icon;
        if (activate) e->Activate(true, false);
        entities.push_back(e);
        return e;
    }
    // One appearance pass: the rebuild.
    static void Update(gcUIRadarInstance* radar) { radar->UpdateAppearance(cTimeValue(0), gcEventStackData()); }
    static void ExpectBlip(const gcUIRadarInstance* radar, int i, float x, float y, const char* what) {
        // Guards the GetBlip calls below against an index past the end. A failed ASSERT leaves
        // this helper and not the calling test, which runs on.
        ASSERT_LT(i, radar->GetBlipCount()) << what;
        EXPECT_NEAR(radar->GetBlip(i).x, x, 1e-3f) << what;
        EXPECT_NEAR(radar->GetBlip(i).y, y, 1e-3f) << what;
    }

    gcEntityTemplate* entityTemplate = nullptr;
    cEnumeration *centreSet = nullptr, *iconEnum = nullptr, *stalkEnum = nullptr, *variables = nullptr,
                 *categories = nullptr;
    ObjRef centreRef, iconRef, stalkRef, variablesRef, categoriesRef, stalkSprite;
    eSpriteSimple* icons[3] = {};
    ObjRef iconRefs[3];
    eSpriteSimple* stalk = nullptr;
    // Null until a test assigns it. It is also in entities, which is what TearDown deletes.
    gcEntity* centre = nullptr;
    // The instance from the latest Radar() call. A later call replaces it, so changes made through
    // it do not reach a radar built earlier.
    gcUITemplateInstance* instance = nullptr;
    std::vector<gcEntity*> entities;
};

TEST_F(gcUIRadarTest, ReadsEveryVersionAndRefusesOthers) {
    ObjRef k;
    Constant(2.0f, &k);
    struct Case {
        uint32_t version;
        bool loads;
        float iconScale;
        bool keys;
    };
    // Versions 2 to 5 load and the block grows with them: sort keys count from version 3, the
    // hidden sprite from 4 and the icon scale from 5. Versions 1 and 6 stand just outside the
    // range on either side.
    const Case cases[] = {{1, false, 1.0f, false}, {2, true, 1.0f, false}, {3, true, 1.0f, true},
                          {4, true, 1.0f, true},   {5, true, 2.0f, true},  {6, false, 1.0f, false}};
    for (const Case& c : cases) {
        RadarData r = Data(0x5, {64, 32});
        r.version = c.version;
        // Differs from the default of 50, so the refused cases below can tell an untouched field
        // from one that was read.
        r.maxBlips = 7;
        r.iconScale = k;
        r.hidden = iconRefs[2];
        // Two keys for a set of three icons, so the third has to be filled in on loading: version
        // 3 ends with 4, -3, 0 and version 2 with 0, 0, 0.
        r.sortKeys = {4, -3};
        gcUITemplate* t = ReadTemplate(Root({fixture::RadarWidget(W(0, "radar", 1), r)}));
        auto* radar = t ? dcast<gcUIRadar*>(FindData(t->GetRoot(), "radar")) : nullptr;
        // A refused version may yield no radar at all or one that still has its defaults; both
        // pass.
        if (!c.loads) {
            // A refused block leaves nothing of its fields.
            EXPECT_TRUE(!radar || (radar->m_nRadarFlags == 0 && radar->GetMaxBlips() == 50)) << c.version;
            continue;
        }
        ASSERT_NE(radar, nullptr) << c.version;
        EXPECT_EQ(radar->m_nRadarFlags, 0x5u);
        EXPECT_EQ(radar->GetMaxBlips(), 7);
        EXPECT_EQ(radar->m_size, mVec2(64, 32));
        const gcConstant* scale = radar->m_iconScale.Get();
        // No constant counts as a scale of 1, which is what versions 2 to 4 give although the data
        // names k; version 5 gives the 2 held by k.
        EXPECT_EQ(scale ? scale->m_fValue : 1.0f, c.iconScale) << c.version;
        EXPECT_EQ(radar->m_hiddenSprite.Get(), c.version >= 4 ? icons[2] : nullptr) << c.version;
        // Keys follow the icon set's three entries; new ones (all of a version-2
        // radar's) start at 0.
        ASSERT_EQ(radar->m_sortKeys.GetSize(), 3) << c.version;
        EXPECT_EQ(radar->m_sortKeys[0], c.keys ? 4 : 0);
        EXPECT_EQ(radar->m_sortKeys[1], c.keys ? -3 : 0);
        EXPECT_EQ(radar->m_sortKeys[2], 0);
    }
}

TEST_F(gcUIRadarTest, TruncatedAndFlippedBlocksFailWithoutHarm) {
    RadarData r = Data(0x4, {64, 32});
    r.sortKeys = {1, 2, 3};
    const std::vector<uint8_t> bytes = TemplateBytes(Root({fixture::RadarWidget(W(0, "radar", 1), r)}));
    // The last four bytes are the file's trailer.
    for (size_t cut = 1; cut < bytes.size() - 4; cut += 7) {
        bool ok = true;
        ReadTemplate(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), &ok);
        EXPECT_FALSE(ok) << cut;
    }
    // The fixed seed makes the same 200 flips on each run. One flipped bit may still leave a
    // readable template, so nothing is asserted about the result; the loop is passed by getting
    // through reading, instancing and UpdateSize.
    std::mt19937 rng(90);
    for (int n = 0; n < 200; ++n) {
        std::vector<uint8_t> b = bytes;
        b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        gcUITemplate* t = ReadTemplate(b);
        if (gcUITemplateInstance* i = t ? Instance(t) : nullptr) i->UpdateSize();
    }
}

// Where one entity lands, per shape; the centre entity sits at the origin.
TEST_F(gcUIRadarTest, EntitiesLandInsideTheShape) {
    // ex and ey are the entity's place in the world, x and y the blip expected for it. With the
    // centre at the origin, the world position is also the offset.
    struct Case {
        const char* what;
        uint32_t flags;
        std::array<float, 2> size;
        float scale;
        float iconSize;
        float ex, ey;
        float x, y;
    };
    const float r2 = std::sqrt(2.0f);
    // A blip is held so that its whole icon stays inside the shape, so the limit is half the shape
    // less half the icon. The diagonal entity scales to (-150, 150), is cut to length 56 and keeps
    // its direction. The unclamped case expects 300 at scale 0.5, so there the scale does not move
    // the blip. The last ellipse entity is (1, 1) in units of a and b, length sqrt(2), hence the
    // division by r2.
    const Case cases[] = {
        // Circle 128, scale 0.5, 16-unit icons: inside, then held at 64 - 8.
        {"circle inside", 0, {128, 128}, 0.5f, 16, 0, 100, 0, 50},
        {"circle clamped", 0, {128, 128}, 0.5f, 16, 0, 200, 0, 56},
        {"circle diagonal", 0, {128, 128}, 0.5f, 16, -300, 300, -56 / r2, 56 / r2},
        // Rectangle 200 x 100, scale 1, 10 x 10 icons: planes at x 95 and y 45.
        {"rectangle right", 0x4, {200, 100}, 1.0f, 10, 300, 0, 95, 0},
        {"rectangle behind", 0x4, {200, 100}, 1.0f, 10, 0, -80, 0, -45},
        {"rectangle inside", 0x4, {200, 100}, 1.0f, 10, 30, -20, 30, -20},
        // Along (2, 1) the y plane at 45 cuts first: length 45 * sqrt(5).
        {"rectangle corner", 0x4, {200, 100}, 1.0f, 10, 400, 200, 90, 45},
        {"unclamped", 0x20, {128, 128}, 0.5f, 16, 300, 0, 300, 0},
        // Ellipse 200 x 100, 10 x 10 icons: a = 95, b = 45.
        {"ellipse inside", 0, {200, 100}, 1.0f, 10, 0, 20, 0, 20},
        {"ellipse far", 0, {200, 100}, 1.0f, 10, 1000, 0, 95, 0},
        {"ellipse on its rim", 0, {200, 100}, 1.0f, 10, 95, 45, 95 / r2, 45 / r2},
        // Icons as large as the shape: nothing is left to move in.
        {"circle of the icon's size", 0, {16, 16}, 1.0f, 16, 50, 50, 0, 0},
        {"circle smaller than the icon", 0, {10, 10}, 1.0f, 16, 50, 0, 0, 0},
        {"rectangle smaller than the icon", 0x4, {10, 10}, 1.0f, 16, 50, 20, 0, 0},
        {"ellipse smaller than the icon", 0, {200, 10}, 1.0f, 16, 50, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Entities default to icon value 0, so icons[0] is the sprite whose half size sets the
        // limit. It is sized before the radar is built and updated.
        icons[0]->SetSize(mVec2(c.iconSize, c.iconSize));
        centre = Entity(0, 0);
        Entity(c.ex, c.ey);
        gcUIRadarInstance* radar = Radar(Data(c.flags, c.size, c.scale));
        ASSERT_NE(radar, nullptr);
        Update(radar);
        ASSERT_EQ(radar->GetBlipCount(), 1) << "the centre is left out";
        ExpectBlip(radar, 0, c.x, c.y, c.what);
        // Clears the active table so that the next case counts just its own two entities. The
        // objects themselves live on in the list until TearDown.
        for (gcEntity* e : entities) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
    }
}

// Flag 0x1 keeps the centre's own blip, and the second entity stands on the same spot. A zero
// offset has no direction, so a clamp that divided by its length would give NaN, which fails the
// exact comparisons with 0.
TEST_F(gcUIRadarTest, TheCentreShownOrAtTheCentreSitsAtTheOrigin) {
    for (uint32_t shape : {0x0u, 0x4u}) {
        centre = Entity(10, 10);
        Entity(10, 10);
        gcUIRadarInstance* radar = Radar(Data(0x1 | shape, {200, 100}));
        Update(radar);
        ASSERT_EQ(radar->GetBlipCount(), 2) << shape;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(radar->GetBlip(i).x, 0.0f);
            EXPECT_EQ(radar->GetBlip(i).y, 0.0f);
        }
        for (gcEntity* e : entities) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
    }
}

TEST_F(gcUIRadarTest, TheIconVariablePicksTheIconAndTheStalk) {
    centre = Entity(0, 0);
    // The valid values arrive as 1, 2, 0, and the sort keys 0, 1, 2 then put the blips in icon
    // order. 1e20 does not fit in an int, so converting it before a range check would be undefined
    // behaviour.
    const float values[] = {3, -1, 1, 2, 0, 1e20f};
    for (float v : values) Entity(10, 0, 20, v);
    RadarData r = Data(0x20, {128, 128}, 0.5f);
    r.stalkSet = Entry(stalkEnum, stalkRef, 0);
    r.sortKeys = {0, 1, 2};
    gcUIRadarInstance* radar = Radar(r);
    Update(radar);
    // 3 (past the set), -1 and 1e20 make none; 1 has no stalk, 2 and 0 have one.
    ASSERT_EQ(radar->GetBlipCount(), 3);
    EXPECT_TRUE(radar->HasStalks());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(radar->GetBlip(i).icon, icons[i]) << "keys order them by icon";
    // Entry 1 of the stalk set has an empty default, so this blip has no stalk, and its height
    // stays 0 although its entity also stands 20 above the centre.
    EXPECT_EQ(radar->GetBlip(1).stalk, nullptr);
    EXPECT_EQ(radar->GetBlip(1).height, 0.0f);
    EXPECT_EQ(radar->GetBlip(2).stalk, stalk);
    EXPECT_EQ(radar->GetBlip(2).height, 10.0f) << "20 above the centre at scale 0.5";
}

TEST_F(gcUIRadarTest, HiddenSpriteAndCategoryRefuse) {
    // The category goes on the template that all the test's entities share, so one call gives it
    // to everybody.
    entityTemplate->AddCategory(Pair(categories, 1));
    centre = Entity(0, 0);
    Entity(10, 0, 0, 1);
    Entity(20, 0, 0, 1);
    Entity(30, 0, 0, 2);
    RadarData r = Data(0x20, {128, 128});
    r.hidden = iconRefs[2];
    gcUIRadarInstance* radar = Radar(r);
    Update(radar);
    EXPECT_EQ(radar->GetBlipCount(), 2) << "icon 2 is the hidden sprite";
    // The hidden sprite stays set in the later radars, so the filters add up: with category 1 the
    // third entity passes the category but is still refused for its icon, giving 2 and not 3.
    r.category = Entry(categories, categoriesRef, 0);
    radar = Radar(r);
    Update(radar);
    EXPECT_EQ(radar->GetBlipCount(), 0) << "nobody has category 0";
    r.category = Entry(categories, categoriesRef, 1);
    radar = Radar(r);
    Update(radar);
    EXPECT_EQ(radar->GetBlipCount(), 2) << "everybody has category 1";
}

TEST_F(gcUIRadarTest, TheMaximumKeepsTheFirstInWalkOrderAndANegativeOneMakesNone) {
    centre = Entity(0, 0);
    for (int i = 1; i <= 4; ++i) Entity(static_cast<float>(i), 0);
    RadarData r = Data(0x20, {128, 128});
    r.maxBlips = 2;
    gcUIRadarInstance* radar = Radar(r);
    Update(radar);
    ASSERT_EQ(radar->GetBlipCount(), 2);
    // The pair is compared by minimum and maximum because the test asks which entities were kept,
    // not which slot they ended in.
    const float xs[2] = {radar->GetBlip(0).x, radar->GetBlip(1).x};
    EXPECT_EQ(std::min(xs[0], xs[1]), 1.0f) << "the first two in walk order";
    EXPECT_EQ(std::max(xs[0], xs[1]), 2.0f);
    // The capacity is settled when the instance is built, so it can be checked before an update. A
    // negative maximum becomes 0 and does not reach the blip storage as a size.
    r.maxBlips = -5;
    radar = Radar(r);
    EXPECT_EQ(radar->GetBlipCapacity(), 0);
    Update(radar);
    EXPECT_EQ(radar->GetBlipCount(), 0);
}

TEST_F(gcUIRadarTest, WithoutCentreOrIconSetTheBlipsStay) {
    centre = Entity(0, 0);
    Entity(5, 0);
    RadarData r = Data(0x20, {128, 128});
    gcUIRadarInstance* radar = Radar(r);
    Update(radar);
    ASSERT_EQ(radar->GetBlipCount(), 1);
    // A new entity makes the outcomes differ: a rebuild would count 2, an emptied list 0, and a
    // list left alone still 1.
    Entity(6, 0);
    // The empty handle unbinds the centre from the live instance, so the same radar is updated
    // with and without one.
    instance->SetRelationship(Pair(centreSet, 0), cHandle(), false);
    Update(radar);
    EXPECT_EQ(radar->GetBlipCount(), 1) << "no centre: last blips kept";
}

TEST_F(gcUIRadarTest, SortKeysOrderTheBlips) {
    centre = Entity(0, 0);
    Entity(1, 0, 0, 0);
    Entity(2, 0, 0, 1);
    Entity(3, 0, 0, 2);
    RadarData r = Data(0x20, {128, 128});
    // Keys are indexed by icon, not by entity: the entity at x 1 has icon 0 and key 2, x 2 has key
    // -1 and x 3 has key 0. Ascending keys therefore draw them as x 2, 3, 1.
    r.sortKeys = {2, -1, 0};
    gcUIRadarInstance* radar = Radar(r);
    Update(radar);
    ASSERT_EQ(radar->GetBlipCount(), 3);
    EXPECT_EQ(radar->GetBlip(0).sortKey, -1);
    EXPECT_EQ(radar->GetBlip(0).x, 2.0f) << "key -1 draws first";
    EXPECT_EQ(radar->GetBlip(1).sortKey, 0);
    EXPECT_EQ(radar->GetBlip(2).sortKey, 2);
}

TEST_F(gcUIRadarTest, TheSortAgreesWithTheLibrarySortOnRandomKeys) {
    const unsigned seed = 9016;
    std::mt19937 rng(seed);
    // Covers the empty and single ranges as well as longer ones. For n 0 the vector's data pointer
    // may be null, so SortBlips must not read through it.
    for (int n : {0, 1, 2, 8, 9, 17, 50, 333}) {
        for (int spread : {1, 3, 256}) {
            std::vector<gcUIRadarInstance::gcRadarBlip> blips(static_cast<size_t>(n));
            // A spread of 1 makes all keys equal, 3 gives -1 to 1 with many duplicates, and 256
            // gives -128 to 127. The remainder is cast to int before the subtraction, as unsigned
            // arithmetic would wrap instead of going negative.
            for (auto& b : blips) b.sortKey = static_cast<int>(rng() % static_cast<unsigned>(spread)) - spread / 2;
            std::vector<int> want;
            for (auto& b : blips) want.push_back(b.sortKey);
            // Keys alone are compared: std::sort promises no order among equal ones, so it cannot
            // say which blip should come first.
            std::sort(want.begin(), want.end());
            gcUIRadarInstance::SortBlips(blips.data(), n);
            for (int i = 0; i < n; ++i) ASSERT_EQ(blips[static_cast<size_t>(i)].sortKey, want[static_cast<size_t>(i)])
                << "seed " << seed << " n " << n << " at " << i;
        }
    }
}

TEST_F(gcUIRadarTest, EqualKeysKeepTheOrderTheSelectionFinishGives) {
    // The selection finish moves the last of the largest keys to the range's end:
    // worked by hand, keys (1, 0, 1) tagged 0, 1, 2 end as tags 1, 0, 2 and keys
    // (2, 1, 2, 1) as tags 3, 1, 0, 2.
    struct Case {
        std::vector<int> keys, tags;
    };
    // Keys (2, 1, 2, 1): the last 2 is at index 2 and swaps with index 3, giving tags 0, 1, 3, 2.
    // In the first three the 2 at index 0 swaps with index 2, giving 3, 1, 0, 2, and the two 1s
    // left stay put.
    for (const Case& c : {Case{{1, 0, 1}, {1, 0, 2}}, Case{{2, 1, 2, 1}, {3, 1, 0, 2}}, Case{{5, 5, 5}, {0, 1, 2}}}) {
        std::vector<gcUIRadarInstance::gcRadarBlip> blips(c.keys.size());
        for (size_t i = 0; i < blips.size(); ++i) {
            blips[i].sortKey = c.keys[i];
            // x serves as the tag here: it carries the blip's starting index through the sort,
            // which looks at sortKey.
            blips[i].x = static_cast<float>(i);
        }
        gcUIRadarInstance::SortBlips(blips.data(), static_cast<int>(blips.size()));
        for (size_t i = 0; i < blips.size(); ++i) EXPECT_EQ(blips[i].x, static_cast<float>(c.tags[i])) << i;
    }
}

// The camera hook is a plain function pointer, so the lambda assigned to it cannot capture the
// test's local camera and reads it from here.
gcCamera* s_radarCamera = nullptr;

TEST_F(gcUIRadarTest, TurningWithTheCameraPutsWhatItSeesAhead) {
    gcCamera camera;
    s_radarCamera = &camera;
    // The hook is static and outlives the test, so the previous one is kept for the last line to
    // put back.
    gcCamera* (*saved)(int) = gcInterfaceHooks::s_viewportCamera;
    gcInterfaceHooks::s_viewportCamera = [](int i) { return i == 0 ? s_radarCamera : nullptr; };
    centre = Entity(100, 100);
    gcPlayer::Get(0)->SetEntity(centre);
    // The stub hook returns the camera for viewport 0 alone, so the player who has the centre
    // entity is given that viewport.
    gcPlayer::Get(0)->SetViewport(0);
    // Heading 90: the camera looks along -x.
    mOCS view = mOCS::Identity();
    view.basis.SetH(90.0f);
    camera.GetUpdateCamera().SetCameraToWorld(view, false, false);
    Entity(60, 100);   // 40 ahead of the camera
    Entity(100, 130);  // 30 to its right: looking along -x with z up, +y is on the right
    // Flag 0x8 turns the offsets with the camera. At heading 90 an offset (dx, dy) lands at (dy,
    // -dx): (-40, 0) becomes (0, 40) and (0, 30) becomes (30, 0). The default keys are equal, so
    // the two blips keep the order in which the entities were made.
    gcUIRadarInstance* radar = Radar(Data(0x8 | 0x20, {128, 128}));
    Update(radar);
    ASSERT_EQ(radar->GetBlipCount(), 2);
    ExpectBlip(radar, 0, 0, 40, "ahead");
    ExpectBlip(radar, 1, 30, 0, "right of the camera");
    // The same scene without 0x8 shows the raw offset (-40, 0), which proves that the turn comes
    // from the flag and not from the placement.
    radar = Radar(Data(0x20, {128, 128}));
    Update(radar);
    ExpectBlip(radar, 0, -40, 0, "unturned: -x is left");
    gcInterfaceHooks::s_viewportCamera = saved;
}

TEST_F(gcUIRadarTest, PlayersOnlyTakesThePlayersActiveEntities) {
    centre = Entity(0, 0);
    gcEntity* a = Entity(5, 0);
    // Belongs to a player but was never activated, so it checks that the players-only walk looks
    // at activity as well as ownership.
    gcEntity* b = Entity(6, 0, 0, 0, false);
    Entity(7, 0);
    gcPlayer::Get(2)->SetEntity(a);
    gcPlayer::Get(5)->SetEntity(b);
    gcUIRadarInstance* radar = Radar(Data(0x10 | 0x20, {128, 128}));
    Update(radar);
    ASSERT_EQ(radar->GetBlipCount(), 1) << "b is inactive, the third no player's";
    ExpectBlip(radar, 0, 5, 0, "player 2");
}

TEST_F(gcUIRadarTest, SizeBoundsAndStreamForm) {
    gcUIRadarInstance* radar = Radar(Data(0, {60, 40}));
    instance->UpdateSize();
    // The 60 by 40 size is centred on the origin and lies in the x-z plane: half the width each
    // way along x, half the height along z, and no depth in y.
    EXPECT_EQ(radar->GetBounds().min, mVec3(-30, 0, -20));
    EXPECT_EQ(radar->GetBounds().max, mVec3(30, 0, 20));
    radar->SetLocalSize(mVec2(10, 12));
    std::vector<uint8_t> buffer(512);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    radar->Write(out);
    const int bytes = out.NumBytesWritten();
    // Overwrites the size so that finding (10, 12) again after Read can come from nothing but the
    // stream.
    radar->SetLocalSize(mVec2(1, 1));
    cInStream in(buffer.data(), bytes);
    ASSERT_TRUE(radar->Read(in));
    EXPECT_EQ(radar->GetLocalSize(), mVec2(10, 12));
    radar->SetLocalSize(mVec2(1, 1));
    // With the last four bytes withheld, Read has to report failure.
    cInStream shortIn(buffer.data(), bytes - 4);
    EXPECT_FALSE(radar->Read(shortIn));
}

}  // namespace
}  // namespace uitest
