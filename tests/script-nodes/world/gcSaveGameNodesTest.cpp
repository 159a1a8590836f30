// The save-game and settings nodes over a loaded game's settings, the real memory-card
// thread and the flash-folder stand-in, the OS clock moved by host control: the gates
// of the save operation in order, the busy rule of the information values, and the
// game settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/cEnumeration.h"
#include "core/cManager.h"
#include "game/gcBackgroundSave.h"
#include "game/gcConfiguration.h"
#include "game/gcGameSettings.h"
#include "game/gcPlayer.h"
#include "game/gcProfile.h"
#include "network/netgame/gcNetGame.h"
#include "platform/eConfigBase.h"
#include "platform/eInputJoystick.h"
#include "platform/eMemCard.h"
#include "platform/eMovie.h"
#include "script-nodes/world/gcSaveGameNodes.h"
#include "script/gcNamedSet.h"
#include "script/gcValNumber.h"
#include "sdk/hostcontrol_nand.h"
#include "sdk/hostcontrol_time.h"
#include "tests/game/MapFixture.h"
#include "tests/support/NandFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace savenodes_test {
namespace {

using namespace maptest;

// AdvanceClock takes this unit, so kSecond / 4 in Finish is a quarter of a second on the frozen
// clock.
constexpr OSTime kSecond = 60750000;  // 243 MHz bus clock / 4
constexpr int kProfileSize = 512;
// SetUp enters these ids in this order, so a save header holding kMapC reads as map index 2. An id
// that is not entered, such as 0x99, reads as -1.
constexpr uint32_t kMapA = 0x31, kMapB = 0x32, kMapC = 0x33;

// Nodes are built by hand from the pool and evaluated directly, without being read from data. An
// accepted operation such as a save or a listing only starts the background thread, so a test
// calls Finish before it looks at files or lists. Tests that want the busy state look before
// Finish.
class gcSaveGameNodesTest : public MapTest {
protected:
    void SetUp() override {
        // The default configuration sizes the save buffers; it lives in the global pool.
        gcConfiguration::Uninitialize();
        // The old configuration is taken down before its pool is reset, and the new one is created
        // in the emptied pool. Resetting first would pull the memory from under a live
        // configuration.
        cMemPool::GetGlobalPool()->GetAllocator()->Reset();
        ASSERT_NE(gcConfiguration::Create(), nullptr);
        MapTest::SetUp();
        config = gcConfig::s_pInstance;
        ASSERT_NE(config, nullptr);
        // TearDown puts this value back before the base fixture is torn down, while config still
        // points at the configuration.
        savedProfileSize = config->nProfileSize;
        // Set before the game is loaded and the settings are reset, so that buffers sized from the
        // configuration use the small profile.
        config->nProfileSize = kProfileSize;
        // From here time passes only when Finish or TearDown moves the clock, which makes the
        // thread's timing repeatable.
        host::SetClockFrozen(true);
        ASSERT_TRUE(eMemCard::Initialize());
        home = eMemCardPlatform::s_sHomeDir;
        thread = gcBackgroundSave::Get();
        // A thread still busy from an earlier test would make the information values read 0.0 and
        // spoil the first checks.
        ASSERT_FALSE(thread->IsAsyncBusy());

        fixture::GameBlock g;
        g.event = [](fixture::DataFileWriter& w, int) { fixture::Event(w, 2, {}); };
        // Maps 0, 1 and 2, for the map index of listed save games.
        g.maps = {{0, kMapA}, {0, kMapB}, {0, kMapC}};
        // The game file has to be in place before Load reads it.
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        settings = gcGameSettings::Get();
        ASSERT_NE(settings, nullptr);
        // With two profiles the valid indices are 0 and 1. The tests use 2 and -1 as the nearest
        // indices outside the array.
        settings->m_profiles.SetSize(2);
        settings->SetNumCaptureBuffers(1);
        settings->Reset(cMemPool::GetPoolFromPtr(settings), false);
        // Positions 0 to 3 of a profile's save list are valid, so position 4 is the first one past
        // the end.
        settings->SetNumSaveGames(4);
        ASSERT_EQ(settings->GetNumProfiles(), 2);
        savedUpdateTime = eConfigBase::s_updateTime;
    }
    void TearDown() override {
        // Ten seconds pass before the thread is told to exit, so that an operation still measuring
        // time does not wait on a clock that stands still.
        host::AdvanceClock(10 * kSecond);
        thread->OnExit();
        host::SetClockFrozen(false);
        // Checked after every test, once the thread has exited: a save, listing or delete that
        // leaves a file open fails here.
        EXPECT_EQ(host::OpenNANDFileCount(), 0);
        // The vector holds raw pointers, and the nodes live in the pool member, so they are
        // deleted while that pool still exists.
        for (cBase* b : nodes) delete b;
        // The network flags, time scale, update time and rumble switches outlive the fixture, so
        // they go back to neutral or saved values for the next test.
        gcNetGame::s_nFlags = 0;
        gcConfig::s_fUpdateTimeScale = 1.0f;
        eConfigBase::s_updateTime = savedUpdateTime;
        for (int i = 0; i < 4; ++i) eInputJoystick::SetRumbleEnabled(i, true);
        config->nProfileSize = savedProfileSize;
        gcPlayer::ResetAll();
        MapTest::TearDown();
        // Last, in reverse of SetUp: the base fixture was set up on top of the configuration.
        gcConfiguration::Uninitialize();
    }

