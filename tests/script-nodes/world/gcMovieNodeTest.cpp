// The movie action read from WorldNodeWriter data over the video layer as the movie
// player's own tests bring it up, in a loaded game with small movies written by the
// movie writer: which file plays (a frame of the game per movie frame is counted),
// the overlay cinematic and its parameter, the network gate, and what a server's peer
// receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcCinematic.h"
#include "game/gcStreamedCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcCinematicUIHooks.h"
#include "game/gcScriptNodeHooks.h"
#include "network/netgame/gcNetGame.h"
#include "platform/shell/eHomeButton.h"
#include "platform/eMovie.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "script-nodes/world/gcCinematicNodes.h"
#include "script/gcEvent.h"
#include "sdk/ai.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/vi.h"
#include "tests/game/CinematicFixture.h"
#include "tests/game/MapFixture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/script-nodes/world/WorldWirePeer.h"
#include "tests/support/NodeHarness.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/PlatformFixture.h"
#include "tools/lib/CinematicWriter.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/StringSelectorWriter.h"
#include "tools/lib/ThpWriter.h"
#include "tools/lib/WorldNodeWriter.h"

namespace movienode {
namespace {

using namespace fixture;

constexpr OSTime kOSTicksPerSecond = 60750000;
// The streamed cinematic the game's configuration names.
constexpr uint32_t kStreamedA = 0x3A, kStreamedB = 0x77;
// The tag of the overlay cinematic's event.
constexpr int kOverlayTag = 4242;

void MovieAudioOutput() {}

// Builds the reference form the node data stores: the type id and both halves of the GUID. The
// object is dereferenced at once, so it must exist; a null pointer is not handled.
ObjRef RefOf(const cObject* o) { return {o->GetType()->GetTypeId(), o->GetGUID().a, o->GetGUID().b}; }

// Doubles as the game fixture and the scene the node harness drives, so the overrides below serve
// both CheckRow and the tests. Which movie played is judged by s_nFrames alone: the tests expect
// one less than the file's frames, so alpha (3) counts 2, gamma (2) counts 1 and beta (6) counts
// 5. A count of 0 means no movie ran.
class gcMovieNodeTest : public gamefixture::GameTest, public nodeharness::NodeScene {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ResetVideoHost();
        eVideo::s_bPresentTimeSet = false;
        eVideoPlatform::s_nCurBuffer = 0;
        ASSERT_TRUE(BringUpVideo(VI_NTSC));
        // The old id is kept before the current thread takes over as render thread, since TearDown
        // has to put it back.
        m_renderThread = eVideo::GetRenderThreadId();
        eVideo::SetRenderThreadId(cThread::GetCurrentThreadId());
        maptest::MarkLog().clear();
        maptest::tGameMark::s_onRun = nullptr;
        game = gcGame::Create();
        ASSERT_NE(game, nullptr);
        // Group 0 of the game's streamed-cinematic configurations names one.
        GameBlock g;
        // One group with one entry, so group 0 entry 0 resolves and entry 1 is already past the
        // end. The block has to be on the disc before Load reads it.
        g.cinematicConfigGroups = [](DataFileWriter& w) {
            StreamedCinematicConfigData c;
            c.a = kStreamedA;
            c.b = kStreamedB;
            WriteStreamedCinematicConfigGroups(w, {{c}});
        };
        disc.Write("Games/0000000100000001.gam", GameFile(g));
        ASSERT_TRUE(game->Load());
        eHomeButton::ResetForTest();
        eMovie::s_nPauseCount = 0;
        host::ResetAI();
        host::SetAIManualStepping(true);
        AIInit(nullptr);
        AIRegisterDMACallback(&MovieAudioOutput);
        // Saved before the replacement below, as the hook is global and would otherwise outlive
        // this test.
        m_controllerState = gcScriptNodeHooks::s_controllerState;
        s_nFrames = 0;
        // The hook is a plain function pointer, so the lambda can capture nothing; that is why the
        // counter it raises is a static member.
        gcScriptNodeHooks::s_controllerState = [](int state, int button, int) {
            // Asked once in every game update: once a movie frame.
            if (state == 9 && button == 14) {
                ++s_nFrames;
                // With the clock frozen below, each counted update moves time on by a tenth of a
                // second, 6,075,000 ticks. Movie timing then follows the updates and not the speed
                // of the machine, which keeps the frame counts exact.
                host::AdvanceClock(kOSTicksPerSecond / 10);
            }
            // Every query gets 0.0, whatever its state or button, so real input cannot disturb a
            // movie.
            return 0.0f;
        };
        m_retrace = host::GetRetraceClock();
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        host::SetClockFrozen(true);
        // The three lengths differ on purpose: the count alone must tell the files apart, so a new
        // movie needs a frame count of its own.
        WriteMovie("alpha", 3);
        WriteMovie("gamma", 2);
        WriteMovie("beta", 6);
        // Must come before the string table and the overlay, which are both made through this set.
        data = std::make_unique<cinematictest::CinematicSet>(&disc);
        names = data->Table({L"beta"});
        overlay = Overlay();
    }
    void TearDown() override {
        gcNetGame::s_nFlags = 0;
        // Nodes and events were read with the set's pool, so they are deleted while that pool
        // still exists; data.reset() comes later.
        for (gcExpression* n : m_nodes) delete n;
        for (gcEvent* e : m_events) delete e;
        host::SetClockFrozen(false);
        host::SetRetraceClock(m_retrace);
        gcScriptNodeHooks::s_controllerState = m_controllerState;
        maptest::tGameMark::s_onRun = nullptr;
        // Running instances are stopped first and then freed, both before the set that made their
        // cinematic goes away.
        gcCinematicInstance::StopAll(true);
        gcCinematicInstance::FreeAllDestroyed();
        data.reset();
        eMovie::s_nPauseCount = 0;
        eHomeButton::ResetForTest();
        host::ResetAI();
        gcBackgroundLoader::Get().OnExit();
        eVideo::SetRenderThreadId(m_renderThread);
        eVideoPlatform::FreeBuffers();
        saved.Restore();
        eVideo::s_bPresentTimeSet = false;
        host::ResetGX();
        host::ResetVI();
        GameTest::TearDown();
    }
    // Writes a movie of flat 16 by 16 pictures, 768 bytes each at three bytes a pixel. Picture i
    // is filled with 40 + 5 * i: 40 for the first, 65 for beta's sixth. The value fits a byte up
    // to i = 43. A failed assertion leaves only this helper, not the SetUp that called it.
    void WriteMovie(const char* name, int frames) {
        thp::Movie movie;
        movie.width = movie.height = 16;
        for (int i = 0; i < frames; ++i) movie.pictures.emplace_back(16 * 16 * 3, static_cast<uint8_t>(40 + 5 * i));
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(thp::Write(movie, bytes, nullptr, &error)) << error;
        disc.Write(std::string("Movies/") + name + ".thp", bytes);
    }
    // A cinematic whose first event marks the overlay's tag at once.
    gcCinematic* Overlay() {
        CinematicData cd;
        CinematicEventData e;
        e.ticks = 0;
        e.event = [](DataFileWriter& w) { maptest::MarkEvent(w, kOverlayTag); };
        cd.events.push_back(e);
        gcCinematic* c = data->Make<gcCinematic>();
        DataFileWriter w;
        WriteCinematicBlock(w, cd);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(data->ReadInto(c, w.Finish()));
        return c;
    }

