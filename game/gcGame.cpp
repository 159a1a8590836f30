// The game object, the run loop around it and the game's plain disc-error screen.
#include "game/gcGame.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "audio/eAudio.h"
#include "audio/eSoundGroup.h"
#include "core/cApp.h"
#include "core/cCommandLine.h"
#include "core/cName.h"
#include "core/cStr.h"
#include "core/cBlockReaders.h"
#include "core/cGroup.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cThread.h"
#include "entity/gcEntity.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcConfiguration.h"
#include "game/gcBackgroundSave.h"
#include "game/gcProfile.h"
#include "game/gcGameGlobals.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcPlayer.h"
#include "game/gcRegion.h"
#include "game/gcLoadingScreen.h"
#include "game/gcMap.h"
#include "game/gcStreamedCinematic.h"
#include "game/gcSurfaceTableReference.h"
#include "game/gcNetGameHooks.h"
#include "network/nwNetworkManager.h"
#include "platform/eInputJoystick.h"
#include "game/gcShellHooks.h"
#include "platform/eMovie.h"
#include "platform/eUser.h"
#include "platform/eVideo.h"
#include "sdk/os.h"
#include "script/gcFunction.h"

// Carries the program from start to exit: Run builds a game in the "Game" pool, lets the
// background loader fill it through Read, hands over to Loop and deletes it, once per soft
// restart. Loop turns the command line into a first map request and then repeats MapPass, which
// loads and runs whatever map is requested at that moment. The pending request, a map GUID with an
// instance id, is the state these steps share. The static error handlers reach the running game
// through s_pGame.
cDEFINE_TYPE(gcGame, cFactory, 100, "Game", "Games", "gam", 4, 0);

gcGame* gcGame::s_pGame = nullptr;
cStaticMemPool gcGame::s_gamePool("Game", 0, cMemAllocator::kAuxHeap2);
bool gcGame::s_bInHandler = false;
bool gcGame::s_bLoaderLoadingGame = false;
void (*gcGame::s_onMemPoolResetHook)(const cMemPool*, unsigned int) = nullptr;

namespace {

const cType* UITemplateType() { return cType::GetTypeFromId(gcGame::kUITemplateTypeId); }

// Indexed by gcGameEvent, so the order must match the enum line for line. The bound only catches
// surplus names: one left out would shift those after it and leave a null at the end.
const char* const kEventNames[gcGame::kNumGameEvents] = {
    "OnGameStarted",
    "OnMapStarted",
    "OnMapEnded",
    "OnForegroundLoadStarted",
    "OnRegionsLoaded",
    "OnUIShown",
    "OnUIHidden",
    "OnUIFocusedChanged",
    "OnUIConfirm",
    "OnUIBack",
    "OnGamePaused",
    "OnGameUnpaused",
    "OnControllerChanged",
    "OnControllerBatteryLow",
    "OnPlayerAssigned",
    "OnGameCanCapture",
    "OnGameCaptured",
    "OnGameCaptureRestored",
    "OnProfileReset",
    "OnProfileLoaded",
    "OnConsoleUserChanged",
    "OnConsoleUI",
    "OnStreamedCinematicCanPlay",
    "OnStreamedCinematicPlayed",
    "OnStreamedCinematicStarted",
    "OnStreamedCinematicEnding",
    "OnStreamedCinematicEnded",
    "OnStreamedCinematicChained",
    "OnCinematicStarted",
    "OnCinematicEnding",
    "OnCinematicEnded",
    "OnCinematicChained",
    "OnCinematicVOStarted",
    "OnCinematicVOEnded",
    "OnContactStartRigidBody",
    "OnContactUpdateRigidBody",
    "OnContactEndRigidBody",
    "OnContactBiped",
    "OnInGameLobbyStarted",
    "OnConnectionError",
    "OnLobbyInviteAccepted",
    "OnNetworkError",
    "OnNetworkConnectionEstablished",
    "OnInitialNetUpdateComplete",
    "OnCheckSessionAttributes",
    "OnPlayerJoining",
    "OnPlayerJoined",
    "OnPlayerLeft",
};

// Game pool size when no configuration has been read.
constexpr unsigned int kDefaultGamePoolSize = 0x300000;

// Every video pool carries 0x80; the game's own takes its memory from the first bank.
constexpr unsigned int kVideoFlag = 0x80;
constexpr unsigned int kVideoPoolFlags = kVideoFlag | cMemAllocator::kAuxHeap2;

// A pool size from the game configuration, or its default when none has been read.
unsigned int PoolSize(unsigned int gcConfig::*field, unsigned int fallback) {
    // Only a missing configuration brings in the fallback. A size of 0 that was read from one is
    // used as it stands.
    return gcConfig::s_pInstance ? gcConfig::s_pInstance->*field : fallback;
}

float MapPoolScale() { return gcConfig::s_pInstance ? gcConfig::s_pInstance->fMapPoolScale : 1.0f; }

}  // namespace

