// Full-screen movies: a frame loop of their own around the platform movie player,
// with sounds paused, an optional cinematic overlay for subtitles and voice-over,
// the player's skip, the pause behind game-pausing dialogs, and the render-thread
// hand-over when the map draws on its own thread.
#include "game/gcGame.h"

#include "audio/eAudio.h"
#include "core/cApp.h"
#include "core/cThread.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcCinematicUIHooks.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "game/gcPlayer.h"
#include "game/gcScriptNodeHooks.h"
#include "game/gcStreamedCinematic.h"
#include "platform/eConfigBase.h"
#include "platform/eInput.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "platform/eMovie.h"
#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "render/eRenderLoop.h"
#include "sdk/os.h"

namespace {

// The generic button that skips a movie.
constexpr int kMovieSkipButton = 40;

// Runs two audio updates at points where no frame loop is going: right after the sounds are paused
// and right after they are resumed.
void UpdateAudioTwice() {
    for (int i = 0; i < 2; ++i) eAudio::Update(eConfigBase::s_updateTime, 0, nullptr, nullptr);
}

// Any non-zero state of the skip button counts, so a held button is enough. The key and mouse
// loops are fallbacks, reached only when the controller reports nothing.
bool MovieSkipPressed(int controller) {
    if (gcScriptNodeHooks::ControllerState(0, kMovieSkipButton, controller) != 0.0f) return true;
    // Neither device exists on this console; where they do, any press skips.
    for (const auto& key : eInputKeyboard::s_state.keys)
        if (key.m_bPressed) return true;
    for (const auto& button : eInputMouse::s_state.buttons)
        if (button.m_bPressed) return true;
    return false;
}

}  // namespace

// Despite being const, this is what resumes the movie. With one dialog open at the start, a second
// makes the count 2 and pauses it; once the count is back to 1, the movie resumes here and the
// waiting loop is told to end.
bool gcGame::eMoviePauseExitCheck::ExitRenderLoop() const {
    if (gcCinematicUIHooks::PausingDialogCount() <= m_nPausingDialogs && eMovie::IsPaused()) eMovie::Resume();
    return !eMovie::IsPaused();
}

void gcGame::OnMovieDraw(eDrawContext& dc, void* instance) {
    if (instance) static_cast<const gcCinematicInstance*>(instance)->DrawUI(dc);
}

int gcGame::PlayMovie(const char* name, bool skippable, gcCinematic* cinematic,
                      const cGUIDT<gcStreamedCinematic>& streamed, cHandle participant, float startTime) {
    // Nothing has been touched yet, so a call made while another movie is paused leaves the sounds
    // and the render thread as they were.
    if (eMovie::IsPaused()) return kMovieRefused;
    eAudio::PauseAllSounds();
    UpdateAudioTwice();
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    gcMap* map = gcMap::s_pMap;
    // The order matters: queue, wait for the loader, then handle the result, so that the lookup of
    // the current streamed cinematic further down finds what was loaded.
    if (map && streamed.IsValid()) {
        map->QueueStreamedCinematic(streamed);
        loader.WaitForFinish();
        map->HandleStreamedCinematicLoading();
    }
    loader.WaitForFinish();

    // Remembered for the whole call, because the hand-over here and the hand-back at the end must
    // come as a pair. No return lies between them.
    const bool pipelined = eVideo::GetRenderThreadId() != cThread::GetCurrentThreadId();
    if (pipelined) {
        // The caller runs inside a map frame whose last frame may still be drawing on
        // the render thread: the movie draws from this thread only once that is done.
        if (map) gcMap::s_renderLoop.WaitForFinish();
        eVideo::SetAsRenderThread(true);
        eVideo::Flip();
    }

    eMovie* movie = new eMovie();
    const bool opened = movie->Open(name ? name : "");
    bool skipped = false;
    // A movie that fails to open skips only this block; the sounds and the render thread are still
    // restored below.
    if (opened) {
        const int controller = gcPlayer::s_nLocalControllerId[0];
        gcCinematicInstance* instance = nullptr;
        // A valid streamed id takes precedence over `cinematic`. If no streamed cinematic is
        // current, the movie simply plays without an overlay.
        if (streamed.IsValid()) {
            if (gcStreamedCinematic* current = gcStreamedCinematic::Get()) instance = current->GetInstance();
        } else if (cinematic) {
            instance = gcMap::PlayCinematic(cinematic, participant, startTime, false, false);
        }
        gcUI* ui = gcCinematicUIHooks::s_createLocalUI ? gcCinematicUIHooks::s_createLocalUI() : nullptr;
        if (instance) instance->SetUI(ui);
        eMovie::SetDrawCallback(&gcGame::OnMovieDraw, instance);

        const OSTime start = OSGetTime();
        const OSTime second = static_cast<OSTime>(cSecondsToTicks(1.0));
        eMoviePauseExitCheck check;
        check.m_nPausingDialogs = gcCinematicUIHooks::PausingDialogCount();
        cTimeValue t;
        eInput::RecheckPresent();
        bool skip = false;
        // When cUpdateOS ends the loop, `skipped` stays false and the result is kMoviePlayed.
        while (cUpdateOS() && movie->Update(&t)) {
            eInput::Update(t, true, true);
            Update(t);
            // The press was noted at the end of the previous pass, so the movie, the input and the
            // game each get one more update before the loop is left.
            if (skip) {
                skipped = true;
                break;
            }
            if (instance) {
                if (instance->Update(t)) {
                    instance->UpdateUI(t);
                } else {
                    // It ended first: the movie goes on without its overlay.
                    if (instance->IsDestroyed()) gcCinematic::FreeDynamicInstance(instance);
                    instance = nullptr;
                    // The callback must drop the old pointer at once, since the instance may just
                    // have been freed and the next draw would use it.
                    eMovie::SetDrawCallback(&gcGame::OnMovieDraw, nullptr);
                }
            }
            if (!eMovie::IsPaused() && gcCinematicUIHooks::PausingDialogCount() > check.m_nPausingDialogs)
                eMovie::Pause();
            if (eMovie::IsPaused()) {
                if (gcInterfaceHooks::s_runFullscreenLoop) {
                    gcInterfaceHooks::RunFullscreenLoop(nullptr, check);
                } else {
                    while (cUpdateOS() && !check.ExitRenderLoop()) cThread::Yield();
                }
            }
            // Presses count only after the first second, so the press that started the movie does
            // not skip it. Time spent paused counts towards that second.
            if (skippable && OSGetTime() - start > second && MovieSkipPressed(controller)) skip = true;
        }
        // The instance is stopped before its UI is destroyed below, because it was given that UI.
        if (instance) instance->Stop(true);
        movie->Close();
        eMovie::SetDrawCallback(nullptr, nullptr);
        if (ui && gcCinematicUIHooks::s_destroyLocalUI) gcCinematicUIHooks::s_destroyLocalUI(ui);
    }

    eInput::ResetIdleTime();
    eAudio::ResumeAllSounds();
    UpdateAudioTwice();
    if (pipelined) {
        // One frame holding nothing but a clear is drawn while this thread still has the
        // rendering.
        eDrawContext dc;
        if (dc.BeginFrame()) {
            dc.Clear(eDrawContext::kClearColor, 0, 1.0f, 0, nullptr);
            dc.EndFrame();
        }
        eVideo::SetAsRenderThread(false);
    }
    const int result = !opened ? kMovieNotOpened : skipped ? kMovieSkipped : kMoviePlayed;
    delete movie;
    return result;
}
