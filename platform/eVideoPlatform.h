// The console's graphics-processor layer: video mode, frame buffers, command
// FIFOs and the hand-over of finished frames. All static.
#pragma once
#include "core/cMemPool.h"
#include "core/cRemoteAllocator.h"

struct GXFifoObj;
struct GXRenderModeObj;
struct OSSemaphore;

class eVideoPlatform {
public:
    // --- Bring-up and tear-down ---------------------------------------------------------
    // Chooses the display mode from the console settings; answers whether the
    // display is being switched to progressive scan.
    static bool SetVideoMode();
    // Video mode, frame buffers and FIFOs; the display stays black until it ends.
    static bool Preinitialize();
    static bool Initialize();
    static void Uninitialize();
    // Returns every buffer present to the pool (clearing it), then the pool's memory.
    static void FreeBuffers();

    static void SetCopyFilterNormal();
    static void SetCopyFilterNone();
    static bool AAEnabled();

    // --- Frame hand-over --------------------------------------------------------------
    // The graphics processor's draw-done callback.
    static void DrawDoneCallback();
    // Waits for the draw-done of the frame before, then for the processor to go idle.
    static void WaitForGPU();
    // Swaps the command FIFOs: the graphics processor runs the frame just recorded
    // while the processor records the next.
    static void NextFIFO();

    // The video front end's entry points run by Initialize, Uninitialize and the
    // black frames of Preinitialize (each presents two black frames).
    struct eFrontEnd {
        bool (*initialize)() = nullptr;
        void (*uninitialize)() = nullptr;
        void (*flush)() = nullptr;
    };
    static eFrontEnd s_frontEnd;

    // --- State --------------------------------------------------------------------------
    static GXRenderModeObj s_renderMode;
    static int s_nFBWidth;
    static int s_nFBHeight;  // external frame-buffer height
    static int s_nAAOffset;
    static bool s_bWidescreen;

    // "Fifo/FrameBuffers": everything below except the video-memory tags.
    static cDynamicMemPool s_pool;
    static void* s_pFifoA;
    static void* s_pFifoB;
    static GXFifoObj* s_pFifoObjA;  // written by the processor
    static GXFifoObj* s_pFifoObjB;  // read by the graphics processor
    static void* s_pBuffer[2];
    static int s_nCurBuffer;        // the buffer the next display copy targets
    static void* s_pVRAM;
    static cRemoteAllocatorT<64> s_vramAllocator;
    static OSSemaphore s_drawDoneSema;

    static constexpr unsigned int kFifoSize = 0x100000;
    static constexpr unsigned int kFifoObjSize = 128;
};
