// The map visit: its start, the frame loop (single-threaded, or pipelined with the
// render thread drawing the last frame while the next one updates), the frame's
// steps and the teardown that leaves nothing of the visit to the next map.
#include <cmath>
#include <limits>

#include "audio/eAudio.h"
#include "audio/eSound.h"
#include "core/cApp.h"
#include "core/cFile.h"
#include "core/cFloatBits.h"
#include "core/cRandom.h"
#include "core/cThread.h"
#include "effects/eDecalSystem.h"
#include "effects/eLightInstance.h"
#include "entity/gcEntity.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcCamera.h"
#include "game/gcCinematicInstance.h"
#include "game/gcFrameTimes.h"
#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "game/gcTimer.h"
#include "game/gcPlayer.h"
#include "game/gcStreamedCinematic.h"
#include "math/mMath.h"
#include "math/mOCS.h"
#include "game/gcNetGameHooks.h"
#include "physics/ePhysics.h"
#include "platform/eConfigBase.h"
#include "platform/eInput.h"
#include "platform/eUser.h"
#include "platform/eVideo.h"
#include "game/gcShellHooks.h"
#include "render/eDrawContext.h"
#include "render/eRenderLoop.h"
#include "render/eRenderTarget.h"
#include "render/eRendererConfig.h"
#include "scene/eEnvironmentMap.h"
#include "scene/eWorld.h"
#include "script/gcNetAuthority.h"

namespace {

eThreadedRenderLoopT<gcMap>& MapRenderLoop() {
    static eThreadedRenderLoopT<gcMap> loop;
    return loop;
}

// The settings' request that a saved game be restored into the map that starts next.
constexpr unsigned int kRestoreAfterMapChange = 0x4;
// At most this many delivery passes a frame; the rest waits for the next frame.
constexpr int kMaxMessagePasses = 10;
constexpr int kGameTimeBound = 2160000;         // one hour of ticks
constexpr int kGameTimeBoundPlatform7 = 72000;  // two minutes

// True when viewport 0's camera holds the simulation in pause mode.
bool MainCameraPaused() {
    const gcCamera* camera = gcInterfaceHooks::ViewportCamera(0);
    return camera && camera->IsPaused();
}

struct gcMapServerReadyExitCheck {
    const gcMap* map;
    bool ExitRenderLoop() const {
        return !gcInterfaceHooks::PausesGame() &&
               (map->IsExiting() || gcNetAuthority::IsServer() || gcNetGameHooks::IsServerReady());
    }
};

}  // namespace

eThreadedRenderLoopT<gcMap>& gcMap::s_renderLoop = MapRenderLoop();

// --- Visit ------------------------------------------------------------------------------------

void gcMap::Run() {
    SetFlag(kFlagStarted, true);
    OnMapStarted();
    SetFlag(kFlagRunning, true);
    // Without a configuration the frame is pipelined.
    if (!gcConfig::s_pInstance || gcConfig::s_pInstance->bThreadedRendering)
        RunPipelined();
    else
        RunSingleThreaded();
    EndVisit();
}

