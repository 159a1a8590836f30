// Graphics-library stand-in: keeps every setting it is given, counts calls by kind,
// and runs the command FIFOs with their draw-done tokens. Drawing, copies and the
// frame buffer itself are the units in sdk/gx/.
#include "sdk/gx.h"

#include <atomic>
#include <cstring>
#include <new>

#include "sdk/gx/bands.h"
#include "sdk/gx/copy.h"
#include "sdk/gx/efb.h"
#include "sdk/gx/texture.h"
#include "sdk/gx/texture_format.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "sdk/os.h"

// --- Standard render modes -------------------------------------------------------------
// Every mode draws 640 pixels across, shown 640 wide in the middle of the display's
// 720 (origin 40). Interlaced modes soften the copy vertically against flicker;
// progressive ones only a little. Without anti-aliasing every sample sits at the
// pixel centre.
#define GX_CENTRE_SAMPLES \
    {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}}
// The seven taps add up to 64 here (4 + 8 + 12 + 16 + 12 + 8 + 4) and in the progressive filter
// (16 + 32 + 16), so both have the same total weight. Each tap also stays within the limit of 63
// that GXSetCopyFilter enforces.
#define GX_INTERLACED_FILTER {4, 8, 12, 16, 12, 8, 4}
#define GX_PROGRESSIVE_FILTER {0, 0, 16, 32, 16, 0, 0}

// The interlaced modes below pair VI_XFBMODE_DF with the interlaced filter, and the progressive
// ones pair VI_XFBMODE_SF with the progressive filter. Keep the two in step when adding a mode.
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

// Size of the record Write stores, two 32-bit words. Commands take this much room whatever their
// kind or arguments, so the overflow check in Write depends on it matching the record.
constexpr u32 kCommandBytes = 8;

struct GXStandIn {
    host::GXSettings settings;
    host::GXPixelState pixel;
    // Counted from whichever thread calls: the loader asks texture sizes while the
    // main or render thread draws.
    std::atomic<u32> calls[static_cast<int>(host::GXCall::kCount)] = {};
    GXFifoObj defaultFifo{};
    // cpu is the FIFO that Write fills and gp the one being executed. Both are null until GXInit,
    // which points them at defaultFifo.
    GXFifoObj* cpu = nullptr;
    GXFifoObj* gp = nullptr;
    u32 written = 0;
    u32 executed = 0;
    u32 tokensReached = 0;
    // How many more calls of GXGetGPStatus will report a busy processor; set through
    // host::SetGPBusyPolls.
    u32 busyPolls = 0;
    u32 sequence = 0;
    // Vertical step of the display copy in 1/256 lines (256 = one external line per line).
    u32 yStep = 256;
};

GXStandIn& G() {
    static GXStandIn s;
    return s;
}

// Relaxed order is enough because the counters are plain tallies: no other data is published
// through them.
void Count(host::GXCall kind) { G().calls[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed); }

void RequireInit(const char* call) {
    if (!G().settings.initialized) OSPanic(__FILE__, __LINE__, "%s called before GXInit\n", call);
}

// Shared by GXInit and GXInitFifoBase. The base must be non-null and 32-byte aligned, and the size
// a multiple of 32 that is no smaller than GX_FIFO_MINSIZE.
void CheckFifoRange(const char* call, const void* base, u32 size) {
    if (!base || reinterpret_cast<uintptr_t>(base) % 32 != 0 || size % 32 != 0 || size < GX_FIFO_MINSIZE)
        OSPanic(__FILE__, __LINE__, "%s: FIFO of %u bytes at %p (32-byte aligned, at least %u bytes)\n", call, size,
                base, GX_FIFO_MINSIZE);
}

// True when the processor writes into the buffer the graphics processor reads. Buffers are
// compared, not object addresses, because a FIFO object can be copied, as GXGetCPUFifo does, and
// still describe the same memory. Before GXInit the pointers are null and the answer is false.
bool Linked() {
    GXStandIn& g = G();
    return g.cpu && g.gp && g.cpu->base == g.gp->base;
}

// The graphics processor works through what the FIFO holds; each draw-done
// token reached runs the callback (the interrupt, here on the calling thread).
void Execute(GXFifoObj* fifo) {
    GXStandIn& g = G();
    // The pending counts are taken and cleared before any callback runs. A callback may issue
    // commands that come back here through Write, and it must not find the same tokens again.
    u32 tokens = fifo->pendingTokens;
    g.executed += fifo->pendingCommands;
    fifo->pendingCommands = 0;
    fifo->pendingTokens = 0;
    fifo->readPtr = fifo->writePtr;
    for (u32 i = 0; i < tokens; ++i) {
        ++g.tokensReached;
        // The callback is looked up afresh for each token, so one that replaces or clears itself
        // takes effect from the next token on.
        if (g.settings.drawDoneCallback) g.settings.drawDoneCallback();
    }
}

// Writes one command into the processor's FIFO.
void Write(host::GXCall kind, const char* call, bool token) {
    // Comes first because cpu is null until GXInit, and the lines below follow that pointer.
    RequireInit(call);
    GXStandIn& g = G();
    GXFifoObj* f = g.cpu;
    bool linked = Linked();
    // A record may end exactly at the end of the buffer: with 8 bytes left it still fits, and the
    // next one wraps or overflows.
    if (f->writePtr + kCommandBytes > f->base + f->size) {
        // A shared FIFO is read as it is written and wraps; a FIFO nobody reads
        // would overwrite commands not yet executed.
        if (!linked)
            OSPanic(__FILE__, __LINE__, "%s: command FIFO overflow: %u bytes written and not executed\n", call,
                    static_cast<u32>(f->writePtr - f->readPtr));
        // A linked FIFO is executed after each write, so nothing counted is waiting when both
        // pointers move back to the start.
        f->writePtr = f->base;
        f->readPtr = f->base;
    }
    // The record holds the kind and a running number, not the arguments. Execute goes by the
    // pending counts and does not read the records back; the setters store their values in the
    // state directly.
    u32 record[2] = {static_cast<u32>(kind), ++g.sequence};
    memcpy(f->writePtr, record, sizeof record);
    f->writePtr += kCommandBytes;
    ++g.written;
    ++f->pendingCommands;
    if (token) ++f->pendingTokens;
    // In the linked case the command, and the draw-done callback if it carries a token, has run
    // before Write returns. Otherwise it stays pending until the FIFO is handed over by
    // GXSetGPFifo or becomes linked.
    if (linked) Execute(f);
}

// The usual path for a setting: count the call, then write a command without a draw-done token.
// Callers check their arguments first.
void Command(host::GXCall kind, const char* call) {
    Count(kind);
    Write(kind, call, false);
}

// Shared by GXInit and ResetGX. It resets the settings and the pixel state, including the
// draw-done callback, but leaves the FIFO pointers, the counters and the initialized flag to the
// caller.
void SetDefaults() {
    GXStandIn& g = G();
    host::GXSettings& s = g.settings;
    s.pixelFormat = GX_PF_RGB8_Z24;
    s.zFormat = GX_ZC_LINEAR;
    s.fieldMode = GX_FALSE;
    s.halfAspectRatio = GX_FALSE;
    const u32 scissor[4] = {0, 0, 640, 480};
    memcpy(s.scissor, scissor, sizeof scissor);
    s.scissorBoxOffset[0] = s.scissorBoxOffset[1] = 0;
    const f32 viewport[6] = {0, 0, 640, 480, 0, 1};
    memcpy(s.viewport, viewport, sizeof viewport);
    s.aa = GX_FALSE;
    // Fills both coordinates of all twelve samples with 6, the same centred pattern that
    // GX_CENTRE_SAMPLES spells out.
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
    // Everything below is applied on top of a fresh pixel state, so this assignment has to come
    // before the swap tables, coordinate sources and stages are filled in.
    g.pixel = host::GXPixelState{};
    // Swap tables: identity, then red, green and blue spread to the colour.
    const GXTevColorChan swaps[4][4] = {{GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA},
                                        {GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA},
                                        {GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA},
                                        {GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_ALPHA}};
    memcpy(g.pixel.swapTable, swaps, sizeof swaps);
    // Coordinate i takes texture coordinate i of the vertex; this relies on the GX_TG_TEX values
    // following one another.
    for (int i = 0; i < GX_MAX_TEXCOORD; ++i) g.pixel.texGen[i].src = static_cast<GXTexGenSrc>(GX_TG_TEX0 + i);
    for (int i = 0; i < GX_MAX_TEVSTAGE; ++i) {
        host::GXTevStageState& t = g.pixel.tev[i];
        // Stage i uses coordinate i and texture map i while such numbers exist; later stages get
        // the null ids.
        t.coord = i < GX_MAX_TEXCOORD ? static_cast<GXTexCoordID>(i) : GX_TEXCOORD_NULL;
        t.map = i < GX_MAX_TEXMAP ? static_cast<u32>(i) : static_cast<u32>(GX_TEXMAP_NULL);
        t.channel = GX_COLOR0A0;
    }
    g.pixel.numChans = 0;
}

