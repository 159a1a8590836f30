// The game's pools under the default configuration, the slot pools laid over the
// loading/cinematic memory, the resets that hand that memory over, loading screens
// made and loaded in it, and the two streamed-cinematic slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/eAudio.h"
#include "platform/eVideo.h"
#include "tests/game/GameFixture.h"
#include "tools/lib/CinematicWriter.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace {

using namespace fixture;

// Builds a game under the default configuration for each test and checks which pool its memory
// comes from and who holds it. The whole loading/cinematic pools and the two cinematic slots lie
// over the same memory, so the tests keep asking which side is enabled after a reset, a loading
// screen or a cinematic. Pools are reached by name through the global pool list, through the
// game's accessors, or through the keyed links between pools. The current screen and the current
// slot number are static state: a test that depends on a slot sets the number before it creates
// the cinematic. Pool sizes are fixed when the game is made, so a changed configuration needs a
// new game.
class gcGamePoolsTest : public gamefixture::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The default configuration: its engine part turns audio seconds into bytes.
        // It lives in the global pool, which never frees and holds nothing else
        // here: start it empty.
        gcConfiguration::Uninitialize();
        // This comes after Uninitialize, because the configuration's own memory is in this
        // allocator and must not be emptied under a living object.
        cMemPool::GetGlobalPool()->GetAllocator()->Reset();
        // The configuration has to exist before the game: gcGame::Create takes the pool sizes from
        // it.
        m_configuration = gcConfiguration::Create();
        game = gcGame::Create();
        ASSERT_NE(game, nullptr);
    }
    // The base tear-down goes first, so that it still runs with the configuration in place; only
    // then is the configuration given up.
    void TearDown() override {
        GameTest::TearDown();
        gcConfiguration::Uninitialize();
    }
    // Follows one keyed link from a pool to another. The value starts as null, so a key that
    // writes nothing gives null and not a stray pointer. The pool stores a plain void*, so the
    // cast holds only for keys whose value is a pool, such as the video, platform and audio ids
    // used below.
    static cMemPool* Companion(cMemPool& pool, const cGUID& key) {
        void* value = nullptr;
        pool.GetValue(key, &value);
        return static_cast<cMemPool*>(value);
    }
    // Walks the circular pool list once and returns the first pool of that name, or null after a
    // full round. The test sits at the end of the loop because the starting pool is also the
    // stopping mark; the list must hold at least one pool, since the first is read before any
    // check.
    cMemPool* FindPool(const char* name) {
        cMemPool* p = cMemPool::s_pPoolList;
        do {
            if (strcmp(p->GetName(), name) == 0) return p;
            p = p->Next();
        } while (p != cMemPool::s_pPoolList);
        return nullptr;
    }

    gcGame* game = nullptr;

private:
    gcConfiguration* m_configuration = nullptr;
};

TEST_F(gcGamePoolsTest, NamesSizesAndFlagsUnderTheDefaultConfiguration) {
    const struct {
        const char* name;
        unsigned int size;
        unsigned int flags;
    } cases[] = {
        {"Game", 0x300000, 0x400},
        {"Game Platform", 0, 0},
        {"Game Video", 0x200000, 0x480},
        {"Game Audio", 1280000, 0x100},
        {"Loading/Cinematic", 0x60000, 0x400},
        {"Loading/Cinematic Platform", 0, 0},
        {"Loading/Cinematic Video", 0x60000, 0x80},
        {"Loading/Cinematic Audio", 384000, 0x100},
        {"Map", 0, 0},
        {"Map Platform", 0, 0},
        {"Map Audio", 0, 0x100},
        {"Map Video", 0, 0x80},
        {"Dynamic Instances", 0x60000, 0x40},
    };
    for (const auto& c : cases) {
        // A pool of size 0 must still be in the list under its name: "Map" has no memory yet but
        // is found. A missing name ends the test here, before the pool is read.
        cMemPool* pool = FindPool(c.name);
        ASSERT_NE(pool, nullptr) << c.name;
        EXPECT_EQ(pool->GetAllocator()->GetSize(), c.size) << c.name;
        // The flags the pool was made with (a pool given memory by its caller adds 0x4).
        EXPECT_EQ(pool->GetAllocator()->GetFlags() & ~0x4u, c.flags) << c.name;
    }
    // Every pool the game holds names the game as its factory; the loading and
    // cinematic ones are set by their users.
    for (const char* name : {"Game", "Game Platform", "Game Video", "Game Audio", "Dynamic Instances"})
        EXPECT_EQ(FindPool(name)->GetFactory(), game) << name;
    // No loading screen has been made yet. Once there is one it becomes this pool's factory, as
    // the start-up screen test shows.
    EXPECT_EQ(FindPool("Loading/Cinematic")->GetFactory(), nullptr);
}

