// The demo game's scripts as the demo tool writes them, read by the engine's readers and
// run in a loaded game and map: map start, the region and bell triggers, the save pad
// and the memory-card machine over the real memory-card thread and flash folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <cmath>

#include <sys/stat.h>
#include <utime.h>

#include "audio/eAudio.h"
#include "audio/eSound.h"
#include "audio/eSoundData.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGroup.h"
#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcBackgroundSave.h"
#include "game/gcConfiguration.h"
#include "game/gcGameGlobals.h"
#include "game/gcGameSettings.h"
#include "game/gcPlayer.h"
#include "game/gcProfile.h"
#include "game/gcSaveHeaders.h"
#include "game/gcTrigger.h"
#include "game/gcCamera.h"
#include "platform/eInputJoystick.h"
#include "platform/eMemCard.h"
#include "script/gcFunction.h"
#include "script/gcStateInfo.h"
#include "script/gcStateMachine.h"
#include "sdk/hostcontrol_nand.h"
#include "sdk/hostcontrol_time.h"
#include "tests/game/CinematicFixture.h"
#include "tests/game/MapFixture.h"
#include "tests/game/MixCapture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NandFolder.h"
#include "tests/support/SavedGameFile.h"
#include "tests/support/WaitUntil.h"
#include "tools/lib/DemoScripts.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/SoundWriter.h"
#include "ui/gcViewport.h"

namespace demoscripts_test {
namespace {

using namespace fixture;
using namespace maptest;

constexpr OSTime kSecond = 60750000;  // 243 MHz bus clock / 4
constexpr uint32_t kMap = 0x98D0;
constexpr uint32_t kA = 0x98DA, kB = 0x98DB, kC = 0x98DC;
constexpr uint32_t kS0 = 0x51, kS1 = 0x53;
constexpr uint32_t kObjects = 0x98D1;

ObjRef Ref(const cObject* o) {
    const cGUID g = o->GetGUID();
    return ObjRef{o->GetType()->GetTypeId(), g.a, g.b};
}

// The map's capture with regions A and B loaded.
bool HoldsCaptureOfTheMap(const std::vector<uint8_t>& file) {
    return HoldsCapture(file, CapturedGame{{0, kMap}, {{0, kA}, {0, kB}}});
}

class DemoScriptsTest : public MapTest {
protected:
    void SetUp() override {
        gcConfiguration::Uninitialize();
        cMemPool::GetGlobalPool()->GetAllocator()->Reset();
        ASSERT_NE(gcConfiguration::Create(), nullptr);
        MapTest::SetUp();
        ASSERT_TRUE(services.Start());
        // As in the program, the game hangs under the globals, where script data finds
        // the system messages.
        game = gcGame::Create();
        ASSERT_NE(game, nullptr);
        if (!gcViewport::Get(0)) {
            ASSERT_TRUE(gcViewport::Initialize());
            ownViewports = true;
        }
        config = gcConfig::s_pInstance;
        ASSERT_NE(config, nullptr);
        saved = {config->nProfileSize, config->nGameCaptureSize, config->nMapCaptureSize};
        config->nProfileSize = 512;
        host::SetClockFrozen(true);
        ASSERT_TRUE(eMemCard::Initialize());
        home = eMemCardPlatform::s_sHomeDir;
        thread = gcBackgroundSave::Get();

        // The game: the map, one profile, one saved game, one capture buffer.
        GameBlock g;
        g.maps = {{0, kMap}};
        g.defaultMap = {0, kMap};
        disc.Write("Games/0000000100000001.gam", GameFile(g));
        ASSERT_TRUE(game->Load());
        settings = gcGameSettings::Get();
        ASSERT_NE(settings, nullptr);
        settings->m_profiles.SetSize(1);
        settings->SetNumCaptureBuffers(1);
        settings->Reset(cMemPool::GetPoolFromPtr(settings), false);
        settings->SetNumSaveGames(1);
        cGroup* vars = game->FindGroup(gcExternalVariable::Type());
        ASSERT_NE(vars, nullptr);
        bells = static_cast<gcExternalVariable*>(
            vars->CreateObject(gcExternalVariable::Type(), cGUID(kObjects, 7), cMemPool::GetPoolFromPtr(game), false,
                               false));
        ASSERT_NE(bells, nullptr);
        bells->SetFlags(cObject::kLoaded);

        // Group "Main": S0 = {A, B} to start, S1 = {C, B}.
        for (uint32_t r : {kA, kB, kC}) WriteRegion(0, r);
        MapBlock m;
        m.groups = {{"Main", {{kS0, {{0, kA}, {0, kB}}}, {kS1, {{0, kC}, {0, kB}}}}}};
        m.startRegionSet = kS0;
        WriteMap(0, kMap, m, gcConfig::kPresetNoRegions);
        map = gcMap::LoadBackground(cGUIDT<gcMap>(cGUID(0, kMap)), cGUIDT<gcLoadingScreen>(), 1);
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->AddToWorld());
        map->SetFlag(gcMap::kFlagRunning, true);
        mapPool = cMemPool::GetPoolFromPtr(map);

