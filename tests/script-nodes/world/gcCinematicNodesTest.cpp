// The cinematic action read from WorldNodeWriter data into the cinematic tests' data
// set, in a game whose streamed-cinematic groups name two configurations and a map
// made in it: cinematics played with their owner and parameter, stopped by cinematic
// and owner, and streamed cinematics queued by GUID and by index under the network
// gate of the play flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/gcBackgroundLoader.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcStreamedCinematic.h"
#include "network/netgame/gcNetGame.h"
#include "script-nodes/world/gcCinematicNodes.h"
#include "tests/game/CinematicFixture.h"
#include "tests/game/MapFixture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/CinematicWriter.h"
#include "tools/lib/GameWriter.h"
#include "tests/support/ObjectFiles.h"
#include "tools/lib/WorldNodeWriter.h"

namespace cinematicnodes {
namespace {

using namespace fixture;

// Writes cinematic action records, reads them back as nodes and evaluates them. The outcome is
// then looked for in the list of playing instances or in the map's streamed queue, because the
// action returns 0 even where it refuses to act. Op fills a record, Run reads and evaluates it,
// and Playing and Queued inspect the result; the harness row goes through the scene overrides
// instead. The tests share static state, namely the instance list, the network flags and the
// background loader, so TearDown must put all three back before the data set goes away.
constexpr uint32_t kStreamedA = 0x3A;
// Group 0 of the game: entry 0 carries the play flag, entry 1 does not.
constexpr uint32_t kWithFlag = 0x31, kWithoutFlag = 0x32;
constexpr uint32_t kMap = 0x3C11u;

// Reads through the pointer, so null is not allowed; Op checks its optional arguments before
// calling this.
ObjRef RefOf(const cObject* o) { return {o->GetType()->GetTypeId(), o->GetGUID().a, o->GetGUID().b}; }
cGUIDT<gcStreamedCinematic> Streamed(uint32_t b) { return cGUIDT<gcStreamedCinematic>(cGUID(kStreamedA, b)); }

// Serves both as the map fixture and as the scene that CheckRow drives. Nodes and events read
// through it are kept in two lists and deleted in TearDown, so a test must not delete them itself.
class gcCinematicNodesTest : public maptest::MapTest, public nodeharness::NodeScene {
protected:
    // The order matters: the game file has to be on disc before Load, and the map is made by the
    // loaded game. The owners are cinematics too, used only as objects whose handle can be passed
    // as initiator. The closing Restore starts the test with nothing playing.
    void SetUp() override {
        MapTest::SetUp();
        GameBlock g;
        g.cinematicConfigGroups = [](DataFileWriter& w) {
            StreamedCinematicConfigData a, b;
            a.a = b.a = kStreamedA;
            a.b = kWithFlag;
            // Apart from their GUIDs, this is the only setting that differs between the two
            // entries, so a different outcome under the network gate comes from it.
            a.fullscreen = true;
            b.b = kWithoutFlag;
            WriteStreamedCinematicConfigGroups(w, {{a, b}});
        };
        disc.Write("Games/0000000100000001.gam", GameFile(g));
        ASSERT_TRUE(game->Load());
        map = game->CreateMap(cGUID(0, kMap), gcConfig::kPresetRegions);
        ASSERT_NE(map, nullptr);
        data = std::make_unique<cinematictest::CinematicSet>(&disc);
        first = Cinematic();
        second = Cinematic();
        ownerA = Cinematic();
        ownerB = Cinematic();
        external = data->Make<gcExternalCinematic>();
        Restore();
    }
    // The flags are static and would otherwise carry over into the next test. The loader is waited
    // for before the streamed cinematics are deleted, so that no load is still running on them.
    void TearDown() override {
        gcNetGame::s_nFlags = 0;
        gcBackgroundLoader::Get().WaitForFinish();
        gcStreamedCinematic::Delete(gcStreamedCinematic::Get(0));
        gcStreamedCinematic::Delete(gcStreamedCinematic::Get(1));
        gcBackgroundLoader::Get().SetRegionQueued(false);
        // Nodes and events were read with the data set's pool, so they are deleted while that pool
        // still exists.
        for (gcExpression* n : m_nodes) delete n;
        for (gcEvent* e : m_events) delete e;
        // Playing instances refer to cinematics made by the data set, so they are stopped and
        // freed before it is reset.
        Restore();
        data.reset();
        MapTest::TearDown();
    }

