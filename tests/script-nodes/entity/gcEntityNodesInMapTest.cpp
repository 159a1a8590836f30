// Entity-value and player nodes read from written events and run on an entity spawned
// from a written template inside a loaded map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcPlayer.h"
#include "network/netgame/gcNetGame.h"
#include "collision/eSkin.h"
#include "render/eMaterial.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcExpression.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/NamedSetWriter.h"
#include "tools/lib/ScriptNodeWriter.h"

namespace mapnodes {
namespace {

using namespace fixture;

// Runs entity-value and player nodes against a real entity in a loaded map. SetUp loads the map,
// creates enumerations in it, reads a template that refers to them and spawns an entity from that
// template. Run writes a list of actions as an event, reads it through the map's pool, applies it
// with the entity as first participant and deletes it. What lasts between two runs is therefore
// the state of the entity and players, which the tests check both through the nodes and directly.
constexpr uint32_t kMap = 0x87B1;
constexpr uint32_t kGuidA = 0x87B0;

// Keeps the created objects under GUIDs that share kGuidA and differ in a small second number.
// That number is what links a written reference to its object.
class gcEntityNodesInMapTest : public maptest::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // The services are started before anything is spawned and stopped in TearDown once the
        // entities are gone.
        ASSERT_TRUE(m_services.Start());
        WriteMap(0, kMap, MapBlock(), gcConfig::kPresetNoRegions);
        map = game->LoadMap(cGUID(0, kMap), false);
        ASSERT_NE(map, nullptr);
        mapPool = cMemPool::GetPoolFromPtr(map);
        ASSERT_NE(mapPool, nullptr);
        ASSERT_EQ(mapPool->GetFactory(), map) << "the map's objects resolve their references through it";

        // The enumerations have to exist before the template is read, since the template refers to
        // them by GUID. The first has three entries to match the three floats in its variable set.
        vars = Enum(1, 3);
        timers = Enum(2, 2);
        since = Enum(3, 2);
        EntityTemplateBlock b;
        b.variableSets = {FloatSet(EnumRef(1), {1.5f, 2.5f, 3.5f})};
        b.timerSets = {EnumRef(2)};
        b.timeSinceSets = {EnumRef(3)};
        tmpl = static_cast<gcEntityTemplate*>(Create(gcEntityTemplate::Type(), 10));
        ASSERT_NE(tmpl, nullptr);
        ASSERT_TRUE(ReadInto(tmpl, EntityTemplateFile(b)));
        // The third argument is the owning client, as the last test reads back. Here it is -1,
        // while that test passes 1.
        entity = tmpl->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
        ASSERT_NE(entity, nullptr);
    }
    void TearDown() override {
        // These are statics shared by all tests. Left set, they would make the next test run as a
        // network client.
        gcNetGame::s_nFlags = 0;
        gcNetGame::s_nClientId = 0;
        // Players let go of their entities before those are destroyed, so no player keeps a
        // binding to a dead entity into the next test.
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) gcPlayer::Get(i)->SetEntity(nullptr);
        // Destroying and freeing are two steps, and both have to be done before the count of
        // active entities is checked.
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        EXPECT_EQ(gcEntity::s_nActiveEntities, 0);
        m_services.Stop();
        MapTest::TearDown();
    }

    // The number b must be unused in this map. The tests take 1 to 3 for enumerations, 10 and 11
    // for templates and 20 to 23 for a skin and its material sets.
    cObject* Create(const cType* type, uint32_t b) {
        cObject* o = map->CreateObject(type, cGUID(kGuidA, b), false, 0, false);
        if (o) o->SetFlags(cObject::kLoaded);
        return o;
    }
    cEnumeration* Enum(uint32_t b, int entries) {
        auto* e = static_cast<cEnumeration*>(Create(cEnumeration::Type(), b));
        for (int i = 0; i < entries; ++i) e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        return e;
    }
    static ObjRef EnumRef(uint32_t b) { return ObjRef{cEnumeration::Type()->GetTypeId(), kGuidA, b}; }
    // An entry is written as its enumeration's reference plus the entry's own sub-handle, so b and
    // e have to name the same enumeration.
    static EntrySel Entry(uint32_t b, cEnumeration* e, int i) {
        return EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0, EnumRef(b), e->Get(i).GetSubHandle().GetValue()};
    }
    static Embed Participant() { return EntitySel(gcDesiredEntityHelper::kParticipant1); }

    // Returns false if the file does not open or the object rejects the data. The map's pool is
    // passed so that references inside the data resolve.
    bool ReadInto(cObject* o, const std::vector<uint8_t>& bytes) {
        const std::string name = "innodes" + std::to_string(m_nFiles++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        if (!file.Open(name.c_str())) return false;
        const bool ok = o->Read(file, mapPool);
        file.Close(true);
        return ok;
    }
    // Reads the event in the map and runs it with the entity as its first participant.
    float Run(const Nodes& actions) {
        // Allocated in the map's pool, like an event loaded with the map. It is deleted before
        // returning, so the result is taken out first.
        auto* event = new (mapPool, __FILE__, __LINE__) gcEvent(nullptr);
        const std::string name = "innodes" + std::to_string(m_nFiles++) + ".dat";
        disc.Write(name, EventFile(2, actions));
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        EXPECT_TRUE(event->Read(file, mapPool));
        file.Close(true);
        gcEventParams params;
        // Just the first slot is filled; selectors for the other participants find nothing.
        params.m_pParticipants[0] = entity;
        const float result = event->Apply(params, gcEventStackData());
        delete event;
        return result;
    }

    gcMap* map = nullptr;
    cMemPool* mapPool = nullptr;
    cEnumeration* vars = nullptr;
    cEnumeration* timers = nullptr;
    cEnumeration* since = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    // The entity that Run acts on. The last test points it at a second entity.
    gcEntity* entity = nullptr;

private:
    maptest::EntityServices m_services;
    int m_nFiles = 0;
};

