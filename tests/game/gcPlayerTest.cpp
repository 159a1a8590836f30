// Player slots: time played, controllers and their remembered assignments, names, and
// a saved-game capture and restore of the slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "core/cStr.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "core/cString.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcPlayer.h"
#include "network/netgame/gcNetGame.h"
#include "platform/eInputJoystick.h"
#include "platform/eUser.h"
#include "script/gcEvent.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/GameWriter.h"

namespace {

using namespace maptest;
// The play map and the default map are kept apart because time played counts on the first and
// stands still on the second.
constexpr uint32_t kPlayMap = 0x51, kDefaultMap = 0x52;

// Slots, controllers, button states and the sign-in mask are statics that outlive a test, so the
// fixture clears them on the way in and again on the way out. The game block has to be on the disc
// before game->Load() reads it.
class gcPlayerTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        fixture::GameBlock g;
        g.maps = {{0, kPlayMap}, {0, kDefaultMap}};
        g.defaultMap = {0, kDefaultMap};
        // Every game event is given a marker carrying its own index, so MarkLog() can be compared
        // directly with gcGame event constants, in the order the events ran.
        g.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, index); };
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        gcPlayer::ResetAll();
        gcPlayer::Reset();
        // The argument false clears the first slot's controller too; true would let it carry over
        // from an earlier test.
        gcPlayer::ResetControllers(false);
        for (auto& s : eInputJoystick::s_state) s = eInputJoystick::eInputState();
        // The mask is saved before bit 2 is added, so TearDown can put back exactly what was
        // there. With user 2 signed in and named "Ann", a slot given controller 2 takes that name.
        m_signedIn = eUser::s_nSignedInMask;
        eUser::s_nSignedInMask |= 1u << 2;
        for (int i = 0; i < 2; ++i) {
            // The entities get GUIDs of their own and are added to cManager because the capture
            // test expects them back from a stream that holds a key, not a pointer.
            entities[i] = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
            entities[i]->SetGUID(cGUID(0xE18, 1 + i));
            entities[i]->SetFlags(cObject::kLoaded);
            cManager::Add(entities[i]);
        }
        cStrCopy(eUser::s_sNames[2], L"Ann", eUser::kNameLength);
    }
    void TearDown() override {
        gcPlayer::ResetAll();
        gcPlayer::ResetControllers(false);
        for (auto& s : eInputJoystick::s_state) s = eInputJoystick::eInputState();
        eUser::s_sNames[2][0] = L'\0';
        eUser::s_nSignedInMask = m_signedIn;
        // The entities are deleted here, while the pool they were made in still exists: members
        // are destroyed only after TearDown has run.
        for (gcEntity* e : entities) delete e;
        MapTest::TearDown();
    }
    // Writes an empty map under the GUID (0, map) and loads it at once. The result is passed on
    // unchecked, so callers assert that it is not null.
    gcMap* Load(uint32_t map) {
        WriteMap(0, map, fixture::MapBlock(), gcConfig::kPresetNoRegions);
        return game->LoadMap(cGUID(0, map), false);
    }

    cDynamicMemPool pool{"PlayerTest", 1u << 18, 0, 1.0f};
    gcEntity* entities[2] = {};
    unsigned short m_signedIn = 0;
};