// Null for an index outside the enum, so a caller may pass a number it has not checked.
const char* gcGame::GetEventName(int index) {
    return index >= 0 && index < kNumGameEvents ? kEventNames[index] : nullptr;
}

// Sizes are read here, so the configuration has to be in place before the game is built; a later
// change reaches these pools only with the next game. The map pools start at size 0 because
// CreateMap sizes them for each map. The settings and the configuration groups receive this before
// the body has built the events, so their constructors must not touch an event.
gcGame::gcGame(cBase* owner)
    : cFactory(owner),
      m_gamePlatformPool("Game Platform", PoolSize(&gcConfig::nGamePlatformSize, 0), 0),
      m_gameVideoPool("Game Video", PoolSize(&gcConfig::nGameVideoSize, 0x200000), kVideoPoolFlags),
      m_gameAudioPool("Game Audio", PoolSize(&gcConfig::nGameAudioBytes, 1280000), cMemAllocator::kAuxHeap),
      m_loadingPool("Loading/Cinematic", PoolSize(&gcConfig::nLoadingSize, 0x60000), cMemAllocator::kAuxHeap2),
      m_loadingPlatformPool("Loading/Cinematic Platform", PoolSize(&gcConfig::nLoadingPlatformSize, 0), 0),
      m_loadingVideoPool("Loading/Cinematic Video", PoolSize(&gcConfig::nLoadingVideoSize, 0x60000), kVideoFlag),
      m_loadingAudioPool("Loading/Cinematic Audio", PoolSize(&gcConfig::nLoadingAudioBytes, 384000),
                         cMemAllocator::kAuxHeap),
      m_mapPool("Map", 0, 0, MapPoolScale()),
      m_mapPlatformPool("Map Platform", 0, 0, MapPoolScale()),
      m_mapAudioPool("Map Audio", 0, cMemAllocator::kAuxHeap, MapPoolScale()),
      m_mapVideoPool("Map Video", 0, kVideoFlag, MapPoolScale()),
      m_dynamicInstancesPool("Dynamic Instances", PoolSize(&gcConfig::nDynamicInstanceSize, 0x60000),
                             cMemAllocator::kTolerateFailure, 1.0f),
      m_settings(this),
      m_cinematicConfigGroups(this) {
    // Each event is built in place in its raw storage, since it needs its own name and the owning
    // game. The destructor has to end each of them by hand.
    for (int i = 0; i < kNumGameEvents; ++i) ::new (m_events[i]) gcEvent(this, kEventNames[i]);
    s_pGame = this;
    SetName("Game");
    SetGUID(cGUID(1, 1));
    SetUpPools();
    // CreateGroupsExtra is handed over as a callback, which adds the group types that are not made
    // automatically.
    CreateGroups(false, true, false, CreateGroupsExtra);
    // What the game's data defines for the whole game stays, reached or not.
    const cType* kept[] = {gcExternalVariable::Type(), eSoundGroup::Type()};
    // Groups are matched by the type they manage, not by their own type, and the search does not
    // stop at the first match: each group holding external variables or sound groups is marked.
    for (const cType* type : kept)
        for (int i = 0; i < GetNumGroups(); ++i)
            if (cGroup* group = GetGroup(i); group && group->GetManagedType() == type) group->SetNeverClean(true);
}

// The caller's array needs room for two more types. These are the types of the groups themselves,
// not of the objects in them.
int gcGame::CreateGroupsExtra(const cType** out) {
    out[0] = gcExternalVariableGroup::Type();
    out[1] = eSoundGroupGroup::Type();
    return 2;
}

