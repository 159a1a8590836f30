// The map's cinematics: plain plays (chained onto what plays for the same
// initiator), the two-deep streamed-cinematic queue moved on once a frame against
// the background loader, and the player's skip of a full-screen one.
#include "game/gcMap.h"

#include "audio/eAudio.h"
#include "core/cApp.h"
#include "core/cThread.h"
#include "core/cTimeValue.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcCinematicUIHooks.h"
#include "game/gcGame.h"
#include "game/gcPlayer.h"
#include "game/gcScriptNodeHooks.h"
#include "game/gcStreamedCinematic.h"
#include "game/gcNetGameHooks.h"
#include "platform/eConfigBase.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputKeyboard.h"
#include "script/gcEvent.h"
#include "sdk/os.h"
#include "script/gcNetAuthority.h"

namespace {

// Measured on the loader's step counter, which the loading handler raises once a frame both while
// the loader runs and while a finished result waits.
constexpr int kLoadHoldFrames = 30;
// The skip needs this much play first (1.5 s), unless the play continues a chain.
constexpr int kSkipMinTicks = 900;
// Frames the skip still runs once the cinematic or its instance is missing.
constexpr int kSkipTailFrames = 4;
// Restore requested in the game settings.
constexpr unsigned int kRestoreRequested = 0x2;
// While this bit is set in the capture flags, a loaded cinematic is still added to the world and
// its slot made current, but no play is started for it.
constexpr unsigned int kMapCaptureRestoring = 0x8;

bool MapRestoringCapture() {
    return gcGame::s_pGame && (gcGame::s_pGame->GetSettings().GetCaptureFlags() & kMapCaptureRestoring) != 0;
}

// "OnStreamedCinematicPlayed" (or another queue event) for a configuration.
float ApplyQueueEvent(gcGame::gcGameEvent which, const gcStreamedCinematicConfig* config) {
    // Without a game the answer is 0, the same value a refusal has, so QueueStreamedCinematic
    // tests the game itself before it reads 0 as a refusal.
    gcGame* game = gcGame::s_pGame;
    if (!game) return 0.0f;
    const gcEventParams params(config->m_initiator.Get(), nullptr, nullptr);
    return game->GetEvent(which).Apply(params, gcEventStackData(config->m_bFullscreen ? 1.0f : 0.0f));
}

bool SkipPressed() {
    const int controller = gcPlayer::s_nLocalControllerId[0];
    if (gcScriptNodeHooks::ControllerState(0, 33, controller) != 0.0f) return true;
    // No keyboard reports on this console; space or Enter would skip where there is one.
    const eInputKeyboard::eInputState& keys = eInputKeyboard::s_state;
    return keys.keys[eInputKeyboard::kKeySpace].m_bPressed || keys.keys[eInputKeyboard::kKeyEnter].m_bPressed;
}

}  // namespace

// When something already plays for the initiator and no new instance is asked for, the cinematic
// is chained onto it and that instance is returned; the full-screen argument then has no effect.
// Null means no cinematic was given or no instance could be made.
gcCinematicInstance* gcMap::PlayCinematic(gcCinematic* cinematic, cHandle initiator, float parameter,
                                          bool fullscreen, bool newInstance) {
    if (!cinematic) return nullptr;
    if (!newInstance) {
        if (gcCinematicInstance* playing = gcCinematicInstance::FindPlayingCinematic(initiator, false)) {
            playing->Chain(cHandleT<gcCinematic>(cinematic), initiator, parameter);
            return playing;
        }
    }
    gcCinematicInstance* instance = cinematic->CreateDynamicInstance();
    if (!instance) return nullptr;
    instance->Play(initiator, parameter, fullscreen);
    return instance;
}