        tmpl = static_cast<gcEntityTemplate*>(Create(gcEntityTemplate::Type(), 2));
        ASSERT_TRUE(ReadInto(tmpl, EntityTemplateFile(EntityTemplateBlock())));
        Configure();
        player = static_cast<gcEntity*>(Create(gcEntity::Type(), 3));
        player->SetTemplate(tmpl);
        player->Reset(mapPool, true);
        player->AddToWorld(map->GetWorld());
        player->SetPrimaryController(0);
        player->Activate(true, false);
        gcViewport::Get(0)->GetCamera().Reset();
    }
    void TearDown() override {
        host::AdvanceClock(10 * kSecond);
        thread->OnExit();
        host::SetClockFrozen(false);
        EXPECT_EQ(host::OpenNANDFileCount(), 0);
        for (gcEvent* e : events) delete e;
        delete runtime;
        for (auto& s : eInputJoystick::s_state) s = eInputJoystick::eInputState();
        gcViewport::Get(0)->GetCamera().Reset();
        gcPlayer::ResetAll();
        gcPlayer::ResetControllers(false);
        if (player) {
            player->Activate(false, false);
            gcEntity::RemoveAllInactive();
        }
        if (map) map->UnloadAllRegions();
        game->DeleteMap();
        config->nProfileSize = saved[0];
        config->nGameCaptureSize = saved[1];
        config->nMapCaptureSize = saved[2];
        if (ownViewports) gcViewport::UninitializeViewports();
        services.Stop();
        MapTest::TearDown();
        gcConfiguration::Uninitialize();
    }

    // Before the player is made from the template.
    virtual void Configure() {}

    cObject* Create(const cType* type, uint32_t b) {
        cObject* o = map->CreateObject(type, cGUID(kObjects, b), false, 0, false);
        if (o) o->SetFlags(cObject::kLoaded);
        return o;
    }
    std::string Name() { return "demo" + std::to_string(files++) + ".dat"; }
    bool ReadInto(cObject* o, const std::vector<uint8_t>& bytes) {
        const std::string name = Name();
        disc.Write(name, bytes);
        cFile file;
        if (!file.Open(name.c_str())) return false;
        const bool ok = o->Read(file, mapPool);
        file.Close(true);
        return ok;
    }
    // Reads the actions as the event they are written into and runs it with the player
    // as the entity that entered.
    float Run(const Nodes& actions) {
        gcEvent* event = nodefiles::ReadEvent(disc, Name(), EventFile(2, actions), mapPool);
        EXPECT_NE(event, nullptr);
        if (!event) return -99.0f;
        events.push_back(event);
        gcEventParams params;
        params.m_pParticipants[0] = player;
        return event->Apply(params, gcEventStackData());
    }
    // Reads the actions into a new trigger's enter event; the player enters it.
    void Enter(const Nodes& actions) {
        auto* trigger = static_cast<gcTrigger*>(Create(gcTrigger::Type(), 100 + static_cast<uint32_t>(files)));
        ASSERT_NE(trigger, nullptr);
        const std::string name = Name();
        disc.Write(name, EventFile(2, actions));
        cFile file;
        ASSERT_TRUE(file.Open(name.c_str()));
        ASSERT_TRUE(trigger->GetEvent(gcTrigger::kEventEnter).Read(file, mapPool));
        file.Close(true);
        trigger->Activate(true);
        ASSERT_TRUE(trigger->IsActive());
        trigger->RunEvent(gcTrigger::kEventEnter, player);
    }
    uint32_t Loading(int slot) const {
        cGUIDT<gcRegion> pair[2];
        map->GetLoadingRegions(pair);
        return pair[slot].b;
    }

