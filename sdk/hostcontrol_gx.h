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
    kSetScissorBoxOffset,
    kSetViewport,
    kSetCopyFilter,
    kSetCopyClear,
    kSetDispCopySrc,
    kSetDispCopyDst,
    kSetDispCopyYScale,
    kSetDispCopyGamma,
    kCopyDisp,
    // Copies and pixel settings
    kSetCopyClamp,
    kSetTexCopySrc,
    kSetTexCopyDst,
    kCopyTex,
    kPixModeSync,
    kSetDither,
    kSetDstAlpha,
    // Blending, depth, alpha test, masks, culling
    kSetBlendMode,
    kSetZMode,
    kSetZCompLoc,
    kSetAlphaCompare,
    kSetColorUpdate,
    kSetAlphaUpdate,
    kSetCullMode,
    // Channels and lights
    kSetNumChans,
    kSetChanCtrl,
    kSetChanAmbColor,
    kSetChanMatColor,
    kInitLightColor,
    kInitLightPos,
    kInitLightDir,
    kInitLightAttn,
    kLoadLightObjImm,
    kSetFog,
    // Projection and matrices
    kSetProjection,
    kSetProjectionv,
    kGetProjectionv,
    kLoadPosMtxImm,
    kLoadNrmMtxImm,
    kLoadTexMtxImm,
    kSetCurrentMtx,
    // Textures
    kInitTexObj,
    kInitTexObjLOD,
    kLoadTexObj,
    kGetTexBufferSize,
    kSetTexCoordGen,
    kSetNumTexGens,
    kSetZTexture,
    // Combiner
    kSetNumTevStages,
    kSetTevOp,
    kSetTevColorIn,
    kSetTevAlphaIn,
    kSetTevColorOp,
    kSetTevAlphaOp,
    kSetTevOrder,
    kSetTevColor,
    kSetTevColorS10,
    kSetTevKColor,
    kSetTevKColorSel,
    kSetTevKAlphaSel,
    kSetTevSwapMode,
    kSetTevSwapModeTable,
    kSetTevDirect,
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
    s32 scissorBoxOffset[2] = {};  // x, y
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

// --- Pixel, transform, lighting, texture and combiner state ----------------------------
struct GXTevStageState {
    GXTevColorArg colorIn[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO};  // a, b, c, d
    GXTevAlphaArg alphaIn[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO};
    GXTevOp colorOp = GX_TEV_ADD;
    GXTevBias colorBias = GX_TB_ZERO;
    GXTevScale colorScale = GX_CS_SCALE_1;
    GXBool colorClamp = GX_TRUE;
    GXTevRegID colorOut = GX_TEVPREV;
    GXTevOp alphaOp = GX_TEV_ADD;
    GXTevBias alphaBias = GX_TB_ZERO;
    GXTevScale alphaScale = GX_CS_SCALE_1;
    GXBool alphaClamp = GX_TRUE;
    GXTevRegID alphaOut = GX_TEVPREV;
    GXTexCoordID coord = GX_TEXCOORD_NULL;
    u32 map = GX_TEXMAP_NULL;
    GXChannelID channel = GX_COLOR_NULL;
    GXTevKColorSel kColorSel = GX_TEV_KCSEL_1;
    GXTevKAlphaSel kAlphaSel = GX_TEV_KASEL_1;
    GXTevSwapSel rasSwap = GX_TEV_SWAP0;
    GXTevSwapSel texSwap = GX_TEV_SWAP0;
    bool direct = true;
};

struct GXChannelState {
    GXBool enable = GX_FALSE;
    GXColorSrc ambSrc = GX_SRC_REG;
    GXColorSrc matSrc = GX_SRC_VTX;
    u32 lightMask = GX_LIGHT_NULL;
    GXDiffuseFn diffuseFn = GX_DF_NONE;
    GXAttnFn attnFn = GX_AF_NONE;
    GXColor ambColor = {0, 0, 0, 0};
    GXColor matColor = {0, 0, 0, 0};
};

struct GXTexGenState {
    GXTexGenType func = GX_TG_MTX2x4;
    GXTexGenSrc src = GX_TG_TEX0;
    u32 mtx = GX_IDENTITY;
    GXBool normalize = GX_FALSE;
    u32 postMtx = GX_PTIDENTITY;
};

struct GXMatrixSlot {
    f32 m[3][4] = {};
    bool loaded = false;
    GXTexMtxType type = GX_MTX3x4;  // texture matrices only
};

struct GXTexMapState {
    bool loaded = false;
    GXTexObj obj = {};
};