// Vertical step for a scale: the scaler holds 256 / scale in whole steps.
u32 StepFor(f32 yScale) {
    // The quotient is cut to a whole step, so the scale in effect can be slightly larger than the
    // one asked for. A scale of 1.1 gives 256 / 1.1 = 232.7, hence step 232. The clamp keeps the
    // step between 1 and 256, so LinesFor neither divides by zero nor shrinks the picture.
    u32 step = static_cast<u32>(256.0f / yScale);
    return step < 1 ? 1 : step > 256 ? 256 : step;
}

// Each output line advances step / 256 source lines. 480 lines make 480 at step 256, 960 at step
// 128 and 529 at step 232, with the fraction dropped.
u32 LinesFor(u32 efbHeight, u32 step) { return efbHeight * 256 / step; }

}  // namespace

// --- Start-up and FIFOs --------------------------------------------------------------------

GXFifoObj* GXInit(void* base, u32 size) {
    CheckFifoRange("GXInit", base, size);
    GXStandIn& g = G();
    Count(host::GXCall::kInit);
    // The defaults also drop a draw-done callback set earlier, so it has to be installed after
    // GXInit. The call counters and the written and executed totals carry on; only ResetGX clears
    // those.
    SetDefaults();
    g.settings.initialized = true;
    g.busyPolls = 0;
    GXInitFifoBase(&g.defaultFifo, base, size);
    // With both sides on the same FIFO it is linked from the start, so commands execute as they
    // are written until one side is changed.
    g.cpu = g.gp = &g.defaultFifo;
    return &g.defaultFifo;
}

void GXInitFifoBase(GXFifoObj* fifo, void* base, u32 size) {
    Count(host::GXCall::kInitFifoBase);
    if (!fifo) OSPanic(__FILE__, __LINE__, "GXInitFifoBase: no FIFO object\n");
    CheckFifoRange("GXInitFifoBase", base, size);
    // The caller's memory may hold anything, so a fresh object is constructed in place. That also
    // zeroes the pending counts, so commands recorded in the FIFO earlier are forgotten.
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
    // Each pointer must lie inside the buffer, below its end, and be 32-byte aligned. The null
    // test on fifo in the condition below runs before this lambda does, so it does not follow a
    // null pointer.
    auto inside = [fifo](u8* p) {
        return p >= fifo->base && p < fifo->base + fifo->size && reinterpret_cast<uintptr_t>(p) % 32 == 0;
    };
    if (!fifo || !inside(rd) || !inside(wr))
        OSPanic(__FILE__, __LINE__, "GXInitFifoPtrs: pointers %p, %p outside the FIFO\n", readPtr, writePtr);
    fifo->readPtr = rd;
    fifo->writePtr = wr;
    // Equal pointers mean an empty FIFO, so nothing may remain pending. With different pointers
    // the counts are left as they are, because they cannot be worked out from the distance alone.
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
    // If the new target is the buffer the graphics processor is reading, whatever was recorded in
    // it earlier is executed now rather than at the next write.
    if (Linked()) Execute(fifo);
}

// Hands a recorded FIFO to the graphics processor. Its pending commands run at once, on the
// calling thread, and each draw-done token among them calls the callback before this returns.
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
    // Gives the caller a snapshot with the same base, so setting the copy later still counts as
    // the same buffer. Passing the current object itself needs no copy.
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
    // Each busy answer uses up one poll. After SetGPBusyPolls(2) the first two calls report busy
    // and the third idle, which lets a polling loop come to its end.
    bool busy = g.busyPolls > 0;
    if (busy) --g.busyPolls;
    *overhi = GX_FALSE;
    *underlow = busy ? GX_FALSE : GX_TRUE;
    *readIdle = busy ? GX_FALSE : GX_TRUE;
    *cmdIdle = busy ? GX_FALSE : GX_TRUE;
    *brkpt = GX_FALSE;
}

// Write stores straight into the FIFO memory, so there is nothing held back to push out. The call
// is counted but adds no command.
void GXFlush() {
    Count(host::GXCall::kFlush);
    RequireInit("GXFlush");
}

// --- Draw done -----------------------------------------------------------------------------

void GXSetDrawDone() {
    // Places a token without waiting for it. On a linked FIFO the callback has already run when
    // this returns; on an unlinked one it runs once the FIFO is executed.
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
    gxsw::FinishDrawing();
}

// Takes effect at once and writes no command, so it also applies to tokens already waiting in an
// unlinked FIFO. The previous callback is returned so that a caller can put it back.
GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback callback) {
    Count(host::GXCall::kSetDrawDoneCallback);
    GXDrawDoneCallback previous = G().settings.drawDoneCallback;
    G().settings.drawDoneCallback = callback;
    return previous;
}

void GXInvalidateTexAll() {
    Command(host::GXCall::kInvalidateTexAll, "GXInvalidateTexAll");
    gxsw::InvalidateAll();
}

// --- Embedded frame buffer -----------------------------------------------------------------

void GXSetPixelFmt(GXPixelFmt pixelFormat, GXZFmt16 zFormat) {
    // Arguments are checked before Command, here and in most setters below, so a bad value is
    // reported before the call is counted or a setting changed.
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
    // Stored as left, top, width and height with no range check. It is the size that is kept, not
    // the right and bottom edges.
    Command(host::GXCall::kSetScissor, "GXSetScissor");
    u32* s = G().settings.scissor;
    s[0] = left;
    s[1] = top;
    s[2] = width;
    s[3] = height;
}

void GXSetScissorBoxOffset(s32 xOffset, s32 yOffset) {
    if (xOffset < -342 || xOffset > 382 || yOffset < -342 || yOffset > 494 || xOffset % 2 != 0 || yOffset % 2 != 0)
        OSPanic(__FILE__, __LINE__, "GXSetScissorBoxOffset: (%d, %d)\n", xOffset, yOffset);
    Command(host::GXCall::kSetScissorBoxOffset, "GXSetScissorBoxOffset");
    G().settings.scissorBoxOffset[0] = xOffset;
    G().settings.scissorBoxOffset[1] = yOffset;
}

// Goes through GXSetViewport, so it is counted and recorded as that call. With top 0, field 0
// stores -0.5 and any other field stores 0.
void GXSetViewportJitter(f32 left, f32 top, f32 width, f32 height, f32 nearZ, f32 farZ, u32 field) {
    // Field 0 is the upper field of a frame: it draws half a line higher.
    GXSetViewport(left, field == 0 ? top - 0.5f : top, width, height, nearZ, farZ);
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
    // Either array may be null, which leaves the stored pattern or filter unchanged. Both are
    // checked in full before anything is stored, so a bad entry cannot leave half of the new
    // settings behind.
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
    // The limit matches the 24-bit depth values, and the default of 0xFFFFFF is the largest one
    // allowed.
    if (z > 0xFFFFFF) OSPanic(__FILE__, __LINE__, "GXSetCopyClear: depth %#x wider than 24 bits\n", z);
    Command(host::GXCall::kSetCopyClear, "GXSetCopyClear");
    G().settings.copyClearColor = color;
    G().settings.copyClearZ = z;
}

// The left edge and width must be even, while top and height may be odd. The sums are formed as
// int, so two large 16-bit arguments cannot wrap round and pass the bounds check.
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

// The width is not compared with the copy source here, since the two can be set in either order.
// GXCopyDisp makes that comparison when both are known.
void GXSetDispCopyDst(u16 width, u16 height) {
    if (width == 0 || width % 16 != 0 || height == 0)
        OSPanic(__FILE__, __LINE__, "GXSetDispCopyDst: %u x %u (width a multiple of 16)\n", width, height);
    Command(host::GXCall::kSetDispCopyDst, "GXSetDispCopyDst");
    G().settings.dispCopyDstWidth = width;
    G().settings.dispCopyDstHeight = height;
}

