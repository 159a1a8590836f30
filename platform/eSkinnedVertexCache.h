// The skinned-vertex cache: per-frame buffers that skinned models write their
// transformed positions and normals into, double-buffered like the display lists.
#pragma once
#include "core/cMemPool.h"

class eSkinnedVertexCache {
public:
    // Module entry points (engine module 1).
    static bool Initialize();
    static void Uninitialize();
    // Rewinds and switches buffers, so each frame fills the buffer the graphics
    // processor is not reading.
    static void Flip();

    // Whether `count` more vertices fit in this frame's buffer.
    static bool CanAllocate(int count);
    // A handle carries the low 16 bits of the frame counter of its allocation in
    // its high 16 bits; one from an earlier frame is stale.
    static bool IsHandleValid(unsigned int handle);

    static constexpr int kPositionBytes = 6;  // three signed 16-bit values
    static constexpr int kNormalBytes = 3;    // three signed 8-bit values

    // "Skinned Vertex Cache": its memory exists between Initialize and Uninitialize.
    static cStaticMemPool s_pool;
    static int s_nAllocatedVerts;
    static short* s_pPosCache[2];
    static signed char* s_pNormCache[2];
    static int s_nCurBuffer;
    static int s_nNext;
    static int s_nNextAlt;
};