void gcMap::RunPipelined() {
    const cTimeValue t = eConfigBase::s_updateTime;
    eThreadedRenderLoopT<gcMap>& renderLoop = s_renderLoop;
    renderLoop.SetOwner(this);
    eInput::RecheckPresent();
    // The priming frame fills the first draw state; nothing is drawn from it yet.
    const double primingStart = gcFrameTimes::Now();
    PreUpdate(t);
    Update(t);
    PostUpdate();
    gcFrameTimes::AddUpdate(gcFrameTimes::Now() - primingStart);
    bool exiting = false;
    while (!exiting) {
        if (!cUpdateOS()) exiting = true;
        double start = gcFrameTimes::Now();
        const bool draw = PreUpdate(t);
        if (draw) {
            eVideo::SetAsRenderThread(false);
            eVideo::SetRenderThreadId(renderLoop.GetThreadId());
            renderLoop.Start();
        }
        // The render thread draws the last frame's draw state meanwhile.
        Update(t);
        // The wait for the render thread is neither's time.
        double updateTime = gcFrameTimes::Now() - start;
        if (draw) {
            renderLoop.WaitForFinish();
            eVideo::SetAsRenderThread(true);
            eVideo::SetRenderThreadId(cThread::s_nPrimaryThreadId);
        }
        start = gcFrameTimes::Now();
        PostUpdate();
        updateTime += gcFrameTimes::Now() - start;
        gcFrameTimes::AddUpdate(updateTime);
        if (ExitRenderLoop()) exiting = true;
        if (draw) {
            if (exiting)
                eVideo::FlipCommandBuffers();
            else
                eVideo::Flip();
        } else {
            eVideo::FlipCommon(t);
        }
        if (!exiting) PresentExternal();
    }
    eVideo::WaitForFinish();
    eVideo::InvalidateTextureCache();
    renderLoop.SetOwner(nullptr);
    // The role was taken for the frames' ends only; whatever runs after the visit
    // (a loading screen, a movie) decides for itself.
    eVideo::SetAsRenderThread(false);
}

void gcMap::RunSingleThreaded() {
    eInput::RecheckPresent();
    bool exiting = false;
    while (!exiting) {
        const cTimeValue t = eConfigBase::s_updateTime;
        if (!cUpdateOS()) exiting = true;
        // Drawn whatever the save-game step says: there is no older picture to show.
        const double start = gcFrameTimes::Now();
        PreUpdate(t);
        Update(t);
        PostUpdate();
        gcFrameTimes::AddUpdate(gcFrameTimes::Now() - start);
        if (ExitRenderLoop()) exiting = true;
        if (exiting) break;
        {
            eDrawContext dc;
            if (Draw(dc))
                eVideo::Flip();
            else
                cThread::Yield();
        }
        PresentExternal();
    }
    eVideo::WaitForFinish();
    eVideo::InvalidateTextureCache();
}

void gcMap::PresentExternal() {
    // The second screen is drawn and shown on the main thread in either mode.
    if (!eVideo::HasExternalScreen()) return;
    eVideo::eSetExternalScreen external(true);
    eDrawContext dc;
    DrawExternal(dc);
    eVideo::Flip();
}

void gcMap::EndVisit() {
    GetEvent(kOnMapEnded).Apply(gcEventParams(), gcEventStackData());
    if (gcGame::s_pGame) gcGame::s_pGame->OnMapEnded();
    if (cIsAppQuitting() || cIsAppRestarting()) gcNetGameHooks::Stop();
    SetFlag(kFlagRunning | kFlagServerMapStarted | kFlagStarted, false);

    eAudio::StopAllSounds(false);
    gcInterfaceHooks::CloseAllDialogs();

    WaitForBackgroundLoad(true);
    gcBackgroundLoader::Get().OnExit();

    if (gcStreamedCinematic* streamed = gcStreamedCinematic::Get()) {
        streamed->RemoveFromWorld();
        gcEntity::FreeAllDestroyed();
        gcInterfaceHooks::FreeDestroyedInterfaces();
        gcCinematicInstance::FreeAllDestroyed();
        gcEventDisable noEvents;
        gcStreamedCinematic::Delete(static_cast<cBase*>(nullptr));
    }

    if (gcGame::s_pGame) gcGame::s_pGame->ResetLoadingCinematicPools();
    gcInterfaceHooks::CloseAllDialogs();

    if (gcNetAuthority::IsNetworkGame() && gcNetAuthority::IsServer()) {
        gcNetGameHooks::SendLoadMap();
    }
    gcNetGameHooks::SetAllSendMaskOnOff(0, 0xFFFF);

    {
        gcEventDisable noEvents;
        RemoveFromWorld();
        gcEntity::FreeAllDestroyed();
        gcInterfaceHooks::FreeDestroyedInterfaces();
        gcCinematicInstance::FreeAllDestroyed();
        if (m_pWorld) m_pWorld->CleanGeomStateChangedList();
    }

    // What the next map must find as at a fresh start.
    gcConfig::s_fUpdateTimeScale = 1.0f;
    gcInterfaceHooks::ResetViewports();
    eVideo::s_engineTime = 0;
    eVideo::s_gameTime = 0;
    eVideo::EnableSplitScreen(false);
    eAudio::ResetGroups(false);
    if (ePhysics* physics = ePhysics::Get()) physics->Reset();
    gcNetGameHooks::ResetAllNetworkConnections();
    gcEntity::s_updateTime = 0;
    eRenderTargetCache::InvalidateAll();
}