    // Operands are constant expressions, so each node evaluates with exactly the numbers the test
    // gives.
    gcExpression* Number(float v) { return new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, v); }
    // What slot means depends on the operation: for 4 it is the profile id that goes into the file
    // name, for 19 and 20 the save number, and for 21 the on or off value. The node is remembered
    // for TearDown, so callers may evaluate it and forget it.
    gcDoSaveGameOp* SaveOp(int op, float user, float profile, float slot = 0.0f, float number = 0.0f) {
        auto* n = new (&pool, __FILE__, __LINE__) gcDoSaveGameOp(nullptr);
        n->m_nOperation = op;
        n->m_user = Number(user);
        n->m_profile = Number(profile);
        n->m_slot = Number(slot);
        n->m_number = Number(number);
        nodes.push_back(n);
        return n;
    }
    // The operands change role with the kind. For kind 0 first is the user; for kind 6 second is a
    // header position, and for 10 to 12 a profile id; from 19 to 30 second is the profile index
    // and third the position or id of a save.
    gcValSaveGame* Info(int kind, float first, float second = 0.0f, float third = 0.0f) {
        auto* n = new (&pool, __FILE__, __LINE__) gcValSaveGame(nullptr);
        n->m_nKind = kind;
        n->m_first = Number(first);
        n->m_second = Number(second);
        n->m_third = Number(third);
        nodes.push_back(n);
        return n;
    }
    // The device matters to the presence and status kinds; tests of the busy flag and the cluster
    // size leave it at 0.
    gcValMemCardStatus* Card(int kind, float device = 0.0f) {
        auto* n = new (&pool, __FILE__, __LINE__) gcValMemCardStatus(nullptr);
        n->m_nKind = kind;
        n->m_device = Number(device);
        nodes.push_back(n);
        return n;
    }
    gcValGameSetting* Setting(int setting, float profile = 0.0f) {
        auto* n = new (&pool, __FILE__, __LINE__) gcValGameSetting(nullptr);
        n->m_nSetting = setting;
        n->m_profile = Number(profile);
        nodes.push_back(n);
        return n;
    }

