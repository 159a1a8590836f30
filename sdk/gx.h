// Graphics library of the console SDK, first part: start-up, the command FIFOs,
// the graphics processor's status, draw-done synchronisation, the standard render
// modes, the embedded-frame-buffer settings and the display copy.
#pragma once
#include "sdk/types.h"
#include "sdk/vi.h"

typedef u8 GXBool;
#define GX_TRUE 1
#define GX_FALSE 0

// A display mode together with the frame-buffer layout the graphics processor uses.
struct GXRenderModeObj {
    VITVMode tvMode;
    u16 fbWidth;      // width of the embedded and external frame buffers
    u16 efbHeight;    // lines of the embedded frame buffer
    u16 xfbHeight;    // lines of the external frame buffer
    u16 viXOrigin;    // displayed picture: left edge in the display's 720 pixels
    u16 viYOrigin;
    u16 viWidth;      // displayed width and height
    u16 viHeight;
    VIXFBMode xfbMode;
    u8 fieldRendering;
    u8 aa;
    u8 samplePattern[12][2];  // three samples per pixel, four pixels
    u8 vfilter[7];            // vertical copy filter, taps summing to 64
};

// The standard render modes.
extern GXRenderModeObj GXNtsc480IntDf;
extern GXRenderModeObj GXNtsc480Prog;
extern GXRenderModeObj GXPal528IntDf;
extern GXRenderModeObj GXEurgb60Hz480IntDf;
extern GXRenderModeObj GXEurgb60Hz480Prog;

// A command FIFO: a ring of commands in a 32-byte aligned buffer. The object is
// 128 bytes, as on the console; callers give it memory and GXInitFifoBase fills it.
struct GXFifoObj {
    u8* base;
    u8* readPtr;
    u8* writePtr;
    u32 size;
    u32 pendingCommands;  // written and not yet executed
    u32 pendingTokens;    // draw-done tokens among them
    u32 reserved0;
    u8 reserved[88];
};
static_assert(sizeof(GXFifoObj) == 128, "a FIFO object is 128 bytes");

constexpr u32 GX_FIFO_MINSIZE = 0x10000;

// Makes the given buffer the FIFO of both the processor and the graphics
// processor, puts every setting to its default, and answers the FIFO object used.
GXFifoObj* GXInit(void* base, u32 size);
void GXInitFifoBase(GXFifoObj* fifo, void* base, u32 size);
void GXInitFifoPtrs(GXFifoObj* fifo, void* readPtr, void* writePtr);
// The FIFO the processor writes commands into, and the one the graphics
// processor reads. The graphics processor executes what it finds in its FIFO.
void GXSetCPUFifo(GXFifoObj* fifo);
void GXSetGPFifo(GXFifoObj* fifo);
// Save the current state of the processor's or the graphics processor's FIFO.
void GXGetCPUFifo(GXFifoObj* fifo);
void GXGetGPFifo(GXFifoObj* fifo);
void GXGetGPStatus(GXBool* overhi, GXBool* underlow, GXBool* readIdle, GXBool* cmdIdle, GXBool* brkpt);
// Sends the commands gathered so far into the FIFO.
void GXFlush();

// Draw-done: a token in the command stream; the callback runs when the graphics
// processor reaches it.
typedef void (*GXDrawDoneCallback)();
void GXSetDrawDone();
// Issues a token and waits until the graphics processor has reached it.
void GXDrawDone();
GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback callback);

void GXInvalidateTexAll();

// --- Embedded frame buffer and display copy -----------------------------------------
enum GXPixelFmt {
    GX_PF_RGB8_Z24 = 0,
    GX_PF_RGBA6_Z24 = 1,
    GX_PF_RGB565_Z16 = 2,
};

enum GXZFmt16 {
    GX_ZC_LINEAR = 0,
    GX_ZC_NEAR = 1,
    GX_ZC_MID = 2,
    GX_ZC_FAR = 3,
};

enum GXGamma {
    GX_GM_1_0 = 0,
    GX_GM_1_7 = 1,
    GX_GM_2_2 = 2,
};

struct GXColor {
    u8 r, g, b, a;
};

// Size of the embedded frame buffer.
constexpr u16 GX_MAX_EFB_WIDTH = 640;
constexpr u16 GX_MAX_EFB_HEIGHT = 528;

void GXSetPixelFmt(GXPixelFmt pixelFormat, GXZFmt16 zFormat);
void GXSetFieldMode(GXBool fieldMode, GXBool halfAspectRatio);
void GXSetScissor(u32 left, u32 top, u32 width, u32 height);
void GXSetViewport(f32 left, f32 top, f32 width, f32 height, f32 nearZ, f32 farZ);

void GXSetCopyFilter(GXBool aa, const u8 samplePattern[12][2], GXBool verticalFilter, const u8 vfilter[7]);
void GXSetCopyClear(GXColor color, u32 z);
void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height);
void GXSetDispCopyDst(u16 width, u16 height);
// Vertical scale of the display copy; answers the external lines a copy of the
// present source would make.
u32 GXSetDispCopyYScale(f32 yScale);
void GXSetDispCopyGamma(GXGamma gamma);
// The scale that turns efbHeight lines into xfbHeight lines (xfbHeight >= efbHeight).
f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight);
// External lines a copy of efbHeight lines makes at that scale.
u16 GXGetNumXfbLines(u16 efbHeight, f32 yScale);
// Copies the display-copy source rectangle into the external frame buffer (two
// bytes a pixel, luminance and colour difference); with `clear` the rectangle is
// then filled with the copy-clear colour and depth.
void GXCopyDisp(void* dest, GXBool clear);