TEST_F(gcEntityNodesInMapTest, VariablesStartAtTheTemplatesValuesAndTakeWrites) {
    ASSERT_EQ(entity->GetTemplate(), tmpl);
    EXPECT_EQ(Run({Return(EntityVariable(Participant(), Entry(1, vars, 1)))}), 2.5f);
    // The write and the read sit in one event, so the returned value shows that the read sees a
    // write made just before it. The direct checks below show that it reached the entity.
    EXPECT_EQ(Run({Set(0, EntityVariable(Participant(), Entry(1, vars, 2)), Num(4.25f)),
                   Return(EntityVariable(Participant(), Entry(1, vars, 2)))}),
              4.25f);
    ASSERT_EQ(entity->GetVariables().GetSize(), 1);
    // The first index is the variable set, of which the template has one, and the second is the
    // entry.
    EXPECT_EQ(entity->GetVariables()[0][2], 4.25f);
    EXPECT_EQ(entity->GetVariables()[0][0], 1.5f) << "the others keep the template's values";
}

TEST_F(gcEntityNodesInMapTest, TimersAndTimeSinceStampsOfTheTemplatesSets) {
    // 2.5 s is 1500 ticks; a positive time below one tick keeps one.
    EXPECT_EQ(Run({Set(0, EntityTimer(Participant(), Entry(2, timers, 1)), Num(2.5f)),
                   Return(EntityTimer(Participant(), Entry(2, timers, 1)))}),
              2.5f);
    EXPECT_EQ(static_cast<int>(entity->GetTimer(timers->Get(1))), 1500);
    // 0.001 s is 0.6 of a tick at 600 ticks a second. Dropping the fraction would give 0, which
    // could not be told from a timer that is not running.
    Run({Set(0, EntityTimer(Participant(), Entry(2, timers, 0)), Num(0.001f))});
    EXPECT_EQ(static_cast<int>(entity->GetTimer(timers->Get(0))), 1);
    EXPECT_EQ(Run({Set(0, EntityTimeSince(Participant(), Entry(3, since, 0)), Num(2.0f)),
                   Return(EntityTimeSince(Participant(), Entry(3, since, 0)))}),
              2.0f);
    EXPECT_EQ(Run({Return(EntityHasTimer(Participant(), Entry(2, timers, 0)))}), 1.0f);
    // An entry from the timer enumeration is not in the time-since sets, so asking for it there
    // gives 0 and not an error.
    EXPECT_EQ(Run({Return(EntityHasTimeSince(Participant(), Entry(2, timers, 0)))}), 0.0f);
}

TEST_F(gcEntityNodesInMapTest, APlayerTakesTheEntityAndItReadsThePlayersIndex) {
    // The last argument picks which value of the entity is read. Kind 7 is the index of the player
    // that holds it, or -1 if there is none, and kind 1 tells whether a player controls it.
    EXPECT_EQ(Run({Return(EntityVariable(Participant(), Entry(1, vars, 0), 7))}), -1.0f) << "no player yet";
    EXPECT_EQ(Run({PlayerSetEntity(Num(2), Participant()),
                   Return(EntityVariable(Participant(), Entry(1, vars, 0), 7))}),
              2.0f);
    EXPECT_EQ(gcPlayer::Get(2)->GetEntity().Get(), entity);
    EXPECT_EQ(Run({Return(EntityVariable(Participant(), Entry(1, vars, 0), 1))}), 1.0f) << "player controlled";
    // A selector that finds nothing unbinds the player's entity.
    Run({PlayerSetEntity(Num(2), EntitySel(gcDesiredEntityHelper::kParticipant1 + 3))});
    EXPECT_EQ(gcPlayer::Get(2)->GetEntity().Get(), nullptr);
    EXPECT_EQ(Run({Return(EntityVariable(Participant(), Entry(1, vars, 0), 7))}), -1.0f);
}