TEST_F(gcGamePoolsTest, TheGamePoolLeadsToItsCompanions) {
    cMemPool& pool = gcGame::s_gamePool;
    // The address is compared here and the name on the next line: together they show that the
    // accessor, the link and the listed name all mean one pool.
    EXPECT_EQ(Companion(pool, eVideo::GetPlatformPoolId()), &game->GetGamePool(gcGame::kPoolPlatform));
    EXPECT_STREQ(Companion(pool, eVideo::GetPlatformPoolId())->GetName(), "Game Platform");
    EXPECT_STREQ(Companion(pool, eVideo::GetVideoPoolId())->GetName(), "Game Video");
    EXPECT_STREQ(Companion(pool, eAudio::GetAudioPoolId())->GetName(), "Game Audio");
    // The links do not start only from the main pool: the platform pool leads to the video pool as
    // well.
    EXPECT_STREQ(Companion(game->GetGamePool(gcGame::kPoolPlatform), eVideo::GetVideoPoolId())->GetName(),
                 "Game Video");
    cMemPool& loading = game->GetLoadingPool(gcGame::kPoolMain);
    EXPECT_STREQ(Companion(loading, eAudio::GetAudioPoolId())->GetName(), "Loading/Cinematic Audio");
    for (int slot = 0; slot < 2; ++slot) {
        cMemPool& main = game->GetCinematicPool(slot, gcGame::kPoolMain);
        EXPECT_STREQ(main.GetName(), ("Cinematic[" + std::to_string(slot) + "]").c_str());
        EXPECT_EQ(Companion(main, eVideo::GetVideoPoolId()), &game->GetCinematicPool(slot, gcGame::kPoolVideo));
        EXPECT_EQ(Companion(main, eVideo::GetPlatformPoolId()), &game->GetCinematicPool(slot, gcGame::kPoolPlatform));
        EXPECT_EQ(Companion(main, eAudio::GetAudioPoolId()), &game->GetCinematicPool(slot, gcGame::kPoolAudio));
        EXPECT_STREQ(game->GetCinematicPool(slot, gcGame::kPoolAudio).GetName(),
                     ("CinematicAudio[" + std::to_string(slot) + "]").c_str());
    }
}

// Each slot takes half the loading/cinematic memory of its kind; slot 1 starts where
// the memory slot 0 received ends.
TEST_F(gcGamePoolsTest, SlotPoolsShareTheLoadingCinematicMemory) {
    const struct {
        gcGame::gcPoolKind kind;
        unsigned int received;  // half the nominal size, rounded down to 256
        unsigned int extraFlags;
    } cases[] = {
        {gcGame::kPoolMain, 0x30000, 0},
        {gcGame::kPoolVideo, 0x30000, 0x80},
        {gcGame::kPoolAudio, 192000, 0x100},  // 384,000 / 2 = 0x2EE00, already a multiple of 256
    };
    for (const auto& c : cases) {
        const cMemAllocator* whole = game->GetLoadingPool(c.kind).GetAllocator();
        const cMemAllocator* s0 = game->GetCinematicPool(0, c.kind).GetAllocator();
        const cMemAllocator* s1 = game->GetCinematicPool(1, c.kind).GetAllocator();
        EXPECT_EQ(s0->GetStart(), whole->GetStart()) << c.kind;
        EXPECT_EQ(s0->GetSize(), c.received) << c.kind;
        EXPECT_EQ(s0->GetAllocatedSize(), c.received) << c.kind;
        // The cast to char* makes the offset count in bytes. For the main kind, slot 0 covers 0 to
        // 0x30000 and slot 1 covers 0x30000 to 0x60000, which uses up the whole.
        EXPECT_EQ(static_cast<char*>(s1->GetStart()), static_cast<char*>(s0->GetStart()) + c.received) << c.kind;
        EXPECT_EQ(s1->GetSize(), c.received) << c.kind;
        // The mask 0x180 keeps just the two bits that set the kinds apart, 0x80 for video and
        // 0x100 for audio; the main kind has neither. Other flags of the slot pools are not
        // compared.
        EXPECT_EQ(s0->GetFlags() & 0x180u, c.extraFlags) << c.kind;
    }
    // The platform kind has no memory by default, so its slots have none either.
    EXPECT_EQ(game->GetCinematicPool(0, gcGame::kPoolPlatform).GetAllocator()->GetAllocatedSize(), 0u);
}

