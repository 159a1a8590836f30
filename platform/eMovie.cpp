// Full-screen movies, the platform-independent half: the movie clock, pause
// nesting, the draw-over callback and the module registration.
#include "platform/eMovie.h"

#include "core/cBuild.h"
#include "platform/eEngine.h"
#include "platform/eVideo.h"

// Puts a clock and a nested pause count on top of the platform player. Constructing a movie makes
// it the current one; without a current movie, Pause and Resume do nothing. Update has the
// platform show a frame, during which OnDraw may be called back, and only then steps the clock.
eMovie* eMovie::s_pCurMovie = nullptr;
eMovie::eDrawCallback eMovie::s_pDrawCallback = nullptr;
void* eMovie::s_pDrawCallbackContext = nullptr;
int eMovie::s_nPauseCount = 0;
float eMovie::s_fVolume = 1.0f;
const float* eMovie::s_pMasterVolume = nullptr;

namespace {
const bool s_moduleInstalled =
    eEngine::SetModuleFunctions(eEngine::kMovie, {&eMovie::Initialize, &eMovie::Uninitialize, nullptr});
}  // namespace

bool eMovie::Initialize() { return true; }

void eMovie::Uninitialize() {}

eMovie::eMovie() { s_pCurMovie = this; }

eMovie::~eMovie() {
    Close();
    s_pCurMovie = nullptr;
    // Pauses left unmatched must not carry over to the next movie.
    s_nPauseCount = 0;
}

bool eMovie::Open(const char* name) { return m_platform.Open(name); }

bool eMovie::Update(cTimeValue* step) {
    // On failure or at the end, *step and the clock stay untouched.
    if (!m_platform.Update()) return false;
    if (step) *step = UpdateTime();
    return true;
}

void eMovie::Close() { m_platform.Close(); }

cTimeValue eMovie::ClockNow() {
    const uint64_t now = eMoviePlatform::GetTime();
    // The first reading sets the start and answers zero.
    if (m_nStartTime == 0) m_nStartTime = now;
    return cTimeValue::FromSeconds(static_cast<float>(cTicksToSeconds(now - m_nStartTime)));
}

cTimeValue eMovie::UpdateTime() {
    const cTimeValue t = ClockNow();
    cTimeValue step = t;
    step -= m_movieTime;
    m_movieTime = t;
    return step;
}

void eMovie::ResetTime() { m_movieTime = ClockNow(); }

void eMovie::Pause() {
    if (!s_pCurMovie) return;
    if (++s_nPauseCount == 1) PlatformPause();
}

void eMovie::Resume() {
    // An unmatched resume would leave the count below zero and swallow the next pause.
    if (!s_pCurMovie || s_nPauseCount <= 0) return;
    // Paused at 2 s and resumed at 5 s, the movie time jumps to 5 s, so an update at 5.1 s steps
    // 0.1 s.
    if (--s_nPauseCount == 0) {
        // The paused interval must never come back as a step.
        s_pCurMovie->ResetTime();
        PlatformResume();
    }
}

void eMovie::SetDrawCallback(eDrawCallback callback, void* context) {
    s_pDrawCallback = callback;
    s_pDrawCallbackContext = context;
}

void eMovie::OnDraw([[maybe_unused]] eDrawContext& dc) {
    // With an external screen, the callback draws only while s_bExternalScreen is set and the
    // frame rate only while it is clear; without one, both draw.
    const bool external = eVideo::HasExternalScreen();
    if ((!external || eVideo::s_bExternalScreen) && s_pDrawCallback) s_pDrawCallback(dc, s_pDrawCallbackContext);
#if ENGINE_DEV
    if (!external || !eVideo::s_bExternalScreen) eVideo::DrawFPS(dc);
#endif
}
