// Per-frame display lists: two buffers of graphics-processor command blocks that
// immediate-mode geometry is recorded into, one filled while the other executes.
#pragma once
#include "core/cMemPool.h"

class eDisplayList {
public:
    // Constant-initialised, so the two lists are empty before any start-up code runs.
    constexpr eDisplayList() : m_pBegin(nullptr), m_pCursor(nullptr), m_nSize(0) {}

    // Module entry points (engine module 2).
    static bool Initialize();
    static void Uninitialize();
    // Makes the other list current and rewinds it; the list of the frame before
    // stays intact while the graphics processor runs it.
    static void Flip();

    // Takes a 32-byte aligned buffer of the list size from the pool.
    void InitializeList();
    void UninitializeList();

    // Reserves a command block of `count` 24-byte vertices in this list and writes
    // its header (no-op byte, primitive | format, big-endian count). Answers the first
    // vertex, and the block through `block`; null (and a null block) when the count is
    // outside 0..65535 or the block would not end strictly before the buffer's end.
    unsigned char* AllocateVertices(int primitive, int format, int count, unsigned char** block);

    // Bytes of a block of `count` vertices before padding.
    static int GetDisplayListSize(int count) { return 24 * count + 4; }
    // The same rounded up to the 32 bytes a block takes in a list.
    static int GetPaddedSize(int count) { return (GetDisplayListSize(count) + 31) & ~31; }

    unsigned char* GetBegin() const { return m_pBegin; }
    unsigned char* GetCursor() const { return m_pCursor; }
    int GetSize() const { return m_nSize; }

    static constexpr int kMaxVertices = 65535;
    static constexpr int kVertexSize = 24;

    static eDisplayList s_displayList[2];
    static eDisplayList* s_pCurDisplayList;
    // "Dynamic Display List": its memory exists between Initialize and Uninitialize.
    static cStaticMemPool s_pool;

private:
    unsigned char* m_pBegin;
    unsigned char* m_pCursor;
    int m_nSize;
};