TEST_F(gcEntityNodesInMapTest, AMaterialSetKindAppliesTheTruncatedSetOfTheSkin) {
    // Three material sets of the map, named by a written skin.
    for (uint32_t b : {21u, 22u, 23u}) ASSERT_NE(Create(eMaterialSet::Type(), b), nullptr);
    auto* skin = static_cast<eSkin*>(Create(eSkin::Type(), 20));
    ASSERT_NE(skin, nullptr);
    DataFileWriter w;
    WriteSkin(w, 2, "skin", {{kGuidA, 21}, {kGuidA, 22}, {kGuidA, 23}}, {}, {});
    ASSERT_TRUE(ReadInto(skin, w.Finish()));
    ASSERT_EQ(skin->GetMaterialSets().GetSize(), 3);
    // The skin holds references and not the sets themselves, so all three must be found in the map
    // before an index can be applied.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(skin->GetMaterialSets()[i].Resolves()) << i;
    entity->GetModel().SetSkin(cHandleT<eSkin>(skin), 0, 0, 0);

    const Node kind2 = EntityVariable(Participant(), Entry(1, vars, 0), 2);
    EXPECT_EQ(Run({Return(kind2)}), 0.0f);
    // 2.7 is truncated to 2, the last of the indices 0 to 2. Writing 3 is one past the end, and
    // the value then reads back as -1.
    EXPECT_EQ(Run({Set(0, kind2, Num(2.7f)), Return(kind2)}), 2.0f);
    EXPECT_EQ(entity->GetModel().GetMaterialSetIndex(), 2);
    // Past the skin's sets no set is applied.
    EXPECT_EQ(Run({Set(0, kind2, Num(3.0f)), Return(kind2)}), -1.0f);
}

TEST_F(gcEntityNodesInMapTest, OnAClientOnlyTheOwnerOfAReplicatedEntityWritesItsGatedValues) {
    // Marks the second variable alone as replicated. The first stays unmarked, so the two can be
    // compared under the same conditions.
    vars->GetEntry(1)->SetFlags(cEnumerationEntry::kReplicated);
    EntityTemplateBlock b;
    b.networkMode = 0;  // replicated: one owner, copies elsewhere
    b.variableSets = {FloatSet(EnumRef(1), {1.5f, 2.5f, 3.5f})};
    b.timerSets = {EnumRef(2)};
    b.timeSinceSets = {EnumRef(3)};
    auto* replicated = static_cast<gcEntityTemplate*>(Create(gcEntityTemplate::Type(), 11));
    ASSERT_TRUE(ReadInto(replicated, EntityTemplateFile(b)));
    // Owned by client 1. The entity from SetUp stays in the world and is destroyed with this one
    // in TearDown.
    entity = replicated->CreateDynamicInstance(cGUID(), gcInitialState(), 1, cHandleT<gcEntity>());
    ASSERT_NE(entity, nullptr);
    ASSERT_TRUE(entity->IsNetReplicated());
    ASSERT_EQ(entity->GetOwningClient(), 1);

    // The same entity is tried from three sides: a client that does not own it, the client that
    // does, and a game without a network. In the last the client number still differs from the
    // owner's, but it no longer matters.
    const struct {
        const char* what;
        unsigned int flags;
        int clientId;
        bool acts;
    } cases[] = {
        {"a client; the entity is client 1's", gcNetGame::kNetworkGame | gcNetGame::kClient, 2, false},
        {"client 1 itself", gcNetGame::kNetworkGame | gcNetGame::kClient, 1, true},
        {"no network game", 0u, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gcNetGame::s_nFlags = c.flags;
        gcNetGame::s_nClientId = c.clientId;
        EXPECT_EQ(entity->IsLocallyControlled(), c.acts);
        // Each round starts from the template's values and zero times, so a value written in one
        // case cannot pass for a write in the next.
        entity->GetVariables()[0][0] = 1.5f;
        entity->GetVariables()[0][1] = 2.5f;
        entity->SetTimer(timers->Get(0), 0);
        entity->SetTimeSince(since->Get(0), 0);
        Run({Set(0, EntityVariable(Participant(), Entry(1, vars, 0)), Num(10.0f)),
             Set(0, EntityVariable(Participant(), Entry(1, vars, 1)), Num(20.0f)),
             Set(0, EntityTimer(Participant(), Entry(2, timers, 0)), Num(2.0f)),
             Set(0, EntityTimeSince(Participant(), Entry(3, since, 0)), Num(3.0f))});
        EXPECT_EQ(entity->GetVariables()[0][0], 10.0f) << "not replicated: written everywhere";
        EXPECT_EQ(entity->GetVariables()[0][1], c.acts ? 20.0f : 2.5f) << "replicated";
        // Where the write is allowed, 2 s gives 2 * 600 = 1200 ticks and 3 s gives 1800. Where it
        // is not, both keep the 0 set above. Timers and time-since stamps are held back without
        // any flag on their entries.
        EXPECT_EQ(static_cast<int>(entity->GetTimer(timers->Get(0))), c.acts ? 1200 : 0);
        EXPECT_EQ(static_cast<int>(entity->GetTimeSince(since->Get(0))), c.acts ? 1800 : 0);
    }
}

}  // namespace
}  // namespace mapnodes
