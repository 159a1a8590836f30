// The game object, the run loop around it and the game's plain disc-error screen.
#include "game/gcGame.h"

#include <new>

#include "audio/eAudio.h"
#include "core/cApp.h"
#include "core/cThread.h"
#include "game/gcConfiguration.h"
#include "network/nwNetworkManager.h"
#include "platform/eInputJoystick.h"
#include "platform/eMovie.h"
#include "script/gcFunction.h"

cDEFINE_TYPE(gcGame, cFactory, 100, "Game", "Games", "gam", 4, 0);

gcGame* gcGame::s_pGame = nullptr;
cStaticMemPool gcGame::s_gamePool("Game", 0, cMemAllocator::kAuxHeap2);
bool gcGame::s_bInHandler = false;

namespace {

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

}  // namespace

const char* gcGame::GetEventName(int index) {
    return index >= 0 && index < kNumGameEvents ? kEventNames[index] : nullptr;
}

gcGame::gcGame(cBase* owner) : cFactory(owner), m_settings(this) {
    for (int i = 0; i < kNumGameEvents; ++i) ::new (m_events[i]) gcEvent(this, kEventNames[i]);
    s_pGame = this;
    SetName("Game");
    SetGUID(cGUID(1, 1));
    if (cMemPool* pool = cMemPool::GetPoolFromPtr(this)) pool->SetFactory(this);
    CreateGroups(false, true, false, CreateGroupsExtra);
}

int gcGame::CreateGroupsExtra(const cType** out) {
    out[0] = gcExternalVariableGroup::Type();
    return 1;
}

gcGame::~gcGame() {
    DeleteGroups();
    if (s_pGame == this) s_pGame = nullptr;
    for (int i = kNumGameEvents - 1; i >= 0; --i) GetEvent(static_cast<gcGameEvent>(i)).~gcEvent();
}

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
    return memory ? ::new (memory) gcGame(nullptr) : nullptr;
}

void gcGame::Run() {
    do {
        cRestartApp(false);
        gcGame* game = Create();
        if (!game) return;
        // The game's file is read here on the main thread; a file that does not
        // open, or whose data did not read, leaves nothing to run.
        const bool loaded = game->Load();
        if (!loaded || !game->IsLoaded() || game->DidLoadFail()) {
            delete game;
            Halt();
        }
        game->Loop();
        delete game;
        cRestartedApp(cIsAppRestarting());
    } while (cIsAppRestarting());
}

void gcGame::Loop() {
    const cFileSystem::cErrorNotifyFunc savedNotify = cFileSystem::s_errorNotify;
    cFileSystem::s_errorNotify = &gcGame::OnFileSystemError;
    nwNetworkManager::s_errorNotify = &gcGame::OnNetworkError;
    nwNetworkManager::s_networkConnEst = &gcGame::OnNetworkConnectionEstablished;

    // With no map list yet, the first request is the default map: parameter 0 says so.
    gcEventParams params;
    gcEventStackData started(1.0f);
    GetEvent(kOnGameStarted).Apply(params, started);

    // Nothing asks for a map yet, so the game waits with nothing to draw, as the
    // wait for a map request does, until the platform asks it to stop.
    while (cUpdateOS()) cThread::Yield();

    eAudio::StopAllSounds(true);
    cFileSystem::s_errorNotify = savedNotify;
    nwNetworkManager::s_errorNotify = nullptr;
}

void gcGame::OnFileSystemError(cFileSystem::cFileStatus) {
    if (s_bInHandler) return;
    gcEventForceEnable forceEvents;
    s_bInHandler = true;

    eAudio::PauseAllSounds();
    // Two updates so the pause reaches the voices.
    eAudio::Update(cTimeValue(0), 0, nullptr, nullptr);
    eAudio::Update(cTimeValue(0), 0, nullptr, nullptr);
    eMovie::Pause();
    for (int i = 0; i < 4; ++i) eInputJoystick::StopRumble(i);

    // The game's own disc-error interface needs the interface layer; until then the
    // platform's plain screen is shown.
    if (cFileSystem::s_errorBegin) cFileSystem::s_errorBegin();
    while (cUpdateOS() && cFileSystem::GetFileStatus() != cFileSystem::kReady) {
        if (cFileSystem::s_errorDisplay) cFileSystem::s_errorDisplay();
        cThread::Yield();
    }
    if (cFileSystem::s_errorEnd) cFileSystem::s_errorEnd();

    eMovie::Resume();
    eAudio::ResumeAllSounds();
    s_bInHandler = false;
}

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