void gcMap::OnMapStarted() {
    if (gcNetAuthority::IsLockStep()) cSetRandomSeed(1, 0);
    if (ePhysics* physics = ePhysics::Get()) physics->SetGravity(m_gravity.Length());
    gcGame* game = gcGame::s_pGame;
    const gcGameSettings* settings = gcGameSettings::Get();
    const bool restoring = settings && (settings->GetCaptureFlags() & kRestoreAfterMapChange) != 0;

    gcPlayer::Reset();
    AddToWorld();
    gcInterfaceHooks::SetDefaultEnvironments();

    if (gcNetAuthority::IsNetworkGame()) {
        SetFlag(kFlagInGameLobby, true);
        if (gcNetAuthority::IsClient())
            gcNetGameHooks::SendLoadedStateToAll(true);
        else
            gcNetGameHooks::SendRequestLoadedState();
        if (game) game->GetEvent(gcGame::kOnInGameLobbyStarted).Apply(gcEventParams(), gcEventStackData());
        const gcMapServerReadyExitCheck ready{this};
        gcInterfaceHooks::RunFullscreenLoop(nullptr, ready);
        SetFlag(kFlagInGameLobby, false);
        // Every peer, ready or not: this is what makes a waiting client ready.
        if (gcNetAuthority::IsServer())
            gcNetGameHooks::SendLoadedStateToAll(false);
    }

    if (IsExiting()) return;

    OnObjectsLoaded();
    const gcEventParams params;
    if (game) game->GetEvent(gcGame::kOnMapStarted).Apply(params, gcEventStackData(restoring ? 1.0f : 0.0f));
    if (!restoring && !(game && game->PlayInitialCinematic())) {
        GetEvent(kOnMapStarted).Apply(params, gcEventStackData(0.0f));
        for (int slot = 0; slot < kNumRegionSlots; ++slot)
            if (gcRegion* region = GetLoadedRegion(slot)) region->GetLoadedEvent().Apply(params, gcEventStackData(0.0f));
        GetEvent(kOnRegionsLoaded).Apply(params, gcEventStackData());
        if (game) game->GetEvent(gcGame::kOnRegionsLoaded).Apply(params, gcEventStackData());
    }
    if (restoring) {
        if (gcGameSettings* s = gcGameSettings::Get()) s->Restore(0);
    } else {
        ResetRegionStates();
    }

    if (GetFlag(kFlagLoadingCinematic) && !GetFlag(kFlagLoadingRegion | kFlagLoadingObjects))
        gcBackgroundLoader::Get().WaitForFinish();
    gcPlayer::HandlePlayerAssignments(!restoring);
}

// --- Frame ------------------------------------------------------------------------------------

bool gcMap::PreUpdate(cTimeValue t) {
    ProcessQueuedEntityMessages();
    // Controllers do not go idle while a full-screen cinematic plays.
    const bool countIdle = !gcStreamedCinematic::IsFullscreenPlaying();
    eInput::Update(t, true, countIdle);
    if (gcGame::s_pGame) gcGame::s_pGame->Update(t);
    gcShellHooks::Update(t, countIdle);
    HandlePaused();
    if (IsPaused()) return true;
    if (const gcCamera* camera = gcInterfaceHooks::ViewportCamera(0); camera && camera->IsPaused()) return true;
    gcGameSettings* settings = gcGameSettings::Get();
    return settings ? settings->HandleSaveGame() : true;
}

