// Entities and templates as the scripts read them: bindings that stop short of the
// template's slots, indices outside the tables, categories and players.
#include <gtest/gtest.h>

#include <string>

#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "game/gcPlayer.h"

namespace {

// Checks what an entity answers about relationships and players, using a four-entry enumeration,
// three objects to bind and the global player table. SetUp registers the enumeration and the
// objects under GUIDs, while the template and the entity stay unconnected until a test joins them.
// A relationship is looked up in the entity's own binding first and in the template's default
// second; a player is looked up along the chain of attachment parents. TearDown expects an empty
// pool, so a test must delete whatever it allocates beyond SetUp.
class gcEntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        set = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
        // Four entries make slots 0 to 3 valid, so slot 4 is the first index past the end in the
        // tests below.
        for (int i = 0; i < 4; ++i) set->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        set->SetGUID(cGUID(0xE17, 1));
        cManager::Add(set);
        for (int i = 0; i < 3; ++i) {
            objects[i] = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
            objects[i]->SetGUID(cGUID(0xE17, 10 + i));
            cManager::Add(objects[i]);
        }
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        e->SetTemplate(nullptr);
    }
    void TearDown() override {
        // The player table outlives the fixture, so it is emptied before the entity that a player
        // may still refer to is deleted.
        gcPlayer::ResetAll();
        delete e;
        delete t;
        for (cEnumeration* o : objects) delete o;
        delete set;
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
    }

    cDynamicMemPool pool{"EntityTest", 1u << 18, 0, 1.0f};
    cEnumeration* set = nullptr;
    cEnumeration* objects[3] = {};
    gcEntityTemplate* t = nullptr;
    gcEntity* e = nullptr;
};