TEST_F(gcPlayerTest, TimePlayedRunsOnlyWithAnEntityOnAPlayedMapOutsideFullscreenCinematics) {
    gcPlayer* p = gcPlayer::Get(1);
    gcMap* map = Load(kPlayMap);
    ASSERT_NE(map, nullptr);
    // The map is loaded and played, so the missing entity alone holds the count at 0.
    gcPlayer::UpdateAll(cTimeValue(20));
    EXPECT_EQ(static_cast<int>(p->GetTimePlayed()), 0) << "no entity";
    p->SetEntity(entities[0]);
    gcPlayer::UpdateAll(cTimeValue(20));
    EXPECT_EQ(static_cast<int>(p->GetTimePlayed()), 20);
    map->SetFlag(gcMap::kFlagNextCinematicFullscreen, true);
    gcPlayer::UpdateAll(cTimeValue(20));
    EXPECT_EQ(static_cast<int>(p->GetTimePlayed()), 20) << "full-screen cinematic";
    map->SetFlag(gcMap::kFlagNextCinematicFullscreen, false);
    // Five short of the cap, a step of 20 would pass it by 15. The count has to stop at
    // 0x7FFFFFFF, the largest signed 32-bit value, instead of wrapping to a negative time, and the
    // next update must leave it there.
    p->SetTimePlayed(cTimeValue(gcPlayer::kMaxTimePlayed - 5));
    gcPlayer::UpdateAll(cTimeValue(20));
    EXPECT_EQ(static_cast<int>(p->GetTimePlayed()), 0x7FFFFFFF) << "stops at the largest";
    gcPlayer::UpdateAll(cTimeValue(20));
    EXPECT_EQ(static_cast<int>(p->GetTimePlayed()), 0x7FFFFFFF);
    p->SetTimePlayed(cTimeValue(-1));
    EXPECT_EQ(static_cast<int>(p->GetTimePlayed()), 0x7FFFFFFF) << "a negative time stores the largest";

    p->SetTimePlayed(cTimeValue(0));
    ASSERT_NE(Load(kDefaultMap), nullptr);
    gcPlayer::UpdateAll(cTimeValue(20));
    EXPECT_EQ(static_cast<int>(p->GetTimePlayed()), 0) << "the default map";
}

TEST_F(gcPlayerTest, AnEntityFindsThePlayerOfItselfOrItsNearestParent) {
    EXPECT_EQ(entities[0]->GetPlayer(), nullptr);
    // Entity 1 hangs under entity 0. While no slot holds entity 1, the search climbs to entity 0
    // and finds slot 4; once slot 6 holds entity 1, the search ends there and the parent no longer
    // counts.
    ASSERT_TRUE(entities[1]->AttachToParent(entities[0], -1, mOCS::Identity(), false));
    gcPlayer::Get(4)->SetEntity(entities[0]);
    EXPECT_EQ(entities[0]->GetPlayer(), gcPlayer::Get(4));
    EXPECT_EQ(entities[1]->GetPlayer(), gcPlayer::Get(4)) << "through the parent";
    gcPlayer::Get(6)->SetEntity(entities[1]);
    EXPECT_EQ(entities[1]->GetPlayer(), gcPlayer::Get(6)) << "its own first";
}

TEST_F(gcPlayerTest, ControllersNamesAndTheDefaultName) {
    gcPlayer* p = gcPlayer::Get(3);
    char name[64];
    p->GetName(name, sizeof name);
    EXPECT_STREQ(name, "3:Player3");
    // The slot comes first, then the controller. The call sets both the remembered assignment and
    // the slot's own controller, and the name changes with them.
    gcPlayer::SetController(3, 2);
    EXPECT_EQ(gcPlayer::s_nLocalControllerId[3], 2);
    EXPECT_EQ(p->GetController(), 2);
    EXPECT_STREQ(p->GetName(), L"Ann") << "the console user's name";
    p->SetName(L"Kept");
    p->SetController(2);
    EXPECT_STREQ(p->GetName(), L"Kept") << "the same index refreshes nothing";
    // Taking the controller away also drops the name set by hand: the slot falls back to "Player"
    // and its index, not to "Kept".
    p->SetController(-1);
    EXPECT_EQ(p->GetController(), -1);
    EXPECT_STREQ(p->GetName(), L"Player3");
    EXPECT_EQ(gcPlayer::GetPlayerController(3), -1);
    // Index 8 is one past the last of the eight slots and gives the same -1 as a slot without a
    // controller.
    EXPECT_EQ(gcPlayer::GetPlayerController(8), -1);
}