TEST_F(gcGamePoolsTest, ResetsHandTheMemoryEitherToTheWholeOrToASlot) {
    cMemPool* loading = game->ResetLoadingCinematicPools();
    EXPECT_EQ(loading, &game->GetLoadingPool(gcGame::kPoolMain));
    // All eight, the platform ones (without memory here) among them.
    for (int slot = 0; slot < 2; ++slot)
        for (gcGame::gcPoolKind kind :
             {gcGame::kPoolMain, gcGame::kPoolPlatform, gcGame::kPoolVideo, gcGame::kPoolAudio}) {
            cMemAllocator* a = game->GetCinematicPool(slot, kind).GetAllocator();
            EXPECT_FALSE(a->IsEnabled());
            // A disabled pool refuses with null instead of stopping the program, so this can be
            // asked of every slot in turn.
            EXPECT_EQ(a->Malloc(16, 4, __FILE__, __LINE__), nullptr) << slot << kind;
        }
    for (gcGame::gcPoolKind kind : {gcGame::kPoolMain, gcGame::kPoolVideo, gcGame::kPoolAudio}) {
        void* p = game->GetLoadingPool(kind).GetAllocator()->Malloc(16, 4, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr) << kind;
        // The whole pool and slot 0 begin at the same address, so an address alone does not say
        // who owns it. The lookup has to name the pool that is enabled now.
        EXPECT_EQ(cMemPool::GetPoolFromPtr(p), &game->GetLoadingPool(kind)) << kind;
    }

    // The next slot is 1 while slot 0 is current; the whole pools step aside.
    gcStreamedCinematic::s_nStreamedCinematic = 0;
    // With 0 current the game picks slot 1, empties it and returns its main pool. Nothing may be
    // kept in the whole loading pools across this call, as they now refuse allocations.
    cMemPool* next = game->ResetNextCinematicPools();
    EXPECT_EQ(next, &game->GetCinematicPool(1, gcGame::kPoolMain));
    EXPECT_EQ(game->GetLoadingPool(gcGame::kPoolMain).GetAllocator()->Malloc(16, 4, __FILE__, __LINE__), nullptr);
    void* p = next->GetAllocator()->Malloc(16, 4, __FILE__, __LINE__);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(p), next);
    // Only the returned slot is opened. Slot 0 was disabled by the first reset and stays so until
    // its own turn.
    EXPECT_FALSE(game->GetCinematicPool(0, gcGame::kPoolMain).GetAllocator()->IsEnabled());
    gcStreamedCinematic::s_nStreamedCinematic = 1;
    EXPECT_EQ(game->ResetNextCinematicPools(), &game->GetCinematicPool(0, gcGame::kPoolMain));
    // Slot 1, with what may be playing, is left as it was.
    EXPECT_GT(game->GetCinematicPool(1, gcGame::kPoolMain).GetAllocator()->GetUsedSize(), 0u);
}

// --- Loading screens ----------------------------------------------------------------------