    // A cinematic that plays for a long while: one event far on.
    gcCinematic* Cinematic() {
        CinematicData cd;
        CinematicEventData e;
        e.ticks = 600000;
        cd.events.push_back(e);
        gcCinematic* c = data->Make<gcCinematic>();
        DataFileWriter w;
        WriteCinematicBlock(w, cd);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so
        // work only in void functions.
        EXPECT_TRUE(data->ReadInto(c, w.Finish()));
        return c;
    }

    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        gcExpression* node = nodefiles::ReadNode(disc, Name(), bytes, &data->pool, ok);
        // Kept even when reading reported failure, so a partly read node is still deleted in
        // TearDown.
        if (node) m_nodes.push_back(node);
        return node;
    }
    float Probe(const gcExpression* node) override { return node->Evaluate(); }
    // Applies the event with empty parameters and a fresh stack. The event stays alive after the
    // call, so the pointer given out through loaded can be used until TearDown.
    float RunEvent(const std::vector<uint8_t>& bytes, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, Name(), bytes, &data->pool);
        m_events.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(gcEventParams(), gcEventStackData());
    }
    cMemPool* Pool() override { return &data->pool; }
    // Nothing playing.
    void Restore() override {
        // Stopping comes first, as the second call frees only instances already destroyed.
        gcCinematicInstance::StopAll(true);
        gcCinematicInstance::FreeAllDestroyed();
    }
    // The playing instances with their parameters.
    double Digest() override {
        // Each instance adds 1000 plus its parameter, so both the count and the values show: one
        // instance with 2.5 gives 1002.5, two with 0 give 2000, and nothing playing gives 0.
        double d = 0.0;
        for (gcCinematicInstance* i = gcCinematicInstance::GetFirstActive(); i; i = i->GetNextActive())
            d += 1000.0 + i->GetParameter();
        return d;
    }
    // The streamed cinematic the map's queue took: the current request, else the next.
    cGUIDT<gcStreamedCinematic> Queued() const {
        // With neither a current nor a next request the result is an invalid GUID, which the tests
        // read as nothing queued.
        const gcStreamedCinematicConfig* current = map->GetCurrentStreamedCinematic();
        return current ? current->m_streamedCinematic : map->GetNextStreamedCinematic();
    }
    // Queues the streamed cinematic (written with a long event) and runs the map's
    // loading steps until it has started; its instance.
    gcCinematicInstance* StartStreamed(uint32_t b) {
        CinematicData cd;
        CinematicEventData e;
        e.ticks = 600000;
        cd.events.push_back(e);
        // The file is written before the request is queued, so that it is there when the loading
        // steps look for it.
        disc.Write(DiscName(gcStreamedCinematic::Type(), cGUID(kStreamedA, b)), StreamedCinematicFile(kStreamedA, b, 2, cd));
        map->QueueStreamedCinematic(Streamed(b));
        // At most ten rounds, so a cinematic that never starts fails the caller's null check or
        // later assertions instead of hanging. Waiting for the loader in each round lets the next
        // step see the finished load.
        for (int f = 0; f < 10 && map->GetFlag(gcMap::kFlagCinematicNotStarted); ++f) {
            gcBackgroundLoader::Get().SetRegionQueued(true);
            map->HandleStreamedCinematicLoading();
            gcBackgroundLoader::Get().WaitForFinish();
        }
        // Loader state outlives this call, so it is cleared once the loop is done.
        gcBackgroundLoader::Get().SetRegionQueued(false);
        gcStreamedCinematic* s = gcStreamedCinematic::Get();
        return s ? s->GetInstance() : nullptr;
    }
    // A new empty map: an empty queue.
    void FreshMap() {
        // The same GUID is used again, and the member is replaced, so Queued looks at the new map
        // from here on. A failed ASSERT leaves only this function, not the calling test.
        map = game->CreateMap(cGUID(0, kMap), gcConfig::kPresetRegions);
        ASSERT_NE(map, nullptr);
    }