// The map and the loading and cinematic data go while the pools they live in still exist: those
// pools are members, and members are destroyed only after this body has ended.
gcGame::~gcGame() {
    DeleteMap();
    ResetLoadingCinematicPools();
    DeleteGroups();
    // Cleared only when it still names this game, so that deleting one game cannot hide another
    // that has become current.
    if (s_pGame == this) s_pGame = nullptr;
    // The configuration groups, the last member, go first: their records take the
    // cinematics they own with them while the rest of the game is whole.
    m_cinematicConfigGroups.RemoveAll();
    // Raw storage gets no automatic destruction, so the events are ended here, in the reverse of
    // the order they were built.
    for (int i = kNumGameEvents - 1; i >= 0; --i) GetEvent(static_cast<gcGameEvent>(i)).~gcEvent();
}

void gcGame::Reset(cMemPool* pool, bool) { m_settings.Reset(pool, false); }

void gcGame::GetChildFactories(cFactory** children, int& count) {
    count = 0;
    if (gcMap::s_pMap) children[count++] = gcMap::s_pMap;
}

// The hook is null until the interface installs it, so a pool reset before that reaches audio
// alone.
void gcGame::OnMemPoolReset(const cMemPool* pool, unsigned int flags) {
    if (s_onMemPoolResetHook) s_onMemPoolResetHook(pool, flags);
    eAudio::OnMemPoolReset(pool, flags);
}

// Does nothing without a map, so callers need not check. The pointer is not cleared here; that is
// left to the map's own destruction.
void gcGame::DeleteMap() { delete gcMap::s_pMap; }

// Shows the visitor the references the game holds itself. A handle member added to the class needs
// a line here too, or a visitor looking for users of its object will not find the game.
void gcGame::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                             unsigned int options) {
    cFactory::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < kNumGameEvents; ++i)
        cVisitReference(&GetEvent(static_cast<gcGameEvent>(i)), mask, this, callback, user, options);
    const WidgetPair* pairs[] = {&m_voiceOverTextBox, &m_voiceOverSpeakerTextBox, &m_streamedVoiceOverTextBox,
                                 &m_streamedVoiceOverSpeakerTextBox};
    // Of each pair only the template handle is visited; the widget half is a position inside that
    // template.
    for (const WidgetPair* pair : pairs) cVisitReference(pair->GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_discErrorTemplate, mask, this, callback, user, options);
    cVisitReference(m_cinematicSkipTemplate, mask, this, callback, user, options);
    cVisitReference(m_keptReference, mask, this, callback, user, options);
    for (int i = 0; i < m_cinematicConfigGroups.GetSize(); ++i)
        cVisitReference(m_cinematicConfigGroups.Get(i), mask, this, callback, user, options);
    cVisitReference(m_excludedEntityTemplate, mask, this, callback, user, options);
    gcVisitSurfaceTableInUse(this, mask, callback, user, options);
}

// --- Data block ------------------------------------------------------------------------------

namespace {

// The events in the order the file holds them, each with the version that brought it.
struct cGameEventRead {
    gcGame::gcGameEvent index;
    unsigned int since;
};

// File order differs from enum order: "OnPlayerLeft" is read before "OnPlayerJoined", and the four
// contact events come last. Rows must not be sorted. A row left out would be zero-filled, which
// means event 0 since version 0, and "OnGameStarted" would be read a second time.
constexpr cGameEventRead kEventReadOrder[gcGame::kNumGameEvents] = {
    {gcGame::kOnGameStarted, 30},
    {gcGame::kOnMapStarted, 30},
    {gcGame::kOnMapEnded, 30},
    {gcGame::kOnForegroundLoadStarted, 52},
    {gcGame::kOnRegionsLoaded, 51},
    {gcGame::kOnUIShown, 39},
    {gcGame::kOnUIHidden, 39},
    {gcGame::kOnUIFocusedChanged, 30},
    {gcGame::kOnUIConfirm, 30},
    {gcGame::kOnUIBack, 30},
    {gcGame::kOnGamePaused, 42},
    {gcGame::kOnGameUnpaused, 42},
    {gcGame::kOnControllerChanged, 30},
    {gcGame::kOnControllerBatteryLow, 36},
    {gcGame::kOnPlayerAssigned, 30},
    {gcGame::kOnGameCanCapture, 30},
    {gcGame::kOnGameCaptured, 30},
    {gcGame::kOnGameCaptureRestored, 30},
    {gcGame::kOnProfileReset, 30},
    {gcGame::kOnProfileLoaded, 45},
    {gcGame::kOnConsoleUserChanged, 33},
    {gcGame::kOnConsoleUI, 33},
    {gcGame::kOnStreamedCinematicCanPlay, 30},
    {gcGame::kOnStreamedCinematicPlayed, 30},
    {gcGame::kOnStreamedCinematicStarted, 30},
    {gcGame::kOnStreamedCinematicEnding, 30},
    {gcGame::kOnStreamedCinematicEnded, 30},
    {gcGame::kOnCinematicStarted, 30},
    {gcGame::kOnCinematicEnding, 30},
    {gcGame::kOnCinematicEnded, 30},
    {gcGame::kOnStreamedCinematicChained, 30},
    {gcGame::kOnCinematicChained, 30},
    {gcGame::kOnCinematicVOStarted, 30},
    {gcGame::kOnCinematicVOEnded, 30},
    {gcGame::kOnInGameLobbyStarted, 30},
    {gcGame::kOnConnectionError, 30},
    {gcGame::kOnLobbyInviteAccepted, 30},
    {gcGame::kOnNetworkError, 30},
    {gcGame::kOnNetworkConnectionEstablished, 35},
    {gcGame::kOnInitialNetUpdateComplete, 46},
    {gcGame::kOnCheckSessionAttributes, 48},
    {gcGame::kOnPlayerJoining, 30},
    {gcGame::kOnPlayerLeft, 30},
    {gcGame::kOnPlayerJoined, 30},
    {gcGame::kOnContactStartRigidBody, 41},
    {gcGame::kOnContactUpdateRigidBody, 41},
    {gcGame::kOnContactEndRigidBody, 41},
    {gcGame::kOnContactBiped, 41},
};

}  // namespace