    // The full name on the flash folder. Tests pass only the eight digits: one for the kind, two
    // for the profile number and five for the save number.
    std::string Path(const std::string& name) const { return home + "/" + name + ".SAV"; }
    bool Exists(const std::string& name) const { return nand.Exists(Path(name).c_str()); }
    void WriteFile(const std::string& name) {
        std::vector<uint8_t> payload(64, 0x11);
        // The copy gives writable characters, which the const argument cannot.
        std::string n = name;
        eMemCard::Save(eMemCard::eSaveParams(0, n.data(), L"", L"", gcGameSettings::GetSaveId(), payload.data(),
                                             static_cast<uint32_t>(payload.size()), true, false));
        // A fatal assertion leaves only this helper and the calling test runs on, so the caller
        // asserts Exists before relying on the file.
        ASSERT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk) << name;
    }
    // A save game's file holding only its header, laid out by hand: capture and
    // corrupt bytes, id, map (two words), time played in ticks, and at byte 60 the
    // three numbers, all big-endian.
    struct tSaveHeader {
        int id;
        uint8_t capture, corrupt;
        uint32_t map;
        // 600 of these make a second, so 1800 reads back as 3.0 and 4500 as 7.5.
        uint32_t ticks;
        float values[3];
    };
    void WriteSaveGame(const std::string& name, const tSaveHeader& h) {
        // The file has the full size of a save buffer, with zeros everywhere outside the header.
        std::vector<uint8_t> payload(static_cast<size_t>(settings->GetSaveBufferBytes()), 0);
        // The last of the three numbers starts at byte 68 and ends at 72; a smaller buffer would
        // be written past its end.
        ASSERT_GE(payload.size(), 72u);
        auto put = [&](size_t at, uint32_t v) {
            // The highest byte goes first whatever the host's own order: 0x31 is stored as 00 00
            // 00 31.
            for (int i = 0; i < 4; ++i) payload[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        };
        payload[0] = h.capture;
        payload[1] = h.corrupt;
        put(4, static_cast<uint32_t>(h.id));
        // The first map word is zero, matching the zero first half of the map ids listed in SetUp;
        // the second word tells the maps apart.
        put(8, 0);
        put(12, h.map);
        put(16, h.ticks);
        for (int k = 0; k < 3; ++k) {
            uint32_t bits;
            // Copying the bytes keeps the float's bit pattern, where a cast would convert the
            // value: 1.5f gives 0x3FC00000, stored as 3F C0 00 00.
            std::memcpy(&bits, &h.values[k], 4);
            put(60 + 4 * static_cast<size_t>(k), bits);
        }
        std::string n = name;
        eMemCard::Save(eMemCard::eSaveParams(0, n.data(), L"", L"", gcGameSettings::GetSaveId(), payload.data(),
                                             static_cast<uint32_t>(payload.size()), true, false));
        ASSERT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk) << name;
    }
    // The clock moves on while the thread works, until it stops; then the main thread
    // takes the result.
    void Finish() {
        // Runs between polls. Without the advance a thread waiting for time to pass would never
        // stop, and the yield lets it run.
        auto step = [] {
            host::AdvanceClock(kSecond / 4);
            std::this_thread::yield();
        };
        // On a timeout this assertion leaves Finish before Update, so the result is not taken and
        // the operation stays pending.
        ASSERT_TRUE(fixture::WaitUntil([&] { return !thread->IsRunning(); }, std::chrono::seconds(20), step));
        thread->Update();
        EXPECT_FALSE(thread->IsAsyncBusy());
    }

    cDynamicMemPool pool{"SaveNodes", 1u << 16, 0, 1.0f};
    std::vector<cBase*> nodes;
    fixture::NandFolder nand;
    std::string home;
    gcBackgroundSave* thread = nullptr;
    gcConfig* config = nullptr;
    gcGameSettings* settings = nullptr;
    int savedProfileSize = 0;
    cTimeValue savedUpdateTime;
};

TEST_F(gcSaveGameNodesTest, AClientIsRefusedTheServerOperationsButSavesItsProfile) {
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    // User 0, profile 0 and slot 1 would pass the other gates, so the 0.0 comes from the client
    // check.
    for (int op : {0, 1, 2, 3, 12, 13, 14}) EXPECT_EQ(SaveOp(op, 0, 0, 1)->Evaluate(), 0.0f) << op;
    EXPECT_FALSE(thread->IsAsyncBusy()) << "nothing started";
    // Profile save of id 7 on device 0: kind 0, profile "07", save "00000".
    EXPECT_EQ(SaveOp(4, 0, 0, 7)->Evaluate(), 1.0f);
    // The answer 1.0 means the save was started, not that it is done; the file is looked for only
    // after Finish.
    EXPECT_TRUE(thread->IsAsyncBusy());
    Finish();
    EXPECT_TRUE(Exists("00700000"));
}

