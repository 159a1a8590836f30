// Graphics-library stand-in, first part: keeps every setting it is given, counts
// calls by kind, runs the command FIFOs with their draw-done tokens, and copies
// the embedded frame buffer into external frame buffers.
#include "sdk/gx.h"

#include <cstring>
#include <new>

#include "sdk/hostcontrol_gx.h"
#include "sdk/os.h"

// --- Standard render modes -------------------------------------------------------------
// Every mode draws 640 pixels across, shown 640 wide in the middle of the display's
// 720 (origin 40). Interlaced modes soften the copy vertically against flicker;
// progressive ones only a little. Without anti-aliasing every sample sits at the
// pixel centre.
#define GX_CENTRE_SAMPLES \
    {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}}
#define GX_INTERLACED_FILTER {4, 8, 12, 16, 12, 8, 4}
#define GX_PROGRESSIVE_FILTER {0, 0, 16, 32, 16, 0, 0}

GXRenderModeObj GXNtsc480IntDf = {VI_TVMODE_NTSC_INT, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_DF,
                                  GX_FALSE, GX_FALSE, GX_CENTRE_SAMPLES, GX_INTERLACED_FILTER};
GXRenderModeObj GXNtsc480Prog = {VI_TVMODE_NTSC_PROG, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_SF,
                                 GX_FALSE, GX_FALSE, GX_CENTRE_SAMPLES, GX_PROGRESSIVE_FILTER};
// 528 of the 576 lines of a 50 Hz picture, centred.
GXRenderModeObj GXPal528IntDf = {VI_TVMODE_PAL_INT, 640, 528, 528, 40, 24, 640, 528, VI_XFBMODE_DF,
                                 GX_FALSE, GX_FALSE, GX_CENTRE_SAMPLES, GX_INTERLACED_FILTER};
GXRenderModeObj GXEurgb60Hz480IntDf = {VI_TVMODE_EURGB60_INT, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_DF,
                                       GX_FALSE, GX_FALSE, GX_CENTRE_SAMPLES, GX_INTERLACED_FILTER};
GXRenderModeObj GXEurgb60Hz480Prog = {VI_TVMODE_EURGB60_PROG, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_SF,
                                      GX_FALSE, GX_FALSE, GX_CENTRE_SAMPLES, GX_PROGRESSIVE_FILTER};

