// Graphics-processor layer on the console: chooses the video mode, sizes the
// "Fifo/FrameBuffers" pool for it, brings up the two command FIFOs and the frame
// buffers, and hands finished frames over through draw-done.
#include "platform/eVideoPlatform.h"

#include <cstring>

#include "core/cAlign.h"
#include "core/cThread.h"
#include "platform/eVideo.h"
#include "sdk/cache.h"
#include "sdk/gx.h"
#include "sdk/os.h"
#include "sdk/sc.h"
#include "sdk/vi.h"

// Preinitialize brings the graphics processor up under a black screen: SetVideoMode fills
// s_renderMode, the pool is sized from that, and the FIFOs and buffers are then taken from the
// pool. After that the CPU records a frame into FIFO A while the graphics processor executes the
// previous one from FIFO B. At each flip WaitForGPU must return before NextFIFO exchanges the two.
// FreeBuffers returns everything, so a new Preinitialize can size the pool again.
GXRenderModeObj eVideoPlatform::s_renderMode;
int eVideoPlatform::s_nFBWidth = 0;
int eVideoPlatform::s_nFBHeight = 0;
int eVideoPlatform::s_nAAOffset = 0;
bool eVideoPlatform::s_bWidescreen = false;
// Constant-initialised: the front end may install itself from any unit's static start-up.
constinit eVideoPlatform::eFrontEnd eVideoPlatform::s_frontEnd;

// Empty until Preinitialize knows the frame-buffer size; never scaled, from the aux heap.
cDynamicMemPool eVideoPlatform::s_pool("Fifo/FrameBuffers", 0, cMemAllocator::kNoScale | cMemAllocator::kAuxHeap, 1.0f);
void* eVideoPlatform::s_pFifoA = nullptr;
void* eVideoPlatform::s_pFifoB = nullptr;
GXFifoObj* eVideoPlatform::s_pFifoObjA = nullptr;
GXFifoObj* eVideoPlatform::s_pFifoObjB = nullptr;
void* eVideoPlatform::s_pBuffer[2] = {nullptr, nullptr};
// Index of the buffer last handed to the display. The flip shows the other one and then toggles
// this.
int eVideoPlatform::s_nCurBuffer = 0;
void* eVideoPlatform::s_pVRAM = nullptr;
cRemoteAllocatorT<64> eVideoPlatform::s_vramAllocator("VRAM", true);
OSSemaphore eVideoPlatform::s_drawDoneSema;

namespace {

// Everything the graphics processor or the display reads is 32-byte aligned.
constexpr int kGPAlign = 32;

void* PoolAlloc(unsigned int size) {
    return eVideoPlatform::s_pool.GetAllocator()->Malloc(size, kGPAlign, __FILE__, __LINE__);
}

// A template because the FIFO objects are typed pointers, which would not bind to a void*&.
// Nulling the pointer lets FreeBuffers run on a partly filled or already emptied set.
template <typename T>
void PoolFree(T*& p) {
    if (!p) return;
    eVideoPlatform::s_pool.GetAllocator()->Free(p);
    p = nullptr;
}

void BlackFrames(int flushes) {
    if (!eVideoPlatform::s_frontEnd.flush) return;
    for (int i = 0; i < flushes; ++i) eVideoPlatform::s_frontEnd.flush();
}

}  // namespace

// Returns true when the output has to go from another scan mode to progressive; Preinitialize then
// holds the black picture longer.
bool eVideoPlatform::SetVideoMode() {
    bool progressive = SCGetProgressiveMode() == SC_PROGRESSIVE_MODE_ON && VIGetDTVStatus() == 1;
    const GXRenderModeObj* mode;
    bool switching = false;
    switch (VIGetTvFormat()) {
        case VI_EURGB60:
            if (progressive) {
                mode = &GXEurgb60Hz480Prog;
                eVideo::s_videoMode = eVideo::kVideoModeEURGB60;
                switching = VIGetScanMode() != VI_PROGRESSIVE;
            } else if (SCGetEuRgb60Mode() == SC_EURGB60_MODE_ON) {
                mode = &GXEurgb60Hz480IntDf;
                eVideo::s_videoMode = eVideo::kVideoModeEURGB60;
            } else {
                mode = &GXPal528IntDf;
                eVideo::s_videoMode = eVideo::kVideoModePAL;
            }
            break;
        case VI_PAL:
            mode = &GXPal528IntDf;
            eVideo::s_videoMode = eVideo::kVideoModePAL;
            break;
        default:
            if (progressive) {
                mode = &GXNtsc480Prog;
                switching = VIGetScanMode() != VI_PROGRESSIVE;
            } else {
                mode = &GXNtsc480IntDf;
            }
            eVideo::s_videoMode = eVideo::kVideoModeNTSC;
            break;
    }
    // The television must not show the scan-mode change.
    if (switching) {
        VISetBlack(TRUE);
        VIFlush();
    }
    // A copy, because the adjustments below must not reach the library's constant mode tables.
    s_renderMode = *mode;
    // Use more of the display's width than the standard picture.
    int widen = eVideo::s_videoMode == eVideo::kVideoModePAL ? 60 : 40;
    s_renderMode.viWidth = static_cast<u16>(s_renderMode.viWidth + widen);
    // Half the extra width goes to each side, which keeps the picture centred: with 40 more, the
    // left edge moves 20 to the left.
    s_renderMode.viXOrigin = static_cast<u16>(s_renderMode.viXOrigin - widen / 2);
    s_bWidescreen = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9;
    VIConfigure(&s_renderMode);
    VIFlush();
    VIWaitForRetrace();
    VIWaitForRetrace();
    s_nAAOffset = 2;
    return switching;
}