TEST_F(gcSaveGameNodesTest, AProfileOutsideTheArrayRefusesItsOperationsButNotTheDeletes) {
    // User 0 is valid throughout, so the profile index alone causes the refusal, on both sides of
    // the range 0 to 1.
    for (int op : {4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 17, 18}) {
        EXPECT_EQ(SaveOp(op, 0, 2, 1)->Evaluate(), 0.0f) << op;
        EXPECT_EQ(SaveOp(op, 0, -1, 1)->Evaluate(), 0.0f) << op;
    }
    EXPECT_FALSE(thread->IsAsyncBusy());
    // Save game 3 of profile number 5 (no profile there): kind 1, "05", "00003".
    for (int op : {19, 20}) {
        // Written anew for each operation, since the one before has deleted it.
        WriteFile("10500003");
        ASSERT_TRUE(Exists("10500003"));
        EXPECT_EQ(SaveOp(op, 0, 5, 3)->Evaluate(), 1.0f) << op;
        EXPECT_TRUE(thread->IsAsyncBusy()) << op;
        Finish();
        EXPECT_FALSE(Exists("10500003")) << op;
    }
}

TEST_F(gcSaveGameNodesTest, DeviceGateChecksUsersZeroToFifteen) {
    EXPECT_EQ(SaveOp(9, 16, 0)->Evaluate(), 0.0f);
    EXPECT_EQ(SaveOp(9, -1, 0)->Evaluate(), 0.0f);
    EXPECT_FALSE(thread->IsAsyncBusy());
    // All switches start off, so the one found on below was turned on by the operation.
    for (bool& on : eMemCard::s_bAutoSaveEnabled) on = false;
    // Operation 21 takes its third operand as a truth value: 2 turns the switch on as 1 would, and
    // 0 turns it off. The answer is 1.0 both ways, because it reports acceptance and not the new
    // state.
    EXPECT_EQ(SaveOp(21, 15, 0, 2)->Evaluate(), 1.0f);
    EXPECT_TRUE(eMemCard::s_bAutoSaveEnabled[15]);
    EXPECT_EQ(SaveOp(21, 15, 0, 0)->Evaluate(), 1.0f);
    EXPECT_FALSE(eMemCard::s_bAutoSaveEnabled[15]);
    EXPECT_EQ(SaveOp(21, 16, 0, 1)->Evaluate(), 0.0f);
    // Operations above 25 do nothing and answer 1.0.
    EXPECT_EQ(SaveOp(26, 0, 0)->Evaluate(), 1.0f);
    // The same operation was refused above for users 16 and -1; only the user differs here.
    EXPECT_EQ(SaveOp(9, 0, 0)->Evaluate(), 1.0f);
    EXPECT_TRUE(thread->IsAsyncBusy()) << "a profile listing started";
    Finish();
}