namespace {

constexpr u32 kCommandBytes = 8;
constexpr u32 kEfbPixels = GX_MAX_EFB_WIDTH * GX_MAX_EFB_HEIGHT;

struct GXStandIn {
    host::GXSettings settings;
    u32 calls[static_cast<int>(host::GXCall::kCount)] = {};
    GXFifoObj defaultFifo{};
    GXFifoObj* cpu = nullptr;
    GXFifoObj* gp = nullptr;
    u32 written = 0;
    u32 executed = 0;
    u32 tokensReached = 0;
    u32 busyPolls = 0;
    u32 sequence = 0;
    // Vertical step of the display copy in 1/256 lines (256 = one external line per line).
    u32 yStep = 256;
    u32 efbColor[kEfbPixels] = {};  // 0xRRGGBBAA
    u32 efbDepth[kEfbPixels] = {};
};

GXStandIn& G() {
    static GXStandIn s;
    return s;
}

void Count(host::GXCall kind) { ++G().calls[static_cast<int>(kind)]; }

void RequireInit(const char* call) {
    if (!G().settings.initialized) OSPanic(__FILE__, __LINE__, "%s called before GXInit\n", call);
}

void CheckFifoRange(const char* call, const void* base, u32 size) {
    if (!base || reinterpret_cast<uintptr_t>(base) % 32 != 0 || size % 32 != 0 || size < GX_FIFO_MINSIZE)
        OSPanic(__FILE__, __LINE__, "%s: FIFO of %u bytes at %p (32-byte aligned, at least %u bytes)\n", call, size,
                base, GX_FIFO_MINSIZE);
}

bool Linked() {
    GXStandIn& g = G();
    return g.cpu && g.gp && g.cpu->base == g.gp->base;
}

// The graphics processor works through what the FIFO holds; each draw-done
// token reached runs the callback (the interrupt, here on the calling thread).
void Execute(GXFifoObj* fifo) {
    GXStandIn& g = G();
    u32 tokens = fifo->pendingTokens;
    g.executed += fifo->pendingCommands;
    fifo->pendingCommands = 0;
    fifo->pendingTokens = 0;
    fifo->readPtr = fifo->writePtr;
    for (u32 i = 0; i < tokens; ++i) {
        ++g.tokensReached;
        if (g.settings.drawDoneCallback) g.settings.drawDoneCallback();
    }
}

// Writes one command into the processor's FIFO.
void Write(host::GXCall kind, const char* call, bool token) {
    RequireInit(call);
    GXStandIn& g = G();
    GXFifoObj* f = g.cpu;
    bool linked = Linked();
    if (f->writePtr + kCommandBytes > f->base + f->size) {
        // A shared FIFO is read as it is written and wraps; a FIFO nobody reads
        // would overwrite commands not yet executed.
        if (!linked)
            OSPanic(__FILE__, __LINE__, "%s: command FIFO overflow: %u bytes written and not executed\n", call,
                    static_cast<u32>(f->writePtr - f->readPtr));
        f->writePtr = f->base;
        f->readPtr = f->base;
    }
    u32 record[2] = {static_cast<u32>(kind), ++g.sequence};
    memcpy(f->writePtr, record, sizeof record);
    f->writePtr += kCommandBytes;
    ++g.written;
    ++f->pendingCommands;
    if (token) ++f->pendingTokens;
    if (linked) Execute(f);
}

void Command(host::GXCall kind, const char* call) {
    Count(kind);
    Write(kind, call, false);
}

u32 Pack(GXColor c) {
    return (u32(c.r) << 24) | (u32(c.g) << 16) | (u32(c.b) << 8) | c.a;
}

// The copy-clear colour as the embedded frame buffer's pixel format stores it.
u32 StoredColor(GXColor c, GXPixelFmt format) {
    auto bits = [](u8 v, int n) {
        u32 q = v >> (8 - n);
        return static_cast<u8>((q << (8 - n)) | (q >> (2 * n - 8)));
    };
    switch (format) {
        case GX_PF_RGBA6_Z24: return Pack({bits(c.r, 6), bits(c.g, 6), bits(c.b, 6), bits(c.a, 6)});
        case GX_PF_RGB565_Z16: return Pack({bits(c.r, 5), bits(c.g, 6), bits(c.b, 5), 255});
        default: return Pack({c.r, c.g, c.b, 255});
    }
}

u8 Clamp(int v) { return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Studio-range luminance and colour differences of one pixel.
void ToYUV(u32 rgba, int* y, int* u, int* v) {
    int r = static_cast<int>(rgba >> 24), g = static_cast<int>((rgba >> 16) & 0xFF), b = static_cast<int>((rgba >> 8) & 0xFF);
    *y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    *u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    *v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

void SetDefaults() {
    GXStandIn& g = G();
    host::GXSettings& s = g.settings;
    s.pixelFormat = GX_PF_RGB8_Z24;
    s.zFormat = GX_ZC_LINEAR;
    s.fieldMode = GX_FALSE;
    s.halfAspectRatio = GX_FALSE;
    const u32 scissor[4] = {0, 0, 640, 480};
    memcpy(s.scissor, scissor, sizeof scissor);
    const f32 viewport[6] = {0, 0, 640, 480, 0, 1};
    memcpy(s.viewport, viewport, sizeof viewport);
    s.aa = GX_FALSE;
    memset(s.samplePattern, 6, sizeof s.samplePattern);
    s.verticalFilter = GX_FALSE;
    memset(s.vfilter, 0, sizeof s.vfilter);
    s.copyClearColor = {0, 0, 0, 0};
    s.copyClearZ = 0xFFFFFF;
    const u16 src[4] = {0, 0, 640, 480};
    memcpy(s.dispCopySrc, src, sizeof src);
    s.dispCopyDstWidth = 640;
    s.dispCopyDstHeight = 480;
    s.dispCopyYScale = 1.0f;
    s.dispCopyGamma = GX_GM_1_0;
    s.lastCopyDest = nullptr;
    s.lastCopyClear = GX_FALSE;
    s.drawDoneCallback = nullptr;
    g.yStep = 256;
}

// Vertical step for a scale: the scaler holds 256 / scale in whole steps.
u32 StepFor(f32 yScale) {
    u32 step = static_cast<u32>(256.0f / yScale);
    return step < 1 ? 1 : step > 256 ? 256 : step;
}

u32 LinesFor(u32 efbHeight, u32 step) { return efbHeight * 256 / step; }

}  // namespace

// --- Start-up and FIFOs --------------------------------------------------------------------

GXFifoObj* GXInit(void* base, u32 size) {
    CheckFifoRange("GXInit", base, size);
    GXStandIn& g = G();
    Count(host::GXCall::kInit);
    SetDefaults();
    g.settings.initialized = true;
    g.busyPolls = 0;
    GXInitFifoBase(&g.defaultFifo, base, size);
    g.cpu = g.gp = &g.defaultFifo;
    return &g.defaultFifo;
}

void GXInitFifoBase(GXFifoObj* fifo, void* base, u32 size) {
    Count(host::GXCall::kInitFifoBase);
    if (!fifo) OSPanic(__FILE__, __LINE__, "GXInitFifoBase: no FIFO object\n");
    CheckFifoRange("GXInitFifoBase", base, size);
    new (fifo) GXFifoObj{};
    fifo->base = static_cast<u8*>(base);
    fifo->size = size;
    fifo->readPtr = fifo->base;
    fifo->writePtr = fifo->base;
}

void GXInitFifoPtrs(GXFifoObj* fifo, void* readPtr, void* writePtr) {
    Count(host::GXCall::kInitFifoPtrs);
    u8* rd = static_cast<u8*>(readPtr);
    u8* wr = static_cast<u8*>(writePtr);
    auto inside = [fifo](u8* p) {
        return p >= fifo->base && p < fifo->base + fifo->size && reinterpret_cast<uintptr_t>(p) % 32 == 0;
    };
    if (!fifo || !inside(rd) || !inside(wr))
        OSPanic(__FILE__, __LINE__, "GXInitFifoPtrs: pointers %p, %p outside the FIFO\n", readPtr, writePtr);
    fifo->readPtr = rd;
    fifo->writePtr = wr;
    if (rd == wr) {
        fifo->pendingCommands = 0;
        fifo->pendingTokens = 0;
    }
}

void GXSetCPUFifo(GXFifoObj* fifo) {
    Count(host::GXCall::kSetCPUFifo);
    RequireInit("GXSetCPUFifo");
    if (!fifo || !fifo->base) OSPanic(__FILE__, __LINE__, "GXSetCPUFifo: FIFO object not initialised\n");
    G().cpu = fifo;
    if (Linked()) Execute(fifo);
}

void GXSetGPFifo(GXFifoObj* fifo) {
    Count(host::GXCall::kSetGPFifo);
    RequireInit("GXSetGPFifo");
    if (!fifo || !fifo->base) OSPanic(__FILE__, __LINE__, "GXSetGPFifo: FIFO object not initialised\n");
    G().gp = fifo;
    Execute(fifo);
}

void GXGetCPUFifo(GXFifoObj* fifo) {
    Count(host::GXCall::kGetCPUFifo);
    RequireInit("GXGetCPUFifo");
    GXStandIn& g = G();
    if (fifo != g.cpu) *fifo = *g.cpu;
}

void GXGetGPFifo(GXFifoObj* fifo) {
    Count(host::GXCall::kGetGPFifo);
    RequireInit("GXGetGPFifo");
    GXStandIn& g = G();
    if (fifo != g.gp) *fifo = *g.gp;
}

void GXGetGPStatus(GXBool* overhi, GXBool* underlow, GXBool* readIdle, GXBool* cmdIdle, GXBool* brkpt) {
    Count(host::GXCall::kGetGPStatus);
    GXStandIn& g = G();
    bool busy = g.busyPolls > 0;
    if (busy) --g.busyPolls;
    *overhi = GX_FALSE;
    *underlow = busy ? GX_FALSE : GX_TRUE;
    *readIdle = busy ? GX_FALSE : GX_TRUE;
    *cmdIdle = busy ? GX_FALSE : GX_TRUE;
    *brkpt = GX_FALSE;
}

void GXFlush() {
    Count(host::GXCall::kFlush);
    RequireInit("GXFlush");
}

// --- Draw done -----------------------------------------------------------------------------

void GXSetDrawDone() {
    Count(host::GXCall::kSetDrawDone);
    Write(host::GXCall::kSetDrawDone, "GXSetDrawDone", true);
}

void GXDrawDone() {
    Count(host::GXCall::kDrawDone);
    RequireInit("GXDrawDone");
    // Only a FIFO the graphics processor reads can ever reach the token.
    if (!Linked())
        OSPanic(__FILE__, __LINE__, "GXDrawDone: the processor's FIFO is not the graphics processor's; the wait would never end\n");
    Write(host::GXCall::kDrawDone, "GXDrawDone", true);
}

GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback callback) {
    Count(host::GXCall::kSetDrawDoneCallback);
    GXDrawDoneCallback previous = G().settings.drawDoneCallback;
    G().settings.drawDoneCallback = callback;
    return previous;
}

void GXInvalidateTexAll() { Command(host::GXCall::kInvalidateTexAll, "GXInvalidateTexAll"); }

// --- Embedded frame buffer -----------------------------------------------------------------

void GXSetPixelFmt(GXPixelFmt pixelFormat, GXZFmt16 zFormat) {
    if (pixelFormat > GX_PF_RGB565_Z16 || zFormat > GX_ZC_FAR)
        OSPanic(__FILE__, __LINE__, "GXSetPixelFmt: format %d, depth format %d\n", pixelFormat, zFormat);
    Command(host::GXCall::kSetPixelFmt, "GXSetPixelFmt");
    G().settings.pixelFormat = pixelFormat;
    G().settings.zFormat = zFormat;
}

void GXSetFieldMode(GXBool fieldMode, GXBool halfAspectRatio) {
    Command(host::GXCall::kSetFieldMode, "GXSetFieldMode");
    G().settings.fieldMode = fieldMode;
    G().settings.halfAspectRatio = halfAspectRatio;
}

void GXSetScissor(u32 left, u32 top, u32 width, u32 height) {
    Command(host::GXCall::kSetScissor, "GXSetScissor");
    u32* s = G().settings.scissor;
    s[0] = left;
    s[1] = top;
    s[2] = width;
    s[3] = height;
}

void GXSetViewport(f32 left, f32 top, f32 width, f32 height, f32 nearZ, f32 farZ) {
    Command(host::GXCall::kSetViewport, "GXSetViewport");
    f32* v = G().settings.viewport;
    v[0] = left;
    v[1] = top;
    v[2] = width;
    v[3] = height;
    v[4] = nearZ;
    v[5] = farZ;
}

// --- Display copy --------------------------------------------------------------------------

void GXSetCopyFilter(GXBool aa, const u8 samplePattern[12][2], GXBool verticalFilter, const u8 vfilter[7]) {
    if (samplePattern) {
        for (int i = 0; i < 12; ++i) {
            if (samplePattern[i][0] > 11 || samplePattern[i][1] > 11)
                OSPanic(__FILE__, __LINE__, "GXSetCopyFilter: sample %d at (%u, %u) outside the 12 x 12 grid\n", i,
                        samplePattern[i][0], samplePattern[i][1]);
        }
    }
    if (vfilter) {
        for (int i = 0; i < 7; ++i) {
            if (vfilter[i] > 63) OSPanic(__FILE__, __LINE__, "GXSetCopyFilter: filter tap %d is %u (6 bits)\n", i, vfilter[i]);
        }
    }
    Command(host::GXCall::kSetCopyFilter, "GXSetCopyFilter");
    host::GXSettings& s = G().settings;
    s.aa = aa;
    if (samplePattern) memcpy(s.samplePattern, samplePattern, sizeof s.samplePattern);
    s.verticalFilter = verticalFilter;
    if (vfilter) memcpy(s.vfilter, vfilter, sizeof s.vfilter);
}

void GXSetCopyClear(GXColor color, u32 z) {
    if (z > 0xFFFFFF) OSPanic(__FILE__, __LINE__, "GXSetCopyClear: depth %#x wider than 24 bits\n", z);
    Command(host::GXCall::kSetCopyClear, "GXSetCopyClear");
    G().settings.copyClearColor = color;
    G().settings.copyClearZ = z;
}

void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height) {
    // Pixels are copied in pairs that share their colour differences.
    if (width == 0 || height == 0 || width % 2 != 0 || left % 2 != 0 || left + width > GX_MAX_EFB_WIDTH ||
        top + height > GX_MAX_EFB_HEIGHT)
        OSPanic(__FILE__, __LINE__, "GXSetDispCopySrc: %u x %u at (%u, %u) outside the embedded frame buffer or odd\n",
                width, height, left, top);
    Command(host::GXCall::kSetDispCopySrc, "GXSetDispCopySrc");
    u16* s = G().settings.dispCopySrc;
    s[0] = left;
    s[1] = top;
    s[2] = width;
    s[3] = height;
}

