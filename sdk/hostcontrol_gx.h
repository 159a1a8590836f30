// Host-side controls of the graphics-library and cache stand-ins: every value the
// library was given, calls counted by kind, the FIFOs, the embedded frame buffer,
// and the data-cache stores. Engine code never includes this header.
//
// The stand-in's graphics processor executes a FIFO's commands as soon as it is
// attached to it (or, while processor and graphics processor share one FIFO, as
// they are written); each command takes 8 bytes of FIFO. Settings are kept and
// display copies made when the call is issued.
#pragma once
#include <vector>

#include "sdk/cache.h"
#include "sdk/gx.h"

namespace host {

enum class GXCall {
    kInit,
    kInitFifoBase,
    kInitFifoPtrs,
    kSetCPUFifo,
    kSetGPFifo,
    kGetCPUFifo,
    kGetGPFifo,
    kGetGPStatus,
    kFlush,
    kSetDrawDone,
    kDrawDone,
    kSetDrawDoneCallback,
    kInvalidateTexAll,
    kSetPixelFmt,
    kSetFieldMode,
    kSetScissor,
    kSetViewport,
    kSetCopyFilter,
    kSetCopyClear,
    kSetDispCopySrc,
    kSetDispCopyDst,
    kSetDispCopyYScale,
    kSetDispCopyGamma,
    kCopyDisp,
    kCount
};

// Calls of one kind since the last ResetGX.
u32 GXCalls(GXCall kind);

// The values last given (defaults after GXInit).
struct GXSettings {
    bool initialized = false;
    GXPixelFmt pixelFormat = GX_PF_RGB8_Z24;
    GXZFmt16 zFormat = GX_ZC_LINEAR;
    GXBool fieldMode = GX_FALSE;
    GXBool halfAspectRatio = GX_FALSE;
    u32 scissor[4] = {};           // left, top, width, height
    f32 viewport[6] = {};          // left, top, width, height, near, far
    GXBool aa = GX_FALSE;
    u8 samplePattern[12][2] = {};
    GXBool verticalFilter = GX_FALSE;
    u8 vfilter[7] = {};
    GXColor copyClearColor = {0, 0, 0, 0};
    u32 copyClearZ = 0;
    u16 dispCopySrc[4] = {};       // left, top, width, height
    u16 dispCopyDstWidth = 0;
    u16 dispCopyDstHeight = 0;
    f32 dispCopyYScale = 1.0f;
    GXGamma dispCopyGamma = GX_GM_1_0;
    void* lastCopyDest = nullptr;
    GXBool lastCopyClear = GX_FALSE;
    GXDrawDoneCallback drawDoneCallback = nullptr;
};
const GXSettings& GXState();

// The FIFO objects the processor writes to and the graphics processor reads.
const GXFifoObj* GXCPUFifo();
const GXFifoObj* GXGPFifo();
bool GXFifosLinked();
u32 GXCommandsWritten();
u32 GXCommandsExecuted();
// Draw-done tokens the graphics processor has reached.
u32 GXDrawDoneTokensReached();

// The next n status reads report the graphics processor busy.
void SetGPBusyPolls(u32 n);

// One pixel of the embedded frame buffer as red, green, blue, alpha.
GXColor GXEfbPixel(u32 x, u32 y);

// Back to power-on: not initialised, no FIFOs, counts zero, frame buffer black.
void ResetGX();

// --- Data cache ----------------------------------------------------------------------
struct CacheStore {
    const void* start;
    u32 size;
    bool sync;  // DCStoreRange rather than DCStoreRangeNoSync
};
// The stores since the last call, in order (the latest 1,024).
std::vector<CacheStore> TakeCacheStores();
u32 PPCSyncs();

}  // namespace host