TEST_F(gcSaveGameNodesTest, OnlyAutoSaveAnswersWhileTheThreadIsBusy) {
    for (bool& on : eMemCard::s_bAutoSaveEnabled) on = false;
    eMemCard::s_bAutoSaveEnabled[2] = true;
    // Read while idle first, so that the 0.0 for the same question further down can only come from
    // the busy rule.
    EXPECT_EQ(Info(4, 0)->Evaluate(), 100.0f) << "the profile list's header slots";
    EXPECT_EQ(Info(0, 2)->Evaluate(), 1.0f);
    EXPECT_EQ(Card(gcValMemCardStatus::kBusy)->Evaluate(), 0.0f);
    EXPECT_GT(Card(gcValMemCardStatus::kClusterSize)->Evaluate(), 0.0f);
    // From here to Finish the main thread does not take the result, so the save stays pending for
    // all the checks between.
    ASSERT_EQ(SaveOp(4, 0, 0, 7)->Evaluate(), 1.0f);
    ASSERT_TRUE(thread->IsAsyncBusy());
    EXPECT_EQ(Info(0, 2)->Evaluate(), 1.0f);
    // User 3's switch is off, which shows that the 1.0 for user 2 is the real switch and not a
    // fixed answer while busy.
    EXPECT_EQ(Info(0, 3)->Evaluate(), 0.0f);
    EXPECT_EQ(Info(0, 16)->Evaluate(), 0.0f);
    EXPECT_EQ(Info(4, 0)->Evaluate(), 0.0f);
    EXPECT_EQ(Card(gcValMemCardStatus::kBusy)->Evaluate(), 1.0f);
    EXPECT_EQ(Card(gcValMemCardStatus::kClusterSize)->Evaluate(), 0.0f);
    Finish();
    EXPECT_EQ(Card(gcValMemCardStatus::kBusy)->Evaluate(), 0.0f);
    EXPECT_EQ(Info(4, 0)->Evaluate(), 100.0f);
    // Device checks of the status kinds.
    EXPECT_EQ(Card(gcValMemCardStatus::kPresent, 16)->Evaluate(), 0.0f);
    EXPECT_EQ(Card(gcValMemCardStatus::kPresent, 0)->Evaluate(), 1.0f);
}

TEST_F(gcSaveGameNodesTest, ProfileKindsNeedTheProfileAndIdsWithoutAHeaderAreMinusOne) {
    EXPECT_EQ(Info(16, 0, 2)->Evaluate(), 0.0f) << "profile 2 does not exist";
    EXPECT_EQ(Info(19, 0, 2, 0)->Evaluate(), 0.0f);
    EXPECT_EQ(Info(19, 0, 0, 4)->Evaluate(), -1.0f) << "past the four save-game slots";
    EXPECT_EQ(Info(19, 0, 0, 0)->Evaluate(), 0.0f) << "an empty slot's id";
    // Kind 4 answers 100 slots, so positions run from 0 to 99 and 100 is the first one outside.
    EXPECT_EQ(Info(6, 0, 100)->Evaluate(), -1.0f) << "past the header slots";
    // Kind 11 turns an id into a position and gives -1 for an unlisted id; kind 10 only says
    // whether the id is listed, so it gives 0.0.
    EXPECT_EQ(Info(11, 0, 42)->Evaluate(), -1.0f);
    EXPECT_EQ(Info(10, 0, 42)->Evaluate(), 0.0f);
    EXPECT_EQ(Info(3, 0)->Evaluate(), 0.0f);
    EXPECT_EQ(Info(2, 0)->Evaluate(), -1.0f);
    EXPECT_EQ(Info(31, 0)->Evaluate(), 0.0f);
    // A profile saved and listed: its header by position and by id.
    ASSERT_EQ(SaveOp(4, 0, 0, 7)->Evaluate(), 1.0f);
    Finish();
    // Saving and listing are separate operations on the same thread, so each is finished before
    // the next starts.
    ASSERT_EQ(SaveOp(9, 0, 0)->Evaluate(), 1.0f);
    Finish();
    EXPECT_EQ(Info(3, 0)->Evaluate(), 1.0f);
    EXPECT_EQ(Info(6, 0, 0)->Evaluate(), 7.0f);
    EXPECT_EQ(Info(10, 0, 7)->Evaluate(), 1.0f);
    // This 0.0 is a position, the first in the list. A missing id would give -1, as 42 did above.
    EXPECT_EQ(Info(11, 0, 7)->Evaluate(), 0.0f);
    EXPECT_EQ(Info(12, 0, 7)->Evaluate(), 0.0f) << "not corrupt";
}