// An event newer than the block takes no bytes from it and stays as the constructor made it. A
// version 40 block, for instance, holds 37 of the 48 events: the four contact events came with 41,
// and seven others later still.
void gcGame::ReadEvents(cReadBlock& block, unsigned int version) {
    for (const cGameEventRead& e : kEventReadOrder)
        if (version >= e.since) block.Read(GetEvent(e.index));
}

// The fields carry no tags, so they must be read in exactly the written order, and each version
// test must take just what that version stored. One read too many or too few shifts everything
// behind it. Data that is no longer used is therefore still read past with SkipRead.
bool gcGame::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // The base class reads its part only once the version has been accepted, because the tests run
    // from left to right.
    if (version < kMinVersion || version > kVersion || !cFactory::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Read again while it runs: the map and the loading and cinematic data go first.
    if (!s_bLoaderLoadingGame) {
        DeleteMap();
        ResetLoadingCinematicPools();
    }
    ReadGroups(block, pool);
    block.Read(m_maps);
    block.Read(m_defaultMap);
    if (version >= 31) block.Read(m_spareLoadingScreen);
    block.Read(m_defaultLoadingScreen);
    block.Read(m_loadingScreens);
    if (version < 34) {
        cHandle::SkipRead(block, pool);
        cHandle::SkipRead(block, pool);
    }
    // The interface template class is only declared in this layer, so its type record is looked up
    // by id and passed along.
    m_voiceOverTextBox.ReadAs(block, UITemplateType());
    if (version >= 50) m_voiceOverSpeakerTextBox.ReadAs(block, UITemplateType());
    m_streamedVoiceOverTextBox.ReadAs(block, UITemplateType());
    if (version >= 50) m_streamedVoiceOverSpeakerTextBox.ReadAs(block, UITemplateType());
    if (version >= 44) m_cinematicConfigGroups.Read(block);
    m_discErrorTemplate.ReadAs(block, UITemplateType());
    if (version < 52) {
        cHandle::SkipRead(block, pool);
        cHandle::SkipRead(block, pool);
    }
    m_cinematicSkipTemplate.ReadAs(block, UITemplateType());
    if (version < 49) cHandle::SkipRead(block, pool);
    block.Read(m_settings);
    ReadEvents(block, version);
    if (version < 38) {
        // Camera effects the old games listed: loaded for their effects, then dropped.
        int count = 0;
        if (block.ReadCount(count, 4))
            for (int i = 0; i < count && !block.IsDamaged(); ++i) cHandle::SkipRead(block, pool);
    }
    // What stands here depends on the version: up to 36 a nested block, stepped over whole; from
    // 37 to 42 a single handle; from 43 on nothing.
    if (version <= 36) {
        cReadBlock nested(file);
        nested.Skip();
    } else if (version <= 42) {
        cHandle::SkipRead(block, pool);
    }
    if (version >= 40) m_keptReference.Read(block);
    if (version >= 47) m_excludedEntityTemplate.Read(block);
    // A block that ran short or broke inside leaves the game unloaded: running half
    // a game is worse than stopping.
    if (block.IsDamaged()) {
        // Damage is checked once, after all the reads, so some members may already hold new values
        // when this returns false. The caller must treat the game as not loaded.
        block.Skip();
        return false;
    }
    Reset(pool, false);
    return true;
}