    static EntryRef UpdateMessage() {
        const cEnumeration* messages = gcGameGlobals::s_pInstance->GetSystemMessages().Get();
        EXPECT_NE(messages, nullptr);
        if (!messages) return {};
        return EntryRef{Ref(messages), messages->Get(gcStateMessages::kUpdate).GetSubHandle().GetValue()};
    }
    static ObjRef MachineRef() { return ObjRef{gcStateMachine::Type()->GetTypeId(), kObjects, 9}; }
    // The machine, read from its file, running with its pending initial state entered.
    void StartMachine(const MachineData& data) {
        machine = static_cast<gcStateMachine*>(Create(gcStateMachine::Type(), 9));
        ASSERT_NE(machine, nullptr);
        ASSERT_TRUE(ReadInto(machine, MachineFile(data)));
        machine->Reset(nullptr, false);
        runtime = new gcStateInfo(nullptr, nullptr);
        runtime->Reset(cHandleT<gcStateMachine>(machine), gcStateRef());
        runtime->Create(nullptr, gcEventParams());
    }
    const char* State() const {
        const gcState* s = runtime->GetCurrentState().GetSubObject(0);
        return s ? s->GetNameRef().Get() : "";
    }
    // One frame: the machine's update, the memory-card thread's results, then the
    // frame's capture and restore.
    void Frame() {
        gcEventParams params;
        params.m_pParticipants[0] = player;
        runtime->Update(cTimeValue(10), params, gcEventStackData());
        thread->Update();
        settings->HandleSaveGame();
        for (auto& s : eInputJoystick::s_state) s.buttons[demo::kLoadButton].m_bPressed = false;
    }
    // Frames, the clock moving on, until the machine is back in Play with the card idle
    // and `done` holds.
    void FramesUntilPlay(const std::function<bool()>& done = [] { return true; }) {
        int frames = 0;
        auto step = [&] {
            host::AdvanceClock(kSecond / 4);
            std::this_thread::yield();
            Frame();
            ++frames;
        };
        ASSERT_TRUE(WaitUntil(
            [&] { return std::string(State()) == "Play" && !thread->IsAsyncBusy() && frames > 2 && done(); },
            std::chrono::seconds(20), step))
            << State();
    }
    std::string Path(const std::string& name) const { return home + "/" + name + ".SAV"; }

    EntityServices services;
    bool ownViewports = false;
    gcConfig* config = nullptr;
    std::array<int, 3> saved{};
    std::string home;
    gcBackgroundSave* thread = nullptr;
    gcGameSettings* settings = nullptr;
    gcExternalVariable* bells = nullptr;
    gcMap* map = nullptr;
    cMemPool* mapPool = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    gcEntity* player = nullptr;
    gcStateMachine* machine = nullptr;
    gcStateInfo* runtime = nullptr;
    NandFolder nand;
    std::vector<gcEvent*> events;
    int files = 0;
};

TEST_F(DemoScriptsTest, MapStartGivesPlayerZeroTheEntityAndViewportZeroFollowingIt) {
    gcPlayer* p = gcPlayer::Get(0);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetEntity().Get(), player);
    // As a map's entities start: off until a script switches them on.
    player->Activate(false, false);
    Run(demo::MapStartActions(Ref(player)));
    EXPECT_TRUE(player->IsActive());
    EXPECT_EQ(p->GetEntity().Get(), player);
    EXPECT_EQ(p->GetViewport(), 0);
    const gcCamera::gcState* s = gcViewport::Get(0)->GetCamera().GetCurrentState();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_mode, gcCamera::kModeFollowWithAvoidance);
    EXPECT_EQ(s->GetEntity(), player);
    // Raised a metre over the player, looking down 15 degrees from 3 m behind.
    EXPECT_EQ(s->m_follow.m_height.m_fTarget, 1.0f);
    EXPECT_EQ(s->m_follow.m_orbit.m_target.y, -15.0f);
    EXPECT_EQ(s->m_follow.m_fDesiredDistance, 3.0f);
}