    // Every call writes and reads a new node, so a test may change its record afterwards without
    // touching earlier ones. The -99 for a missing node matches no expected result, so comparisons
    // against 0 fail too.
    float Run(const Node& record) {
        bool ok = false;
        gcExpression* node = ReadNode(nodeharness::RecordFile(record), &ok);
        EXPECT_TRUE(ok);
        return node ? node->Evaluate() : -99.0f;
    }
    // The counter gives each read its own file: cine0.dat, cine1.dat and so on.
    std::string Name() { return "cine" + std::to_string(m_nFiles++) + ".dat"; }

    // Arguments left null keep the record's defaults: no cinematic selected, or no owner.
    PlayCinematicData Op(int op, const gcCinematic* c = nullptr, const gcCinematic* owner = nullptr) const {
        PlayCinematicData d;
        d.operation = op;
        if (c) d.cinematic = RefOf(c);
        if (owner) d.owner = Desired(world_id::kDesiredCinematic, 1, 7, RefOf(owner));
        return d;
    }
    // Counts instances rather than testing for one, because the same cinematic can play several
    // times under different owners.
    static int Playing(const gcCinematic* c) {
        int n = 0;
        for (gcCinematicInstance* i = gcCinematicInstance::GetFirstActive(); i; i = i->GetNextActive())
            if (i->GetCinematic() == c) ++n;
        return n;
    }

    gcMap* map = nullptr;
    std::unique_ptr<cinematictest::CinematicSet> data;
    gcCinematic* first = nullptr;
    gcCinematic* second = nullptr;
    gcCinematic* ownerA = nullptr;
    gcCinematic* ownerB = nullptr;
    gcExternalCinematic* external = nullptr;

private:
    std::vector<gcExpression*> m_nodes;
    std::vector<gcEvent*> m_events;
    int m_nFiles = 0;
};

TEST_F(gcCinematicNodesTest, HarnessRow) {
    // Copied into the row's builder by value, so the builder can write the same reference for
    // whichever version it is asked for.
    const ObjRef c = RefOf(first);
    const nodeharness::NodeRow row = {"gcDoPlayCinematic", "Play Cinematic", 362, 107, 4, 0, 5, 6,
                                      [=](uint32_t v) {
                                          PlayCinematicData d;
                                          d.version = v;
                                          d.cinematic = c;
                                          d.parameters = {Num(2.5f)};
                                          d.group = Num(0);
                                          d.entry = Num(1);
                                          return PlayCinematic(d);
                                      },
                                      5};
    nodeharness::CheckRow(row, *this);
}

TEST_F(gcCinematicNodesTest, PlayHandsTheFirstParameterOrZeroAndTheOwner) {
    EXPECT_EQ(Run(PlayCinematic(Op(gcDoPlayCinematic::kPlay, first))), 0.0f);
    // A null handle finds the instance that was played without an owner.
    gcCinematicInstance* plain = gcCinematicInstance::FindPlayingCinematic(first, cHandle());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetParameter(), 0.0f);
    EXPECT_TRUE(plain->GetInitiator().IsNull());

    PlayCinematicData d = Op(gcDoPlayCinematic::kPlay, second, ownerA);
    // The second value must be ignored: the instance ends up with 2.5, not 9.
    d.parameters = {Num(2.5f), Num(9.0f)};
    EXPECT_EQ(Run(PlayCinematic(d)), 0.0f);
    gcCinematicInstance* owned = gcCinematicInstance::FindPlayingCinematic(second, cHandle(ownerA));
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->GetParameter(), 2.5f);
    EXPECT_EQ(owned->GetInitiator(), cHandle(ownerA));
    // Nothing selected: nothing plays.
    d.cinematic = {};
    EXPECT_EQ(Run(PlayCinematic(d)), 0.0f);
    // Still the two instances from the plays above.
    EXPECT_EQ(gcCinematicInstance::GetNumPlaying(), 2);
}