TEST_F(gcGamePoolsTest, TheStartUpScreenHangsOffTheGlobalsAnyOtherOffTheGame) {
    cDynamicMemPool globalsPool("Globals", 1u << 18, 0, 1.0f);
    gcGameGlobals* globals = gcGameGlobals::Create(&globalsPool);
    // The GUID decides the owner: (1, 1) goes to the globals, while (0x20, 1) further down goes to
    // the game. Both screens use the same loading pools and the same reference mask.
    gcLoadingScreen* startUp = game->CreateLoadingScreen(cGUID(1, 1));
    ASSERT_NE(startUp, nullptr);
    EXPECT_EQ(startUp->GetOwner(), globals);
    EXPECT_EQ(startUp->GetReferenceMask(), 0x1000000u);
    EXPECT_EQ(startUp->GetGUID(), cGUID(1, 1));
    EXPECT_EQ(cMemPool::GetPoolFromPtr(startUp), &game->GetLoadingPool(gcGame::kPoolMain));
    EXPECT_EQ(game->GetLoadingPool(gcGame::kPoolMain).GetFactory(), startUp);
    EXPECT_EQ(game->GetLoadingPool(gcGame::kPoolAudio).GetFactory(), startUp);
    EXPECT_EQ(gcLoadingScreen::s_pLoadingScreen, startUp);

    int count = -1;
    cFactory* children[cFactory::kMaxChildFactories] = {};
    globals->GetChildFactories(children, count);
    ASSERT_EQ(count, 2);
    // The order counts: the game comes first and the start-up screen second.
    EXPECT_EQ(children[0], game);
    EXPECT_EQ(children[1], startUp);

    // The second screen takes over as the current one, and startUp is not touched from here on.
    gcLoadingScreen* other = game->CreateLoadingScreen(cGUID(0x20, 1));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(gcLoadingScreen::s_pLoadingScreen, other);
    EXPECT_EQ(other->GetOwner(), game);
    EXPECT_EQ(other->GetReferenceMask(), 0x1000000u);
    // The globals live in globalsPool, a local of this test, so they must go before the scope ends
    // and takes their memory.
    delete globals;
}

TEST_F(gcGamePoolsTest, LoadingTheCurrentScreenKeepsItAndThePool) {
    // The file name is the GUID written as two groups of eight hex digits: 0x20 and 1 give
    // 00000020 and 00000001.
    disc.Write("LoadingScreens/0000002000000001.ls", LoadingScreenFile(0x20, 1, 3));
    gcLoadingScreen* screen = game->LoadLoadingScreen(cGUID(0x20, 1));
    ASSERT_NE(screen, nullptr);
    // A marker block: if the second load emptied the pool, the next allocation could be given this
    // same place again.
    void* earlier = game->GetLoadingPool(gcGame::kPoolMain).GetAllocator()->Malloc(64, 4, __FILE__, __LINE__);
    ASSERT_NE(earlier, nullptr);
    memset(earlier, 0x5A, 64);
    EXPECT_EQ(game->LoadLoadingScreen(cGUID(0x20, 1)), screen);
    // No reset happened: the earlier allocation is where it was, untouched, and the
    // next one comes after it.
    void* later = game->GetLoadingPool(gcGame::kPoolMain).GetAllocator()->Malloc(64, 4, __FILE__, __LINE__);
    EXPECT_GT(later, earlier);
    EXPECT_EQ(static_cast<unsigned char*>(earlier)[63], 0x5A);
    // An empty GUID gives null even while a screen is current; it does not mean "the one already
    // there".
    EXPECT_EQ(game->LoadLoadingScreen(cGUID()), nullptr);
}

TEST_F(gcGamePoolsTest, AScreenWithoutAFileLeavesNothing) {
    EXPECT_EQ(game->LoadLoadingScreen(cGUID(0x20, 7)), nullptr);
    EXPECT_EQ(gcLoadingScreen::s_pLoadingScreen, nullptr);
    // The screen is made in the pool before its file is read, so a failed load must also give that
    // memory back.
    EXPECT_EQ(game->GetLoadingPool(gcGame::kPoolMain).GetAllocator()->GetUsedSize(), 0u);
}