TEST_F(DemoScriptsTest, RegionTriggersRequestTheirSetOfGroupMain) {
    ASSERT_EQ(map->GetLoadedRegion(0)->GetGUID().b, kA);
    ASSERT_EQ(map->GetLoadedRegion(1)->GetGUID().b, kB);
    // North half: S1 = {C, B}; B stays in its slot, C takes A's.
    Enter(demo::RegionSetActions(kS1));
    EXPECT_EQ(map->GetNumPendingRegions(), 1);
    EXPECT_EQ(Loading(0), kC);
    EXPECT_EQ(Loading(1), kB);
    map->HandleMultiRegionLoading(true);
    ASSERT_EQ(map->GetLoadedRegion(0)->GetGUID().b, kC);
    // South half: S0 = {A, B} again.
    Enter(demo::RegionSetActions(kS0));
    EXPECT_EQ(Loading(0), kA);
    EXPECT_EQ(Loading(1), kB);
}

// The player carries the tone's channel; the mixer's output is captured.
class DemoBellTest : public DemoScriptsTest {
protected:
    void SetUp() override {
        mixcapture::Start();
        DemoScriptsTest::SetUp();
    }
    void TearDown() override {
        eSound::StopAllSounds();
        // The tone belongs to the map's data set, which the base tear-down frees.
        DemoScriptsTest::TearDown();
        tone = nullptr;
        data.reset();
        mixcapture::Stop();
    }
    void Configure() override {
        // A second of an 880 Hz sine at amplitude 8,000, not placed in the world.
        sound::SoundData sd;
        sd.name = "Tone";
        std::vector<int16_t> pcm(22050);
        for (size_t n = 0; n < pcm.size(); ++n)
            pcm[n] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 880.0 * n / 22050.0)));
        sd.waves.push_back(sound::Encode(pcm));
        sd.lengthTicks = 600;
        eSoundDataMap* wave = data->Make<eSoundDataMap>();
        ASSERT_TRUE(data->ReadInto(wave, sound::SoundDataMapFile(sd)));
        eSoundGroup* group = data->Make<eSoundGroup>();
        group->Reset(&data->pool, true);
        tone = static_cast<eSoundEffect*>(Create(eSoundEffect::Type(), 30));
        ASSERT_NE(tone, nullptr);
        auto* track = static_cast<eSoundTrackData*>(eSoundTrackData::New(mapPool, tone));
        track->hData = cHandleT<eSoundData>(wave);
        tone->aTracks.Add(track);
        tone->hGroup = cHandleT<eSoundGroup>(group);
        tone->nFlags |= eSoundEffect::kNonPositional;
        tmpl->m_soundConfigs.Add(static_cast<gcEntitySoundConfig*>(gcEntitySoundConfig::New(mapPool, tmpl)));
    }
    // One frame of the entity's sounds and the mixer: the loudest sample put out.
    int AudioFramePeak() {
        gcEntity::UpdateAll(20);
        player->UpdateFinal(20);
        eAudio::Update(cTimeValue(20), 0, nullptr, nullptr);
        host::TakeAICapture();
        host::StepAIDMA(2);
        int peak = 0;
        for (int16_t s : host::TakeAICapture()) peak = std::max(peak, std::abs(int(s)));
        return peak;
    }

    std::unique_ptr<cinematictest::CinematicSet> data = std::make_unique<cinematictest::CinematicSet>(&disc);
    eSoundEffect* tone = nullptr;
};

TEST_F(DemoBellTest, TheBellRingsThroughThePlayerAndAddsOneToTheBellCount) {
    bells->m_fValue = 0.0f;
    ASSERT_NE(player->GetSound(0), nullptr);
    EXPECT_EQ(AudioFramePeak(), 0) << "silence before the bell";
    Enter(demo::BellActions(Ref(player), Ref(tone), Ref(bells)));
    EXPECT_EQ(bells->m_fValue, 1.0f);
    EXPECT_TRUE(player->GetSound(0)->IsPlaying());
    EXPECT_GT(AudioFramePeak(), 4000) << "the tone is in the mix";
    Enter(demo::BellActions(Ref(player), Ref(tone), Ref(bells)));
    EXPECT_EQ(bells->m_fValue, 2.0f);
}