// Takes one of three ways: a request already queued, current or playing is ignored; with nothing
// in progress it becomes the current request; otherwise it becomes the next one. This only records
// the request, and HandleStreamedCinematicLoading starts the load in a later step.
void gcMap::QueueStreamedCinematic(const cGUIDT<gcStreamedCinematic>& guid) {
    if (guid == m_nextStreamedCinematic) return;
    if (m_pCurrentStreamedCinematic && m_pCurrentStreamedCinematic->m_streamedCinematic == guid) return;
    if (const gcStreamedCinematic* current = gcStreamedCinematic::Get(); current && current->GetGUID() == guid) return;
    // Comes before the lookup and the event below, so a cancellable cinematic is stopped even when
    // the new request is then turned down.
    CancelCurrentCinematic();
    const gcStreamedCinematicConfig* config = gcGame::FindStreamedCinematicAll(guid);
    if (!config) return;
    gcGame* game = gcGame::s_pGame;
    // An empty event counts as consent; only an event that has content and yields 0 refuses the
    // request.
    if (game && !game->GetEvent(gcGame::kOnStreamedCinematicCanPlay).IsEmpty() &&
        ApplyQueueEvent(gcGame::kOnStreamedCinematicCanPlay, config) == 0.0f)
        return;
    if (m_nextStreamedCinematic.IsValid()) {
        // A queued full-screen request is never displaced.
        if (GetFlag(kFlagNextCinematicFullscreen)) return;
        m_nextStreamedCinematic = cGUIDT<gcStreamedCinematic>();
        SetFlag(kFlagNextCinematicFullscreen, false);
    }
    if (GetFlag(kFlagCinematicInProgress)) {
        m_nextStreamedCinematic = guid;
        SetFlag(kFlagNextCinematicFullscreen, config->m_bFullscreen);
        // The event is applied at queue time only when the screen mode changes, for example when a
        // full-screen request (1.0) lines up behind one that is not.
        if (config->m_bFullscreen != GetFlag(kFlagCinematicFullscreen))
            ApplyQueueEvent(gcGame::kOnStreamedCinematicPlayed, config);
        return;
    }
    // The configuration belongs to the game's data; the map only points at it and never deletes
    // it.
    m_pCurrentStreamedCinematic = const_cast<gcStreamedCinematicConfig*>(config);
    SetFlag(kFlagCinematicInProgress | kFlagCinematicNotStarted | kFlagCinematicToLoad, true);
    SetFlag(kFlagCinematicFullscreen, config->m_bFullscreen);
    ApplyQueueEvent(gcGame::kOnStreamedCinematicPlayed, config);
}

// Works on both of the two slots: first the cinematic loaded ahead in the other slot (index 1 when
// the current one is 0), then the one in the current slot. Only cancellable cinematics are
// touched.
void gcMap::CancelCurrentCinematic() {
    const int other = 1 - gcStreamedCinematic::s_nStreamedCinematic;
    // The other slot is left alone during a load, as the loader may still be filling it.
    if (!GetFlag(kFlagLoadingCinematic)) {
        gcStreamedCinematic* loaded = gcStreamedCinematic::Get(other);
        if (loaded && loaded->GetCinematic().IsCancellable()) {
            // The pool is found from the object's address, so this has to happen while the object
            // still exists.
            if (const cMemPool* pool = cMemPool::GetPoolFromPtr(loaded)) OnMemPoolReset(pool, 0);
            gcStreamedCinematic::Delete(loaded);
            m_nextStreamedCinematic = cGUIDT<gcStreamedCinematic>();
            SetFlag(kFlagNextCinematicFullscreen, false);
            m_pCurrentStreamedCinematic = nullptr;
        }
    }
    gcStreamedCinematic* current = gcStreamedCinematic::Get();
    if (!current || !current->GetCinematic().IsCancellable()) return;
    gcCinematicInstance* instance = current->GetInstance();
    if (!instance || instance->IsStopping()) return;
    // Stopping may itself cause a new request to be queued. The next request is therefore compared
    // before and after, and cleared only when it is still the old one.
    const cGUIDT<gcStreamedCinematic> next = m_nextStreamedCinematic;
    instance->Stop(false);
    if (m_nextStreamedCinematic == next) {
        m_nextStreamedCinematic = cGUIDT<gcStreamedCinematic>();
        SetFlag(kFlagNextCinematicFullscreen, false);
    }
}