// With no loading/cinematic memory the screen used to be built wherever the failed
// allocation pointed.
TEST_F(gcGamePoolsTest, WithoutLoadingMemoryThereIsNoScreen) {
    // The running game keeps the pools it was made with, so it is deleted first, then the size is
    // changed, then a new game is made from it.
    delete game;
    gcConfig::s_pInstance->nLoadingSize = 0;
    game = gcGame::Create();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->CreateLoadingScreen(cGUID(0x20, 1)), nullptr);
    // The file is there this time, so the null below comes from the lack of memory and not from a
    // missing file.
    disc.Write("LoadingScreens/0000002000000001.ls", LoadingScreenFile(0x20, 1, 3));
    EXPECT_EQ(game->LoadLoadingScreen(cGUID(0x20, 1)), nullptr);
    EXPECT_EQ(gcLoadingScreen::s_pLoadingScreen, nullptr);
    // The pool still stops the program on other failures.
    EXPECT_EQ(game->GetLoadingPool(gcGame::kPoolMain).GetAllocator()->GetFlags() & cMemAllocator::kTolerateFailure,
              0u);
}

TEST_F(gcGamePoolsTest, LoadingScreenVersions) {
    const struct {
        uint32_t version;
        bool loads;
        float event;  // result of the event, -1 for an empty one
    } cases[] = {{1, true, -1.0f}, {2, true, -1.0f}, {3, true, 7.0f}, {4, false, 0.0f}};
    // The same event is offered for each version. Versions 1 and 2 load with the event empty, 3
    // runs it and gives 7, and 4 is refused. The 0 in the last row is never compared, because the
    // loop moves on when there is no screen.
    for (const auto& c : cases) {
        disc.Write("LoadingScreens/0000002000000001.ls",
                   LoadingScreenFile(0x20, 1, c.version, [](DataFileWriter& w) { Event(w, 2, {Return(Num(7))}); }));
        // Each round uses the same GUID, and loading the current screen returns it without reading
        // the disc. Without this reset the second round would get the first screen back and its
        // version would go untested.
        game->ResetLoadingCinematicPools();
        gcLoadingScreen* screen = game->LoadLoadingScreen(cGUID(0x20, 1));
        EXPECT_EQ(screen != nullptr, c.loads) << c.version;
        if (!screen) continue;
        gcEvent& e = screen->GetStartedEvent();
        gcEventParams params;
        gcEventStackData stack;
        EXPECT_EQ(e.IsEmpty() ? -1.0f : e.Apply(params, stack), c.event) << c.version;
        char name[64];
        // The name is checked for empty events too, so it has to be set even when the file's
        // version brings no event.
        e.GetName(name);
        EXPECT_STREQ(name, "OnLoadingScreenStarted");
    }
}

TEST_F(gcGamePoolsTest, ALoadingScreenCutShortDoesNotLoad) {
    std::vector<uint8_t> bytes = LoadingScreenFile(0x20, 1, 3, [](DataFileWriter& w) { Event(w, 2, {Return(Num(7))}); });
    // The same data at full length loads as version 3 in the test above, so the 16 bytes missing
    // from the end are the only reason for the null.
    bytes.resize(bytes.size() - 16);
    disc.Write("LoadingScreens/0000002000000001.ls", bytes);
    EXPECT_EQ(game->LoadLoadingScreen(cGUID(0x20, 1)), nullptr);
}

// --- Streamed cinematics ------------------------------------------------------------------

class gcStreamedSlotsTest : public gcGamePoolsTest {
protected:
    // Makes a config for the cinematic with GUID (0x30, b). It is placed in the game pool, out of
    // reach of the loading and slot resets, and the test deletes it. The config owns the cinematic
    // made from it, so deleting it also takes down that cinematic.
    gcStreamedCinematicConfig* Config(uint32_t b, bool preload) {
        auto* c = new (&gcGame::s_gamePool, __FILE__, __LINE__) gcStreamedCinematicConfig(game);
        c->m_streamedCinematic = cGUID(0x30, b);
        c->m_bPreload = preload;
        return c;
    }
};