// The old game is deleted before its pool is freed, because its destructor still works on that
// memory. The pool is then taken again at the size the configuration gives now, or 0x300000 bytes
// (3 MiB) without one. Null when the game does not fit.
gcGame* gcGame::Create() {
    if (s_pGame) {
        delete s_pGame;
        s_pGame = nullptr;
    }
    cMemAllocator* allocator = s_gamePool.GetAllocator();
    allocator->FreePoolMemory();
    const unsigned int size = gcConfig::s_pInstance ? gcConfig::s_pInstance->nGamePoolSize : kDefaultGamePoolSize;
    allocator->AllocPoolMemory(size, nullptr);
    allocator->Reset();
    void* memory = AllocObject(&s_gamePool, sizeof(gcGame), kObjectAlignment);
    return memory ? ::new (memory) gcGame(gcGameGlobals::s_pInstance) : nullptr;
}

void gcGame::Run() {
    // The globals and the viewports outlive every soft restart below. They are made
    // when missing rather than behind a once-only flag: the program's shut-down
    // deletes the globals, and a program started again in the same process must find
    // them made afresh, as a console restart would.
    if (!gcGameGlobals::s_pInstance) gcGameGlobals::Create();
    gcInterfaceHooks::InitializeViewports();
    do {
        cRestartApp(false);
        gcGame* game = Create();
        // Without a game there is nothing to clean up, so the program ends here normally instead
        // of through Halt.
        if (!game) return;
        // The game's file loads on the loader thread behind the start-up screen; a
        // file that does not open, or whose data did not read, leaves nothing to run.
        gcBackgroundLoader& loader = gcBackgroundLoader::Get();
        loader.LoadGame();
        if (loader.HasError() || !game->IsLoaded() || game->DidLoadFail()) {
            loader.OnExit();
            delete game;
            // Halt does not return, which is what keeps the deleted game from reaching Loop.
            Halt();
        }
        game->Loop();
        delete game;
        cRestartedApp(cIsAppRestarting());
    } while (cIsAppRestarting());
}

// Without a current game the answer is false, so the wait goes on.
bool gcGameWaitForNextMapToLoad::ExitRenderLoop() const {
    return gcGame::s_pGame && gcGame::s_pGame->GetNextMap().IsValid();
}

bool gcGame::gcFileSystemErrorExitCheck::ExitRenderLoop() const {
    return cFileSystem::GetFileStatus() == cFileSystem::kReady;
}

namespace {
// The decimal value of a command-line key; fallback when absent.
int CommandLineInt(const char* key, int fallback) {
    // The fallback stands only for an absent key. A key with unreadable text gives 0, and "12x"
    // gives 12, because strtol stops at the first character that is not a digit.
    cStr value;
    if (!cGetCommandLineValue(key, &value)) return fallback;
    return static_cast<int>(strtol(value.Get() ? value.Get() : "", nullptr, 10));
}
}  // namespace

cGUIDT<gcMap> gcGame::HandleCommandLine() {
    cGUIDT<gcMap> startMap = m_defaultMap;
    cStr value;
    if (cGetCommandLineValue("map", &value)) {
        // The number is an index into the game's map list. With five maps, 2 picks the third one,
        // while 7 or -1 leaves the default map. Text without digits counts as 0 and picks the
        // first. The range is tested as a long, before the cast to int could cut it.
        const long n = strtol(value.Get() ? value.Get() : "", nullptr, 10);
        if (n >= 0 && n < m_maps.GetSize() && m_maps[static_cast<int>(n)].IsValid())
            startMap = m_maps[static_cast<int>(n)];
    }
    // A region that is not given stays an invalid GUID, and both entries are passed on either way.
    cGUIDT<gcRegion> regions[2];
    for (int i = 0; i < 2; ++i) {
        char key[16];
        snprintf(key, sizeof key, "region%i", i);
        if (cGetCommandLineValue(key, &value)) regions[i].Set(value.Get() ? value.Get() : "");
    }
    const int group = CommandLineInt("regionSetGroup", -1);
    const int set = CommandLineInt("regionSet", -1);
    // A region set wins over single regions: when one is given, "region0" and "region1" are
    // ignored. Instance id 0 asks for a fresh one in both calls.
    if (set >= 0)
        SetNextMapToLoadRegionSetIndex(startMap, cGUIDT<gcLoadingScreen>(), group, set, 0);
    else
        SetNextMapToLoad(startMap, cGUIDT<gcLoadingScreen>(), regions, 0);
    if (cGetCommandLineValue("cinematic", nullptr)) m_nFlags |= kFlagInitialCinematic;
    if (cGetCommandLineValue("mute", nullptr)) eAudio::Mute();
    return startMap;
}