u32 GXSetDispCopyYScale(f32 yScale) {
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // as well.
    if (!(yScale >= 1.0f && yScale <= 256.0f))
        OSPanic(__FILE__, __LINE__, "GXSetDispCopyYScale: scale %f (the copy only enlarges)\n", static_cast<double>(yScale));
    Command(host::GXCall::kSetDispCopyYScale, "GXSetDispCopyYScale");
    GXStandIn& g = G();
    // The copy uses this whole step, while dispCopyYScale keeps the scale exactly as asked for.
    g.yStep = StepFor(yScale);
    g.settings.dispCopyYScale = yScale;
    // The answer depends on the source height current at this moment, so GXSetDispCopySrc has to
    // be called first. With 480 source lines and a scale of 1.1 the result is 529.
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
    // The division yields 0 when more than 256 times the source height is asked for. Step 1 is the
    // strongest enlargement and keeps the divisions below from dividing by zero.
    if (step < 1) step = 1;
    while (step > 1 && LinesFor(efbHeight, step) < xfbHeight) --step;
    // For 480 lines to 528 the step is 122880 / 528 = 232, which makes 529 lines; step 233 would
    // make only 527. The result is 256 / 232, about 1.103, so the copy can come out slightly
    // taller than requested.
    return 256.0f / static_cast<f32>(step);
}

// Uses the same rounding as GXSetDispCopyYScale, so a buffer sized from this answer agrees with
// the line count reported there. It is a pure calculation, neither counted nor written to the
// FIFO.
u16 GXGetNumXfbLines(u16 efbHeight, f32 yScale) {
    return static_cast<u16>(LinesFor(efbHeight, StepFor(yScale)));
}

void GXCopyDisp(void* dest, GXBool clear) {
    if (!dest || reinterpret_cast<uintptr_t>(dest) % 32 != 0)
        OSPanic(__FILE__, __LINE__, "GXCopyDisp: %p is not a 32-byte aligned buffer\n", dest);
    GXStandIn& g = G();
    const host::GXSettings& s = g.settings;
    const u32 width = s.dispCopySrc[2];
    // The source and destination widths were each checked alone by their setters; this is where
    // they first have to fit together. The source may be narrower than the line, but not wider.
    if (width > s.dispCopyDstWidth)
        OSPanic(__FILE__, __LINE__, "GXCopyDisp: %u pixels into lines of %u\n", width, s.dispCopyDstWidth);
    Command(host::GXCall::kCopyDisp, "GXCopyDisp");
    g.settings.lastCopyDest = dest;
    g.settings.lastCopyClear = clear;
    // Passes the whole step instead of the requested scale, so the copy follows the same rounding
    // as the line counts given to the caller.
    gxsw::CopyDisplay(dest, clear != GX_FALSE, g.yStep);
}

// --- Texture copies and pixel settings -----------------------------------------------------

namespace {

using gxsw::LevelSize;
using gxsw::TileShape;
using gxsw::TileShapeOf;

// Shorthand for the checks below: it prints the calling function, what was wrong and the value.
// The long parameter lets enums and plain integers share one format.
void Panic(const char* call, const char* what, long value) {
    OSPanic(__FILE__, __LINE__, "%s: %s %ld\n", call, what, value);
}

// The cast to unsigned turns a negative id into a very large one, so a single comparison covers
// both ends of the range. The stage is used as an array index afterwards, so this has to run
// first.
void CheckStage(const char* call, GXTevStageID stage) {
    if (static_cast<u32>(stage) >= GX_MAX_TEVSTAGE) Panic(call, "no such stage", stage);
}

}  // namespace

void GXSetCopyClamp(GXFBClamp clamp) {
    if (static_cast<u32>(clamp) > 3) Panic("GXSetCopyClamp", "clamp", clamp);
    Command(host::GXCall::kSetCopyClamp, "GXSetCopyClamp");
    G().pixel.copyClamp = clamp;
}

// Unlike the display copy, a texture copy may start and end on odd pixels; the rectangle just has
// to be non-empty and lie inside the frame buffer.
void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height) {
    if (width == 0 || height == 0 || left + width > GX_MAX_EFB_WIDTH || top + height > GX_MAX_EFB_HEIGHT)
        OSPanic(__FILE__, __LINE__, "GXSetTexCopySrc: %u x %u at (%u, %u) outside the embedded frame buffer\n", width,
                height, left, top);
    Command(host::GXCall::kSetTexCopySrc, "GXSetTexCopySrc");
    u16* s = G().pixel.texCopySrc;
    s[0] = left;
    s[1] = top;
    s[2] = width;
    s[3] = height;
}

void GXSetTexCopyDst(u16 width, u16 height, GXTexFmt format, GXBool mipmap) {
    // The stand-in writes the two colour formats the engine copies into, and depth.
    if (format != GX_TF_RGB565 && format != GX_TF_RGBA8 && format != GX_TF_Z24X8)
        Panic("GXSetTexCopyDst", "copy format not kept by this stand-in:", format);
    if (width == 0 || height == 0 || width > 1024 || height > 1024)
        OSPanic(__FILE__, __LINE__, "GXSetTexCopyDst: %u x %u\n", width, height);
    Command(host::GXCall::kSetTexCopyDst, "GXSetTexCopyDst");
    // The width doubles as the sign that a destination was set: zero is refused above, so
    // GXCopyTex can take a zero width to mean that this was not called.
    host::GXPixelState& p = G().pixel;
    p.texCopyDstWidth = width;
    p.texCopyDstHeight = height;
    p.texCopyFormat = format;
    p.texCopyMipmap = mipmap;
}

void GXCopyTex(void* dest, GXBool clear) {
    if (!dest || reinterpret_cast<uintptr_t>(dest) % 32 != 0)
        OSPanic(__FILE__, __LINE__, "GXCopyTex: %p is not a 32-byte aligned buffer\n", dest);
    GXStandIn& g = G();
    host::GXPixelState& p = g.pixel;
    if (p.texCopyDstWidth == 0) OSPanic(__FILE__, __LINE__, "GXCopyTex: no copy destination set\n");
    const u32 sw = p.texCopySrc[2], sh = p.texCopySrc[3];
    // GXSetTexCopySrc refuses an empty rectangle, so a zero width here means no source has been
    // chosen.
    if (sw == 0) OSPanic(__FILE__, __LINE__, "GXCopyTex: no copy source set\n");
    // A mipmap copy halves the source with a 2x2 box.
    u32 step = p.texCopyMipmap ? 2 : 1;
    // A 640 x 480 source with mipmap on needs a texture of at least 320 x 240. An odd size rounds
    // down, so 5 pixels become 2.
    u32 w = sw / step, h = sh / step;
    if (w > p.texCopyDstWidth || h > p.texCopyDstHeight)
        OSPanic(__FILE__, __LINE__, "GXCopyTex: %u x %u pixels into a %u x %u texture\n", w, h, p.texCopyDstWidth,
                p.texCopyDstHeight);
    Command(host::GXCall::kCopyTex, "GXCopyTex");
    p.lastTexCopyDest = dest;
    p.lastTexCopyClear = clear;
    gxsw::CopyTexture(dest, clear != GX_FALSE);
}

void GXPixModeSync() { Command(host::GXCall::kPixModeSync, "GXPixModeSync"); }

// Reads the frame buffer directly: no command is written and the call is not counted. A position
// outside the buffer reads as 0, and a null result pointer is ignored.
void GXPeekARGB(u16 x, u16 y, u32* color) {
    if (!color) return;
    *color = 0;
    if (x >= GX_MAX_EFB_WIDTH || y >= GX_MAX_EFB_HEIGHT) return;
    // Drawing has to be finished before the buffer is touched, as before the other direct accesses
    // in this unit; otherwise the pixel could be read too early.
    gxsw::FinishDrawing();
    // Pixels are stored in the current pixel format, so the value is decoded with that setting.
    // The result carries alpha in the top byte, then red, green and blue.
    const GXColor c = gxsw::DecodeColor(gxsw::EFB().color[y * GX_MAX_EFB_WIDTH + x], G().settings.pixelFormat);
    *color = u32(c.a) << 24 | u32(c.r) << 16 | u32(c.g) << 8 | c.b;
}

