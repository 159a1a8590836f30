// Audio interface stand-in: a timer thread plays the programmed block once per
// period (length / 4 stereo samples at the output rate) and then runs the DMA
// callback as an interrupt handler; tests may step the periods themselves. What is
// played can be captured for a test, and written to the WAV file ENGINE_AUDIO_WAV
// names (its header kept complete after every block, so a program that stops
// abruptly still leaves a whole file), and played on the host's audio device
// (ai_live.cpp): the same samples as the file.
#include "sdk/ai.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/ai_live.h"
#include "sdk/ax.h"
#include "sdk/host_env.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_ax.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/os.h"

namespace {

using Clock = std::chrono::steady_clock;

struct AudioInterface {
    std::mutex lock;
    std::condition_variable changed;
    bool initialized = false;
    AIDCallback callback = nullptr;
    void* start = nullptr;
    u32 length = 0;
    bool running = false;
    u32 rate = AI_SAMPLERATE_32KHZ;
    bool manual = false;
    bool threadStarted = false;
    u64 periods = 0;
    bool capturing = false;
    std::vector<s16> capture;
    int wavFile = -1;  // ENGINE_AUDIO_WAV's file while open
    u32 wavBytes = 0;
    bool wavAtExit = false;
    // Serialises whole periods, whether the timer or a test runs them.
    std::mutex periodLock;
    // With the OS clock on retraces, periods are counted from this clock time and
    // period count, for the block size and rate they were anchored with.
    bool anchored = false;
    OSTime anchorTicks = 0;
    u64 anchorPeriods = 0;
    u32 anchorLength = 0;
    u32 anchorRate = 0;
};

AudioInterface& A() {
    static AudioInterface* a = new AudioInterface;  // the timer thread outlives static destruction
    return *a;
}

u32 RateHz(u32 rate) { return rate == AI_SAMPLERATE_48KHZ ? 48000u : 32000u; }

// The 44-byte header of a 16-bit stereo PCM WAV file holding `dataBytes` of samples.
void WavHeader(unsigned char h[44], u32 dataBytes, u32 sampleRate) {
    auto put32 = [h](int at, u32 v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    auto put16 = [h](int at, u32 v) {
        h[at] = static_cast<unsigned char>(v);
        h[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    memcpy(h, "RIFF", 4);
    put32(4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, 2);  // stereo
    put32(24, sampleRate);
    put32(28, sampleRate * 4);
    put16(32, 4);
    put16(34, 16);
    memcpy(h + 36, "data", 4);
    put32(40, dataBytes);
}

// Samples as little-endian bytes, whatever the host's order.
void PutSamples(std::vector<unsigned char>& out, const s16* s, size_t count) {
    out.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out[i * 2] = static_cast<unsigned char>(s[i]);
        out[i * 2 + 1] = static_cast<unsigned char>(static_cast<u16>(s[i]) >> 8);
    }
}

// With a.lock held.
bool WriteAll(int fd, const unsigned char* p, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t w = at < 0 ? write(fd, p, n) : pwrite(fd, p, n, at);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        if (at >= 0) at += w;
    }
    return true;
}

void CloseWav(AudioInterface& a) {
    if (a.wavFile < 0) return;
    close(a.wavFile);
    a.wavFile = -1;
}

void CloseWavAtExit();

// With a.lock held: opens the file ENGINE_AUDIO_WAV names, when it is set.
void OpenWav(AudioInterface& a) {
    const char* path = host::SettingText("ENGINE_AUDIO_WAV");
    if (a.wavFile >= 0 || !path) return;
    a.wavFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (a.wavFile < 0) {
        fprintf(stderr, "ENGINE_AUDIO_WAV: cannot write %s\n", path);
        return;
    }
    a.wavBytes = 0;
    unsigned char h[44];
    WavHeader(h, 0, RateHz(a.rate));
    if (!WriteAll(a.wavFile, h, sizeof h, -1)) CloseWav(a);
    if (!a.wavAtExit) {
        a.wavAtExit = true;
        atexit(CloseWavAtExit);
    }
}

// With a.lock held: one played block, and the header's sizes brought up to date.
void AppendWav(AudioInterface& a, const s16* samples, size_t count) {
    std::vector<unsigned char> bytes;
    PutSamples(bytes, samples, count);
    unsigned char h[44];
    WavHeader(h, a.wavBytes + static_cast<u32>(bytes.size()), RateHz(a.rate));
    if (!WriteAll(a.wavFile, bytes.data(), bytes.size(), -1) || !WriteAll(a.wavFile, h, sizeof h, 0)) {
        CloseWav(a);
        return;
    }
    a.wavBytes += static_cast<u32>(bytes.size());
}

// Runs as the interrupt handler: the callback is taken here, so one registered
// with interrupts disabled is never missed or run after its removal.
void CallHandler() {
    AudioInterface& a = A();
    AIDCallback cb;
    {
        std::lock_guard<std::mutex> guard(a.lock);
        cb = a.running ? a.callback : nullptr;
    }
    if (cb) cb();
}

// Plays the programmed block, then lets the callback program the next one.
void RunPeriod() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> period(a.periodLock);
    {
        std::lock_guard<std::mutex> guard(a.lock);
        if (!a.running || !a.start || a.length == 0) return;
        const s16* played = static_cast<const s16*>(a.start);
        if (a.capturing) a.capture.insert(a.capture.end(), played, played + a.length / 2);
        if (a.wavFile >= 0) AppendWav(a, played, a.length / 2);
        ailive::Play(played, a.length / 2);
        ++a.periods;
        a.changed.notify_all();
    }
    host::RunInterruptHandler(CallHandler);
}

void TimerLoop() {
    AudioInterface& a = A();
    std::unique_lock<std::mutex> guard(a.lock);
    Clock::time_point next = Clock::now();
    for (;;) {
        // On the retrace clock the retraces play the periods (RunAIPeriodsDue); the
        // timer looks again now and then in case the clock goes back to real time.
        if (host::ClockOnRetraces()) {
            a.changed.wait_for(guard, std::chrono::milliseconds(20));
            next = Clock::now();
            continue;
        }
        a.changed.wait(guard, [&a] { return a.running && !a.manual && a.length != 0; });
        auto period = std::chrono::nanoseconds(static_cast<u64>(a.length / 4) * 1000000000ull / RateHz(a.rate));
        Clock::time_point now = Clock::now();
        if (next + 8 * period < now) next = now;  // fell far behind (stopped, suspended): start afresh
        if (now < next) {
            a.changed.wait_until(guard, next);
            continue;  // the state may have changed meanwhile
        }
        next += period;
        guard.unlock();
        RunPeriod();
        guard.lock();
    }
}

void StartThread(AudioInterface& a) {
    if (a.threadStarted) return;
    a.threadStarted = true;
    std::thread(TimerLoop).detach();
}

void CloseWavAtExit() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    CloseWav(a);
}

}  // namespace