    // The fixture keeps each node it manages to read and deletes it in TearDown, so callers must
    // not delete the result. It can be null on a failed read.
    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        gcExpression* node = nodefiles::ReadNode(disc, Name(), bytes, &data->pool, ok);
        if (node) m_nodes.push_back(node);
        return node;
    }
    float Probe(const gcExpression* node) override { return node->Evaluate(); }
    // Reads the event, applies it with empty parameters and stack data, and returns what Apply
    // gives. The event stays owned by the fixture; loaded is optional and only lends the pointer.
    float RunEvent(const std::vector<uint8_t>& bytes, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, Name(), bytes, &data->pool);
        m_events.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(gcEventParams(), gcEventStackData());
    }
    cMemPool* Pool() override { return &data->pool; }
    // Clearing the count makes the next Digest speak only of what ran after this call.
    void Restore() override { s_nFrames = 0; }
    // Whether a movie played (one play or two alike).
    double Digest() override { return s_nFrames > 0 ? 1.0 : 0.0; }

    // Reads a fresh node from the record and evaluates it once. The -99 for a node that could not
    // be read differs from the 0.0 the tests expect. The frame count is not cleared here, so a
    // test that runs twice resets it between runs.
    float Run(const Node& record) {
        bool ok = false;
        gcExpression* node = ReadNode(nodeharness::RecordFile(record), &ok);
        EXPECT_TRUE(ok);
        return node ? node->Evaluate() : -99.0f;
    }
    // Each call gives a new file name, movie0.dat, then movie1.dat, so one test can read many
    // records without reusing a file.
    std::string Name() { return "movie" + std::to_string(m_nFiles++) + ".dat"; }
    // The text value naming the table's string 0.
    Node BetaText() const {
        // The entry is named by its handle's value, not by its position, and the table by its
        // object reference; names must already be built.
        return StringTableValueV2({RefOf(names), names->Get(0)->GetHandle().GetValue()});
    }

    gcGame* game = nullptr;
    SavedVideo saved;
    std::unique_ptr<cinematictest::CinematicSet> data;
    gcStringTable* names = nullptr;
    gcCinematic* overlay = nullptr;
    static int s_nFrames;