void gcMap::HandleNextStreamedCinematic() {
    if (m_pCurrentStreamedCinematic || !m_nextStreamedCinematic.IsValid()) return;
    const gcStreamedCinematicConfig* next = gcGame::FindStreamedCinematicAll(m_nextStreamedCinematic);
    if (!next) {
        m_nextStreamedCinematic = cGUIDT<gcStreamedCinematic>();
        SetFlag(kFlagNextCinematicFullscreen, false);
        return;
    }
    // While a cinematic holds the current slot, the next one may load early only if both are
    // preloads and the screen mode stays the same; otherwise it waits for the slot to empty.
    if (const gcStreamedCinematic* current = gcStreamedCinematic::Get()) {
        if (!(current->IsPreload() && next->m_bPreload && next->m_bFullscreen == GetFlag(kFlagCinematicFullscreen)))
            return;
    } else if (!GetFlag(kFlagCinematicInProgress)) {
        // Copied and cleared first, because QueueStreamedCinematic ignores a GUID equal to the
        // queued one.
        const cGUIDT<gcStreamedCinematic> again = m_nextStreamedCinematic;
        m_nextStreamedCinematic = cGUIDT<gcStreamedCinematic>();
        SetFlag(kFlagNextCinematicFullscreen, false);
        QueueStreamedCinematic(again);
        return;
    }
    m_pCurrentStreamedCinematic = const_cast<gcStreamedCinematicConfig*>(next);
    SetFlag(kFlagCinematicToLoad, true);
    m_nextStreamedCinematic = cGUIDT<gcStreamedCinematic>();
    SetFlag(kFlagNextCinematicFullscreen, false);
}

