// Video interface of the console SDK: the television format and cable, the
// display mode, the frame buffer shown, blacking and dimming, and the retrace
// (field) clock.
#pragma once
#include "sdk/types.h"

struct GXRenderModeObj;

// Television formats of the console.
enum VITVFormat {
    VI_NTSC = 0,
    VI_PAL = 1,
    VI_MPAL = 2,
    VI_EURGB60 = 5,
};

// How the display scans its lines.
enum VIScanMode {
    VI_INTERLACE = 0,
    VI_NON_INTERLACE = 1,
    VI_PROGRESSIVE = 2,
};

// A display mode: a television format with a scan mode.
#define VI_TVMODE(format, scan) ((format) * 4 + (scan))
enum VITVMode {
    VI_TVMODE_NTSC_INT = VI_TVMODE(VI_NTSC, VI_INTERLACE),
    VI_TVMODE_NTSC_PROG = VI_TVMODE(VI_NTSC, VI_PROGRESSIVE),
    VI_TVMODE_PAL_INT = VI_TVMODE(VI_PAL, VI_INTERLACE),
    VI_TVMODE_MPAL_INT = VI_TVMODE(VI_MPAL, VI_INTERLACE),
    VI_TVMODE_EURGB60_INT = VI_TVMODE(VI_EURGB60, VI_INTERLACE),
    VI_TVMODE_EURGB60_PROG = VI_TVMODE(VI_EURGB60, VI_PROGRESSIVE),
};

// Whether a frame buffer holds both fields of a frame or one.
enum VIXFBMode {
    VI_XFBMODE_SF = 0,
    VI_XFBMODE_DF = 1,
};

void VIInit();
// Takes the display mode; like every setting below it reaches the display at VIFlush.
void VIConfigure(const GXRenderModeObj* mode);
// The 32-byte aligned frame buffer shown from the next flush on.
void VISetNextFrameBuffer(void* frameBuffer);
void VISetBlack(BOOL black);
void VIFlush();
// Returns at the next vertical retrace.
void VIWaitForRetrace();
u32 VIGetRetraceCount();
// The field the next retrace shows of an interlaced picture: 0 the upper, 1 the
// lower; 1 on a progressive display.
u32 VIGetNextField();

u32 VIGetTvFormat();
// 1 when a component (D-terminal) cable is plugged in, else 0.
u32 VIGetDTVStatus();
u32 VIGetScanMode();

// Whether the screen dims after a while without input; answers the previous setting.
BOOL VIEnableDimming(BOOL enable);