private:
    std::vector<gcExpression*> m_nodes;
    std::vector<gcEvent*> m_events;
    int m_nFiles = 0;
    float (*m_controllerState)(int, int, int) = nullptr;
    host::RetraceClock m_retrace = host::RetraceClock::kRealTime;
    unsigned int m_renderThread = 0;
};

int gcMovieNodeTest::s_nFrames = 0;

// Reverses the four bytes: 0x12345678 becomes 0x78563412. Applying it twice gives the input back.
uint32_t Swap(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// A number with the small form: 0.0 and 1.0 in two bits, else a clear marker and the
// float's bits with its sign-and-exponent byte first.
float SmallNumber(WireReader& r) {
    // A set first bit means one more bit picks the value: 1,0 is 0.0 and 1,1 is 1.0. A clear bit
    // is followed by 32 more. For 1.5, whose bits are 0x3FC00000, the reader yields 0x0000C03F and
    // the swap restores it.
    if (r.Bits(1)) return r.Bits(1) ? 1.0f : 0.0f;
    const uint32_t bits = Swap(r.Bits(32));
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// A stream text: a small-form 16-bit length and that many bytes.
std::string Text(WireReader& r) {
    const uint32_t n = r.Small(16);
    std::string s;
    // The check on past ends the loop once the payload runs out, so a wrong length can't add up to
    // 65535 bytes of junk.
    for (uint32_t i = 0; i < n && !r.past; ++i) s.push_back(static_cast<char>(r.Bits(8)));
    return s;
}

TEST_F(gcMovieNodeTest, HarnessRow) {
    const ObjRef cinematic = RefOf(overlay);
    // The builder receives the version from the harness and fills the optional fields too, so each
    // version's record is made from the same data.
    const nodeharness::NodeRow row = {"gcDoPlayMovie", "Play Movie", 338, 107, 4, 0, 1, 6,
                                      [=](uint32_t v) {
                                          PlayMovieData d;
                                          d.version = v;
                                          // The shortest movie: the row plays it often.
                                          d.movie = "gamma";
                                          d.cinematic = cinematic;
                                          d.parameter = Num(1.5f);
                                          d.group = Num(0);
                                          d.entry = Num(0);
                                          return PlayMovie(d);
                                      },
                                      4};
    nodeharness::CheckRow(row, *this);
}

TEST_F(gcMovieNodeTest, TheNameTextPlaysItsOwnFile) {
    PlayMovieData d;
    d.movie = "alpha";
    EXPECT_EQ(Run(PlayMovie(d)), 0.0f);
    EXPECT_EQ(s_nFrames, 2) << "alpha's three frames";
    s_nFrames = 0;
    // The movie name is still alpha, so a count of 5 proves the text wins over the name when both
    // are present.
    d.nameText = BetaText();
    EXPECT_EQ(Run(PlayMovie(d)), 0.0f);
    EXPECT_EQ(s_nFrames, 5) << "beta's six frames";
    // Version 2 holds no text: the name plays.
    s_nFrames = 0;
    // The text stays set in d; the count falling back to 2 shows that the version decides whether
    // it takes part.
    d.version = 2;
    Run(PlayMovie(d));
    EXPECT_EQ(s_nFrames, 2);
}

TEST_F(gcMovieNodeTest, TheOverlayCinematicGetsTheParameter) {
    // Static because the hook below is a plain function pointer and cannot capture a local. It is
    // cleared first so that a repeated run in the same process starts empty.
    static std::vector<float> params;
    params.clear();
    maptest::tGameMark::s_onRun = [] {
        // The newest log entry is the mark being run; marks with other tags are ignored. Without
        // stack data the hook records -1.0, which can't pass for the expected 2.5.
        if (maptest::MarkLog().back() != kOverlayTag) return;
        const gcEventStackData* data = gcEvent::GetCurStackData();
        params.push_back(data ? data->m_fParams[0] : -1.0f);
    };
    PlayMovieData d;
    d.movie = "alpha";
    d.kind = gcDoPlayMovie::kCinematic;
    d.cinematic = RefOf(overlay);
    d.parameter = Num(2.5f);
    EXPECT_EQ(Run(PlayMovie(d)), 0.0f);
    EXPECT_EQ(s_nFrames, 2);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0], 2.5f);
    // A cinematic that does not resolve: no movie at all.
    s_nFrames = 0;
    // The type stays right and only the GUID is one that no object here has, so the lookup itself
    // is what fails.
    d.cinematic = {RefOf(overlay).type, 0x7777, 0x7777};
    Run(PlayMovie(d));
    EXPECT_EQ(s_nFrames, 0);
    // A streamed kind without a map: nothing either.
    d.kind = gcDoPlayMovie::kStreamed;
    d.streamed = {1, 2};
    Run(PlayMovie(d));
    EXPECT_EQ(s_nFrames, 0);
    // Still the single entry from the first play: neither refused run set off the overlay.
    EXPECT_EQ(params.size(), 1u);
}

