// The environment-map cache's entries and the thread that turns six captured faces
// into a cube's mip chain with seamless borders.
#pragma once
#include "core/cHandle.h"
#include "core/cLock.h"
#include "core/cThread.h"
#include "math/eColor.h"
#include "platform/eEnvironmentMapPlatform.h"

class eEnvironmentMap;

// One of the cache's ten cubes. Faces done is shared with the compressor thread
// and only touched under the entry's lock.
class eEnvironmentMapCacheEntry {
public:
    // No map, last used 0, weight 0, no face rendered, and none done.
    void Reset();
    void ResetFaceCount() { SetFaceCount(0); }
    void SetFaceCount(int faces);
    int GetFaceCount() const;

    eEnvironmentMapCacheEntryPlatform platform;
    cHandleT<eEnvironmentMap> map;
    int lastUsed = 0;
    float weight = 0.0f;
    int facesRendered = 0;

private:
    int m_nFacesDone = 0;
    cLock m_lock;
};

class eEnvironmentMapCompressor : public cThread {
public:
    static constexpr int kNumFaces = 6;
    static constexpr int kFaceSize = 128;
    static constexpr int kMipSize = 64;   // level 0 of the stored chain
    static constexpr int kFaceStride = kMipSize * kMipSize;  // texels between faces of a level buffer
    static constexpr unsigned int kStackBytes = 0x800;
    static constexpr unsigned int kWorkBytes = 0x40000;
    static constexpr int kLevelTag = 16;  // alpha of level L is 16 L

    enum eState : int {
        kIdle = 0,
        kRequested = 1,      // the last face was queued this frame
        kLastFaceDrawn = 2,  // waiting one more frame
        kCompressing = 3,
        kCancelled = 4,      // cancelled while compressing: the thread's result is dropped
    };

    struct eCommand {
        int state = kIdle;  // under the lock
        eEnvironmentMapCacheEntry* entry = nullptr;
        eEnvironmentMapCompressorPlatform platform;
        cLock lock;
    };

    eEnvironmentMapCompressor();
    // Waits for a compression still running.
    ~eEnvironmentMapCompressor() override;
    eEnvironmentMapCompressor(const eEnvironmentMapCompressor&) = delete;
    eEnvironmentMapCompressor& operator=(const eEnvironmentMapCompressor&) = delete;

    // The platform half; the thread is not started.
    bool Initialize();
    // Waits for the thread first.
    void Uninitialize();

    // Queues the entry's cube: state 1.
    void Start(eEnvironmentMapCacheEntry* entry);
    // For the command's own entry: back to idle before compressing, marked cancelled
    // while compressing (and kept so until Run ends).
    void Cancel(eEnvironmentMapCacheEntry* entry);
    // Once a frame: 1 becomes 2; 2 becomes 3 and the thread starts.
    void Update();
    // On the thread: the faces into the chain, then the entry done (or reset when
    // cancelled) and the command idle.
    void Run() override;

    int GetState() const;
    eCommand& GetCommand() { return m_commands[m_nCurrent]; }

    // The (size/2)-square average of a size-square image, per colour byte, alpha
    // the level's tag.
    static void GenerateMip(const eColor* src, eColor* dst, int size, int level);
    // Averages the texels the six faces of a level share along their 12 edges and
    // at their 8 corners.
    static void FixBorders(eColor* buffer, int faceStride, int size, int level);
    static void FixEdge(eColor* buffer, int faceStride, int size, int level, int faceA, int fromAx, int fromAy,
                        int toAx, int toAy, int faceB, int fromBx, int fromBy, int toBx, int toBy);
    static void FixCorner(eColor* buffer, int faceStride, int size, int level, int faceA, int ax, int ay, int faceB,
                          int bx, int by, int faceC, int cx, int cy);
    static int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
    // One face's level into the entry's memory, through its platform half.
    static void SetCubeMapMipMap(eCommand& command, int level, int face, const void* data, unsigned int bytes);

private:
    eCommand m_commands[1];
    int m_nCurrent = 0;
    // The face buffer and two level buffers: far beyond the thread's stack.
    unsigned char* m_pWork = nullptr;
};