void gcGame::LoadInitialProfile() {
    // The value comes from outside: anything but a real controller counts as 0, and
    // a later present controller wins.
    int controller = CommandLineInt("controller", 0);
    if (controller < 0 || controller > 3) controller = 0;
    const int present = eInputJoystick::GetFirstPresentController();
    // The higher number wins. With 1 asked for and 2 present, 2 is used; with 3 asked for and 0
    // present, 3 stays.
    if (present > controller) controller = present;
    gcPlayer::s_nLocalControllerId[0] = controller;
    eUser::SignInMainUser(controller);

    gcBackgroundSave* save = gcBackgroundSave::Get();
    // Listing runs in the background, so the wait must come before the number of profiles is
    // looked at.
    m_settings.ProfileList(0);
    save->WaitForAsyncOp();
    gcProfile* first = m_settings.GetProfile(0);
    if (m_settings.GetNumListedProfiles() > 0 && first) {
        // Without time stamps no file is the newest: the first listed one is taken.
        const int newest = m_settings.GetNewestListedProfile();
        first->Load(0, m_settings.ProfileGetId(newest >= 0 ? newest : 0));
        save->WaitForAsyncOp();
    }
}

// Does one thing per call, a wait or a map visit, and returns to Loop, so that cUpdateOS is asked
// between visits whether to go on.
void gcGame::MapPass() {
    if (!m_nextMap.IsValid()) {
        eVideo::Flush();
        const gcGameWaitForNextMapToLoad wait;
        gcInterfaceHooks::RunFullscreenLoop(nullptr, wait);
        return;
    }
    // A copy, because the request may change while the map loads and the report below must name
    // the map that was really tried.
    const cGUIDT<gcMap> requested = m_nextMap;
    gcMap* map = gcMap::LoadBackground(m_nextMap, m_nextLoadingScreen, m_nNextMapInstanceId);
    if (!map) {
        // The request stays: the next pass tries again.
        cName name;
        cObject::GetNameFromGUID(requested, gcMap::Type(), false, false, false, &name);
        OSReport("Map [%s] %08x%08x did not load.\n", name.Get(), static_cast<unsigned>(requested.a),
                 static_cast<unsigned>(requested.b));
        return;
    }
    // A request that changed while the map loaded is loaded afresh next pass.
    if (map->GetGUID() == m_nextMap && map->GetInstanceId() == m_nNextMapInstanceId) map->Run();
    // Reached with or without a run. If map A was loading as instance 3 and A is requested again
    // as instance 5, the GUIDs agree but the ids do not: the loaded map is dropped here unrun, and
    // the next pass loads instance 5.
    DeleteMap();
}