bool eVideoPlatform::Preinitialize() {
    // A second bring-up must not leak the first one's buffers.
    if (s_pool.GetAllocator()->GetStart()) FreeBuffers();

    VIInit();
    VIEnableDimming(TRUE);
    VISetBlack(TRUE);
    VIFlush();
    bool switching = SetVideoMode();

    s_nFBWidth = s_renderMode.fbWidth;
    s_nFBHeight = s_renderMode.xfbHeight;
    unsigned int w = static_cast<unsigned int>(s_nFBWidth);
    unsigned int h = static_cast<unsigned int>(s_nFBHeight);
    // In order: the VRAM block, both FIFOs, the two display buffers at 2 bytes a pixel, and a
    // remainder for the FIFO objects and alignment. At 640x480 the VRAM block is 2457600 bytes and
    // each display buffer 614400.
    s_pool.GetAllocator()->AllocPoolMemory(w * h * 8 + 2 * kFifoSize + w * h * 4 + 0x400, nullptr);

    s_pFifoA = PoolAlloc(kFifoSize);
    s_pFifoB = PoolAlloc(kFifoSize);
    // Has to come before the other GX calls, which write their commands into this first FIFO.
    GXInit(s_pFifoA, kFifoSize);

    SetCopyFilterNormal();
    // Stretches the rendered lines to the display buffer's height: 480 rendered lines for 528
    // displayed give a factor of about 1.1. The line count that results also sizes the buffers
    // below.
    f32 yScale = GXGetYScaleFactor(s_renderMode.efbHeight, s_renderMode.xfbHeight);
    u16 lines = GXGetNumXfbLines(s_renderMode.efbHeight, yScale);
    GXSetDispCopyYScale(yScale);

    GXSetScissor(0, 0, s_renderMode.fbWidth, s_renderMode.efbHeight);
    GXSetDispCopySrc(0, 0, s_renderMode.fbWidth, s_renderMode.efbHeight);
    GXSetDispCopyDst(s_renderMode.fbWidth, lines);
    GXSetDispCopyGamma(GX_GM_1_0);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetFieldMode(s_renderMode.fieldRendering, s_renderMode.xfbHeight < s_renderMode.viHeight ? GX_TRUE : GX_FALSE);

    unsigned int bufferSize = cAlign16(s_renderMode.fbWidth) * lines * 2;
    s_pBuffer[0] = PoolAlloc(bufferSize);
    s_pBuffer[1] = PoolAlloc(bufferSize);
    VISetNextFrameBuffer(s_pBuffer[s_nCurBuffer]);
    for (void* buffer : s_pBuffer) {
        memset(buffer, 0, bufferSize);
        // The display reads main memory and not the CPU cache, so the cleared contents must be
        // written back.
        DCStoreRange(buffer, bufferSize);
    }
    VIFlush();
    VIWaitForRetrace();
    VIWaitForRetrace();

    // Everything queued since GXInit must be finished before the FIFOs are attached anew below.
    GXDrawDone();
    s_pFifoObjA = static_cast<GXFifoObj*>(PoolAlloc(kFifoObjSize));
    s_pFifoObjB = static_cast<GXFifoObj*>(PoolAlloc(kFifoObjSize));
    s_pVRAM = PoolAlloc(w * h * 8);
    s_vramAllocator.Reset(reinterpret_cast<uintptr_t>(s_pVRAM), w * h * 8, kGPAlign);
    // Ranges of an earlier bring-up name nothing in the fresh allocator.
    s_pFrameBuffer = nullptr;
    s_pStencilBuffer = nullptr;

    GXInitFifoBase(s_pFifoObjA, s_pFifoA, kFifoSize);
    GXInitFifoBase(s_pFifoObjB, s_pFifoB, kFifoSize);
    // With different FIFOs attached, commands the CPU writes from here on wait in A until NextFIFO
    // passes them to the graphics processor.
    GXSetCPUFifo(s_pFifoObjA);
    GXSetGPFifo(s_pFifoObjB);

    // The count of 1 lets the first WaitForGPU through although no frame has been finished yet.
    // The semaphore must exist before the callback that signals it is installed.
    OSInitSemaphore(&s_drawDoneSema, 1);
    GXSetDrawDoneCallback(DrawDoneCallback);

    // The render-state shadow starts out matching the hardware.
    ConfigureVertexFormats();
    ResetState();

    // Presenting needs the FIFOs and draw-done above; the television settles on
    // the new scan mode while the picture is still black.
    if (switching) BlackFrames(50);
    BlackFrames(2);
    VISetBlack(FALSE);
    VIFlush();
    return true;
}