TEST_F(gcCinematicNodesTest, AVersion5BlockSelectsItsCinematicByTheHandle) {
    PlayCinematicData d = Op(gcDoPlayCinematic::kPlay, first);
    d.version = 5;
    d.cinematicPrimary = 1;  // not stored in that version
    bool ok = false;
    auto* node = static_cast<gcDoPlayCinematic*>(ReadNode(nodeharness::RecordFile(PlayCinematic(d)), &ok));
    // Stops the test before the node is used, as a failed read may have left no usable one.
    ASSERT_TRUE(ok);
    EXPECT_EQ(node->m_cinematic.m_selection.m_primary, gcDesiredObjectHelper::kNamed);
    node->Evaluate();
    EXPECT_EQ(Playing(first), 1);
}

TEST_F(gcCinematicNodesTest, StopWithoutAnOwnerStopsEveryInstanceOfTheCinematic) {
    Run(PlayCinematic(Op(gcDoPlayCinematic::kPlay, first, ownerA)));
    Run(PlayCinematic(Op(gcDoPlayCinematic::kPlay, first, ownerB)));
    Run(PlayCinematic(Op(gcDoPlayCinematic::kPlay, second, ownerA)));
    ASSERT_EQ(Playing(first), 2);
    // With an owner, only that owner's.
    EXPECT_EQ(Run(PlayCinematic(Op(gcDoPlayCinematic::kStop, first, ownerB))), 0.0f);
    EXPECT_EQ(Playing(first), 1);
    // Played again so that the stop without an owner has instances of both owners to end, not just
    // ownerA's.
    Run(PlayCinematic(Op(gcDoPlayCinematic::kPlay, first, ownerB)));
    EXPECT_EQ(Run(PlayCinematic(Op(gcDoPlayCinematic::kStop, first))), 0.0f);
    EXPECT_EQ(Playing(first), 0);
    EXPECT_EQ(Playing(second), 1) << "another cinematic plays on";
}

TEST_F(gcCinematicNodesTest, ExternalCinematicsPlayAndStopTheirOwnCinematic) {
    PlayCinematicData d = Op(gcDoPlayCinematic::kPlayExternal);
    d.external = RefOf(external);
    d.parameters = {Num(4.0f)};
    EXPECT_EQ(Run(PlayCinematic(d)), 0.0f);
    gcCinematicInstance* i = gcCinematicInstance::FindPlayingCinematic(&external->GetCinematic(), cHandle());
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->GetParameter(), 4.0f);
    // The record still names the same external cinematic; only the operation changes.
    d.operation = gcDoPlayCinematic::kStopExternal;
    EXPECT_EQ(Run(PlayCinematic(d)), 0.0f);
    EXPECT_EQ(Playing(&external->GetCinematic()), 0);
}

TEST_F(gcCinematicNodesTest, StopAllAndStopAllNonStreamed) {
    Run(PlayCinematic(Op(gcDoPlayCinematic::kPlay, first, ownerA)));
    Run(PlayCinematic(Op(gcDoPlayCinematic::kPlay, second, ownerB)));
    EXPECT_EQ(Run(PlayCinematic(Op(gcDoPlayCinematic::kStopAllNonStreamed))), 0.0f);
    EXPECT_EQ(gcCinematicInstance::GetNumPlaying(), 0);
    // The previous stop left nothing playing, so one is started to give kStopAll something to end.
    Run(PlayCinematic(Op(gcDoPlayCinematic::kPlay, first, ownerA)));
    EXPECT_EQ(Run(PlayCinematic(Op(gcDoPlayCinematic::kStopAll))), 0.0f);
    EXPECT_EQ(gcCinematicInstance::GetNumPlaying(), 0);
    EXPECT_EQ(Run(PlayCinematic(Op(11))), 0.0f);
}

TEST_F(gcCinematicNodesTest, QueueByGUIDNeedsAuthorityOnlyForThePlayFlag) {
    PlayCinematicData d = Op(gcDoPlayCinematic::kQueueStreamed);
    d.streamed = {kStreamedA, kWithFlag};
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    EXPECT_EQ(Run(PlayCinematic(d)), 0.0f);
    // The refused request also returned 0, so only the queue shows the difference.
    EXPECT_FALSE(Queued().IsValid()) << "a client queues no play-flag cinematic";
    d.streamed = {kStreamedA, kWithoutFlag};
    Run(PlayCinematic(d));
    EXPECT_EQ(Queued(), Streamed(kWithoutFlag));
    // The queue still holds the cinematic without the flag, which would hide whether the next
    // request was taken.
    FreshMap();
    gcNetGame::s_nFlags = 0;
    d.streamed = {kStreamedA, kWithFlag};
    Run(PlayCinematic(d));
    EXPECT_EQ(Queued(), Streamed(kWithFlag));
    // A null GUID queues nothing.
    FreshMap();
    d.streamed = {0, 0};
    Run(PlayCinematic(d));
    EXPECT_FALSE(Queued().IsValid());
}

