// The audio facade as far as the platform shell uses it: global pause, resume and
// stop, the per-frame update, the master volume, and bringing the console's audio up.
#pragma once
#include "core/cMemPool.h"
#include "core/cTimeValue.h"

struct mOCS;
struct mVec3;

class eAudio {
public:
    // Master volume; the movie player scales its volume by it.
    static float s_fMasterVolume;
    // Nesting count of PauseAllSounds.
    static int s_nAllPausedCount;

    // Two pauses need two resumes before sound runs again.
    static void PauseAllSounds();
    static void ResumeAllSounds();
    static bool IsPaused() { return s_nAllPausedCount > 0; }

    // Stops every sound; with wait also waits until the voices have stopped.
    static void StopAllSounds(bool wait);
    // Number of StopAllSounds calls since start-up (each ends every sound then running).
    static int GetStopCount() { return s_nStopCount; }

    // One audio update with the listeners of this frame (none from full-screen loops).
    static void Update(cTimeValue step, int listeners, const mOCS* frames, const mVec3* velocities);
    // Audio time advanced by the updates made while not paused.
    static cTimeValue GetAudioTime() { return s_audioTime; }

private:
    static int s_nStopCount;
    static cTimeValue s_audioTime;
};

class eAudioPlatform {
public:
    // Brings up the console's audio (the mixer and its DMA output); false on failure.
    static bool Initialize();
    // Stops all sounds and frees what Initialize set up.
    static void Uninitialize();
    static bool IsInitialized() { return s_bInitialized; }

    // Memory of the stream readers ("Audio Stream Pool").
    static cStaticMemPool s_streamPool;

private:
    static bool s_bInitialized;
};