void GXPokeARGB(u16 x, u16 y, u32 color) {
    if (x >= GX_MAX_EFB_WIDTH || y >= GX_MAX_EFB_HEIGHT) return;
    gxsw::FinishDrawing();
    // The argument has alpha in its top byte, while GXColor lists it last: 0x80FF4020 becomes red
    // 0xFF, green 0x40, blue 0x20 and alpha 0x80. Like the peeks, this bypasses the FIFO.
    const GXColor c{static_cast<u8>(color >> 16), static_cast<u8>(color >> 8), static_cast<u8>(color),
                    static_cast<u8>(color >> 24)};
    gxsw::EFB().color[y * GX_MAX_EFB_WIDTH + x] = gxsw::EncodeColor(c, G().settings.pixelFormat);
}

void GXPeekZ(u16 x, u16 y, u32* z) {
    if (!z) return;
    *z = 0;
    if (x >= GX_MAX_EFB_WIDTH || y >= GX_MAX_EFB_HEIGHT) return;
    gxsw::FinishDrawing();
    *z = gxsw::EFB().depth[y * GX_MAX_EFB_WIDTH + x];
}

void GXSetDither(GXBool dither) {
    Command(host::GXCall::kSetDither, "GXSetDither");
    G().pixel.dither = dither;
}

void GXSetDstAlpha(GXBool enable, u8 alpha) {
    Command(host::GXCall::kSetDstAlpha, "GXSetDstAlpha");
    G().pixel.dstAlphaEnable = enable;
    G().pixel.dstAlpha = alpha;
}

// --- Blending, depth, alpha test, masks, culling ------------------------------------------

void GXSetBlendMode(GXBlendMode type, GXBlendFactor srcFactor, GXBlendFactor dstFactor, GXLogicOp op) {
    // Each argument is compared with the last value of its enum, so these checks have to be
    // revisited if a value is added after it. All four pass before any of the blend state changes.
    if (static_cast<u32>(type) > GX_BM_SUBTRACT) Panic("GXSetBlendMode", "type", type);
    if (static_cast<u32>(srcFactor) > GX_BL_INVDSTALPHA) Panic("GXSetBlendMode", "source factor", srcFactor);
    if (static_cast<u32>(dstFactor) > GX_BL_INVDSTALPHA) Panic("GXSetBlendMode", "destination factor", dstFactor);
    if (static_cast<u32>(op) > GX_LO_SET) Panic("GXSetBlendMode", "logic operation", op);
    Command(host::GXCall::kSetBlendMode, "GXSetBlendMode");
    host::GXPixelState& p = G().pixel;
    p.blendType = type;
    p.blendSrc = srcFactor;
    p.blendDst = dstFactor;
    p.logicOp = op;
}

void GXSetZMode(GXBool compareEnable, GXCompare func, GXBool updateEnable) {
    if (static_cast<u32>(func) > GX_ALWAYS) Panic("GXSetZMode", "compare function", func);
    Command(host::GXCall::kSetZMode, "GXSetZMode");
    host::GXPixelState& p = G().pixel;
    p.zCompare = compareEnable;
    p.zFunc = func;
    p.zUpdate = updateEnable;
}

void GXSetZCompLoc(GXBool beforeTex) {
    Command(host::GXCall::kSetZCompLoc, "GXSetZCompLoc");
    G().pixel.zCompBeforeTex = beforeTex;
}

void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1) {
    // Both comparison functions are checked together, and the message then shows the first one
    // that is out of range.
    if (static_cast<u32>(comp0) > GX_ALWAYS || static_cast<u32>(comp1) > GX_ALWAYS)
        Panic("GXSetAlphaCompare", "compare function", comp0 > GX_ALWAYS ? comp0 : comp1);
    if (static_cast<u32>(op) > GX_AOP_XNOR) Panic("GXSetAlphaCompare", "operation", op);
    Command(host::GXCall::kSetAlphaCompare, "GXSetAlphaCompare");
    host::GXPixelState& p = G().pixel;
    p.alphaComp0 = comp0;
    p.alphaRef0 = ref0;
    p.alphaOp = op;
    p.alphaComp1 = comp1;
    p.alphaRef1 = ref1;
}

void GXSetColorUpdate(GXBool enable) {
    Command(host::GXCall::kSetColorUpdate, "GXSetColorUpdate");
    G().pixel.colorUpdate = enable;
}

void GXSetAlphaUpdate(GXBool enable) {
    Command(host::GXCall::kSetAlphaUpdate, "GXSetAlphaUpdate");
    G().pixel.alphaUpdate = enable;
}

void GXSetCullMode(GXCullMode mode) {
    if (static_cast<u32>(mode) > GX_CULL_ALL) Panic("GXSetCullMode", "mode", mode);
    Command(host::GXCall::kSetCullMode, "GXSetCullMode");
    G().pixel.cullMode = mode;
}

// --- Channels and lights --------------------------------------------------------------------

namespace {

// The channel records a channel id writes (colour, alpha or both); false for none.
bool ChannelSlots(GXChannelID chan, int* first, int* second) {
    // Slots 0 and 1 hold the colour part of channels 0 and 1, and slots 2 and 3 their alpha part.
    // A combined id such as GX_COLOR0A0 writes slots 0 and 2; a single one sets second to -1. For
    // an unknown id the outputs are left unset.
    switch (chan) {
        case GX_COLOR0: *first = 0; *second = -1; return true;
        case GX_COLOR1: *first = 1; *second = -1; return true;
        case GX_ALPHA0: *first = 2; *second = -1; return true;
        case GX_ALPHA1: *first = 3; *second = -1; return true;
        case GX_COLOR0A0: *first = 0; *second = 2; return true;
        case GX_COLOR1A1: *first = 1; *second = 3; return true;
        default: return false;
    }
}

template <typename F>
void ForChannel(const char* call, GXChannelID chan, F f) {
    // Runs f on the one or two records the id stands for, so a combined channel gets the same
    // values in both. The id is checked before f is called.
    int a, b;
    if (!ChannelSlots(chan, &a, &b)) Panic(call, "channel", chan);
    f(G().pixel.chan[a]);
    if (b >= 0) f(G().pixel.chan[b]);
}

void CheckLight(const char* call, const GXLightObj* light) {
    if (!light) OSPanic(__FILE__, __LINE__, "%s: no light object\n", call);
}

}  // namespace

void GXSetNumChans(u8 count) {
    if (count > 2) Panic("GXSetNumChans", "count", count);
    Command(host::GXCall::kSetNumChans, "GXSetNumChans");
    G().pixel.numChans = count;
}

void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn) {
    if (static_cast<u32>(ambSrc) > GX_SRC_VTX || static_cast<u32>(matSrc) > GX_SRC_VTX)
        Panic("GXSetChanCtrl", "colour source", ambSrc > GX_SRC_VTX ? ambSrc : matSrc);
    // One bit per light, eight in all; GXLoadLightObjImm uses the same single-bit ids from 1 to
    // 0x80.
    if (lightMask > 0xFF) Panic("GXSetChanCtrl", "light mask", static_cast<long>(lightMask));
    if (static_cast<u32>(diffFn) > GX_DF_CLAMP) Panic("GXSetChanCtrl", "diffuse function", diffFn);
    if (static_cast<u32>(attnFn) > GX_AF_NONE) Panic("GXSetChanCtrl", "attenuation function", attnFn);
    // The channel id is checked inside ForChannel, so this runs ahead of Command and a bad id is
    // reported before the call is counted.
    ForChannel("GXSetChanCtrl", chan, [&](host::GXChannelState& c) {
        c.enable = enable;
        c.ambSrc = ambSrc;
        c.matSrc = matSrc;
        c.lightMask = lightMask;
        c.diffuseFn = diffFn;
        c.attnFn = attnFn;
    });
    Command(host::GXCall::kSetChanCtrl, "GXSetChanCtrl");
}

void GXSetChanAmbColor(GXChannelID chan, GXColor color) {
    ForChannel("GXSetChanAmbColor", chan, [&](host::GXChannelState& c) { c.ambColor = color; });
    Command(host::GXCall::kSetChanAmbColor, "GXSetChanAmbColor");
}

void GXSetChanMatColor(GXChannelID chan, GXColor color) {
    ForChannel("GXSetChanMatColor", chan, [&](host::GXChannelState& c) { c.matColor = color; });
    Command(host::GXCall::kSetChanMatColor, "GXSetChanMatColor");
}

// Light objects live in the caller's memory until loaded: no command.
void GXInitLightColor(GXLightObj* light, GXColor color) {
    CheckLight("GXInitLightColor", light);
    // Counted but not written to the FIFO, and usable before GXInit. The pixel state sees the
    // light only when GXLoadLightObjImm copies it in.
    Count(host::GXCall::kInitLightColor);
    light->color = color;
}

