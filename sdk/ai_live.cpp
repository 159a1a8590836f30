// The audio output on the host's default audio device. Each played period goes into a
// queue the device's callback (on SDL's audio thread) takes from: the callback waits
// for 40 ms of sound before it starts, and starts waiting again when the queue runs
// dry (an underrun, counted once a gap); a queue past 80 ms loses its oldest frames,
// so the sound stays within about 100 ms of the picture when the device is slower.
#include "sdk/ai_live.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "sdk/host_env.h"
#include "sdk/host_sdl.h"
#include "sdk/host_sound.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_time.h"

namespace ailive {

namespace {

#define AILIVE_SDL_FUNCTIONS(X)                                                                      \
    X(SDL_GetError) X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice)

struct SdlApi {
    AILIVE_SDL_FUNCTIONS(HOSTSDL_POINTER)
};

// SDL's audio, or null when the library cannot be opened (said once).
const SdlApi* Sdl() {
    static const SdlApi* const api = []() -> const SdlApi* {
        const char* why = nullptr;
        void* lib = hostsdl::Library(&why);
        if (!lib) {
            std::fprintf(stderr, "sound: no SDL library (%s); playing without sound\n", why);
            return nullptr;
        }
        static SdlApi loaded;
        bool all = true;
        AILIVE_SDL_FUNCTIONS(HOSTSDL_LOAD)
        if (!all) {
            std::fprintf(stderr, "sound: the SDL library lacks a function; playing without sound\n");
            return nullptr;
        }
        return &loaded;
    }();
    return api;
}

constexpr u32 kStartMs = 40;   // queued before the device starts or starts again
constexpr u32 kMostMs = 80;    // the most kept queued
constexpr u32 kRingMs = 250;   // room for the queue and a period beyond it

struct Live {
    std::mutex lock;
    std::condition_variable changed;
    SDL_AudioDeviceID device = 0;
    u32 rate = 0;
    bool failed = false;   // said once: no library or no device
    bool atExit = false;
    // The queue of stereo frames: `fill` frames from `head`, in a ring of `ring.size() / 2`.
    std::vector<s16> ring;
    size_t head = 0, fill = 0;
    size_t start = 0, most = 0;  // in frames, at the rate
    bool waiting = true;         // for `start` frames before the device takes any
    bool paused = true;          // no periods come: running dry is no underrun
    u32 underruns = 0;
    u64 dropped = 0;
};

Live& L() {
    static Live* l = new Live;  // SDL's audio thread may outlive static destruction
    return *l;
}

// SDL's audio thread: the device's next block from the queue, silence where it has none.
void Feed(void*, Uint8* stream, int len) {
    Live& l = L();
    s16* out = reinterpret_cast<s16*>(stream);
    const size_t want = static_cast<size_t>(len) / 4;
    size_t n = 0;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        const size_t frames = l.ring.size() / 2;
        // With the periods stopped, what is left plays out without waiting for more.
        if (l.waiting && l.fill > 0 && (l.fill >= l.start || l.paused)) l.waiting = false;
        if (!l.waiting && frames) {
            n = std::min(want, l.fill);
            for (size_t i = 0; i < n; ++i) {
                const size_t at = (l.head + i) % frames;
                out[i * 2] = l.ring[at * 2];
                out[i * 2 + 1] = l.ring[at * 2 + 1];
            }
            l.head = (l.head + n) % frames;
            l.fill -= n;
            if (n < want) {
                if (!l.paused) ++l.underruns;
                l.waiting = true;
            }
        }
        l.changed.notify_all();
    }
    std::memset(out + n * 2, 0, (want - n) * 4);
}

void CloseAtExit() { Close(); }

}  // namespace