void GXSetDispCopyDst(u16 width, u16 height) {
    if (width == 0 || width % 16 != 0 || height == 0)
        OSPanic(__FILE__, __LINE__, "GXSetDispCopyDst: %u x %u (width a multiple of 16)\n", width, height);
    Command(host::GXCall::kSetDispCopyDst, "GXSetDispCopyDst");
    G().settings.dispCopyDstWidth = width;
    G().settings.dispCopyDstHeight = height;
}

u32 GXSetDispCopyYScale(f32 yScale) {
    if (!(yScale >= 1.0f && yScale <= 256.0f))
        OSPanic(__FILE__, __LINE__, "GXSetDispCopyYScale: scale %f (the copy only enlarges)\n", static_cast<double>(yScale));
    Command(host::GXCall::kSetDispCopyYScale, "GXSetDispCopyYScale");
    GXStandIn& g = G();
    g.yStep = StepFor(yScale);
    g.settings.dispCopyYScale = yScale;
    return LinesFor(g.settings.dispCopySrc[3], g.yStep);
}

void GXSetDispCopyGamma(GXGamma gamma) {
    if (gamma > GX_GM_2_2) OSPanic(__FILE__, __LINE__, "GXSetDispCopyGamma: %d\n", gamma);
    Command(host::GXCall::kSetDispCopyGamma, "GXSetDispCopyGamma");
    G().settings.dispCopyGamma = gamma;
}

