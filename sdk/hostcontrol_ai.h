// Host-side controls of the audio output stand-in: run DMA periods from a test
// instead of the timer thread, capture what was played, and write it as a WAV.
// Engine code never includes this header.
#pragma once
#include <string>
#include <vector>

#include "sdk/types.h"

namespace host {

// While manual, the timer thread runs no period; StepAIDMA runs them instead.
void SetAIManualStepping(bool manual);
// Runs `periods` DMA periods on the calling thread (which must not have
// interrupts disabled): each plays the programmed block, then runs the callback.
// Periods run only while DMA is started.
void StepAIDMA(int periods);
// With the OS clock on retraces (host::SetClockOnRetraces), the timer thread plays
// nothing: each retrace runs here, on the calling thread, the periods the clock has
// come to since the DMA started (the first call after a start only notes the time).
void RunAIPeriodsDue();
// Periods played since start-up (timer thread and StepAIDMA together).
u64 AIDMAPeriods();
// Waits until at least `count` periods have played or `timeoutMs` has passed;
// answers whether the count was reached.
bool WaitForAIDMAPeriods(u64 count, int timeoutMs);

// Capture of the played blocks as interleaved stereo samples (left, right).
void StartAICapture();
void StopAICapture();
std::vector<s16> TakeAICapture();
// Writes interleaved stereo samples as a 16-bit PCM WAV file.
bool WriteWav(const std::string& path, const std::vector<s16>& stereo, u32 sampleRate);
// AIInit opens the WAV file ENGINE_AUDIO_WAV names (when set and none is open) and
// every period appends what it played; this closes it (as the program's exit does).
void CloseAIWav();
// The output rate in Hz for the current AI setting.
u32 AISampleRateHz();

// The live output on the host's audio device (ENGINE_AUDIO, on unless 0; never in an
// unthrottled run), opened by AIInit: whether it is open, the stereo frames queued
// for it and not yet taken, and a wait until at most `queuedAtMost` are and the
// device has run dry at least `underrunsAtLeast` times (false when `timeoutMs`
// passed first). Its counts are HostSoundUnderruns and HostSoundFramesDropped
// (sdk/host_sound.h).
bool AILiveOpen();
u32 AILiveQueuedFrames();
bool WaitForAILive(u32 queuedAtMost, u32 underrunsAtLeast, int timeoutMs);
// Closes the device and clears its counts; the next AIInit opens it again.
void ResetAILive();

// Runs `handler` as an interrupt handler: with interrupts disabled, and with
// OSEnableInterrupts inside it letting no thread run (as on the console).
void RunInterruptHandler(void (*handler)());

// The mixer's audio frames mixed since start-up.
u64 AXFramesMixed();

// Whether the locked cache is on.
bool LockedCacheEnabled();

// Back to the state at start-up: DMA stopped, no callback, nothing programmed,
// 32 kHz, manual stepping off, capture off and empty, no WAV file, the live output
// closed (ResetAILive); the mixer is
// shut down with every voice freed and every mixer setting released.
void ResetAI();

}  // namespace host