void gcGame::Loop() {
    // Kept so that the handler from before this run can be put back at the end, when this game is
    // about to be deleted.
    const cFileSystem::cErrorNotifyFunc savedNotify = cFileSystem::s_errorNotify;
    cFileSystem::s_errorNotify = &gcGame::OnFileSystemError;
    nwNetworkManager::s_errorNotify = &gcGame::OnNetworkError;
    nwNetworkManager::s_networkConnEst = &gcGame::OnNetworkConnectionEstablished;

    // Has to come before the "OnGameStarted" event below, which looks at the map request made
    // here.
    const cGUIDT<gcMap> startMap = HandleCommandLine();
    gcShellHooks::Update(cTimeValue(0), true);
    gcInterfaceHooks::ResetViewports();
    gcInterfaceHooks::PrepareSystemUI();
    // The reset comes before a profile may be loaded; the other way round it would undo the load.
    m_settings.ResetProfiles(true);
    if (startMap != m_defaultMap || cGetCommandLineValue("server", nullptr) || cGetCommandLineValue("connect", nullptr))
        LoadInitialProfile();

    gcEventParams params;
    // The scripts get 1 when the default map is up next and 0 when the command line chose another
    // one.
    gcEventStackData started(m_nextMap == m_defaultMap ? 1.0f : 0.0f);
    GetEvent(kOnGameStarted).Apply(params, started);

    // Front end: runs while the scripts keep a dialog open.
    gcInterfaceHooks::RunFrontEndLoop();
    gcNetGameHooks::HandleCommandLine();

    while (cUpdateOS()) MapPass();

    // From here on everything that could still work on the game is stopped, because Run deletes it
    // as soon as Loop returns.
    gcInterfaceHooks::CloseAllDialogs();
    gcInterfaceHooks::AbandonSystemUI();
    eAudio::StopAllSounds(true);
    gcNetGameHooks::Stop();
    gcBackgroundLoader::Get().OnExit();
    gcBackgroundSave::Get()->OnExit();
    cFileSystem::s_errorNotify = savedNotify;
    nwNetworkManager::s_errorNotify = nullptr;
}

void gcGame::OnFileSystemError(cFileSystem::cFileStatus) {
    // An error reported while the screen is already up is dropped. The wait below reads the
    // drive's status itself, so nothing is lost.
    if (s_bInHandler) return;
    gcEventForceEnable forceEvents;
    s_bInHandler = true;

    eAudio::PauseAllSounds();
    // Two updates so the pause reaches the voices.
    eAudio::Update(cTimeValue(0), 0, nullptr, nullptr);
    eAudio::Update(cTimeValue(0), 0, nullptr, nullptr);
    eMovie::Pause();
    for (int i = 0; i < 4; ++i) eInputJoystick::StopRumble(i);

    cObject* screen = s_pGame ? s_pGame->m_discErrorTemplate.cHandle::Get() : nullptr;
    // The game's own screen needs both a loaded template and an interface that can run it. An
    // error early in the start-up, or a game without the template, falls through to the plain
    // screen.
    if (screen && gcInterfaceHooks::s_runFullscreenLoop) {
        const gcFileSystemErrorExitCheck ready;
        gcInterfaceHooks::RunFullscreenLoop(screen, ready);
    } else {
        // The platform's plain screen.
        if (cFileSystem::s_errorBegin) cFileSystem::s_errorBegin();
        // A request to quit ends the wait even if the drive never becomes ready. Yielding on each
        // turn lets other threads run meanwhile.
        while (cUpdateOS() && cFileSystem::GetFileStatus() != cFileSystem::kReady) {
            if (cFileSystem::s_errorDisplay) cFileSystem::s_errorDisplay();
            cThread::Yield();
        }
        if (cFileSystem::s_errorEnd) cFileSystem::s_errorEnd();
    }

    eMovie::Resume();
    eAudio::ResumeAllSounds();
    // Lowered only after movie and sound are running again, so an error during the resume cannot
    // start a second screen inside this one.
    s_bInHandler = false;
}

// A static callback without a game argument, so it has to look up the current game, and there may
// be none.
void gcGame::OnNetworkError() {
    if (!s_pGame) return;
    gcEventParams params;
    gcEventStackData stack;
    s_pGame->GetEvent(kOnNetworkError).Apply(params, stack);
}

void gcGame::OnNetworkConnectionEstablished() {
    if (!s_pGame) return;
    gcEventParams params;
    gcEventStackData stack;
    s_pGame->GetEvent(kOnNetworkConnectionEstablished).Apply(params, stack);
}

// With error 3 the record carries entry 3 of the enumeration. If the globals or the enumeration
// are missing, or the number is out of range, the entry stays as default-built and the event can
// still be applied.
gcEventStackData gcGame::ConnectionErrorData(int error) {
    gcEventStackData::gcEnumParam entry;
    const cEnumeration* errors =
        gcGameGlobals::s_pInstance ? gcGameGlobals::s_pInstance->GetConnectionErrors().Get() : nullptr;
    if (errors && error >= 0 && error < errors->GetSize()) entry = errors->Get(error);
    return gcEventStackData(0.0f, 0.0f, 0.0f, 0.0f, entry, gcEventStackData::gcEnumParam());
}