TEST_F(gcMovieNodeTest, StreamedKindsQueueTheirCinematicOnTheMap) {
    PlayMovieData d;
    d.movie = "alpha";
    d.kind = gcDoPlayMovie::kByIndexGame;
    d.group = Num(0);
    d.entry = Num(0);
    // Without a map the node stops before the movie.
    Run(PlayMovie(d));
    EXPECT_EQ(s_nFrames, 0);
    gcMap* map = game->CreateMap(cGUID(0, 0x3D01), gcConfig::kPresetRegions);
    ASSERT_NE(map, nullptr);
    CinematicData cd;
    CinematicEventData e;
    e.ticks = 0;
    e.event = [](DataFileWriter& w) { maptest::MarkEvent(w, kOverlayTag); };
    cd.events.push_back(e);
    // Written before the play, under the same GUID pair as the configuration's entry, since that
    // pair is how the node's index leads to this file.
    disc.Write(DiscName(gcStreamedCinematic::Type(), cGUID(kStreamedA, kStreamedB)),
               StreamedCinematicFile(kStreamedA, kStreamedB, 2, cd));
    // An index past the group's entries: no configuration, no movie.
    d.entry = Num(1);
    Run(PlayMovie(d));
    EXPECT_EQ(s_nFrames, 0);
    d.entry = Num(0);
    Run(PlayMovie(d));
    EXPECT_EQ(s_nFrames, 2) << "the movie played";
    // Its streamed cinematic was queued, loaded and run with it.
    const gcStreamedCinematic* streamed = gcStreamedCinematic::Get();
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(streamed->GetGUID(), cGUID(kStreamedA, kStreamedB));
    // SetUp cleared the log, so exactly one mark means the refused runs queued nothing and the
    // successful one ran the cinematic once.
    EXPECT_EQ(std::count(maptest::MarkLog().begin(), maptest::MarkLog().end(), kOverlayTag), 1);
    // The map holds no groups of its own.
    s_nFrames = 0;
    d.kind = gcDoPlayMovie::kByIndexMap;
    Run(PlayMovie(d));
    EXPECT_EQ(s_nFrames, 0);
    // Loading has to be finished before the two slots are deleted, or a load could still be
    // working on what is being freed.
    gcBackgroundLoader::Get().WaitForFinish();
    gcStreamedCinematic::Delete(gcStreamedCinematic::Get(0));
    gcStreamedCinematic::Delete(gcStreamedCinematic::Get(1));
}