f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight) {
    if (efbHeight == 0 || xfbHeight < efbHeight)
        OSPanic(__FILE__, __LINE__, "GXGetYScaleFactor: %u lines to %u\n", efbHeight, xfbHeight);
    // The largest step that still makes at least xfbHeight lines.
    u32 step = static_cast<u32>(256u * efbHeight / xfbHeight);
    if (step < 1) step = 1;
    while (step > 1 && LinesFor(efbHeight, step) < xfbHeight) --step;
    return 256.0f / static_cast<f32>(step);
}

u16 GXGetNumXfbLines(u16 efbHeight, f32 yScale) {
    return static_cast<u16>(LinesFor(efbHeight, StepFor(yScale)));
}

void GXCopyDisp(void* dest, GXBool clear) {
    if (!dest || reinterpret_cast<uintptr_t>(dest) % 32 != 0)
        OSPanic(__FILE__, __LINE__, "GXCopyDisp: %p is not a 32-byte aligned buffer\n", dest);
    GXStandIn& g = G();
    const host::GXSettings& s = g.settings;
    u32 left = s.dispCopySrc[0], top = s.dispCopySrc[1], width = s.dispCopySrc[2], height = s.dispCopySrc[3];
    if (width > s.dispCopyDstWidth)
        OSPanic(__FILE__, __LINE__, "GXCopyDisp: %u pixels into lines of %u\n", width, s.dispCopyDstWidth);
    Command(host::GXCall::kCopyDisp, "GXCopyDisp");
    g.settings.lastCopyDest = dest;
    g.settings.lastCopyClear = clear;

    // Two bytes a pixel: luminance of each pixel, colour differences shared by pairs.
    u8* out = static_cast<u8*>(dest);
    u32 lines = LinesFor(height, g.yStep);
    for (u32 y = 0; y < lines; ++y) {
        const u32* row = g.efbColor + (top + (y * g.yStep) / 256) * GX_MAX_EFB_WIDTH + left;
        u8* line = out + y * s.dispCopyDstWidth * 2;
        for (u32 x = 0; x < width; x += 2) {
            int y0, u0, v0, y1, u1, v1;
            ToYUV(row[x], &y0, &u0, &v0);
            ToYUV(row[x + 1], &y1, &u1, &v1);
            line[x * 2 + 0] = Clamp(y0);
            line[x * 2 + 1] = Clamp((u0 + u1) / 2);
            line[x * 2 + 2] = Clamp(y1);
            line[x * 2 + 3] = Clamp((v0 + v1) / 2);
        }
    }
    if (clear) {
        u32 color = StoredColor(s.copyClearColor, s.pixelFormat);
        for (u32 y = top; y < top + height; ++y) {
            for (u32 x = left; x < left + width; ++x) {
                g.efbColor[y * GX_MAX_EFB_WIDTH + x] = color;
                g.efbDepth[y * GX_MAX_EFB_WIDTH + x] = s.copyClearZ;
            }
        }
    }
}