TEST_F(gcEntityTest, ShortBindingsFallBackToTheTemplateAndOutsideIsNull) {
    t->SetGUID(cGUID(0xE17, 2));
    cManager::Add(t);
    e->SetTemplate(t);
    ASSERT_EQ(t->AddRelationshipSet(set), 0);
    // Defaults for slots 0 and 2 only; the entity binds slot 1 only.
    EXPECT_TRUE(t->SetDefaultRelationship(0, 0, objects[0]));
    EXPECT_TRUE(t->SetDefaultRelationship(0, 2, objects[2]));
    EXPECT_FALSE(t->SetDefaultRelationship(1, 0, objects[0])) << "no such set";
    EXPECT_TRUE(e->SetRelationship(0, 1, cHandle(objects[1])));
    EXPECT_FALSE(e->SetRelationship(0, 4, cHandle(objects[1]))) << "past the enumeration";
    // Slot 1 comes from the entity, slots 0 and 2 from the template's defaults. Slot 3 is valid
    // but filled by neither, so it reads null just as an index out of range does.
    const struct {
        int set, slot;
        cObject* expect;
    } cases[] = {
        {0, 0, objects[0]}, {0, 1, objects[1]}, {0, 2, objects[2]}, {0, 3, nullptr},
        {0, 4, nullptr},    {0, -1, nullptr},   {1, 0, nullptr},    {-1, 0, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(e->GetRelationship(c.set, c.slot), c.expect) << c.set << " " << c.slot;
    cObject* out[8];
    // The result counts the enumeration's 4 entries, not the buffer's 8, and unfilled slots are
    // written as null instead of being left out.
    EXPECT_EQ(e->GetRelationships(cHandleT<cEnumeration>(set), 8, out), 4);
    EXPECT_EQ(out[1], objects[1]);
    EXPECT_EQ(out[3], nullptr);
    EXPECT_EQ(t->GetRelationships(cHandleT<cEnumeration>(set), 8, out), 4);
    EXPECT_EQ(out[1], nullptr);
    EXPECT_EQ(e->GetRelationships(cHandleT<cEnumeration>(objects[0]), 8, out), 0);
    // Unbinding gives the slot back to the template.
    EXPECT_TRUE(e->SetRelationship(0, 0, cHandle(objects[1])));
    EXPECT_EQ(e->GetRelationship(0, 0), objects[1]);
    // A null handle clears the binding: slot 0 goes from objects[1] back to the default,
    // objects[0].
    EXPECT_TRUE(e->SetRelationship(0, 0, cHandle()));
    EXPECT_EQ(e->GetRelationship(0, 0), objects[0]);
}

TEST_F(gcEntityTest, WithoutATemplateNothingAnswers) {
    EXPECT_EQ(e->GetRelationship(0, 0), nullptr);
    EXPECT_FALSE(e->SetRelationship(0, 0, cHandle(objects[0])));
    EXPECT_FALSE(e->HasRelationshipSet(cHandleT<cEnumeration>(set)));
    EXPECT_FALSE(e->HasCategory(set->Get(0)));
}

TEST_F(gcEntityTest, PlayerOfAnEntityOrItsAttachmentAncestor) {
    gcEntity* rider = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
    rider->SetGUID(cGUID(0xE17, 3));
    cManager::Add(rider);
    e->SetGUID(cGUID(0xE17, 4));
    cManager::Add(e);
    rider->AttachToParent(e, -1, mOCS::Identity(), false);
    EXPECT_EQ(rider->GetPlayerIndex(), -1);
    gcPlayer::Get(3)->SetEntity(e);
    EXPECT_EQ(rider->GetPlayerIndex(), 3);
    EXPECT_EQ(gcPlayer::Get(3)->GetEntity().Get(), e);
    gcPlayer::Get(3)->SetEntity(nullptr);
    EXPECT_EQ(e->GetPlayerIndex(), -1);
    delete rider;
}

// Player 0 is a player like any other: what rides on its entity, directly or on a
// rider, is player 0's; the first and last slots alike.
TEST_F(gcEntityTest, AttachmentsInheritEveryPlayerIncludingTheFirst) {
    gcEntity* rider = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
    gcEntity* passenger = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
    rider->SetGUID(cGUID(0xE17, 5));
    passenger->SetGUID(cGUID(0xE17, 6));
    e->SetGUID(cGUID(0xE17, 7));
    cManager::Add(rider);
    cManager::Add(passenger);
    cManager::Add(e);
    ASSERT_TRUE(rider->AttachToParent(e, -1, mOCS::Identity(), false));
    ASSERT_TRUE(passenger->AttachToParent(rider, -1, mOCS::Identity(), false));
    // Index 0 has to be told apart from the -1 that means no player, so both ends of the table are
    // tried.
    for (const int player : {0, 7}) {
        gcPlayer::Get(player)->SetEntity(e);
        // With true the entity's own slot is left out: e holds the player yet answers -1, while
        // its rider answers the player. With false just the own slot counts, and without an
        // argument both do.
        EXPECT_EQ(e->GetPlayerIndex(true), -1) << "no ancestors";
        EXPECT_EQ(e->GetPlayerIndex(), player);
        EXPECT_EQ(rider->GetPlayerIndex(true), player);
        EXPECT_EQ(passenger->GetPlayerIndex(true), player);
        EXPECT_EQ(passenger->GetPlayerIndex(), player);
        EXPECT_EQ(passenger->GetPlayerIndex(false), -1) << "its own slot is empty";
        gcPlayer::Get(player)->SetEntity(nullptr);
        EXPECT_EQ(passenger->GetPlayerIndex(true), -1);
    }
    delete passenger;
    delete rider;
}

TEST(gcPlayer, EightSlotsAndNamesOfAtMost47Characters) {
    EXPECT_EQ(gcPlayer::Get(-1), nullptr);
    EXPECT_EQ(gcPlayer::Get(8), nullptr);
    EXPECT_EQ(gcPlayer::Get(7)->GetIndex(), 7);
    // 60 characters go in and the first 47 come back; the rest are dropped.
    std::wstring longName(60, L'x');
    gcPlayer::Get(0)->SetName(longName.c_str());
    EXPECT_EQ(std::wstring(gcPlayer::Get(0)->GetName()), std::wstring(47, L'x'));
    gcPlayer::ResetAll();
    EXPECT_EQ(std::wstring(gcPlayer::Get(0)->GetName()), L"");
}

}  // namespace