// A state machine that takes one step a frame: hold back a frame, start the load, wait for the
// result, then start the cinematic or keep it ready in the other slot. The step counter and the
// flags carry the state between frames.
void gcMap::HandleStreamedCinematicLoading() {
    if (GetFlag(kFlagLoadingRegion | kFlagLoadingObjects)) return;
    // Once a deletion is reported, the rest of the step is skipped. A request still to load is
    // waited for; one that is already loaded starts now.
    if (gcStreamedCinematic::HandleDeletion()) {
        if (m_pCurrentStreamedCinematic) {
            if (GetFlag(kFlagCinematicToLoad))
                WaitForBackgroundLoad(false);
            else
                HandleStreamedCinematicStart();
        }
        return;
    }
    HandleNextStreamedCinematic();
    if (!m_pCurrentStreamedCinematic || !GetFlag(kFlagCinematicToLoad)) return;
    SetFlag(kFlagLoadingCinematic, true);
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    if (loader.IsRunning()) {
        loader.SetStepCounter(loader.GetStepCounter() + 1);
        if (loader.GetStepCounter() >= kLoadHoldFrames && GetFlag(kFlagCinematicFullscreen) &&
            !GetFlag(kFlagCinematicInProgress))
            loader.WaitForFinish();
        return;
    }
    if (!loader.HasCinematicResult()) {
        if (loader.HasError()) {
            // Tried again from the next frame; a wait for every load to end gives it
            // up instead.
            loader.ClearError();
            if (m_bWaitingForLoads) DropFailedStreamedCinematic();
            return;
        }
        // The first pass only moves the counter from 0 to 1, so the load starts a frame later at
        // the earliest, with kFlagLoadingCinematic already up.
        if (loader.GetStepCounter() == 0) {
            loader.SetStepCounter(1);
            return;
        }
        // The counter stays at 1 here, so this is asked again each frame until the clients are in
        // sync.
        if (!gcNetGameHooks::AreClientsInSync()) return;
        const gcStreamedCinematicConfig* config = m_pCurrentStreamedCinematic;
        loader.LoadStreamedCinematic(config->m_streamedCinematic);
        if (gcNetAuthority::IsServer()) {
            gcNetGameHooks::SendStreamedCinematic(config->m_streamedCinematic, config->m_initiator,
                                                  config->m_bFullscreen);
        }
        SetFlag(kFlagCinematicLoadStarted, true);
        return;
    }
    // Holds the result until the counter reaches 30. If the load ends with the counter at 12, 18
    // more frames pass; a queued region ends the hold at once.
    if (!loader.IsRegionQueued() && loader.GetStepCounter() < kLoadHoldFrames) {
        loader.SetStepCounter(loader.GetStepCounter() + 1);
        return;
    }
    SetFlag(kFlagCinematicToLoad, false);
    gcStreamedCinematic* loaded = loader.PeekCinematicResult();
    // A cancellable cinematic that already has a successor is passed over. If the current slot is
    // occupied instead, nothing starts here: the cleared kFlagCinematicToLoad makes the deletion
    // branch above start it later.
    if (m_nextStreamedCinematic.IsValid() && loaded && loaded->GetCinematic().IsCancellable()) {
        // With kFlagCinematicInProgress down, QueueStreamedCinematic makes the successor current
        // instead of queueing it again; with kFlagLoadingCinematic down, its cancel can reach the
        // cinematic just loaded in the other slot.
        SetFlag(kFlagFullscreenCinematicPlaying | kFlagCinematicLoadStarted | kFlagCinematicInProgress |
                    kFlagLoadingCinematic,
                false);
        const cGUIDT<gcStreamedCinematic> again = m_nextStreamedCinematic;
        m_nextStreamedCinematic = cGUIDT<gcStreamedCinematic>();
        SetFlag(kFlagNextCinematicFullscreen, false);
        m_pCurrentStreamedCinematic = nullptr;
        QueueStreamedCinematic(again);
    } else if (!gcStreamedCinematic::Get()) {
        HandleStreamedCinematicStart();
    }
    loader.TakeCinematicResult();
    loader.SetStepCounter(0);
    SetFlag(kFlagLoadingCinematic, false);
}

// The next request is kept. With kFlagCinematicInProgress down and the current slot empty,
// HandleNextStreamedCinematic queues it afresh.
void gcMap::DropFailedStreamedCinematic() {
    m_pCurrentStreamedCinematic = nullptr;
    SetFlag(kFlagLoadingCinematic | kFlagCinematicToLoad | kFlagCinematicNotStarted | kFlagCinematicInProgress |
                kFlagCinematicLoadStarted | kFlagCinematicFullscreen,
            false);
    gcBackgroundLoader::Get().SetStepCounter(0);
}

// Switches the slots and ends the request even when the other slot is empty.
// kFlagCinematicInProgress stays up, since the cinematic is now playing.
void gcMap::HandleStreamedCinematicStart() {
    const int other = 1 - gcStreamedCinematic::s_nStreamedCinematic;
    gcStreamedCinematic* loaded = gcStreamedCinematic::Get(other);
    const gcStreamedCinematicConfig* config = m_pCurrentStreamedCinematic;
    if (loaded) {
        loaded->AddToWorld();
        // A new instance is always asked for, so this play is never chained onto another of the
        // same initiator.
        if (config && !MapRestoringCapture())
            PlayCinematic(&loaded->GetCinematic(), config->m_initiator, config->m_bFullscreen ? 1.0f : 0.0f,
                          config->m_bFullscreen, true);
    }
    SetFlag(kFlagCinematicNotStarted, false);
    gcStreamedCinematic::s_nStreamedCinematic = other;
    m_pCurrentStreamedCinematic = nullptr;
}