TEST_F(gcSaveGameNodesTest, EachSaveGameKindReadsItsOwnFieldByPositionOrById) {
    // Profile 1 (id 4) lists four saves, in name order; no id equals its position.
    // Profile 0 lists none.
    settings->GetProfile(1)->SetProfileId(4);
    // Each combination of the capture and corrupt bytes occurs once, and the maps, times and
    // numbers all differ, so a kind that reads a neighbouring field or the wrong save gives a
    // wrong answer.
    const tSaveHeader saves[] = {
        {3, 1, 0, kMapC, 1800, {1.5f, -2.0f, 7.0f}},
        {5, 0, 1, kMapA, 4500, {10.0f, 20.0f, 30.0f}},
        {8, 1, 1, 0x99, 600, {0.25f, 0.5f, 0.75f}},
        {12, 0, 0, kMapB, 0, {-1.0f, -3.0f, -5.0f}},
    };
    for (const tSaveHeader& h : saves) {
        char name[16];
        // Kind 1, profile number 04 and five digits of save number: id 3 becomes 10400003. The
        // leading zeros make name order equal id order, so 12 comes after 8.
        std::snprintf(name, sizeof name, "104%05d", h.id);
        WriteSaveGame(name, h);
    }
    // The operand is the profile's index 1, while the files carry its id 4; the listing has to go
    // from one to the other.
    ASSERT_EQ(SaveOp(18, 0, 1)->Evaluate(), 1.0f);
    Finish();
    const gcProfile* listed = settings->GetProfile(1);
    ASSERT_EQ(listed->GetNumListedSaveGames(), 4);
    // The table below relies on this order, so a wrong listing stops the test here.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(listed->GetSaveGameListHeader(i)->m_nId, saves[i].id) << i;

    // Kinds 19 to 24 take third as a list position, 25 to 30 as a save id; first
    // picks a header number. Maps A, B, C are the game's maps 0, 1, 2; 0x99 is none.
    // Times are 600 ticks a second.
    const struct {
        int kind;
        // Only 0 to 2 name a header number; rows with 3 or -1 expect 0.0.
        float first, third;
        float expected;
    } cases[] = {
        {19, 0, 0, 3.0f},   {19, 0, 2, 8.0f},   {19, 0, 3, 12.0f},  {19, 0, 4, -1.0f},
        {20, 0, 0, 1.0f},   {20, 0, 1, 0.0f},   {20, 0, 2, 1.0f},   {20, 0, 3, 0.0f},
        {21, 0, 0, 0.0f},   {21, 0, 1, 1.0f},   {21, 0, 2, 1.0f},   {21, 0, 3, 0.0f},
        {22, 0, 0, 2.0f},   {22, 0, 1, 0.0f},   {22, 0, 2, -1.0f},  {22, 0, 3, 1.0f},
        {23, 0, 0, 1.5f},   {23, 2, 1, 30.0f},  {23, 1, 3, -3.0f},  {23, 3, 0, 0.0f},  {23, -1, 0, 0.0f},
        {24, 0, 0, 3.0f},   {24, 0, 1, 7.5f},   {24, 0, 2, 1.0f},   {24, 0, 3, 0.0f},
        {25, 0, 3, 1.0f},   {25, 0, 12, 1.0f},  {25, 0, 0, 0.0f},   {25, 0, 4, 0.0f},
        {26, 0, 3, 1.0f},   {26, 0, 5, 0.0f},   {26, 0, 8, 1.0f},   {26, 0, 2, 0.0f},
        {27, 0, 3, 0.0f},   {27, 0, 5, 1.0f},   {27, 0, 8, 1.0f},   {27, 0, 1, 0.0f},
        {28, 0, 3, 2.0f},   {28, 0, 5, 0.0f},   {28, 0, 8, -1.0f},  {28, 0, 12, 1.0f}, {28, 0, 2, -1.0f},
        {29, 1, 5, 20.0f},  {29, 2, 12, -5.0f}, {29, 0, 8, 0.25f},  {29, 0, 3, 1.5f},  {29, 3, 5, 0.0f},
        {30, 0, 5, 7.5f},   {30, 0, 3, 3.0f},   {30, 0, 12, 0.0f},  {30, 0, 8, 1.0f},  {30, 0, 1, 0.0f},
    };
    // Two rows traced: {24, 0, 1} takes position 1, which is save 5 with 4500 ticks, and 4500 /
    // 600 is 7.5; {30, 0, 5} finds the same save by its id. An unlisted id gives -1 for the map
    // index and 0.0 for the other kinds.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " first " << c.first << " third " << c.third);
        EXPECT_NEAR(Info(c.kind, c.first, 1, c.third)->Evaluate(), c.expected, 1e-5f);
    }
    // Profile 0 has listed nothing: no id and no header anywhere.
    EXPECT_EQ(Info(19, 0, 0, 0)->Evaluate(), 0.0f);
    // Save 3 is listed, but under profile 1, so asking profile 0 does not find it.
    EXPECT_EQ(Info(25, 0, 0, 3)->Evaluate(), 0.0f);
}