// The message and the local play differ on purpose: the peer is sent the plain name, while the
// server plays the file its text names. The parameter is sent as an evaluated number.
TEST_F(gcMovieNodeTest, AServersPeerGetsTheNameAndTheParameterAndTheServerPlays) {
    worldwire::WireServer server;
    PlayMovieData d;
    d.movie = "alpha";
    d.skippable = false;
    d.parameter = Num(1.5f);
    d.nameText = BetaText();
    server.Run(worldwire::WireServer::kServer, [&] { EXPECT_EQ(Run(PlayMovie(d)), 0.0f); });
    EXPECT_EQ(s_nFrames, 5) << "the server plays the text's movie";
    std::vector<worldwire::WireMsg> got = server.Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 5u);
    // The payload has no field markers, so the reads must follow the order it was written in:
    // name, skippable bit, cinematic, owner, number. One wrong width shifts everything after it.
    WireReader r(got[0].payload);
    EXPECT_EQ(Text(r), "alpha") << "the name, not the text";
    EXPECT_EQ(r.Bits(1), 0u) << "not skippable";
    EXPECT_EQ(r.Small(32), 0u) << "no external cinematic";
    EXPECT_EQ(r.Small(32), 0u) << "no owner";
    EXPECT_EQ(SmallNumber(r), 1.5f) << "the number the server plays with";
    // Holds only if every read above stayed inside the payload, so a message that is too short
    // fails here even if its values happened to match.
    EXPECT_FALSE(r.past);

    // Without a parameter the number is 0.0.
    d.parameter = nullptr;
    server.Run(worldwire::WireServer::kServer, [&] { Run(PlayMovie(d)); });
    got = server.Received();
    // One again and not two: the message from the first run is no longer among those received.
    ASSERT_EQ(got.size(), 1u);
    WireReader q(got[0].payload);
    // These four reads only move the reader up to the number.
    Text(q);
    q.Bits(1);
    q.Small(32);
    q.Small(32);
    EXPECT_EQ(SmallNumber(q), 0.0f);

    // A peer not yet running the map gets nothing; the server still plays.
    server.SetReady(false);
    s_nFrames = 0;
    server.Run(worldwire::WireServer::kServer, [&] { Run(PlayMovie(d)); });
    EXPECT_TRUE(server.Received().empty());
    // The text is still set in d, so the server's own movie is beta with its count of 5.
    EXPECT_EQ(s_nFrames, 5);
}

// Neither plays nor sends. The node returns 0.0 just as it does after a real play, so the return
// value can't show the refusal; the frame count and the empty message list do.
TEST_F(gcMovieNodeTest, AClientWithoutAuthorityPlaysAndSendsNothing) {
    worldwire::WireServer server;
    PlayMovieData d;
    d.movie = "alpha";
    server.Run(worldwire::WireServer::kClient, [&] { EXPECT_EQ(Run(PlayMovie(d)), 0.0f); });
    EXPECT_EQ(s_nFrames, 0);
    EXPECT_TRUE(server.Received().empty());
}

}  // namespace
}  // namespace movienode