void Open(u32 rateHz) {
    Live& l = L();
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (l.failed || (l.device && l.rate == rateHz)) return;
    }
    // Off when asked, and in an unthrottled run, whose sound comes faster than it plays.
    if (!host::SettingFlag("ENGINE_AUDIO", true) || host::SettingFlag("ENGINE_UNTHROTTLED") ||
        host::ClockOnRetraces())
        return;
    Close();
    const SdlApi* api = Sdl();
    if (!api) {
        std::lock_guard<std::mutex> guard(l.lock);
        l.failed = true;
        return;
    }
    const SdlApi& sdl = *api;
    // The host keeps its own signal handling.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "sound: no audio device (%s); playing without sound\n", sdl.SDL_GetError());
        std::lock_guard<std::mutex> guard(l.lock);
        l.failed = true;
        return;
    }
    {
        std::lock_guard<std::mutex> guard(l.lock);
        l.ring.assign(static_cast<size_t>(rateHz) * kRingMs / 1000 * 2, 0);
        l.head = l.fill = 0;
        l.start = static_cast<size_t>(rateHz) * kStartMs / 1000;
        l.most = static_cast<size_t>(rateHz) * kMostMs / 1000;
        l.waiting = l.paused = true;
        l.rate = rateHz;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rateHz);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;  // 16 ms at 32 kHz
    want.callback = Feed;
    // No changes allowed: SDL converts to whatever the device takes. The device opens
    // paused, and SDL runs the callback with its own lock held: it is never called
    // with ours held.
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = sdl.SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        std::fprintf(stderr, "sound: no audio device (%s); playing without sound\n", sdl.SDL_GetError());
        sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::lock_guard<std::mutex> guard(l.lock);
        l.failed = true;
        return;
    }
    {
        std::lock_guard<std::mutex> guard(l.lock);
        l.device = device;
        if (!l.atExit) {
            l.atExit = true;
            atexit(CloseAtExit);
        }
    }
    sdl.SDL_PauseAudioDevice(device, 0);
}

void Play(const s16* samples, size_t count) {
    Live& l = L();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!l.device) return;
    l.paused = false;
    const size_t frames = l.ring.size() / 2;
    size_t n = count / 2;
    if (n > l.most) {
        // A block longer than the queue may hold: only its end can be in time.
        l.dropped += n - l.most;
        samples += (n - l.most) * 2;
        n = l.most;
    }
    if (l.fill + n > l.most) {
        const size_t drop = l.fill + n - l.most;
        l.head = (l.head + drop) % frames;
        l.fill -= drop;
        l.dropped += drop;
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t at = (l.head + l.fill + i) % frames;
        l.ring[at * 2] = samples[i * 2];
        l.ring[at * 2 + 1] = samples[i * 2 + 1];
    }
    l.fill += n;
}

void Pause() {
    Live& l = L();
    std::lock_guard<std::mutex> guard(l.lock);
    l.paused = true;
}

void Close() {
    Live& l = L();
    SDL_AudioDeviceID device;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        device = l.device;
        l.device = 0;
        l.fill = 0;
        l.waiting = l.paused = true;
    }
    // Outside the lock: closing waits for the audio thread, whose callback takes it.
    if (device) {
        const SdlApi& sdl = *Sdl();
        sdl.SDL_CloseAudioDevice(device);
        sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

}  // namespace ailive

u32 HostSoundUnderruns() {
    ailive::Live& l = ailive::L();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.underruns;
}

u64 HostSoundFramesDropped() {
    ailive::Live& l = ailive::L();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.dropped;
}

namespace host {

bool AILiveOpen() {
    ailive::Live& l = ailive::L();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.device != 0;
}

u32 AILiveQueuedFrames() {
    ailive::Live& l = ailive::L();
    std::lock_guard<std::mutex> guard(l.lock);
    return static_cast<u32>(l.fill);
}

bool WaitForAILive(u32 queuedAtMost, u32 underrunsAtLeast, int timeoutMs) {
    ailive::Live& l = ailive::L();
    std::unique_lock<std::mutex> guard(l.lock);
    return l.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return l.fill <= queuedAtMost && l.underruns >= underrunsAtLeast; });
}

void ResetAILive() {
    ailive::Close();
    ailive::Live& l = ailive::L();
    std::lock_guard<std::mutex> guard(l.lock);
    l.failed = false;
    l.underruns = 0;
    l.dropped = 0;
}

}  // namespace host