// --- Host controls -------------------------------------------------------------------------

namespace host {

u32 GXCalls(GXCall kind) { return G().calls[static_cast<int>(kind)]; }
const GXSettings& GXState() { return G().settings; }
const GXFifoObj* GXCPUFifo() { return G().cpu; }
const GXFifoObj* GXGPFifo() { return G().gp; }
bool GXFifosLinked() { return Linked(); }
u32 GXCommandsWritten() { return G().written; }
u32 GXCommandsExecuted() { return G().executed; }
u32 GXDrawDoneTokensReached() { return G().tokensReached; }
void SetGPBusyPolls(u32 n) { G().busyPolls = n; }

GXColor GXEfbPixel(u32 x, u32 y) {
    if (x >= GX_MAX_EFB_WIDTH || y >= GX_MAX_EFB_HEIGHT) return {0, 0, 0, 0};
    u32 c = G().efbColor[y * GX_MAX_EFB_WIDTH + x];
    return {static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), static_cast<u8>(c)};
}

void ResetGX() {
    GXStandIn& g = G();
    SetDefaults();
    g.settings.initialized = false;
    memset(g.calls, 0, sizeof g.calls);
    g.defaultFifo = GXFifoObj{};
    g.cpu = g.gp = nullptr;
    g.written = g.executed = g.tokensReached = 0;
    g.busyPolls = 0;
    g.sequence = 0;
    memset(g.efbColor, 0, sizeof g.efbColor);
    memset(g.efbDepth, 0, sizeof g.efbDepth);
}

}  // namespace host