struct GXLightState {
    bool loaded = false;
    GXLightObj obj = {};
};

struct GXPixelState {
    // Blending, depth, alpha test, masks, culling.
    GXBlendMode blendType = GX_BM_NONE;
    GXBlendFactor blendSrc = GX_BL_ONE;
    GXBlendFactor blendDst = GX_BL_ZERO;
    GXLogicOp logicOp = GX_LO_COPY;
    GXBool zCompare = GX_TRUE;
    GXCompare zFunc = GX_LEQUAL;
    GXBool zUpdate = GX_TRUE;
    GXBool zCompBeforeTex = GX_TRUE;
    GXCompare alphaComp0 = GX_ALWAYS;
    u8 alphaRef0 = 0;
    GXAlphaOp alphaOp = GX_AOP_AND;
    GXCompare alphaComp1 = GX_ALWAYS;
    u8 alphaRef1 = 0;
    GXBool colorUpdate = GX_TRUE;
    GXBool alphaUpdate = GX_TRUE;
    GXCullMode cullMode = GX_CULL_BACK;
    GXBool dither = GX_TRUE;
    GXBool dstAlphaEnable = GX_FALSE;
    u8 dstAlpha = 0;
    // Texture copies.
    GXFBClamp copyClamp = static_cast<GXFBClamp>(GX_CLAMP_TOP | GX_CLAMP_BOTTOM);
    u16 texCopySrc[4] = {};  // left, top, width, height
    u16 texCopyDstWidth = 0;
    u16 texCopyDstHeight = 0;
    GXTexFmt texCopyFormat = GX_TF_RGBA8;
    GXBool texCopyMipmap = GX_FALSE;
    void* lastTexCopyDest = nullptr;
    GXBool lastTexCopyClear = GX_FALSE;
    // Lighting.
    u8 numChans = 0;
    GXChannelState chan[4];  // GX_COLOR0, GX_COLOR1, GX_ALPHA0, GX_ALPHA1
    GXLightState light[8];   // by bit number of GXLightID
    // Fog.
    GXFogType fogType = GX_FOG_NONE;
    f32 fogStart = 0.0f, fogEnd = 0.0f, fogNear = 0.0f, fogFar = 0.0f;
    GXColor fogColor = {0, 0, 0, 0};
    // Transforms.
    f32 projection[7] = {};  // type, then six values
    GXMatrixSlot posMtx[GX_PNMTX_SLOTS];
    GXMatrixSlot nrmMtx[GX_PNMTX_SLOTS];  // the 3x3 part is used
    GXMatrixSlot texMtx[GX_TEXMTX_SLOTS];
    u32 currentMtx = GX_PNMTX0;
    // Textures and coordinates.
    GXTexMapState texMap[GX_MAX_TEXMAP];
    u8 numTexGens = 1;
    GXTexGenState texGen[GX_MAX_TEXCOORD];
    GXZTexOp zTexOp = GX_ZT_DISABLE;
    GXTexFmt zTexFormat = GX_TF_Z24X8;
    u32 zTexBias = 0;
    // Combiner.
    u8 numTevStages = 1;
    GXTevStageState tev[GX_MAX_TEVSTAGE];
    GXColorS10 tevReg[GX_MAX_TEVREG] = {};  // GX_TEVPREV, GX_TEVREG0..2
    GXColor kColor[GX_MAX_KCOLOR] = {};
    GXTevColorChan swapTable[GX_MAX_TEVSWAP][4] = {};
};
const GXPixelState& GXPixel();
// A position/normal or texture matrix slot by its library id (GX_PNMTX0.., GX_TEXMTX0..);
// null for an id that names none.
const GXMatrixSlot* GXPosMtxSlot(u32 id);
const GXMatrixSlot* GXNrmMtxSlot(u32 id);
const GXMatrixSlot* GXTexMtxSlot(u32 id);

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

// One pixel of the embedded frame buffer as red, green, blue, alpha, read in the
// present pixel format (RGB8 has no alpha bits and reads opaque).
GXColor GXEfbPixel(u32 x, u32 y);
// Its 24-bit depth.
u32 GXEfbDepth(u32 x, u32 y);
void SetGXEfbDepth(u32 x, u32 y, u32 depth);

// Back to power-on: not initialised, no FIFOs, counts zero, frame buffer black,
// every setting (the vertex part's too) at its default.
void ResetGX();

// Sets one pixel of the embedded frame buffer (red, green, blue, alpha) as the
// present pixel format stores it, so that copies have something to copy.
void SetGXEfbPixel(u32 x, u32 y, GXColor color);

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
