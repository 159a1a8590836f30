// Entity selection: primary codes, hierarchy steps, the relationship source and the
// relationship to follow, the queries, nested runs, blocks and texts.
#include "entity/gcEntityRelationship.h"
#include "entity/gcDesiredEntity.h"
#include "tests/script/SelectionFixture.h"

namespace selecttest {
namespace {

using EntityHelper = gcDesiredEntityHelper;

// Selector writes a block with the wanted codes and reads it back, so these tests cover loading as
// well as resolving. A Frame supplies the participants and event data that Get looks at, and is in
// force until its scope ends. The selector itself holds only the choice, which is why one selector
// can give different entities as the frame, the map or the entities change.
class gcDesiredEntityTest : public SelectionTest {
protected:
    // The default arguments describe a bare primary code: no steps, no named entity and nothing to
    // follow. A block that fails to load fails the test here, so callers need not check.
    gcDesiredEntity* Selector(int primary, int first = 0, int second = 0, ObjRef named = {},
                              const EntrySel& follow = {}) {
        bool ok = false;
        gcDesiredEntity* s = ReadAs<gcDesiredEntity>(fixture::DesiredEntity(primary, first, second, named, follow), &ok);
        EXPECT_TRUE(ok);
        return s;
    }
};

// Each source gets its own entities, so a code that reads the wrong place returns a visibly wrong
// pointer. Codes 1 to 4 are participants, 5 to 8 players, 9 the named entity and 10 the loop
// object. The temporary objects are not in one run: 11 and 12 give the first two, 16 the third and
// 18 the fifth. The codes between and after them choose a player by a local, tested further down.
TEST_F(gcDesiredEntityTest, PrimaryCodesTakeTheirEntity) {
    gcEntity* p[4] = {MakeEntity(1), MakeEntity(2), MakeEntity(3), MakeEntity(4)};
    gcEntity* named = MakeEntity(5);
    gcEntity* players[4] = {MakeEntity(10), MakeEntity(11), MakeEntity(12), MakeEntity(13)};
    for (int i = 0; i < 4; ++i) gcPlayer::Get(i)->SetEntity(players[i]);
    gcEntity* temps[5] = {MakeEntity(20), MakeEntity(21), MakeEntity(22), MakeEntity(23), MakeEntity(24)};
    gcEntity* loop = MakeEntity(30);
    gcEventStackData data;
    for (int i = 0; i < 5; ++i) data.m_pTempObjects[i] = temps[i];
    data.m_pLoopObject = loop;
    Frame frame({p[0], p[1], p[2], p[3]}, data);
    const struct {
        int primary;
        gcEntity* expect;
    } cases[] = {
        {0, nullptr},    {1, p[0]},        {4, p[3]},       {5, players[0]},  {8, players[3]}, {9, named},
        {10, loop},      {11, temps[0]},   {12, temps[1]},  {16, temps[2]},   {18, temps[4]},  {22, nullptr},
        {-1, nullptr},   {127, nullptr},
    };
    // The named reference is passed for all codes, which shows that only code 9 uses it.
    for (const auto& c : cases) EXPECT_EQ(Selector(c.primary, 0, 0, R<gcEntity>(5))->Get(true), c.expect) << c.primary;
}

// An enumeration stands where an entity is expected, both as participant and as loop object. Get
// has to check the type and give null rather than return the object.
TEST_F(gcDesiredEntityTest, ContextObjectsThatAreNoEntitiesGiveNothing) {
    cEnumeration* notEntity = MakeEnum(1, 1);
    gcEventStackData data;
    data.m_pLoopObject = notEntity;
    Frame frame({notEntity}, data);
    EXPECT_EQ(Selector(1)->Get(true), nullptr);
    EXPECT_EQ(Selector(10)->Get(true), nullptr);
    // Without a run the context codes give nothing at all.
    gcEvent::gcStack* saved = gcEvent::gcStack::s_pCurStackItem;
    // The frame is still in scope, so the saved item is put back before it ends; clearing the
    // pointer only imitates code that runs outside an event.
    gcEvent::gcStack::s_pCurStackItem = nullptr;
    EXPECT_EQ(Selector(1)->Get(true), nullptr);
    gcEvent::gcStack::s_pCurStackItem = saved;
}

// Step 1 goes to the attachment parent and step 2 to the spawner. The chain is child, parent,
// grand, and only child has a spawner. So {1, 1, 1} reaches grand, while {1, 1, 2} moves to parent
// and then finds no spawner. With first step 0 the second is not taken, but the unknown step 7
// keeps child and still lets the second step reach parent.
TEST_F(gcDesiredEntityTest, HierarchyStepsFollowAttachmentAndSpawner) {
    gcEntity* child = MakeEntity(1);
    gcEntity* parent = MakeEntity(2);
    gcEntity* grand = MakeEntity(3);
    gcEntity* spawner = MakeEntity(4);
    child->AttachToParent(parent, -1, mOCS::Identity(), false);
    parent->AttachToParent(grand, -1, mOCS::Identity(), false);
    child->SetSpawner(spawner);
    // Primary 2 is grand, the top of the chain, so a step to its parent gives null.
    Frame frame({child, grand});
    const struct {
        int primary, first, second;
        gcEntity* expect;
    } cases[] = {
        {1, 1, 0, parent}, {1, 1, 1, grand},  {1, 2, 0, spawner}, {1, 0, 1, child},  // no first step: no second
        {1, 1, 2, nullptr}, {2, 1, 0, nullptr},                                     // unattached, not spawned
        {1, 7, 1, parent},                                                          // unknown step leaves it
        {0, 1, 1, nullptr}, {22, 1, 0, nullptr}, {-1, 2, 0, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Selector(c.primary, c.first, c.second)->Get(true), c.expect)
            << c.primary << " " << c.first << " " << c.second;
    // Steps follow the attachment as it is when Get runs, so the same step finds nothing once
    // child is detached.
    child->Detach(false);
    EXPECT_EQ(Selector(1, 1)->Get(true), nullptr);
}

// Codes 13, 14, 15, 19 and 20 read locals 0 to 4 in that order and use the number as a player
// index. The fraction is dropped toward zero: 2.9 gives player 2 and -0.5 gives player 0. The
// indices 7 and 8 lead to no entity, so the result is null.
TEST_F(gcDesiredEntityTest, PlayerByLocalTruncatesTowardZero) {
    gcEntity* e[3] = {MakeEntity(1), MakeEntity(2), MakeEntity(3)};
    for (int i = 0; i < 3; ++i) gcPlayer::Get(i)->SetEntity(e[i]);
    const struct {
        int primary, local;
        float value;
        gcEntity* expect;
    } cases[] = {
        {13, 0, 2.9f, e[2]}, {13, 0, -0.5f, e[0]}, {13, 0, 8.0f, nullptr}, {14, 1, 1.0f, e[1]},
        {15, 2, 0.0f, e[0]}, {19, 3, 2.0f, e[2]},  {20, 4, 1.5f, e[1]},     {20, 4, 7.0f, nullptr},
    };
    for (const auto& c : cases) {
        // Fresh data for each case keeps a local set by one row from reaching the next.
        gcEventStackData data;
        data.m_fLocals[c.local] = c.value;
        Frame frame({}, data);
        EXPECT_EQ(Selector(c.primary)->Get(true), c.expect) << c.primary << " " << c.value;
    }
}

TEST_F(gcDesiredEntityTest, ManagerEntityOfTheCurrentMap) {
    gcEntity* manager = MakeEntity(1);
    gcDesiredEntity* s = Selector(21);
    // Without a current map the code gives null. The same selector finds the manager once a map is
    // set, so the answer is not kept from the first call.
    EXPECT_EQ(s->Get(true), nullptr);
    gcMap* map = static_cast<gcMap*>(gcMap::New(&objects, nullptr));
    map->SetManagerEntity(manager);
    gcMap::s_pMap = map;
    EXPECT_EQ(s->Get(true), manager);
    // Deleting the current map must also clear s_pMap, or later lookups would go through a dead
    // pointer.
    delete map;
    EXPECT_EQ(gcMap::s_pMap, nullptr);
}

// The selector's own code would give participant, yet the source decides alone. It starts at
// owner, whose template binds only slot 0. While the source names slot 1 the answer is null, with
// no fallback to participant; naming slot 0 then gives bound.
TEST_F(gcDesiredEntityTest, RelationshipSourceReplacesThePrimaryEvenWhenItFindsNothing) {
    cEnumeration* set = MakeEnum(1, 2);
    gcEntity* bound = MakeEntity(2);
    gcEntityTemplate* t = MakeTemplate(3, set, {bound});
    gcEntity* owner = MakeEntity(4, t);
    gcEntity* participant = MakeEntity(5);
    gcDesiredEntity* s = Selector(1);
    auto* source = static_cast<gcEntityRelationship*>(gcEntityRelationship::New(&pool, nullptr));
    // Adding 1 to the first participant's code selects the second place of the frame, which holds
    // owner.
    source->m_entity.m_primary = EntityHelper::kParticipant1 + 1;
    source->m_relationship.m_helper.m_primary = gcDesiredEnumerationEntryHelper::kEntry;
    source->m_relationship.m_helper.m_entry = set->Get(1);  // no default there
    s->SetSource(source);
    Frame frame({participant, owner});
    EXPECT_EQ(s->Get(true), nullptr);
    // The selector uses this same source object, so changing its entry here shows in the next Get.
    source->m_relationship.m_helper.m_entry = set->Get(0);
    EXPECT_EQ(s->Get(true), bound);
}

TEST_F(gcDesiredEntityTest, RelationshipToFollow) {
    cEnumeration* set = MakeEnum(1, 3);
    cEnumeration* other = MakeEnum(2, 1);
    gcEntity* friendly = MakeEntity(3);
    cEnumeration* notEntity = MakeEnum(4, 1);
    // Slot 0 is bound to an entity, slot 1 to an object that is none, and slot 2 is left empty,
    // one for each outcome checked below.
    gcEntityTemplate* t = MakeTemplate(5, set, {friendly, notEntity});
    gcEntity* e = MakeEntity(6, t);
    Frame frame({e});
    // Builds the record of a fixed entry: the reference to its enumeration and the entry's
    // sub-handle. The numbers 1 and 2 must match those given to MakeEnum above, or the reference
    // would name another object.
    auto follow = [&](const cEnumeration* en, int i) {
        return EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0, {cEnumeration::Type()->GetTypeId(), kGuid,
                                                                     en == set ? 1u : 2u},
                        en->Get(i).GetSubHandle().GetValue()};
    };
    EXPECT_EQ(Selector(1, 0, 0, {}, follow(set, 0))->Get(true), friendly);
    EXPECT_EQ(Selector(1, 0, 0, {}, follow(set, 1))->Get(true), nullptr) << "bound to a non-entity";
    EXPECT_EQ(Selector(1, 0, 0, {}, follow(set, 2))->Get(true), nullptr) << "empty slot, no default";
    EXPECT_EQ(Selector(1, 0, 0, {}, follow(other, 0))->Get(true), nullptr) << "set missing from the template";
    EXPECT_EQ(Selector(1)->Get(true), e) << "nothing to follow";
    // The entity's own binding goes before the template's default.
    gcEntity* mine = MakeEntity(7);
    // Slot 2 has no default in the template and gave null above, so finding mine now can come only
    // from the entity's own binding.
    EXPECT_TRUE(e->SetRelationship(0, 2, cHandle(mine)));
    EXPECT_EQ(Selector(1, 0, 0, {}, follow(set, 2))->Get(true), mine);
}

TEST_F(gcDesiredEntityTest, RelationshipAndCategoryQueries) {
    cEnumeration* set = MakeEnum(1, 3);
    cEnumeration* categories = MakeEnum(2, 2);
    gcEntity* friendly = MakeEntity(3);
    // Only slot 0 of three has a default, which separates "the set is there" from "the slot is
    // filled".
    gcEntityTemplate* t = MakeTemplate(4, set, {friendly});
    t->AddCategory(categories->Get(1));
    gcEntity* e = MakeEntity(5, t);
    gcEntity* bare = MakeEntity(6);
    Frame frame({e, bare});
    gcDesiredEntity* s = Selector(1);
    // With false as second argument the question is only whether the entity has the set; with true
    // the slot must hold something too.
    EXPECT_TRUE(s->HasRelationship(set->Get(1), false)) << "the set exists, the slot is empty";
    EXPECT_FALSE(s->HasRelationship(set->Get(1), true));
    EXPECT_TRUE(s->HasRelationship(set->Get(0), true));
    EXPECT_FALSE(s->HasRelationship(categories->Get(0), false));
    EXPECT_TRUE(s->HasCategory(categories->Get(1)));
    EXPECT_FALSE(s->HasCategory(categories->Get(0)));
    cObject* out[4] = {};
    // The count covers empty slots, which are written as null, and is limited by the room given:
    // three entries yield 3 with room for four, and 2 with room for two.
    EXPECT_EQ(s->GetRelationships(cHandleT<cEnumeration>(set), 4, out), 3);
    EXPECT_EQ(out[0], friendly);
    EXPECT_EQ(out[1], nullptr);
    EXPECT_EQ(s->GetRelationships(cHandleT<cEnumeration>(set), 2, out), 2);
    // Participant 2 has no template, so the queries answer false or 0 instead of failing.
    gcDesiredEntity* noTemplate = Selector(2);
    EXPECT_FALSE(noTemplate->HasRelationship(set->Get(0), false));
    EXPECT_FALSE(noTemplate->HasCategory(categories->Get(1)));
    EXPECT_EQ(noTemplate->GetRelationships(cHandleT<cEnumeration>(set), 4, out), 0);
}

TEST_F(gcDesiredEntityTest, LocalOnlyLeavesOutEntitiesOfOtherMachines) {
    gcEntity* e = MakeEntity(1);
    Frame frame({e});
    gcDesiredEntity* s = Selector(1);
    EXPECT_EQ(s->GetLocalOnly(true), e);
    // Control is looked up at each call. The filter belongs to GetLocalOnly alone; Get still
    // returns the remote entity.
    e->SetLocallyControlled(false);
    EXPECT_EQ(s->GetLocalOnly(true), nullptr);
    EXPECT_EQ(s->Get(true), e);
}

TEST_F(gcDesiredEntityTest, NestedRunsReadTheInnermostParticipants) {
    gcEntity* outer = MakeEntity(1);
    gcEntity* inner = MakeEntity(2);
    gcDesiredEntity* s = Selector(1);
    Frame a({outer});
    EXPECT_EQ(s->Get(true), outer);
    {
        // The inner frame hides the outer one only while this block lasts; its end must make the
        // outer participants current again.
        Frame b({inner});
        EXPECT_EQ(s->Get(true), inner);
    }
    EXPECT_EQ(s->Get(true), outer);
}

TEST_F(gcDesiredEntityTest, BlocksOfAnotherVersionKeepTheDefaults) {
    // Starting from true makes sure that the false below comes from the reader.
    bool ok = true;
    gcDesiredEntity* s =
        ReadAs<gcDesiredEntity>(fixture::DesiredEntity(9, 1, 2, R<gcEntity>(1), {}, 2), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(s->m_selection.m_primary, EntityHelper::kParticipant1);
    EXPECT_EQ(s->m_selection.m_first, 0);
    EXPECT_TRUE(s->m_selection.m_named.IsNull());
    // Copies carry the selection and the relationship to follow.
    gcEntity* e = MakeEntity(2);
    gcDesiredEntity* named = Selector(9, 0, 0, R<gcEntity>(2));
    auto* copy = static_cast<gcDesiredEntity*>(gcDesiredEntity::New(&pool, nullptr));
    read.push_back(copy);
    copy->AssignCopy(named);
    EXPECT_EQ(copy->Get(true), e);
}

TEST_F(gcDesiredEntityTest, NameIsTheDesiredTypeInBrackets) {
    char text[128];
    Selector(1)->GetName(text);
    // No desired type is set, so nothing stands between the two spaces inside the brackets.
    EXPECT_STREQ(text, "Entity(  )");
    // The buffer still holds the name; clearing it first lets the check show that GetText adds
    // nothing.
    text[0] = '\0';
    Selector(1)->GetText(text, false);
    EXPECT_STREQ(text, "");
}

TEST_F(gcDesiredEntityTest, EntityRelationshipSetKeepsReplicatedSlotsOfRemoteEntities) {
    cEnumeration* set = MakeEnum(1, 2);
    // Only entry 1 is marked as replicated, so the two slots differ in nothing else when Set is
    // tried on them.
    set->GetEntry(1)->SetFlags(cEnumerationEntry::kReplicated);
    gcEntityTemplate* t = MakeTemplate(2, set);
    gcEntity* e = MakeEntity(3, t);
    gcEntity* target = MakeEntity(4);
    gcEntityRelationship relationship(nullptr);
    relationship.m_relationship.m_helper.m_primary = gcDesiredEnumerationEntryHelper::kEntry;
    Frame frame({e});
    e->SetLocallyControlled(false);
    relationship.m_relationship.m_helper.m_entry = set->Get(1);
    // For an entity controlled elsewhere, Set leaves a replicated slot as it is. The same call on
    // slot 0 below goes through, so the remote entity alone does not block it.
    relationship.Set(target);
    EXPECT_EQ(relationship.Get(true, gcEntity::Type()), nullptr) << "replicated slot of a remote entity";
    relationship.m_relationship.m_helper.m_entry = set->Get(0);
    relationship.Set(target);
    EXPECT_EQ(relationship.Get(true, gcEntity::Type()), target);
    // Get also filters by the type asked for: a bound entity is not returned as an enumeration.
    EXPECT_EQ(relationship.Get(true, cEnumeration::Type()), nullptr) << "of another type";
    relationship.Set(nullptr);
    EXPECT_EQ(relationship.Get(true, gcEntity::Type()), nullptr);
}

}  // namespace
}  // namespace selecttest