// True when a known follow-up will keep the screen mode of the one in progress. A first cinematic
// that has not started, or a cancellable one in the current slot, gives false.
bool gcMap::IsStreamedCinematicChained() const {
    if (GetFlag(kFlagCinematicNotStarted)) return false;
    const gcStreamedCinematicConfig* config = m_pCurrentStreamedCinematic;
    if (!config && m_nextStreamedCinematic.IsValid()) config = gcGame::FindStreamedCinematicAll(m_nextStreamedCinematic);
    if (!config) return false;
    const gcStreamedCinematic* current = gcStreamedCinematic::Get();
    if (current && current->GetCinematic().IsCancellable()) return false;
    return config->m_bFullscreen == GetFlag(kFlagCinematicFullscreen);
}

void gcMap::RunSkipFrame(cTimeValue dt) {
    // A whole frame, never drawn: the skip flag keeps the draw state as it was.
    PreUpdate(dt);
    Update(dt);
    PostUpdate();
}

// Runs the rest of the cinematic inside this one call, as undrawn frames of fixed length with
// sound and rumble off. The skip flag keeps those frames from entering the skip again.
void gcMap::HandleCinematicSkip() {
    if (IsPaused() || IsExiting() || GetFlag(kFlagCinematicSkip)) return;
    if (!IsFullscreenStreamedCinematicPlaying()) return;
    gcStreamedCinematic* streamed = gcStreamedCinematic::Get();
    gcCinematicInstance* instance = streamed ? streamed->GetInstance() : nullptr;
    if (!instance || !streamed->GetCinematic().IsSkippable()) return;
    if (!SkipPressed()) return;
    if (instance->GetTime() < kSkipMinTicks && !instance->IsChainedStart()) return;

    const float volume = eAudio::s_fMasterVolume;
    eAudio::s_fMasterVolume = 0.0f;
    eInputJoystick::SetMasterRumbleEnabled(false);
    gcUIStackDialog* dialog = nullptr;
    if (gcCinematicUIHooks::s_openStackDialog && gcGame::s_pGame)
        dialog = gcCinematicUIHooks::s_openStackDialog(gcGame::s_pGame->GetCinematicSkipTemplate());
    SetFlag(kFlagCinematicSkip, true);

    const OSTime second = static_cast<OSTime>(cSecondsToTicks(1.0));
    OSTime lastDrawn = OSGetTime();
    int tail = kSkipTailFrames;
    while (cUpdateOS()) {
        RunSkipFrame(eConfigBase::s_updateTime);
        // This test also covers a queued full-screen cinematic, so the skip runs on through a
        // chain of them.
        bool done = ExitRenderLoop() || IsPaused() || !IsFullscreenStreamedCinematicPlaying();
        if (gcGame::s_pGame && (gcGame::s_pGame->GetSettings().GetCaptureFlags() & kRestoreRequested)) done = true;
        gcStreamedCinematic* now = gcStreamedCinematic::Get();
        // The count falls from 4 to 0, so the fourth frame without an instance is the last; it
        // does not start over if an instance appears in between.
        if (!now || !now->GetInstance()) {
            // The frames after the cinematic's end still run undrawn.
            if (--tail <= 0) done = true;
        }
        // Measured in real time, not in simulated frames: the dialog is drawn at most about once a
        // second, so drawing hardly slows the skip.
        if (!done && OSGetTime() - lastDrawn >= second) {
            if (gcCinematicUIHooks::s_drawStackDialog && dialog) gcCinematicUIHooks::s_drawStackDialog(dialog);
            lastDrawn = OSGetTime();
        }
        cThread::Yield();
        if (done) break;
    }
    // A load begun during the skipped frames is finished before sound and normal frames return.
    gcBackgroundLoader::Get().WaitForFinish();
    eAudio::s_fMasterVolume = volume;
    eInputJoystick::SetMasterRumbleEnabled(true);
    SetFlag(kFlagCinematicSkip, false);
    if (gcCinematicUIHooks::s_closeStackDialog && dialog) gcCinematicUIHooks::s_closeStackDialog(dialog);
}