void GXInitLightPos(GXLightObj* light, f32 x, f32 y, f32 z) {
    CheckLight("GXInitLightPos", light);
    Count(host::GXCall::kInitLightPos);
    light->pos[0] = x;
    light->pos[1] = y;
    light->pos[2] = z;
}

void GXInitLightDir(GXLightObj* light, f32 nx, f32 ny, f32 nz) {
    CheckLight("GXInitLightDir", light);
    Count(host::GXCall::kInitLightDir);
    // The library keeps the negated direction, pointing toward the light.
    light->dir[0] = -nx;
    // A light shining straight down, given as ny = -1, is stored with 1 here. Code that reads the
    // object back has to expect the reversed sign.
    light->dir[1] = -ny;
    light->dir[2] = -nz;
}

void GXInitLightAttn(GXLightObj* light, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2) {
    CheckLight("GXInitLightAttn", light);
    Count(host::GXCall::kInitLightAttn);
    light->a[0] = a0;
    light->a[1] = a1;
    light->a[2] = a2;
    light->k[0] = k0;
    light->k[1] = k1;
    light->k[2] = k2;
}

void GXLoadLightObjImm(const GXLightObj* light, GXLightID id) {
    CheckLight("GXLoadLightObjImm", light);
    u32 bits = static_cast<u32>(id);
    // Exactly one bit may be set: clearing the lowest bit with bits & (bits - 1) leaves zero only
    // for a power of two. Refusing zero also matters to the loop below, which looks for a set bit.
    if (bits == 0 || bits > 0x80 || (bits & (bits - 1)) != 0) Panic("GXLoadLightObjImm", "light", id);
    Command(host::GXCall::kLoadLightObjImm, "GXLoadLightObjImm");
    int n = 0;
    // Turns the bit into its position, which is the light's index: 0x08 is shifted three times and
    // selects light 3.
    while (!(bits & 1u)) {
        bits >>= 1;
        ++n;
    }
    G().pixel.light[n].loaded = true;
    // The light is copied, so later changes to the caller's object have no effect until it is
    // loaded again.
    G().pixel.light[n].obj = *light;
}

void GXSetFog(GXFogType type, f32 startZ, f32 endZ, f32 nearZ, f32 farZ, GXColor color) {
    // The accepted types are listed one by one instead of being checked as a range, so a value
    // lying between two of them is refused.
    switch (type) {
        case GX_FOG_NONE:
        case GX_FOG_PERSP_LIN:
        case GX_FOG_PERSP_EXP:
        case GX_FOG_PERSP_EXP2:
        case GX_FOG_PERSP_REVEXP:
        case GX_FOG_PERSP_REVEXP2:
        case GX_FOG_ORTHO_LIN:
        case GX_FOG_ORTHO_EXP:
        case GX_FOG_ORTHO_EXP2:
        case GX_FOG_ORTHO_REVEXP:
        case GX_FOG_ORTHO_REVEXP2: break;
        default: Panic("GXSetFog", "type", type);
    }
    // An empty or inverted range comes from camera data, not from a programming
    // error: it is kept as given (the hardware then fogs all or nothing).
    Command(host::GXCall::kSetFog, "GXSetFog");
    host::GXPixelState& p = G().pixel;
    p.fogType = type;
    p.fogStart = startZ;
    p.fogEnd = endZ;
    p.fogNear = nearZ;
    p.fogFar = farZ;
    p.fogColor = color;
}

// --- Projection and matrices ------------------------------------------------------------------

void GXSetProjection(const f32 mtx[4][4], GXProjectionType type) {
    // Packs the matrix into the seven values GXSetProjectionv takes: the type, then six entries.
    // The two projection types differ in where their x and y offsets come from: the third column
    // for perspective, the fourth for orthographic. The other entries of the matrix are ignored.
    f32 v[7];
    v[0] = static_cast<f32>(type);
    v[1] = mtx[0][0];
    v[3] = mtx[1][1];
    v[5] = mtx[2][2];
    v[6] = mtx[2][3];
    if (type == GX_PERSPECTIVE) {
        v[2] = mtx[0][2];
        v[4] = mtx[1][2];
    } else if (type == GX_ORTHOGRAPHIC) {
        v[2] = mtx[0][3];
        v[4] = mtx[1][3];
    } else {
        Panic("GXSetProjection", "type", type);
    }
    Command(host::GXCall::kSetProjection, "GXSetProjection");
    memcpy(G().pixel.projection, v, sizeof v);
}

void GXSetProjectionv(const f32 values[7]) {
    // Comparing floats exactly is fine here, because the type is a small whole number that a float
    // holds without rounding.
    if (values[0] != static_cast<f32>(GX_PERSPECTIVE) && values[0] != static_cast<f32>(GX_ORTHOGRAPHIC))
        OSPanic(__FILE__, __LINE__, "GXSetProjectionv: type %f\n", static_cast<double>(values[0]));
    Command(host::GXCall::kSetProjectionv, "GXSetProjectionv");
    memcpy(G().pixel.projection, values, sizeof G().pixel.projection);
}

void GXGetProjectionv(f32 values[7]) {
    Count(host::GXCall::kGetProjectionv);
    // Returns the values in the form GXSetProjectionv accepts, whichever of the two setters stored
    // them, so a caller can save a projection and restore it later.
    memcpy(values, G().pixel.projection, sizeof G().pixel.projection);
}

void GXLoadPosMtxImm(const f32 mtx[3][4], u32 id) {
    // Ids count matrix rows, three to a matrix, so a valid id is a multiple of 3 and id 6 means
    // slot 2. Ids from GX_TEXMTX0 on belong to the texture matrices.
    if (id >= GX_TEXMTX0 || id % 3 != 0) Panic("GXLoadPosMtxImm", "matrix", static_cast<long>(id));
    Command(host::GXCall::kLoadPosMtxImm, "GXLoadPosMtxImm");
    host::GXMatrixSlot& s = G().pixel.posMtx[id / 3];
    memcpy(s.m, mtx, sizeof s.m);
    s.loaded = true;
}

void GXLoadNrmMtxImm(const f32 mtx[3][4], u32 id) {
    if (id >= GX_TEXMTX0 || id % 3 != 0) Panic("GXLoadNrmMtxImm", "matrix", static_cast<long>(id));
    Command(host::GXCall::kLoadNrmMtxImm, "GXLoadNrmMtxImm");
    // Numbered like the position matrices but kept in an array of their own, so loading a position
    // matrix does not change the normal matrix with the same id.
    host::GXMatrixSlot& s = G().pixel.nrmMtx[id / 3];
    // Kept as given; normals use the 3x3 part only.
    memcpy(s.m, mtx, sizeof s.m);
    s.loaded = true;
}

void GXLoadTexMtxImm(const f32 mtx[][4], u32 id, GXTexMtxType type) {
    if (id < GX_TEXMTX0 || id > GX_TEXMTX9 || (id - GX_TEXMTX0) % 3 != 0)
        Panic("GXLoadTexMtxImm", "matrix", static_cast<long>(id));
    if (static_cast<u32>(type) > GX_MTX2x4) Panic("GXLoadTexMtxImm", "type", type);
    Command(host::GXCall::kLoadTexMtxImm, "GXLoadTexMtxImm");
    host::GXMatrixSlot& s = G().pixel.texMtx[(id - GX_TEXMTX0) / 3];
    // Cleared first so that a 2x4 matrix leaves its third row zero instead of keeping the row of
    // an earlier 3x4 load.
    memset(s.m, 0, sizeof s.m);
    // Copies two or three rows depending on the type. A caller with a 2x4 matrix may supply only
    // two rows, so copying three would read past its array.
    memcpy(s.m, mtx, (type == GX_MTX2x4 ? 2 : 3) * sizeof s.m[0]);
    s.type = type;
    s.loaded = true;
}

void GXSetCurrentMtx(u32 id) {
    if (id >= GX_TEXMTX0 || id % 3 != 0) Panic("GXSetCurrentMtx", "matrix", static_cast<long>(id));
    Command(host::GXCall::kSetCurrentMtx, "GXSetCurrentMtx");
    // Kept as the row-based id, not as a slot index; divide by 3 to find the matrix it names.
    G().pixel.currentMtx = id;
}

// --- Textures ---------------------------------------------------------------------------------