TEST_F(gcPlayerTest, StartingControllerAndBindingRefuseARememberedController) {
    EXPECT_EQ(gcPlayer::GetStartingController(), -1);
    // Pause and confirm both count as a start press; with neither pressed on a controller the
    // answer is -1.
    eInputJoystick::s_state[2].buttons[eInputJoystick::kPause].m_bPressed = true;
    EXPECT_EQ(gcPlayer::GetStartingController(), 2);
    eInputJoystick::s_state[1].buttons[eInputJoystick::kConfirm].m_bPressed = true;
    EXPECT_EQ(gcPlayer::GetStartingController(), 1) << "the first controller pressed";
    // Slot 0 now remembers controller 0, so binding moves on to slot 1 and gives it controller 1.
    // On the second call the starting controller is still 1, which slot 1 holds, so the call
    // refuses. It does not go on to controller 2, although that one is pressed as well, and slot 2
    // stays unbound.
    gcPlayer::s_nLocalControllerId[0] = 0;
    EXPECT_EQ(gcPlayer::BindLocalController(), 1) << "the first slot without a controller";
    EXPECT_EQ(gcPlayer::s_nLocalControllerId[1], 1);
    EXPECT_EQ(gcPlayer::BindLocalController(), -1) << "controller 1 is remembered already";
    EXPECT_EQ(gcPlayer::s_nLocalControllerId[2], -1);
}

TEST_F(gcPlayerTest, ResetControllersCanKeepTheFirstSlot) {
    for (int s = 0; s < 3; ++s) gcPlayer::SetController(s, s);
    gcPlayer::s_fLocalJoinParam[2] = 5.0f;
    // With true, slot 0 keeps both its controller and its remembered assignment, while the later
    // slots lose theirs and slot 2's join parameter returns to 0.
    gcPlayer::ResetControllers(true);
    EXPECT_EQ(gcPlayer::Get(0)->GetController(), 0);
    EXPECT_EQ(gcPlayer::s_nLocalControllerId[0], 0);
    EXPECT_EQ(gcPlayer::Get(1)->GetController(), -1);
    EXPECT_EQ(gcPlayer::s_nLocalControllerId[2], -1);
    EXPECT_EQ(gcPlayer::s_fLocalJoinParam[2], 0.0f);
    gcPlayer::ResetControllers(false);
    EXPECT_EQ(gcPlayer::s_nLocalControllerId[0], -1);
}