TEST_F(gcCinematicNodesTest, QueueByIndexLooksInTheGameOrTheMap) {
    PlayCinematicData d = Op(gcDoPlayCinematic::kQueueByIndexGame);
    d.group = Num(0);
    // The index is cut to a whole number: 1.7 selects entry 1. Rounding would give 2, which is
    // past the two entries.
    d.entry = Num(1.7f);
    EXPECT_EQ(Run(PlayCinematic(d)), 0.0f);
    EXPECT_EQ(Queued(), Streamed(kWithoutFlag));
    FreshMap();
    d.entry = Num(2);
    Run(PlayCinematic(d));
    EXPECT_FALSE(Queued().IsValid()) << "past the group's entries";
    // The map has no groups of its own.
    d.operation = gcDoPlayCinematic::kQueueByIndexMap;
    // Entry 0 exists in the game's group, so an empty queue shows that the game was not searched
    // instead.
    d.entry = Num(0);
    Run(PlayCinematic(d));
    EXPECT_FALSE(Queued().IsValid());
    // Without a map nothing is looked up.
    d.operation = gcDoPlayCinematic::kQueueByIndexGame;
    // Cleared just for the one call and put back before anything else runs. Group 0, entry 0 is
    // valid in the game, so the absent map is what prevents the queueing.
    gcMap* saved = gcMap::s_pMap;
    gcMap::s_pMap = nullptr;
    Run(PlayCinematic(d));
    gcMap::s_pMap = saved;
    EXPECT_FALSE(Queued().IsValid());
}

TEST_F(gcCinematicNodesTest, StopStreamedStopsTheCurrentStreamedCinematic) {
    // Nothing current: nothing to stop.
    EXPECT_EQ(Run(PlayCinematic(Op(gcDoPlayCinematic::kStopStreamed))), 0.0f);
    gcCinematicInstance* instance = StartStreamed(kWithoutFlag);
    ASSERT_NE(instance, nullptr);
    ASSERT_FALSE(instance->IsFullscreen());
    // Without the play flag a client stops it too.
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    EXPECT_EQ(Run(PlayCinematic(Op(gcDoPlayCinematic::kStopStreamed))), 0.0f);
    // Either state counts as stopped. The instance can still be read here because destroyed ones
    // are not freed until Restore.
    EXPECT_TRUE(instance->IsStopping() || instance->IsDestroyed());
    EXPECT_EQ(Playing(instance->GetCinematic()), 0);
}

TEST_F(gcCinematicNodesTest, StoppingACinematicThatRestartsItselfEnds) {
    // Its end event plays it again: every stop makes a new instance to stop.
    gcCinematic* again = data->Make<gcCinematic>();
    const ObjRef self = RefOf(again);
    CinematicData cd;
    CinematicEventData e;
    e.ticks = 600000;
    cd.events.push_back(e);
    cd.ended = [self](DataFileWriter& w) {
        // The operation is left at its default, which plays; the restarted instance counted at the
        // end depends on that.
        PlayCinematicData play;
        play.cinematic = self;
        Event(w, 2, {PlayCinematic(play)});
    };
    DataFileWriter w;
    WriteCinematicBlock(w, cd);
    ASSERT_TRUE(data->ReadInto(again, w.Finish()));
    Run(PlayCinematic(Op(gcDoPlayCinematic::kPlay, again)));
    ASSERT_EQ(Playing(again), 1);
    // Returning at all is the main point: a loop that stopped until no instance was left would
    // never finish, as each stop starts another.
    EXPECT_EQ(Run(PlayCinematic(Op(gcDoPlayCinematic::kStop, again))), 0.0f);
    // The stops are bounded by what can play at once; the last restart plays on.
    EXPECT_EQ(Playing(again), 1);
}

}  // namespace
}  // namespace cinematicnodes