TEST_F(gcStreamedSlotsTest, WithoutPreloadTheWholeMemoryIsTakenAndEverythingElseGoes) {
    gcStreamedCinematicConfig* a = Config(1, true);
    gcStreamedCinematicConfig* b = Config(2, true);
    gcStreamedCinematicConfig* whole = Config(3, false);
    gcStreamedCinematic* first = game->CreateStreamedCinematic(a);
    // Marks the first cinematic as the playing one. Otherwise the next creation would choose the
    // same slot again and replace it, and the two would never exist together.
    gcStreamedCinematic::s_nStreamedCinematic = first->GetSlot();
    game->CreateStreamedCinematic(b);
    ASSERT_NE(gcStreamedCinematic::Get(0), nullptr);
    ASSERT_NE(gcStreamedCinematic::Get(1), nullptr);
    game->CreateLoadingScreen(cGUID(0x20, 1));  // deletes both
    EXPECT_EQ(gcStreamedCinematic::Get(0), nullptr);
    EXPECT_EQ(gcStreamedCinematic::Get(1), nullptr);
    ASSERT_NE(gcLoadingScreen::s_pLoadingScreen, nullptr);

    gcStreamedCinematic* c = game->CreateStreamedCinematic(whole);
    ASSERT_NE(c, nullptr);
    // The whole memory has one user at a time: as the screen removed both cinematics above, this
    // cinematic now removes the screen.
    EXPECT_EQ(gcLoadingScreen::s_pLoadingScreen, nullptr);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(c), &game->GetLoadingPool(gcGame::kPoolMain));
    EXPECT_FALSE(c->IsPreload());
    EXPECT_EQ(c->GetGUID(), cGUID(0x30, 3));
    EXPECT_EQ(c->GetOwner(), whole);
    for (cBase* config : {static_cast<cBase*>(a), static_cast<cBase*>(b), static_cast<cBase*>(whole)}) delete config;
    // The cinematic c belonged to the config named whole, so deleting that config has emptied its
    // place as well.
    EXPECT_EQ(gcStreamedCinematic::Get(0), nullptr);
    EXPECT_EQ(gcStreamedCinematic::Get(1), nullptr);
}

TEST_F(gcStreamedSlotsTest, PreloadedOnesAlternateSlotsSoThePlayingOneIsKept) {
    gcStreamedCinematicConfig* a = Config(1, true);
    gcStreamedCinematicConfig* b = Config(2, true);
    gcStreamedCinematic::s_nStreamedCinematic = 0;
    gcStreamedCinematic* first = game->CreateStreamedCinematic(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSlot(), 1);
    // The mask follows the slot: 0x1000000 for slot 0, and that value shifted left by one,
    // 0x2000000, for slot 1. Two cinematics alive together are thus marked with different bits.
    EXPECT_EQ(first->GetReferenceMask(), 0x2000000u);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(first), &game->GetCinematicPool(1, gcGame::kPoolMain));
    EXPECT_EQ(game->GetCinematicPool(1, gcGame::kPoolMain).GetFactory(), first);
    EXPECT_EQ(game->GetCinematicPool(1, gcGame::kPoolVideo).GetFactory(), first);
    // The map starts it: its slot becomes current.
    gcStreamedCinematic::s_nStreamedCinematic = 1;
    gcStreamedCinematic* second = game->CreateStreamedCinematic(b);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetSlot(), 0);
    EXPECT_EQ(second->GetReferenceMask(), 0x1000000u);
    EXPECT_EQ(gcStreamedCinematic::Get(1), first) << "the playing one stays";
    // Without an argument, Get answers for the current slot, which is 1 here, although the
    // cinematic in slot 0 is newer.
    EXPECT_EQ(gcStreamedCinematic::Get(), first);
    // Loading the one that is current gives it back as it is.
    EXPECT_EQ(game->LoadStreamedCinematic(a), first);
    delete a;
    EXPECT_EQ(gcStreamedCinematic::Get(1), nullptr);
    EXPECT_EQ(gcStreamedCinematic::Get(0), second);
    delete b;
}

// A slot still holding a cinematic would have handed its memory out again under it.
TEST_F(gcStreamedSlotsTest, ANewCinematicInAnOccupiedSlotReplacesTheOldOne) {
    gcStreamedCinematicConfig* a = Config(1, true);
    gcStreamedCinematicConfig* b = Config(2, true);
    // The current slot stays 0 for the whole test, so both creations choose slot 1 and the second
    // meets the first there.
    gcStreamedCinematic::s_nStreamedCinematic = 0;
    ASSERT_NE(game->CreateStreamedCinematic(a), nullptr);
    // A handle is used because the new cinematic may sit at the very address of the old one;
    // comparing raw pointers could not tell whether the old object is gone.
    const cHandle old(gcStreamedCinematic::Get(1));
    gcStreamedCinematic* again = game->CreateStreamedCinematic(b);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetSlot(), 1);
    EXPECT_EQ(gcStreamedCinematic::Get(1), again);
    EXPECT_EQ(old.Get(), nullptr);
    delete a;
    delete b;
}