TEST_F(gcSaveGameNodesTest, StatusKindComparesTheDevicesStatus) {
    auto* status = Card(gcValMemCardStatus::kStatusIs, 4);
    status->m_nStatus = 3;
    // The status table is written directly, so the comparison is tested without a card operation.
    eMemCard::s_status[4] = static_cast<eMemCard::eStatus>(3);
    EXPECT_EQ(status->Evaluate(), 1.0f);
    eMemCard::s_status[4] = static_cast<eMemCard::eStatus>(2);
    EXPECT_EQ(status->Evaluate(), 0.0f);
    // The table is static, so device 4 is put back to the good status for later tests.
    eMemCard::s_status[4] = eMemCard::kStatusOk;
    EXPECT_EQ(Card(7)->Evaluate(), 0.0f) << "other kinds";
}

TEST_F(gcSaveGameNodesTest, ProfileVariablesReadAndWriteThroughTheSelectedEntry) {
    cMemPool* settingsPool = cMemPool::GetPoolFromPtr(settings);
    auto* names = static_cast<cEnumeration*>(cEnumeration::New(settingsPool, nullptr));
    names->SetGUID(cGUID(0x97B5, 1));
    cManager::Add(names);
    // One entry for each value in the set below; entry 1 goes with 20.0.
    for (int i = 0; i < 2; ++i) ASSERT_NE(names->CreateSubObject(cEnumerationEntry::Type(), nullptr), nullptr);
    auto* floats = static_cast<gcFloatSet*>(gcFloatSet::New(settingsPool, settings));
    floats->m_enumeration = cHandleT<cEnumeration>(names);
    floats->m_values.SetSize(2, 0.0f);
    floats->m_values[0] = 10.0f;
    floats->m_values[1] = 20.0f;
    settings->m_profileFloatSets.Add(floats);
    // The reset comes after the set is added, so that the profiles take over its values as their
    // starting ones: profile 0 still reads 20.0 for entry 1 further down.
    settings->Reset(settingsPool, false);

    gcValGameSetting* value = Setting(gcValGameSetting::kVariable, 1);
    value->m_variable.m_helper.m_primary = gcDesiredEnumerationEntryHelper::kEntry;
    // Names the second entry directly, so the node reads and writes the value at index 1.
    value->m_variable.m_helper.m_entry = gcEnumEntryPair(names, names->GetEntry(1)->GetHandle());
    EXPECT_EQ(value->Evaluate(), 20.0f);
    value->Set(5.5f);
    EXPECT_EQ(value->Evaluate(), 5.5f);
    EXPECT_EQ(settings->GetProfile(1)->GetVariable(gcEnumEntryPair(names, names->GetEntry(1)->GetHandle())), 5.5f);
    EXPECT_EQ(settings->GetProfile(0)->GetVariable(gcEnumEntryPair(names, names->GetEntry(1)->GetHandle())), 20.0f)
        << "profile 0 keeps its own";
    // A profile outside the array reads 0.0 and takes no write.
    value->m_profile = Number(2.0f);
    EXPECT_EQ(value->Evaluate(), 0.0f);
    value->Set(1.0f);
    // The set refers to the enumeration, so it leaves the settings before the enumeration is
    // deleted.
    settings->m_profileFloatSets.RemoveAll();
    delete names;
}