void GXInitTexObj(GXTexObj* obj, void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                  GXTexWrapMode wrapT, GXBool mipmap) {
    TileShape t;
    if (!obj) OSPanic(__FILE__, __LINE__, "GXInitTexObj: no texture object\n");
    // The tile shape itself is not needed here; looking it up shows whether the format is known.
    if (!TileShapeOf(format, &t)) Panic("GXInitTexObj", "format", format);
    if (width == 0 || height == 0 || width > 1024 || height > 1024)
        OSPanic(__FILE__, __LINE__, "GXInitTexObj: %u x %u\n", width, height);
    if (static_cast<u32>(wrapS) > GX_MIRROR || static_cast<u32>(wrapT) > GX_MIRROR)
        Panic("GXInitTexObj", "wrap mode", wrapS > GX_MIRROR ? wrapS : wrapT);
    if (reinterpret_cast<uintptr_t>(image) % 32 != 0)
        OSPanic(__FILE__, __LINE__, "GXInitTexObj: image %p not 32-byte aligned\n", image);
    // Fills the caller's object only. The call writes no command and has no effect on drawing
    // until GXLoadTexObj copies the object into a texture map.
    Count(host::GXCall::kInitTexObj);
    *obj = GXTexObj{};
    obj->image = image;
    obj->width = width;
    obj->height = height;
    obj->format = static_cast<u8>(format);
    obj->wrapS = static_cast<u8>(wrapS);
    obj->wrapT = static_cast<u8>(wrapT);
    obj->mipmap = mipmap;
    // Trilinear with mipmaps, bilinear without.
    obj->minFilter = static_cast<u8>(mipmap ? GX_LIN_MIP_LIN : GX_LINEAR);
    obj->magFilter = GX_LINEAR;
    // Levels of detail are stored in sixteenths, so 160 stands for level 10, the highest that
    // GXInitTexObjLOD accepts. Without mipmaps the limit is level 0.
    obj->maxLOD = mipmap ? 10 * 16 : 0;
}

void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, f32 minLOD, f32 maxLOD,
                     f32 lodBias, GXBool biasClamp, GXBool edgeLOD, GXAnisotropy maxAniso) {
    if (!obj) OSPanic(__FILE__, __LINE__, "GXInitTexObjLOD: no texture object\n");
    if (static_cast<u32>(minFilter) > GX_LIN_MIP_LIN) Panic("GXInitTexObjLOD", "minification filter", minFilter);
    if (static_cast<u32>(magFilter) > GX_LINEAR) Panic("GXInitTexObjLOD", "magnification filter", magFilter);
    if (static_cast<u32>(maxAniso) > GX_ANISO_4) Panic("GXInitTexObjLOD", "anisotropy", maxAniso);
    // The negated form also refuses NaN. The bias range is open at the top: -4 is allowed, 4 is
    // not.
    if (!(minLOD >= 0.0f && minLOD <= 10.0f && maxLOD >= 0.0f && maxLOD <= 10.0f && lodBias >= -4.0f && lodBias < 4.0f))
        OSPanic(__FILE__, __LINE__, "GXInitTexObjLOD: LOD %f to %f, bias %f\n", static_cast<double>(minLOD),
                static_cast<double>(maxLOD), static_cast<double>(lodBias));
    Count(host::GXCall::kInitTexObjLOD);
    obj->minFilter = static_cast<u8>(minFilter);
    obj->magFilter = static_cast<u8>(magFilter);
    // Converts to fixed point and drops what is left: the levels count in sixteenths, so 2.5
    // becomes 40, and the bias in thirty-seconds, so -0.5 becomes -16. Call this after
    // GXInitTexObj, which resets these fields.
    obj->minLOD = static_cast<s16>(minLOD * 16.0f);
    obj->maxLOD = static_cast<s16>(maxLOD * 16.0f);
    obj->lodBias = static_cast<s16>(lodBias * 32.0f);
    obj->biasClamp = biasClamp;
    obj->edgeLOD = edgeLOD;
    obj->maxAniso = static_cast<u8>(maxAniso);
}

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID id) {
    // GXInitTexObj refuses a width of 0, so a zero width marks an object that was cleared but not
    // set up.
    if (!obj || obj->width == 0) OSPanic(__FILE__, __LINE__, "GXLoadTexObj: texture object not initialised\n");
    if (static_cast<u32>(id) >= GX_MAX_TEXMAP) Panic("GXLoadTexObj", "texture map", id);
    Command(host::GXCall::kLoadTexObj, "GXLoadTexObj");
    G().pixel.texMap[id].loaded = true;
    // The object is copied, so the caller may reuse it at once. Only the image pointer is copied
    // with it; the texels stay in the caller's memory.
    G().pixel.texMap[id].obj = *obj;
}

u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, GXBool mipmap, u8 maxLOD) {
    TileShape t;
    if (!TileShapeOf(format, &t)) Panic("GXGetTexBufferSize", "format", static_cast<long>(format));
    Count(host::GXCall::kGetTexBufferSize);
    // Without mipmaps one level is measured whatever maxLOD says; with them, maxLOD is the number
    // of levels. Apart from the atomic counter no shared state is touched, so the loader can call
    // this while another thread draws.
    return gxsw::TexBufferSize(width, height, t, mipmap ? maxLOD : 1);
}

void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx, GXBool normalize,
                       u32 postMtx) {
    if (static_cast<u32>(dst) >= GX_MAX_TEXCOORD) Panic("GXSetTexCoordGen", "coordinate", dst);
    if (static_cast<u32>(func) > GX_TG_SRTG) Panic("GXSetTexCoordGen", "type", func);
    if (static_cast<u32>(src) > GX_TG_COLOR1) Panic("GXSetTexCoordGen", "source", src);
    bool matrix = func == GX_TG_MTX3x4 || func == GX_TG_MTX2x4;
    // A matrix source may be the identity, a texture matrix, or a position matrix id below
    // GX_TEXMTX0, in steps of 3. For the other generator types mtx is stored without being
    // checked.
    if (matrix && mtx != GX_IDENTITY && (mtx < GX_TEXMTX0 || mtx > GX_TEXMTX9 || (mtx - GX_TEXMTX0) % 3 != 0) &&
        (mtx >= GX_TEXMTX0 || mtx % 3 != 0))
        Panic("GXSetTexCoordGen", "matrix", static_cast<long>(mtx));
    Command(host::GXCall::kSetTexCoordGen, "GXSetTexCoordGen");
    host::GXTexGenState& t = G().pixel.texGen[dst];
    t.func = func;
    t.src = src;
    t.mtx = mtx;
    t.normalize = normalize;
    t.postMtx = postMtx;
}

void GXSetNumTexGens(u8 count) {
    // Zero is allowed here, unlike the number of combiner stages, which has to be at least one.
    if (count > GX_MAX_TEXCOORD) Panic("GXSetNumTexGens", "count", count);
    Command(host::GXCall::kSetNumTexGens, "GXSetNumTexGens");
    G().pixel.numTexGens = count;
}

void GXSetZTexture(GXZTexOp op, GXTexFmt format, u32 bias) {
    if (static_cast<u32>(op) > GX_ZT_REPLACE) Panic("GXSetZTexture", "operation", op);
    // The format must be one of the depth formats whatever the operation is, so one has to be
    // passed even with depth texturing switched off.
    if (format != GX_TF_Z8 && format != GX_TF_Z16 && format != GX_TF_Z24X8) Panic("GXSetZTexture", "format", format);
    if (bias > 0xFFFFFF) Panic("GXSetZTexture", "bias", static_cast<long>(bias));
    Command(host::GXCall::kSetZTexture, "GXSetZTexture");
    G().pixel.zTexOp = op;
    G().pixel.zTexFormat = format;
    G().pixel.zTexBias = bias;
}

// --- Combiner ---------------------------------------------------------------------------------

void GXSetNumTevStages(u8 count) {
    if (count < 1 || count > GX_MAX_TEVSTAGE) Panic("GXSetNumTevStages", "count", count);
    Command(host::GXCall::kSetNumTevStages, "GXSetNumTevStages");
    G().pixel.numTevStages = count;
}