TEST_F(gcPlayerTest, AssignedPlayersGetTheirControllerAndRunTheJoinEvents) {
    eInputJoystick::s_state[2].buttons[eInputJoystick::kConfirm].m_bPressed = true;
    std::vector<float> slots;
    // The hook runs while the event is on the stack, the time when its parameters can be read;
    // parameter 0 is the slot's index.
    tGameMark::s_onRun = [&] { slots.push_back(gcEvent::GetCurStackData()->m_fParams[0]); };
    gcPlayer::Get(0)->SetEntity(entities[0]);
    EXPECT_EQ(MarkLog(), (std::vector<int>{gcGame::kOnPlayerAssigned}));
    gcPlayer::Get(0)->SetEntity(entities[0]);
    EXPECT_EQ(MarkLog().size(), 1u) << "the current entity again: nothing";
    MarkLog().clear();
    slots.clear();
    // Slot 0 already has an entity but no controller, and the missing controller is what makes it
    // available. It binds the pressed controller 2, then runs joining before joined, each with
    // index 0.
    EXPECT_EQ(gcPlayer::AssignNew(), 0);
    EXPECT_EQ(gcPlayer::Get(0)->GetController(), 2);
    EXPECT_EQ(MarkLog(), (std::vector<int>{gcGame::kOnPlayerJoining, gcGame::kOnPlayerJoined}));
    EXPECT_EQ(slots, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(gcPlayer::FindAvailablePlayer(), 1);
    // Slot 1 binds the next controller; its events carry its index.
    eInputJoystick::s_state[2].buttons[eInputJoystick::kConfirm].m_bPressed = false;
    // Controller 2 had to be released first: slot 0 remembers it, and as the lowest one pressed it
    // would be chosen again and refused. With only controller 3 pressed, slot 1 can bind.
    eInputJoystick::s_state[3].buttons[eInputJoystick::kPause].m_bPressed = true;
    MarkLog().clear();
    slots.clear();
    EXPECT_EQ(gcPlayer::AssignNew(), 1);
    EXPECT_EQ(slots, (std::vector<float>{1.0f, 1.0f}));
    // The hook holds a reference to the local vector, so it must be gone before the vector is
    // destroyed.
    tGameMark::s_onRun = nullptr;
}

// A map start lets go of every entity quietly: nobody is assigned "no entity".
TEST_F(gcPlayerTest, ResetDropsTheEntitiesWithoutAssignmentEvents) {
    ASSERT_NE(Load(kPlayMap), nullptr);
    gcPlayer::Get(0)->SetEntity(entities[0]);
    gcPlayer::Get(5)->SetEntity(entities[1]);
    // One assignment event per slot shows that the markers do fire here, which gives the empty log
    // after Reset its meaning.
    ASSERT_EQ(MarkLog().size(), 2u);
    MarkLog().clear();
    gcPlayer::Reset();
    EXPECT_TRUE(MarkLog().empty());
    for (int slot : {0, 5}) EXPECT_EQ(gcPlayer::Get(slot)->GetEntity().Get(), nullptr) << slot;
    // The link is dropped on both sides: the slot has no entity and the entity no longer knows a
    // slot.
    EXPECT_EQ(entities[0]->GetPlayerIndex(), -1);
    EXPECT_EQ(entities[1]->GetPlayerIndex(), -1);
}

// A capture of every slot as the saved game writes it, read back into reset slots.
TEST_F(gcPlayerTest, CaptureAndRestoreBringBackNamesEntitiesAndTheController) {
    // The controller is set before the name, because a change of controller replaces the name.
    // Slot 5 gets only an entity, so it covers the default name.
    gcPlayer::SetController(0, 2);
    gcPlayer::Get(0)->SetName(L"Ann");
    gcPlayer::Get(0)->SetEntity(entities[0]);
    gcPlayer::Get(5)->SetEntity(entities[1]);
    unsigned char buffer[1024] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor write(gcReplicationVisitor::kMemCardWrite);
    write.SetMemCardStream(&out);
    gcPlayer::MemCardReplicate(write);
    const int bytes = out.NumBytesWritten();

    // The slots are emptied before reading, so the names and entities found afterwards must have
    // come from the stream.
    gcPlayer::ResetAll();
    gcPlayer::Reset();
    // The reader gets only the bytes written, so a read that runs past them shows as an underflow.
    cInStream in(buffer, bytes);
    gcReplicationVisitor read(gcReplicationVisitor::kMemCardRead);
    read.SetMemCardStream(&in);
    gcPlayer::MemCardReplicate(read);
    EXPECT_FALSE(in.IsUnderflow());
    EXPECT_STREQ(gcPlayer::Get(0)->GetName(), L"Ann");
    EXPECT_STREQ(gcPlayer::Get(5)->GetName(), L"Player5");
    EXPECT_EQ(gcPlayer::Get(0)->GetEntity().Get(), entities[0]);
    EXPECT_EQ(gcPlayer::Get(5)->GetEntity().Get(), entities[1]);
    EXPECT_EQ(entities[1]->GetPlayerIndex(), 5);
    EXPECT_EQ(gcPlayer::Get(0)->GetClientController(), 2) << "the written controller";
    EXPECT_EQ(gcPlayer::Get(1)->GetClientController(), -1);
}

// One slot's group as the format gives it: presence bit, 16-bit length, 16-bit
// characters, the entity's key, 32-bit controller.
std::vector<unsigned char> SlotStream(int length, bool whole) {
    // With whole false the group ends after the characters, without entity key and controller. The
    // 512 bytes are ample: 60 characters take 960 bits, or 120 bytes. The final resize makes the
    // end of the vector the end of the stream.
    std::vector<unsigned char> buffer(512, 0);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    out.Write(true);
    out.Write(static_cast<unsigned short>(length), 16, false);
    // The letters repeat after z, so a cut shows in the last one: 47 characters end at index 46,
    // and 46 % 26 = 20 gives 'u'.
    for (int i = 0; i < length; ++i) out.Write(static_cast<wchar_t>(L'a' + i % 26), 16, false);
    if (whole) {
        out.Write(0u, 32, true);  // no entity
        out.Write(1, 32, false);
    }
    buffer.resize(static_cast<size_t>(out.NumBytesWritten()));
    return buffer;
}

TEST_F(gcPlayerTest, ALongNameReadsBackAsItsFirst47Characters) {
    std::vector<unsigned char> bytes = SlotStream(60, true);
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    gcReplicationVisitor read(gcReplicationVisitor::kMemCardRead);
    read.SetMemCardStream(&in);
    read.Visit(gcPlayer::Get(4));
    std::wstring expected;
    for (int i = 0; i < 47; ++i) expected += static_cast<wchar_t>(L'a' + i % 26);
    EXPECT_EQ(std::wstring(gcPlayer::Get(4)->GetName()), expected);
    // The controller follows the name in the stream, so it arrives as 1 only if all 60 characters
    // were consumed, including the 13 that are not kept.
    EXPECT_EQ(gcPlayer::Get(4)->GetClientController(), 1);
}

TEST_F(gcPlayerTest, ATruncatedStreamStopsCleanlyAndAppliesNothing) {
    // The name itself is complete here: 1 + 16 + 30 * 16 = 497 bits fill 63 bytes. The data runs
    // out in the fields after it, and even so the name must not be applied.
    std::vector<unsigned char> bytes = SlotStream(30, false);
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    gcReplicationVisitor read(gcReplicationVisitor::kMemCardRead);
    read.SetMemCardStream(&in);
    gcPlayer::Get(4)->SetName(L"Before");
    read.Visit(gcPlayer::Get(4));
    EXPECT_TRUE(in.IsUnderflow());
    EXPECT_STREQ(gcPlayer::Get(4)->GetName(), L"Before");
    // A length far beyond the stream reads no further than its end.
    std::vector<unsigned char> huge = SlotStream(0, false);
    // An empty name takes 17 bits, so 3 bytes. Setting the whole first byte keeps the presence bit
    // and turns on seven bits of the length, which then is at least 127. With the extra byte there
    // are 32 bits, and the 15 left after the length do not hold even one character.
    huge[0] = 0xFF;
    huge.push_back(0xFF);
    cInStream in2(huge.data(), static_cast<int>(huge.size()));
    gcReplicationVisitor read2(gcReplicationVisitor::kMemCardRead);
    read2.SetMemCardStream(&in2);
    read2.Visit(gcPlayer::Get(4));
    EXPECT_TRUE(in2.IsUnderflow());
    EXPECT_STREQ(gcPlayer::Get(4)->GetName(), L"Before");
}

TEST_F(gcPlayerTest, ASlotIsAPlayerObjectThatDataCanName) {
    const cType* type = cType::GetTypeFromId(190);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetName(), "gcPlayer");
    EXPECT_STREQ(type->GetFriendlyName(), "Player");
    EXPECT_EQ(type->GetParent(), cBase::Type());
    EXPECT_EQ(type->GetFlags(), 0u);
    EXPECT_EQ(type->GetAlignment(), 4);
    EXPECT_EQ(gcPlayer::Get(0)->GetType(), type);

    // A player made from its type has no slot; a copy takes every field of a slot.
    gcPlayer* source = gcPlayer::Get(3);
    // Controller 2 also gives slot 3 the name "Ann", which the copy and the object's name are
    // checked against below.
    source->SetController(2);
    source->SetEntity(entities[1]);
    source->SetViewport(1);
    source->SetTimePlayed(cTimeValue(1234));
    source->SetRumbleScale(0.25f);
    cBase* made = type->New(&pool, nullptr);
    ASSERT_NE(made, nullptr);
    gcPlayer* copy = dcast<gcPlayer*>(made);
    ASSERT_NE(copy, nullptr);
    // Index -1 marks a player outside the slots. It belongs to the test, which deletes it.
    EXPECT_EQ(copy->GetIndex(), -1);
    copy->AssignCopy(source);
    EXPECT_STREQ(copy->GetName(), L"Ann");
    EXPECT_EQ(copy->GetController(), 2);
    EXPECT_EQ(copy->GetEntity().Get(), entities[1]);
    EXPECT_EQ(copy->GetViewport(), 1);
    EXPECT_EQ(static_cast<int>(copy->GetTimePlayed()), 1234);
    EXPECT_EQ(copy->GetRumbleScale(), 0.25f);
    EXPECT_TRUE(copy->IsLocallyControlled());
    delete copy;

    char name[cStr::kSize] = {};
    static_cast<const cBase*>(source)->GetName(name);
    EXPECT_STREQ(name, "3:Ann") << "the object's name is the slot and the player's name";
}