void gcMap::HandlePaused() {
    const bool pausing = gcInterfaceHooks::PausesGame();
    gcGame* game = gcGame::s_pGame;
    if (!IsPaused() && pausing) {
        SetFlag(kFlagPaused, true);
        eSound::MuteAll3D(true);
        if (game) game->GetEvent(gcGame::kOnGamePaused).Apply(gcEventParams(), gcEventStackData());
        // The input that opened the dialog is used up here.
        eInput::Update(0, false, true);
    } else if (IsPaused() && !pausing) {
        SetFlag(kFlagPaused, false);
        if (game) game->GetEvent(gcGame::kOnGameUnpaused).Apply(gcEventParams(), gcEventStackData());
        eSound::MuteAll3D(false);
    }
}

cTimeValue gcMap::ScaledFrameTime(float scale, cTimeValue t) {
    // A script may set any scale: time never runs backwards, and a scale that is no
    // number (or no finite one) stops it rather than trap or overflow.
    if (!cIsFinite(scale) || scale < 0.0f) return 0;
    const float ticks = scale * t.GetTicks();
    if (ticks >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return mRound(ticks);
}

int gcMap::GetGameTimeBound(int platformId) {
    if (platformId < 0 || platformId > 9) return 0;
    return platformId == 7 ? kGameTimeBoundPlatform7 : kGameTimeBound;
}

void gcMap::Update(cTimeValue t) {
    const bool paused = IsPaused() || MainCameraPaused();
    if (paused) {
        gcNetGameHooks::Update(t);
    } else {
        const cTimeValue dt = ScaledFrameTime(gcConfig::s_fUpdateTimeScale, t);
        const long long clock = static_cast<long long>(static_cast<int>(eVideo::s_gameTime)) + static_cast<int>(dt);
        eVideo::s_gameTime = clock > GetGameTimeBound(cFile::s_nTargetPlatformId) ? 0 : static_cast<int>(clock);

        eLightInstance::UpdateAll(dt);
        eEnvironmentMapCache::Update(dt);
        if (eRendererConfig::s_pRendererConfig)
            if (eDecalSystem* decals = eRendererConfig::s_pRendererConfig->GetDecalSystem()) decals->Update(dt);
        gcTimer::UpdateAll(dt);
        gcCinematicInstance::UpdateAll(dt);
        gcEntity::UpdateAll(dt);
        gcNetGameHooks::Update(t);
        gcEntity::MoveAll(dt);
        gcPlayer::UpdateAll(dt);
    }
    gcInterfaceHooks::ViewportsUpdateAll(t, false, paused);
    gcEntity::RemoveAllInactive();
    mOCS frames[eAudio::kNumListeners];
    mVec3 velocities[eAudio::kNumListeners];
    const int listeners = gcInterfaceHooks::GetListeners(frames, velocities, eAudio::kNumListeners);
    eAudio::Update(t, listeners, frames, velocities);
    eUser::Update(t);
}

void gcMap::PostUpdate() {
    HandleSingleRegionLoading();
    HandleMultiRegionLoading(false);
    HandleObjectLoading();
    HandleStreamedCinematicLoading();
    HandleCinematicSkip();
    gcEntity::FreeAllDestroyed();
    gcInterfaceHooks::FreeDestroyedInterfaces();
    gcCinematicInstance::FreeAllDestroyed();
    // While a cinematic is skipped its frames are never drawn: the draw state stays.
    if (!GetFlag(kFlagCinematicSkip)) CopyUpdateToDrawState();
}

void gcMap::ProcessQueuedEntityMessages() {
    if (!m_pMessageBuffer) return;
    for (int pass = 0; pass < kMaxMessagePasses && m_messageStream.GetCurrentOffset() > 0; ++pass) {
        m_messageStream.Write(false);
        // Messages posted while this pass is delivered go to the other half; the pass
        // reads its own half up to the terminating bit.
        const int size = m_messageStream.GetSize();
        cInStream input(m_messageStream.GetBuffer(), size);
        m_nMessageHalf = 1 - m_nMessageHalf;
        m_messageStream = cOutStream(m_pMessageBuffer + m_nMessageHalf * size, size, false);
        gcEntity::ProcessQueuedMessages(input);
    }
}