void AIInit(u8*) {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    a.initialized = true;
    OpenWav(a);
    ailive::Open(RateHz(a.rate));
    StartThread(a);
}

BOOL AIIsInitialized() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    return a.initialized;
}

AIDCallback AIRegisterDMACallback(AIDCallback callback) {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    AIDCallback old = a.callback;
    a.callback = callback;
    return old;
}

void AIInitDMA(void* start, u32 length) {
    if (reinterpret_cast<uintptr_t>(start) % 32 != 0 || length == 0 || length % 32 != 0 || !start)
        OSPanic(__FILE__, __LINE__, "AIInitDMA: bad block %p, %u bytes\n", start, length);
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    a.start = start;
    a.length = length;
    a.changed.notify_all();
}

void AIStartDMA() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    a.running = true;
    StartThread(a);
    a.changed.notify_all();
}

void AIStopDMA() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    a.running = false;
    a.changed.notify_all();
    ailive::Pause();
}

BOOL AIGetDMAEnableFlag() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    return a.running;
}

void* AIGetDMAStartAddr() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    return a.start;
}

u32 AIGetDMALength() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    return a.length;
}

u32 AIGetDSPSampleRate() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    return a.rate;
}

void AISetDSPSampleRate(u32 rate) {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    a.rate = rate == AI_SAMPLERATE_48KHZ ? AI_SAMPLERATE_48KHZ : AI_SAMPLERATE_32KHZ;
    a.changed.notify_all();
    if (a.initialized) ailive::Open(RateHz(a.rate));
}