TEST_F(gcStreamedSlotsTest, NoConfigOrNoGUIDGivesNothing) {
    EXPECT_EQ(game->CreateStreamedCinematic(nullptr), nullptr);
    gcStreamedCinematicConfig* none = Config(0, true);
    // Config(0, true) gives the GUID (0x30, 0), which is not the empty one, so it has to be
    // cleared here.
    none->m_streamedCinematic = cGUID();
    EXPECT_EQ(game->CreateStreamedCinematic(none), nullptr);
    EXPECT_EQ(game->LoadStreamedCinematic(none), nullptr);
    delete none;
}

}  // namespace

namespace {

// A size that is not a multiple of 256 in half: each slot gets the rounded size and
// slot 1 follows the memory slot 0 really received.
TEST_F(gcGamePoolsTest, SlotsFollowWhatTheFirstReallyReceived) {
    delete game;
    // Half of 0x60300 is 0x30180; cutting it to a multiple of 0x100 drops 0x80 and leaves 0x30100.
    // Slot 1 then runs from 0x30100 to 0x60200, and the last 0x100 bytes belong to neither slot.
    gcConfig::s_pInstance->nLoadingSize = 0x60300;  // half is 0x30180, 0x30100 after rounding
    game = gcGame::Create();
    const cMemAllocator* s0 = game->GetCinematicPool(0, gcGame::kPoolMain).GetAllocator();
    const cMemAllocator* s1 = game->GetCinematicPool(1, gcGame::kPoolMain).GetAllocator();
    EXPECT_EQ(s0->GetAllocatedSize(), 0x30100u);
    EXPECT_EQ(static_cast<char*>(s1->GetStart()), static_cast<char*>(s0->GetStart()) + 0x30100);
    EXPECT_EQ(s1->GetAllocatedSize(), 0x30100u);
}

}  // namespace

namespace {

// Fills in the parts the tests do not vary: the first GUID half, 0x30, to match Config, and a
// cinematic with nothing set but its name. The fixture:: prefix sends the call to the
// four-argument writer and not back to this function.
std::vector<uint8_t> StreamedCinematicFile(uint32_t guidB, uint32_t version) {
    CinematicData c;
    c.name = "Streamed";
    return fixture::StreamedCinematicFile(0x30, guidB, version, c);
}

TEST_F(gcStreamedSlotsTest, LoadingReadsTheFileOrLeavesTheSlotEmpty) {
    gcStreamedCinematicConfig* a = Config(1, true);
    gcStreamedCinematicConfig* missing = Config(2, true);
    gcStreamedCinematicConfig* wrong = Config(3, true);
    disc.Write("Cinematics/0000003000000001.cin", StreamedCinematicFile(1, 2));
    disc.Write("Cinematics/0000003000000003.cin", StreamedCinematicFile(3, 3));
    gcStreamedCinematic* loaded = game->LoadStreamedCinematic(a);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsLoaded());
    EXPECT_EQ(gcStreamedCinematic::Get(1), loaded);
    // With slot 1 current, both failing loads below work in slot 0, so they can be checked for
    // leaving it empty while the loaded one stays.
    gcStreamedCinematic::s_nStreamedCinematic = 1;
    EXPECT_EQ(game->LoadStreamedCinematic(missing), nullptr);
    EXPECT_EQ(gcStreamedCinematic::Get(0), nullptr);
    // Unlike the missing one, this file exists and is refused for its version, so the cinematic
    // made for it has to be removed again.
    EXPECT_EQ(game->LoadStreamedCinematic(wrong), nullptr) << "version 3 is not read";
    EXPECT_EQ(gcStreamedCinematic::Get(0), nullptr);
    EXPECT_EQ(gcStreamedCinematic::Get(1), loaded);
    delete a;
    delete missing;
    delete wrong;
}

}  // namespace