TEST_F(gcPlayerTest, OnlyAnEmptyVersionOneBlockReads) {
    using fixture::DataFileWriter;
    // Writes a player's block of the given version, with or without a 32-bit field, and a marker
    // block behind it. Whether or not Read accepts the block, the file must then stand at the
    // marker; otherwise whatever is read next would start in the wrong place.
    auto read = [&](uint32_t version, bool field) {
        DataFileWriter w;
        w.Begin(version);
        if (field) w.U32(7);
        w.End();
        w.Begin(1).U32(0x600DF00Du).End();
        disc.Write("player.dat", w.Finish());
        cFile file;
        EXPECT_TRUE(file.Open("player.dat"));
        const bool ok = gcPlayer::Get(1)->Read(file, nullptr);
        cReadBlock tail(file);
        uint32_t after = 0;
        tail.Read(after);
        EXPECT_EQ(after, 0x600DF00Du) << "the player's block is stepped over whole, version " << version;
        return ok;
    };
    EXPECT_TRUE(read(1, false));
    EXPECT_FALSE(read(0, false));
    // The field leaves four bytes in the refused block, so stepping over it has to go by the
    // block's length.
    EXPECT_FALSE(read(2, true));
}

// In lock step a slot carries its entity's owning client, and the reader hands it on.
TEST_F(gcPlayerTest, LockStepSlotsCarryTheirEntitysClient) {
    // A slot another machine plays: peers' updates are applied to it.
    ASSERT_TRUE(gcPlayer::AssignClientPlayerId(nwConnectionHandle(), 1, 0.0f, L"Remote"));
    // The assertion tells only that a slot was assigned, not which one, so the first slot without
    // local control is looked up.
    gcPlayer* remote = nullptr;
    for (int i = 0; i < 8 && !remote; ++i)
        if (!gcPlayer::Get(i)->IsLocallyControlled()) remote = gcPlayer::Get(i);
    ASSERT_NE(remote, nullptr);
    remote->SetEntity(entities[0]);
    // The client is 3 while writing and is set to 0 before reading, so a 3 at the end can only
    // have come through the stream.
    entities[0]->SetOwningClient(3);
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kLockStep | gcNetGame::kClient;
    unsigned char buffer[256] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor write(gcReplicationVisitor::kNetUpdateWrite);
    write.SetNetStream(&out, nwConnectionHandle(), true, false);
    write.Visit(remote);
    entities[0]->SetOwningClient(0);
    cInStream in(buffer, sizeof buffer);
    gcReplicationVisitor read(gcReplicationVisitor::kNetUpdateRead);
    read.SetNetStream(&in, nwConnectionHandle(), true, false);
    read.Visit(remote);
    // The flags are static, so they are cleared before later tests, which expect no network game.
    gcNetGame::s_nFlags = 0;
    EXPECT_EQ(entities[0]->GetNetClientId(), 3);
}

}  // namespace