// Sets up a stage from a preset by filling in its inputs, operations and output. The combiner
// blends from a to b by c and adds d, so the presets differ only in which sources stand in those
// four places. Texture order, swap tables and constant selections of the stage are left alone.
void GXSetTevOp(GXTevStageID stage, GXTevMode mode) {
    CheckStage("GXSetTevOp", stage);
    if (static_cast<u32>(mode) > GX_PASSCLR) Panic("GXSetTevOp", "mode", mode);
    Count(host::GXCall::kSetTevOp);
    // The first stage's previous value is the rasterised colour.
    GXTevColorArg pc = stage == GX_TEVSTAGE0 ? GX_CC_RASC : GX_CC_CPREV;
    GXTevAlphaArg pa = stage == GX_TEVSTAGE0 ? GX_CA_RASA : GX_CA_APREV;
    host::GXTevStageState& t = G().pixel.tev[stage];
    GXTevColorArg c[4];
    GXTevAlphaArg a[4];
    switch (mode) {
        // With a and d zero the result is b times c: the texture multiplied by the previous value,
        // for colour and alpha alike.
        case GX_MODULATE:
            c[0] = GX_CC_ZERO, c[1] = GX_CC_TEXC, c[2] = pc, c[3] = GX_CC_ZERO;
            a[0] = GX_CA_ZERO, a[1] = GX_CA_TEXA, a[2] = pa, a[3] = GX_CA_ZERO;
            break;
        // Blends from the previous colour to the texture by the texture's alpha, so alpha 0 keeps
        // the previous colour. The previous alpha passes through unchanged.
        case GX_DECAL:
            c[0] = pc, c[1] = GX_CC_TEXC, c[2] = GX_CC_TEXA, c[3] = GX_CC_ZERO;
            a[0] = GX_CA_ZERO, a[1] = GX_CA_ZERO, a[2] = GX_CA_ZERO, a[3] = pa;
            break;
        // Blends from the previous colour to full intensity by the texture colour, while the
        // alphas are multiplied as in GX_MODULATE.
        case GX_BLEND:
            c[0] = pc, c[1] = GX_CC_ONE, c[2] = GX_CC_TEXC, c[3] = GX_CC_ZERO;
            a[0] = GX_CA_ZERO, a[1] = GX_CA_TEXA, a[2] = pa, a[3] = GX_CA_ZERO;
            break;
        case GX_REPLACE:
            c[0] = GX_CC_ZERO, c[1] = GX_CC_ZERO, c[2] = GX_CC_ZERO, c[3] = GX_CC_TEXC;
            a[0] = GX_CA_ZERO, a[1] = GX_CA_ZERO, a[2] = GX_CA_ZERO, a[3] = GX_CA_TEXA;
            break;
        // Reached for GX_PASSCLR, the remaining mode the check above lets through: the previous
        // value goes out through d untouched.
        default:
            c[0] = GX_CC_ZERO, c[1] = GX_CC_ZERO, c[2] = GX_CC_ZERO, c[3] = pc;
            a[0] = GX_CA_ZERO, a[1] = GX_CA_ZERO, a[2] = GX_CA_ZERO, a[3] = pa;
            break;
    }
    memcpy(t.colorIn, c, sizeof c);
    memcpy(t.alphaIn, a, sizeof a);
    // The rest of the stage is set as well, so that a bias, scale or output register from an
    // earlier use does not distort the preset.
    t.colorOp = t.alphaOp = GX_TEV_ADD;
    t.colorBias = t.alphaBias = GX_TB_ZERO;
    t.colorScale = t.alphaScale = GX_CS_SCALE_1;
    t.colorClamp = t.alphaClamp = GX_TRUE;
    t.colorOut = t.alphaOut = GX_TEVPREV;
    // A preset is the four commands it stands for.
    Write(host::GXCall::kSetTevOp, "GXSetTevOp", false);
}

void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d) {
    CheckStage("GXSetTevColorIn", stage);
    // All four inputs are checked before the command is written, so a bad one cannot leave the
    // stage with a mixture of old and new inputs.
    for (GXTevColorArg x : {a, b, c, d})
        if (static_cast<u32>(x) > GX_CC_ZERO) Panic("GXSetTevColorIn", "input", x);
    Command(host::GXCall::kSetTevColorIn, "GXSetTevColorIn");
    host::GXTevStageState& t = G().pixel.tev[stage];
    t.colorIn[0] = a;
    t.colorIn[1] = b;
    t.colorIn[2] = c;
    t.colorIn[3] = d;
}

void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d) {
    CheckStage("GXSetTevAlphaIn", stage);
    for (GXTevAlphaArg x : {a, b, c, d})
        if (static_cast<u32>(x) > GX_CA_ZERO) Panic("GXSetTevAlphaIn", "input", x);
    Command(host::GXCall::kSetTevAlphaIn, "GXSetTevAlphaIn");
    host::GXTevStageState& t = G().pixel.tev[stage];
    t.alphaIn[0] = a;
    t.alphaIn[1] = b;
    t.alphaIn[2] = c;
    t.alphaIn[3] = d;
}

namespace {

// Range checks shared by the colour and alpha operations. Only operations up to GX_TEV_SUB are
// accepted.
void CheckOp(const char* call, GXTevOp op, GXTevBias bias, GXTevScale scale, GXTevRegID out) {
    if (static_cast<u32>(op) > GX_TEV_SUB) Panic(call, "operation", op);
    if (static_cast<u32>(bias) > GX_TB_SUBHALF) Panic(call, "bias", bias);
    if (static_cast<u32>(scale) > GX_CS_DIVIDE_2) Panic(call, "scale", scale);
    if (static_cast<u32>(out) >= GX_MAX_TEVREG) Panic(call, "output register", out);
}

}  // namespace

void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID outReg) {
    CheckStage("GXSetTevColorOp", stage);
    CheckOp("GXSetTevColorOp", op, bias, scale, outReg);
    Command(host::GXCall::kSetTevColorOp, "GXSetTevColorOp");
    host::GXTevStageState& t = G().pixel.tev[stage];
    t.colorOp = op;
    t.colorBias = bias;
    t.colorScale = scale;
    t.colorClamp = clamp;
    t.colorOut = outReg;
}

void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID outReg) {
    CheckStage("GXSetTevAlphaOp", stage);
    CheckOp("GXSetTevAlphaOp", op, bias, scale, outReg);
    Command(host::GXCall::kSetTevAlphaOp, "GXSetTevAlphaOp");
    host::GXTevStageState& t = G().pixel.tev[stage];
    t.alphaOp = op;
    t.alphaBias = bias;
    t.alphaScale = scale;
    t.alphaClamp = clamp;
    t.alphaOut = outReg;
}

void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, u32 map, GXChannelID color) {
    CheckStage("GXSetTevOrder", stage);
    if (static_cast<u32>(coord) >= GX_MAX_TEXCOORD && coord != GX_TEXCOORD_NULL) Panic("GXSetTevOrder", "coordinate", coord);
    // GX_TEX_DISABLE is a flag combined with the map number, so it is masked off before the number
    // is checked. The value stored below still includes the flag.
    u32 m = map & ~static_cast<u32>(GX_TEX_DISABLE);
    if ((m >= GX_MAX_TEXMAP && m != GX_TEXMAP_NULL) || map > (GX_TEX_DISABLE | GX_TEXMAP_NULL))
        Panic("GXSetTevOrder", "texture map", static_cast<long>(map));
    // A stage takes a colour and alpha pair, a bump alpha, or nothing; ids for colour or alpha
    // alone, such as GX_COLOR0, are refused.
    if (color != GX_COLOR0A0 && color != GX_COLOR1A1 && color != GX_ALPHA_BUMP && color != GX_ALPHA_BUMPN &&
        color != GX_COLOR_ZERO && color != GX_COLOR_NULL)
        Panic("GXSetTevOrder", "colour channel", color);
    Command(host::GXCall::kSetTevOrder, "GXSetTevOrder");
    host::GXTevStageState& t = G().pixel.tev[stage];
    t.coord = coord;
    t.map = map;
    t.channel = color;
}

void GXSetTevColor(GXTevRegID reg, GXColor color) {
    if (static_cast<u32>(reg) >= GX_MAX_TEVREG) Panic("GXSetTevColor", "register", reg);
    Command(host::GXCall::kSetTevColor, "GXSetTevColor");
    // The 8-bit components are widened to the signed form the registers use, giving values from 0
    // to 255. GXSetTevColorS10 writes the same registers, so whichever call comes last wins.
    G().pixel.tevReg[reg] = GXColorS10{color.r, color.g, color.b, color.a};
}

