// Global sound state: master volume, nested pause, stop requests and the audio clock.
#include "audio/eAudio.h"

float eAudio::s_fMasterVolume = 1.0f;
int eAudio::s_nAllPausedCount = 0;
int eAudio::s_nStopCount = 0;
cTimeValue eAudio::s_audioTime;

void eAudio::PauseAllSounds() { ++s_nAllPausedCount; }

void eAudio::ResumeAllSounds() {
    // An unmatched resume must not leave the count negative, or the next pause
    // would not pause anything.
    if (s_nAllPausedCount > 0) --s_nAllPausedCount;
}

void eAudio::StopAllSounds(bool) {
    // No voice plays yet, so there is nothing to wait for.
    ++s_nStopCount;
}

void eAudio::Update(cTimeValue step, int, const mOCS*, const mVec3*) {
    if (!IsPaused()) s_audioTime += step;
}