TEST_F(gcSaveGameNodesTest, MovieVolumeReadsAndWrites) {
    // The volume is a static shared with other tests, so it is put back at the end.
    const float saved = eMovie::s_fVolume;
    Setting(gcValGameSetting::kMovieVolume)->Set(0.25f);
    EXPECT_EQ(eMovie::s_fVolume, 0.25f);
    EXPECT_EQ(Setting(gcValGameSetting::kMovieVolume, 7)->Evaluate(), 0.25f) << "no profile needed";
    eMovie::s_fVolume = saved;
}

TEST_F(gcSaveGameNodesTest, ScaledUpdateStepIsRoundedToTicks) {
    eConfigBase::s_updateTime = cTimeValue(10);
    gcConfig::s_fUpdateTimeScale = 0.5f;
    // 10 ticks at half speed: 5 ticks of 1/600 s.
    EXPECT_FLOAT_EQ(Setting(gcValGameSetting::kScaledUpdateStep)->Evaluate(), 1.0f / 120.0f);
    EXPECT_FLOAT_EQ(Setting(gcValGameSetting::kUpdateTimeScale)->Evaluate(), 0.5f);
    Setting(gcValGameSetting::kUpdateTimeScale)->Set(2.0f);
    EXPECT_EQ(gcConfig::s_fUpdateTimeScale, 2.0f);
    // The step is derived and cannot be set: 10 ticks at scale 2.0 stay 20 ticks, and the 9.0 is
    // ignored.
    Setting(gcValGameSetting::kScaledUpdateStep)->Set(9.0f);
    EXPECT_FLOAT_EQ(Setting(gcValGameSetting::kScaledUpdateStep)->Evaluate(), 20.0f / 600.0f);
}

TEST_F(gcSaveGameNodesTest, RumbleOfAllControllersAndOfTheProfilesController) {
    for (int i = 0; i < 4; ++i) eInputJoystick::SetRumbleEnabled(i, true);
    EXPECT_EQ(Setting(gcValGameSetting::kAllRumble)->Evaluate(), 1.0f);
    // One controller without rumble is enough to make the combined setting read 0.0.
    eInputJoystick::SetRumbleEnabled(2, false);
    EXPECT_EQ(Setting(gcValGameSetting::kAllRumble)->Evaluate(), 0.0f);
    Setting(gcValGameSetting::kAllRumble)->Set(1.0f);
    EXPECT_TRUE(eInputJoystick::IsRumbleEnabled(2));

    // Profile 1's player has no controller: the setting reads 0.0 and ignores writes.
    EXPECT_EQ(Setting(gcValGameSetting::kRumble, 1)->Evaluate(), 0.0f);
    gcPlayer::SetController(1, 3);
    // The setting still reads 0.0, but now because controller 3's rumble is off and not because a
    // controller is missing; the write that follows therefore takes effect.
    eInputJoystick::SetRumbleEnabled(3, false);
    EXPECT_EQ(Setting(gcValGameSetting::kRumble, 1)->Evaluate(), 0.0f);
    Setting(gcValGameSetting::kRumble, 1)->Set(1.0f);
    EXPECT_TRUE(eInputJoystick::IsRumbleEnabled(3));
    EXPECT_EQ(Setting(gcValGameSetting::kRumble, 1)->Evaluate(), 1.0f);
    // A profile outside the array.
    EXPECT_EQ(Setting(gcValGameSetting::kRumble, 2)->Evaluate(), 0.0f);
    EXPECT_EQ(Setting(3, 0)->Evaluate(), 0.0f);
}

TEST_F(gcSaveGameNodesTest, AResetProfileIsNeverSavedUntilSaved) {
    EXPECT_EQ(Setting(gcValGameSetting::kNeverSaved, 0)->Evaluate(), 1.0f);
    ASSERT_EQ(SaveOp(4, 0, 0, 7)->Evaluate(), 1.0f);
    Finish();
    EXPECT_EQ(Setting(gcValGameSetting::kNeverSaved, 0)->Evaluate(), 0.0f);
    // The finished save clears the never-saved mark and leaves no unsaved changes reported.
    EXPECT_EQ(Setting(gcValGameSetting::kDirty, 0)->Evaluate(), 0.0f);
}

}  // namespace
}  // namespace savenodes_test