void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color) {
    if (static_cast<u32>(reg) >= GX_MAX_TEVREG) Panic("GXSetTevColorS10", "register", reg);
    // Accepts -1024 to 1023, so unlike GXSetTevColor this can store negative components and ones
    // above 255.
    for (s16 v : {color.r, color.g, color.b, color.a})
        if (v < -1024 || v > 1023) Panic("GXSetTevColorS10", "component outside 10 bits signed:", v);
    Command(host::GXCall::kSetTevColorS10, "GXSetTevColorS10");
    G().pixel.tevReg[reg] = color;
}

void GXSetTevKColor(GXTevKColorID id, GXColor color) {
    if (static_cast<u32>(id) >= GX_MAX_KCOLOR) Panic("GXSetTevKColor", "register", id);
    Command(host::GXCall::kSetTevKColor, "GXSetTevKColor");
    // The constant colours are separate from the registers that GXSetTevColor writes. A stage
    // picks one through GXSetTevKColorSel and GXSetTevKAlphaSel.
    G().pixel.kColor[id] = color;
}

void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel) {
    CheckStage("GXSetTevKColorSel", stage);
    // The valid selections form two runs with a gap between them: the fixed fractions up to
    // GX_TEV_KCSEL_1_8 and the constant registers from GX_TEV_KCSEL_K0 on.
    if ((sel > GX_TEV_KCSEL_1_8 && sel < GX_TEV_KCSEL_K0) || sel > GX_TEV_KCSEL_K3_A) Panic("GXSetTevKColorSel", "selection", sel);
    Command(host::GXCall::kSetTevKColorSel, "GXSetTevKColorSel");
    G().pixel.tev[stage].kColorSel = sel;
}

void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel) {
    CheckStage("GXSetTevKAlphaSel", stage);
    // As for colour, but the second run starts at GX_TEV_KASEL_K0_R, because alpha takes a single
    // component and cannot select a whole colour.
    if ((sel > GX_TEV_KASEL_1_8 && sel < GX_TEV_KASEL_K0_R) || sel > GX_TEV_KASEL_K3_A) Panic("GXSetTevKAlphaSel", "selection", sel);
    Command(host::GXCall::kSetTevKAlphaSel, "GXSetTevKAlphaSel");
    G().pixel.tev[stage].kAlphaSel = sel;
}

void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel) {
    CheckStage("GXSetTevSwapMode", stage);
    if (static_cast<u32>(rasSel) >= GX_MAX_TEVSWAP || static_cast<u32>(texSel) >= GX_MAX_TEVSWAP)
        Panic("GXSetTevSwapMode", "swap table", rasSel >= GX_MAX_TEVSWAP ? rasSel : texSel);
    Command(host::GXCall::kSetTevSwapMode, "GXSetTevSwapMode");
    // The stage keeps the table numbers and not the tables, so a later GXSetTevSwapModeTable
    // changes what the stages using that table see.
    G().pixel.tev[stage].rasSwap = rasSel;
    G().pixel.tev[stage].texSwap = texSel;
}

void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha) {
    if (static_cast<u32>(table) >= GX_MAX_TEVSWAP) Panic("GXSetTevSwapModeTable", "table", table);
    for (GXTevColorChan c : {red, green, blue, alpha})
        if (static_cast<u32>(c) > GX_CH_ALPHA) Panic("GXSetTevSwapModeTable", "channel", c);
    Command(host::GXCall::kSetTevSwapModeTable, "GXSetTevSwapModeTable");
    // Entry by entry this names the source for red, green, blue and alpha. Table 1 as set by
    // SetDefaults reads red, red, red, alpha, which spreads red over the whole colour.
    GXTevColorChan* t = G().pixel.swapTable[table];
    t[0] = red;
    t[1] = green;
    t[2] = blue;
    t[3] = alpha;
}

void GXSetTevDirect(GXTevStageID stage) {
    CheckStage("GXSetTevDirect", stage);
    Command(host::GXCall::kSetTevDirect, "GXSetTevDirect");
    G().pixel.tev[stage].direct = true;
}

// --- Host controls -------------------------------------------------------------------------

namespace host {

u32 GXCalls(GXCall kind) { return G().calls[static_cast<int>(kind)].load(std::memory_order_relaxed); }
// A reference to the live settings, not a snapshot: later calls change what the caller sees, so
// copy it to compare before and after.
const GXSettings& GXState() { return G().settings; }
const GXFifoObj* GXCPUFifo() { return G().cpu; }
const GXFifoObj* GXGPFifo() { return G().gp; }
bool GXFifosLinked() { return Linked(); }
u32 GXCommandsWritten() { return G().written; }
u32 GXCommandsExecuted() { return G().executed; }
u32 GXDrawDoneTokensReached() { return G().tokensReached; }
void SetGPBusyPolls(u32 n) { G().busyPolls = n; }

// Reads one pixel back in the current pixel format. Outside the frame buffer it answers all zeros,
// so callers need no bounds check of their own.
GXColor GXEfbPixel(u32 x, u32 y) {
    if (x >= GX_MAX_EFB_WIDTH || y >= GX_MAX_EFB_HEIGHT) return {0, 0, 0, 0};
    gxsw::FinishDrawing();
    return gxsw::DecodeColor(gxsw::EFB().color[y * GX_MAX_EFB_WIDTH + x], G().settings.pixelFormat);
}

u32 GXEfbDepth(u32 x, u32 y) {
    if (x >= GX_MAX_EFB_WIDTH || y >= GX_MAX_EFB_HEIGHT) return 0;
    gxsw::FinishDrawing();
    return gxsw::EFB().depth[y * GX_MAX_EFB_WIDTH + x];
}

void SetGXEfbDepth(u32 x, u32 y, u32 depth) {
    if (x >= GX_MAX_EFB_WIDTH || y >= GX_MAX_EFB_HEIGHT) return;
    gxsw::FinishDrawing();
    // Bits outside gxsw::kMaxDepth are dropped, not clamped, so a depth that is too large wraps to
    // a smaller one.
    gxsw::EFB().depth[y * GX_MAX_EFB_WIDTH + x] = depth & gxsw::kMaxDepth;
}

// Returns to the state before GXInit: defaults restored, counters at zero and no FIFO attached.
// Calls that require GXInit will panic again until it has been made.
void ResetGX() {
    GXStandIn& g = G();
    SetDefaults();
    g.settings.initialized = false;
    // The counters are atomics and are cleared one at a time; a call counted on another thread
    // meanwhile may survive the reset.
    for (std::atomic<u32>& n : g.calls) n.store(0, std::memory_order_relaxed);
    g.defaultFifo = GXFifoObj{};
    g.cpu = g.gp = nullptr;
    g.written = g.executed = g.tokensReached = 0;
    g.busyPolls = 0;
    g.sequence = 0;
    // Drawing is finished before the buffer is cleared, so that nothing still in progress lands in
    // the cleared frame buffer.
    gxsw::FinishDrawing();
    gxsw::ClearEfb();
    gxsw::InvalidateAll();
    ResetGXVertex();
}

void SetGXEfbPixel(u32 x, u32 y, GXColor color) {
    if (x >= GX_MAX_EFB_WIDTH || y >= GX_MAX_EFB_HEIGHT) return;
    gxsw::FinishDrawing();
    // Encoded in the pixel format in force now; choose the format before placing pixels, since
    // reading decodes with whatever format is set then.
    gxsw::EFB().color[y * GX_MAX_EFB_WIDTH + x] = gxsw::EncodeColor(color, G().settings.pixelFormat);
}

const GXPixelState& GXPixel() { return G().pixel; }

// Answers null for the ids that GXLoadPosMtxImm would refuse. A valid id gives its slot even if no
// matrix was loaded; the loaded flag tells the two apart.
const GXMatrixSlot* GXPosMtxSlot(u32 id) {
    if (id >= GX_TEXMTX0 || id % 3 != 0) return nullptr;
    return &G().pixel.posMtx[id / 3];
}

const GXMatrixSlot* GXNrmMtxSlot(u32 id) {
    if (id >= GX_TEXMTX0 || id % 3 != 0) return nullptr;
    return &G().pixel.nrmMtx[id / 3];
}

// Applies the same id rule as GXLoadTexMtxImm: GX_TEXMTX0 + 3 is slot 1, and an id between two
// matrices or outside the texture range gives null.
const GXMatrixSlot* GXTexMtxSlot(u32 id) {
    if (id < GX_TEXMTX0 || id > GX_TEXMTX9 || (id - GX_TEXMTX0) % 3 != 0) return nullptr;
    return &G().pixel.texMtx[(id - GX_TEXMTX0) / 3];
}

}  // namespace host