bool eVideoPlatform::Initialize() {
    // Fails when no front end has been installed or when its own start-up fails; the screen is
    // then left as it was.
    if (!s_frontEnd.initialize || !s_frontEnd.initialize()) return false;
    VISetBlack(TRUE);
    VIFlush();
    BlackFrames(1);
    VISetBlack(FALSE);
    VIFlush();
    return true;
}

void eVideoPlatform::Uninitialize() {
    // The front end shuts down after the buffers are gone, so its uninitialize must not draw or
    // present.
    FreeBuffers();
    if (s_frontEnd.uninitialize) s_frontEnd.uninitialize();
}

void eVideoPlatform::FreeBuffers() {
    PoolFree(s_pFifoA);
    PoolFree(s_pFifoB);
    PoolFree(s_pFifoObjA);
    PoolFree(s_pFifoObjB);
    PoolFree(s_pBuffer[0]);
    PoolFree(s_pBuffer[1]);
    PoolFree(s_pVRAM);
    // The scene's ranges lay in that memory.
    s_pFrameBuffer = nullptr;
    s_pStencilBuffer = nullptr;
    // Last, because the blocks freed above lie in this memory.
    s_pool.GetAllocator()->FreePoolMemory();
}

void eVideoPlatform::SetCopyFilterNormal() {
    GXSetCopyFilter(s_renderMode.aa, s_renderMode.samplePattern, GX_TRUE, s_renderMode.vfilter);
}

void eVideoPlatform::SetCopyFilterNone() {
    // With both flags false neither the sample pattern nor the vertical filter takes effect, so
    // lines are copied unblended.
    GXSetCopyFilter(GX_FALSE, s_renderMode.samplePattern, GX_FALSE, s_renderMode.vfilter);
}

bool eVideoPlatform::AAEnabled() { return s_renderMode.aa != 0; }

void eVideoPlatform::DrawDoneCallback() { OSSignalSemaphore(&s_drawDoneSema); }

void eVideoPlatform::WaitForGPU() {
    // One draw-done signal lets one wait through. The signal alone is not enough for NextFIFO, so
    // the loop below also waits until the processor has stopped reading and executing commands.
    OSWaitSemaphore(&s_drawDoneSema);
    for (;;) {
        GXBool overhi, underlow, readIdle, cmdIdle, brkpt;
        GXGetGPStatus(&overhi, &underlow, &readIdle, &cmdIdle, &brkpt);
        if (readIdle && cmdIdle) return;
        cThread::Yield();
    }
}

// Call it with the graphics processor idle and the frame's commands complete: both FIFOs are
// detached from their present roles here.
void eVideoPlatform::NextFIFO() {
    PPCSync();
    // Fetches the current read and write positions into the objects. Without the CPU's write
    // position the graphics processor would not know where the recorded frame ends.
    GXGetCPUFifo(s_pFifoObjA);
    GXGetGPFifo(s_pFifoObjB);
    GXFifoObj* obj = s_pFifoObjA;
    s_pFifoObjA = s_pFifoObjB;
    s_pFifoObjB = obj;
    void* buffer = s_pFifoA;
    s_pFifoA = s_pFifoB;
    s_pFifoB = buffer;
    // The FIFO just recorded goes to the graphics processor, which starts on it at once.
    GXSetGPFifo(s_pFifoObjB);
    // Read and write pointer both at the base make the drained FIFO empty before the CPU records
    // into it.
    GXInitFifoPtrs(s_pFifoObjA, s_pFifoA, s_pFifoA);
    GXSetCPUFifo(s_pFifoObjA);
}
