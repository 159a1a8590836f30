// Full-screen movies: one movie at a time, opened by name, stepped once per frame
// on its own clock, pausable, with a callback that draws over each frame.
#pragma once
#include <cstdint>

#include "core/cTimeValue.h"

class eDrawContext;
struct THPTextureSet;

// Seconds of OS timer ticks; the timer runs at a quarter of the bus clock.
double cTicksToSeconds(unsigned long long ticks);

// The console half: drives the movie player on "Movies/<name>.thp", converts each
// decoded frame from its YUV planes while drawing it over the whole screen, and
// double-buffers the frame planes.
class eMoviePlatform {
public:
    eMoviePlatform() = default;
    eMoviePlatform(const eMoviePlatform&) = delete;
    eMoviePlatform& operator=(const eMoviePlatform&) = delete;

    // False with the player shut down again and nothing held.
    bool Open(const char* name);
    // Shows one frame; false once the last frame has been shown, on a decode failure
    // or when nothing is open.
    bool Update();
    // Nothing happens on a closed movie.
    void Close();
    bool IsOpen() const { return m_pWorkBuffer != nullptr; }

    // The player's read-wait callback: hands a disc problem to the game's handler.
    static void ReadCallback(long status);

    // The decoded frame drawn as one screen-filling quad in a begun frame, then the
    // game's draw callback.
    void DrawFrame(eDrawContext& dc, THPTextureSet* frame, float u0, float u1);
    void SetRenderState(eDrawContext& dc, THPTextureSet* frame, int width, int height);
    void RestoreRenderState(eDrawContext& dc);
    void SetOrtho(eDrawContext& dc, float top, float bottom, float left, float right);

    // The horizontal texture range the frame is drawn with on the present display.
    static void GetTextureRange(float* u0, float* u1);
    // The OS clock.
    static uint64_t GetTime();

    // Video as the player reports it.
    struct eVideoInfo {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t videoType = 0;
    };
    struct eAudioInfo {
        uint32_t channels = 0;
        uint32_t frequency = 0;
        uint32_t samplesPerFrame = 0;
        uint32_t tracks = 0;
    };
    const eVideoInfo& GetVideoInfo() const { return m_videoInfo; }
    const eAudioInfo& GetAudioInfo() const { return m_audioInfo; }

private:
    // Back to closed after a failed open: the player shut down, the buffer freed.
    void AbandonOpen();

    eVideoInfo m_videoInfo;
    eAudioInfo m_audioInfo;
    // Spare frame planes followed by the player's memory; null while closed.
    void* m_pWorkBuffer = nullptr;
    unsigned char* m_pSpareY = nullptr;
    unsigned char* m_pSpareU = nullptr;
    unsigned char* m_pSpareV = nullptr;
};

class eMovie {
public:
    typedef void (*eDrawCallback)(eDrawContext& dc, void* context);

    eMovie();
    ~eMovie();
    eMovie(const eMovie&) = delete;
    eMovie& operator=(const eMovie&) = delete;

    bool Open(const char* name);
    // False when the movie has ended or failed; otherwise the clock's growth since
    // the last update goes to *step (when given).
    bool Update(cTimeValue* step);
    void Close();

    // The movie clock's growth since the last update or reset, in 1/600 s.
    cTimeValue UpdateTime();
    // Moves the movie clock to now without answering a step.
    void ResetTime();

    // Pauses nest; a paused movie is one whose owner stops calling Update.
    static void Pause();
    static void Resume();
    static bool IsPaused() { return s_nPauseCount > 0; }

    static void SetDrawCallback(eDrawCallback callback, void* context);
    // Draws over the frame: the callback, and the frame-rate overlay in the
    // development build.
    static void OnDraw(eDrawContext& dc);

    // The module's entry points; there is nothing to set up.
    static bool Initialize();
    static void Uninitialize();

    uint64_t GetStartTime() const { return m_nStartTime; }
    cTimeValue GetMovieTime() const { return m_movieTime; }
    eMoviePlatform& GetPlatform() { return m_platform; }

    static eMovie* s_pCurMovie;
    static eDrawCallback s_pDrawCallback;
    static void* s_pDrawCallbackContext;
    static int s_nPauseCount;
    // The movie's share of the master volume.
    static float s_fVolume;
    // The sound's master volume, pointed at by the audio layer from the start; full
    // while it is not.
    static const float* s_pMasterVolume;
    static float MasterVolume() { return s_pMasterVolume ? *s_pMasterVolume : 1.0f; }

private:
    // Nothing to do on this console: the player keeps running while paused.
    static void PlatformPause() {}
    static void PlatformResume() {}
    // The clock since the first update or reset.
    cTimeValue ClockNow();

    uint64_t m_nStartTime = 0;  // OS ticks; 0 until the clock first runs
    cTimeValue m_movieTime;
    eMoviePlatform m_platform;
};