TEST_F(DemoScriptsTest, ThePadSavesTheProfileAndTheCaptureAndButtonTwoRestoresIt) {
    StartMachine(demo::MemoryCardMachine(MachineRef(), UpdateMessage()));
    // It first loads the profile file; with none on the card it plays on.
    ASSERT_STREQ(State(), "Start");
    FramesUntilPlay();
    bells->m_fValue = 1.0f;
    Enter(demo::SavePadActions());
    Frame();  // the capture is taken at the frame's end
    ASSERT_TRUE(settings->IsCaptureAvailable(0));
    bells->m_fValue = 2.0f;  // the walk back rings again
    FramesUntilPlay([&] { return nand.Exists(Path("10000000").c_str()); });
    EXPECT_TRUE(nand.Exists(Path("00000000").c_str())) << "profile 0 as profile file 0";
    ASSERT_TRUE(nand.Exists(Path("10000000").c_str())) << "its saved game 0";
    // The saved game: a capture of this map.
    const std::vector<uint8_t> file = nand.Read(Path("10000000").c_str());
    EXPECT_TRUE(HoldsCaptureOfTheMap(file));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_STREQ(State(), "Play") << "a saved capture is not saved again";

    // Button 2: load saved game 0 into the buffer, then restore it.
    std::fill(settings->GetCaptureBuffer(0), settings->GetCaptureBuffer(0) + settings->GetCaptureBufferSize(), 0);
    settings->SetCaptureAvailable(0, false);
    gcPlayer::s_nLocalControllerId[0] = 2;
    eInputJoystick::s_state[2].buttons[demo::kLoadButton].m_bPressed = true;
    Frame();
    EXPECT_STREQ(State(), "LoadWait");
    FramesUntilPlay();
    EXPECT_TRUE(settings->IsCaptureAvailable(0));
    gcSaveGameHeader h;
    h.Read(settings->GetCaptureBuffer(0));
    EXPECT_EQ(h.m_bCapture, 1);
    EXPECT_EQ(h.m_map, cGUID(0, kMap));
    EXPECT_EQ(bells->m_fValue, 1.0f) << "the captured count";
}

// A save that fails, whichever of its two files cannot be written, is tried once: what
// its start sets off (here one on the bell count) happens once, auto-save goes off
// for the session, and button 2 still loads the earlier saved game; restoring it does
// not start the save again.
TEST_F(DemoScriptsTest, AFailedSaveIsTriedOnceAndButtonTwoStillLoadsTheEarlierSave) {
    MachineData m;
    m.states = demo::MemoryCardStates(MachineRef(), 0, StateRef{}, UpdateMessage(), {},
                                      {Set(1, ValVariable(Ref(bells), machine_id::kValExternalVariable), Num(1.0f))});
    m.initial = StateRef{MachineRef(), demo::MemoryCardState(0, demo::kStart)};
    StartMachine(m);
    FramesUntilPlay();
    // An earlier session's save: the capture holds the count 0.
    bells->m_fValue = 0.0f;
    Enter(demo::SavePadActions());
    Frame();
    FramesUntilPlay([&] { return nand.Exists(Path("10000000").c_str()); });
    ASSERT_EQ(bells->m_fValue, 1.0f);
    const std::vector<uint8_t> earlier = nand.Read(Path("10000000").c_str());

    const char* files[] = {"00000000", "10000000"};
    for (const char* locked : files) {
        SCOPED_TRACE(locked);
        const std::string host = nand.Path() + Path(locked);
        const std::string game = nand.Path() + Path("10000000");
        ASSERT_EQ(chmod(host.c_str(), 0440), 0);
        struct utimbuf old = {1000, 1000};
        ASSERT_EQ(utime(game.c_str(), &old), 0);
        // A new session: auto-save on, no saved game listed; the capture is still held.
        bells->m_fValue = 5.0f;
        ASSERT_TRUE(eMemCard::Initialize());
        settings->GetProfile(0)->Reset(false);
        FramesUntilPlay([&] { return !eMemCard::s_bAutoSaveEnabled[0]; });
        for (int i = 0; i < 8; ++i) FramesUntilPlay();
        EXPECT_EQ(bells->m_fValue, 6.0f) << "the save started once";
        EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusAccessDenied);
        EXPECT_EQ(nand.Read(Path("10000000").c_str()), earlier);
        struct stat st;
        ASSERT_EQ(stat(game.c_str(), &st), 0);
        // A profile that did not save stops the save before its saved game.
        if (std::string(locked) == "00000000") {
            EXPECT_EQ(st.st_mtime, 1000);
        }

        gcPlayer::s_nLocalControllerId[0] = 2;
        eInputJoystick::s_state[2].buttons[demo::kLoadButton].m_bPressed = true;
        Frame();
        EXPECT_STREQ(State(), "LoadWait");
        FramesUntilPlay();
        EXPECT_EQ(bells->m_fValue, 0.0f) << "the earlier capture is back";
        for (int i = 0; i < 8; ++i) FramesUntilPlay();
        EXPECT_EQ(bells->m_fValue, 0.0f) << "and is not saved again";
        EXPECT_FALSE(eMemCard::s_bAutoSaveEnabled[0]);
        ASSERT_EQ(chmod(host.c_str(), 0640), 0);
    }
}