namespace host {

void SetAIManualStepping(bool manual) {
    AudioInterface& a = A();
    {
        std::lock_guard<std::mutex> guard(a.lock);
        a.manual = manual;
        a.changed.notify_all();
    }
    // A period the timer had already begun finishes before this returns.
    std::lock_guard<std::mutex> period(a.periodLock);
}

void StepAIDMA(int periods) {
    for (int i = 0; i < periods; ++i) RunPeriod();
}

void RunAIPeriodsDue() {
    AudioInterface& a = A();
    u64 missing = 0;
    {
        std::lock_guard<std::mutex> guard(a.lock);
        if (!a.running || a.manual || a.length == 0 || !a.start) {
            a.anchored = false;
            return;
        }
        const OSTime now = OSGetTime();
        if (!a.anchored || a.anchorLength != a.length || a.anchorRate != a.rate) {
            a.anchored = true;
            a.anchorTicks = now;
            a.anchorPeriods = a.periods;
            a.anchorLength = a.length;
            a.anchorRate = a.rate;
            return;
        }
        // Periods of length / 4 samples at the rate, counted in timer ticks.
        const __int128 elapsed = now - a.anchorTicks;
        const __int128 perPeriod = static_cast<__int128>(a.length / 4) * OS_TIMER_CLOCK;
        const u64 due = a.anchorPeriods + static_cast<u64>(elapsed * RateHz(a.rate) / perPeriod);
        if (due > a.periods) missing = due - a.periods;
    }
    for (u64 i = 0; i < missing; ++i) RunPeriod();
}

u64 AIDMAPeriods() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    return a.periods;
}

bool WaitForAIDMAPeriods(u64 count, int timeoutMs) {
    AudioInterface& a = A();
    std::unique_lock<std::mutex> guard(a.lock);
    return a.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return a.periods >= count; });
}

void StartAICapture() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    a.capturing = true;
}

void StopAICapture() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    a.capturing = false;
}

std::vector<s16> TakeAICapture() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    std::vector<s16> out;
    out.swap(a.capture);
    return out;
}

u32 AISampleRateHz() { return RateHz(AIGetDSPSampleRate()); }

bool WriteWav(const std::string& path, const std::vector<s16>& stereo, u32 sampleRate) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<unsigned char> bytes;
    PutSamples(bytes, stereo.data(), stereo.size());
    unsigned char h[44];
    WavHeader(h, static_cast<u32>(bytes.size()), sampleRate);
    bool ok = fwrite(h, 1, sizeof h, f) == sizeof h && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

void CloseAIWav() {
    AudioInterface& a = A();
    std::lock_guard<std::mutex> guard(a.lock);
    CloseWav(a);
}

void ResetAI() {
    AudioInterface& a = A();
    {
        std::lock_guard<std::mutex> guard(a.lock);
        a.running = false;
        a.changed.notify_all();
    }
    std::lock_guard<std::mutex> period(a.periodLock);  // let a running period end
    ResetAILive();
    if (AXIsInit()) AXQuit();
    ResetAX();
    ResetMIX();
    std::lock_guard<std::mutex> guard(a.lock);
    CloseWav(a);
    a.callback = nullptr;
    a.start = nullptr;
    a.length = 0;
    a.rate = AI_SAMPLERATE_32KHZ;
    a.manual = false;
    a.capturing = false;
    a.capture.clear();
}

}  // namespace host