TEST_F(DemoScriptsTest, APadEnteredWhileTheCardWorksWaitsForTheCaptureBeforeSaving) {
    StartMachine(demo::MemoryCardMachine(MachineRef(), UpdateMessage()));
    settings->ProfileList(0);
    ASSERT_TRUE(thread->IsAsyncBusy());
    bells->m_fValue = 1.0f;
    Enter(demo::SavePadActions());
    Frame();
    EXPECT_FALSE(settings->IsCaptureAvailable(0)) << "no capture while the card works";
    EXPECT_STREQ(State(), "Start") << "the profile's load waits for the card too";
    // The list ends; the capture is taken, then the saves follow.
    FramesUntilPlay([&] { return nand.Exists(Path("10000000").c_str()); });
    EXPECT_TRUE(settings->IsCaptureAvailable(0));
    EXPECT_TRUE(nand.Exists(Path("00000000").c_str()));
    EXPECT_TRUE(HoldsCaptureOfTheMap(nand.Read(Path("10000000").c_str())));
}

TEST_F(DemoScriptsTest, UnderAParentStateThePadsStatesLetTheParentsUpdateRun) {
    // The parent counts its updates in the bell count; the memory-card states sit below it.
    HandlerData count;
    count.messageEnum = UpdateMessage().enumeration;
    count.messageSub = UpdateMessage().sub;
    count.kind = 1;
    count.event = EventRecord({Set(1, ValVariable(Ref(bells), machine_id::kValExternalVariable), Num(1.0f))});
    StateData root;
    root.name = "Walk";
    root.sub = SubHandle(0, 3);
    root.handlers = {count};
    MachineData m;
    m.states = demo::MemoryCardStates(MachineRef(), 1, StateRef{MachineRef(), root.sub}, UpdateMessage());
    m.states[0] = root;
    m.initial = StateRef{MachineRef(), demo::MemoryCardState(1, demo::kPlay)};
    bells->m_fValue = 0.0f;
    StartMachine(m);
    ASSERT_STREQ(State(), "Play");
    Frame();
    Frame();
    EXPECT_EQ(bells->m_fValue, 2.0f);
    gcPlayer::s_nLocalControllerId[0] = 2;
    eInputJoystick::s_state[0].buttons[demo::kLoadButton].m_bPressed = true;
    Frame();
    EXPECT_STREQ(State(), "Play") << "only the local controller's button counts";
    eInputJoystick::s_state[2].buttons[demo::kLoadButton].m_bPressed = true;
    Frame();
    EXPECT_STREQ(State(), "LoadWait") << "the change state names a slot past the parent's";
    EXPECT_EQ(bells->m_fValue, 4.0f);
}

}  // namespace
}  // namespace demoscripts_test
