// The scene bracket on the console: the frame end's display copy and draw-done,
// stencil effects emulated with two texture copies and a subtractive quad, the
// full-screen quad, the copy-back of a saved buffer, and the nine-tap blur.
#include "platform/eVideoPlatform.h"

#include "math/mVec.h"
#include "platform/eVertChunk.h"
#include "platform/eVideoHooks.h"

cRemoteAllocator::cTag* eVideoPlatform::s_pFrameBuffer = nullptr;
cRemoteAllocator::cTag* eVideoPlatform::s_pStencilBuffer = nullptr;
bool eVideoPlatform::s_bStencilUsed = false;
bool eVideoPlatform::s_bFrameDrawn = false;

namespace {

constexpr u32 kMaxDepth = 0xFFFFFF;
constexpr int kBufferAlign = 32;
const eColor kWhite(255, 255, 255, 255);
const eColor kBlack(0, 0, 0, 0);

GXTexObj s_texObj;

u16 Width() { return eVideoPlatform::s_renderMode.fbWidth; }
u16 Height() { return eVideoPlatform::s_renderMode.efbHeight; }

void* Address(const cRemoteAllocator::cTag* tag) { return reinterpret_cast<void*>(tag->GetAddr()); }

void FreeRange(cRemoteAllocator::cTag*& tag) {
    if (!tag) return;
    eVideoPlatform::s_vramAllocator.Free(tag);
    tag = nullptr;
}

// Copies the whole frame buffer into a video-memory range as RGB565 and clears it.
void SaveFrameBuffer(cRemoteAllocator::cTag* tag) {
    eVideoPlatform::SetZMode(false, false, GX_LEQUAL);
    eVideoPlatform::EnableColorWrite(true);
    eVideoPlatform::EnableAlphaWrite(true);
    GXSetCopyClear(GXColor{0, 0, 0, 0}, kMaxDepth);
    // Without a range (no video memory) there is nothing to save into.
    if (!tag) return;
    GXSetTexCopySrc(0, 0, Width(), Height());
    GXSetTexCopyDst(Width(), Height(), GX_TF_RGB565, GX_FALSE);
    GXCopyTex(Address(tag), GX_TRUE);
    GXPixModeSync();
}

// The full-screen quad in the engine's axes, as SetOrtho sees it.
constexpr float kCorners[4][3] = {{-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 1.0f}};
constexpr float kTexCoords[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};

void AddQuad(eVertChunk& chunk, unsigned int colour, float du, float dv) {
    for (int i = 0; i < 4; ++i) {
        chunk.AddPosition(mVec3(kCorners[i][0], kCorners[i][1], kCorners[i][2]));
        chunk.AddColor(colour);
        chunk.AddTexCoord(mVec2(kTexCoords[i][0] + du, kTexCoords[i][1] + dv));
    }
}

// Untextured-material state shared by the full-screen draws: no depth, no alpha
// test, unlit white material, black ambient.
void FullScreenState() {
    eVideoPlatform::SetZMode(false, false, GX_ALWAYS);
    eVideoPlatform::SetAlphaRef(false, 0);
    eVideoPlatform::EnableLighting(false);
    eVideoPlatform::SetMaterialColor(kWhite);
    eVideoPlatform::SetAmbientColor(kBlack);
}

// Coordinate 0 straight from the vertices' texture coordinate.
void Stage0TexGen() {
    eVideoPlatform::SetTextureMatrixType(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
}

}  // namespace

void eVideoPlatform::BeginScene(eDrawContext&) {
    // A frame begun again without its end must not keep the first ranges for good.
    FreeRange(s_pFrameBuffer);
    FreeRange(s_pStencilBuffer);
    const u32 size = GXGetTexBufferSize(Width(), Height(), GX_TF_RGB565, GX_FALSE, 0);
    s_pFrameBuffer = s_vramAllocator.Allocate(size, kBufferAlign);
    s_pStencilBuffer = s_vramAllocator.Allocate(size, kBufferAlign);
    s_bStencilUsed = false;
    GXSetDither(GX_FALSE);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetScissorBoxOffset(0, 0);
    s_bFrameDrawn = false;
}

void eVideoPlatform::EndScene(eDrawContext&) {
    SetZMode(true, true, GX_LEQUAL);
    EnableColorWrite(true);
    EnableAlphaWrite(true);
    GXSetCopyClear(GXColor{0, 0, 0, 0}, kMaxDepth);
    GXSetCopyClamp(GX_CLAMP_TOP);
    GXSetDispCopySrc(0, 0, Width(), Height());
    // The copy goes to the buffer the next flip hands to the display.
    GXCopyDisp(s_pBuffer[s_nCurBuffer], GX_TRUE);
    FreeRange(s_pFrameBuffer);
    FreeRange(s_pStencilBuffer);
    // The flip waits for this before presenting the next frame.
    GXSetDrawDone();
    GXFlush();
    s_bFrameDrawn = true;
}

void eVideoPlatform::BeginStencil() {
    s_bStencilUsed = true;
    SaveFrameBuffer(s_pFrameBuffer);
}

void eVideoPlatform::EndStencil(eDrawContext& dc) {
    SaveFrameBuffer(s_pStencilBuffer);
    if (!s_pFrameBuffer || !s_pStencilBuffer) return;
    const eViewport saved = eVideoHooks::s_viewport ? eVideoHooks::s_viewport(dc) : eViewport();
    const eViewport full(0, 0, Width(), Height());
    eVideoHooks::SetViewport(dc, &full, false);
    RestoreCopyBuffer(dc, GetTexObj(s_pFrameBuffer, Width(), Height(), 0), nullptr);
    DrawQuad(dc, GetTexObj(s_pStencilBuffer, Width(), Height(), 0), 0, 0, Width(), Height(),
             eBlendModes::kBlendSubtractive);
    eVideoHooks::SetViewport(dc, &saved, false);
}

_GXTexObj* eVideoPlatform::GetTexObj(cRemoteAllocator::cTag* tag, int width, int height, int offset) {
    if (!tag) return nullptr;
    GXInitTexObj(&s_texObj, reinterpret_cast<void*>(tag->GetAddr() + static_cast<uintptr_t>(offset)),
                 static_cast<u16>(width), static_cast<u16>(height), GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&s_texObj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    return &s_texObj;
}

void eVideoPlatform::RestoreCopyBuffer(eDrawContext& dc, _GXTexObj* colour, _GXTexObj* depth) {
    SetOrtho();
    eVertChunk chunk;
    const bool built = chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition | eVertChunk::kColor | eVertChunk::kTexCoord, 0);
    if (built) {
        AddQuad(chunk, kWhite.GetABGR(), 0.0f, 0.0f);
        chunk.End();
    }
    SetAlphaBlendEnable(false);
    FullScreenState();
    Stage0TexGen();
    SetTextures(nullptr, false);
    EnableColorWrite(true);
    EnableAlphaWrite(true);

    // The combiner from scratch: the colour texture alone.
    eRenderStateData& s = s_rstate;
    s.numTevStages = s.numTexGens = s.curTevStage = s.curTexMap = s.curTexCoord = 0;
    SetTevStages(0, colour, true);

    if (depth && s.curTevStage < GX_MAX_TEVSTAGE && s.curTexMap < GX_MAX_TEXMAP) {
        // The saved depth replaces the depth of every pixel the quad covers.
        GXSetZCompLoc(GX_FALSE);
        const GXTexMapID map = static_cast<GXTexMapID>(s.curTexMap);
        GXLoadTexObj(depth, map);
        GXSetZTexture(GX_ZT_REPLACE, GX_TF_Z24X8, 0);
        SetZMode(true, true, GX_ALWAYS);
        const GXTevStageID tev = static_cast<GXTevStageID>(s.curTevStage);
        GXSetTevOrder(tev, GX_TEXCOORD0, map, GX_COLOR_NULL);
        GXSetTevSwapMode(tev, GX_TEV_SWAP0, GX_TEV_SWAP0);
        GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
        GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        GXSetTevColorOp(tev, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(tev, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        ++s.curTevStage;
        ++s.numTevStages;
        ++s.curTexMap;
    }
    GXSetNumTevStages(static_cast<u8>(s.numTevStages < 1 ? 1 : s.numTevStages));
    GXSetNumTexGens(static_cast<u8>(s.numTexGens));
    if (built) chunk.Draw(dc);
    if (depth) GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z24X8, 0);
}

void eVideoPlatform::DrawQuad(eDrawContext& dc, _GXTexObj* texture, int x, int y, int width, int height,
                              eBlendModes::eBlendMode blend) {
    SetOrtho();
    const eViewport viewport(x, y, width, height);
    eVideoHooks::SetViewport(dc, &viewport, false);
    SetTextures(texture, true);

    eVertChunk chunk;
    if (!chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition | eVertChunk::kColor | eVertChunk::kTexCoord, 0))
        return;
    AddQuad(chunk, kWhite.GetABGR(), 0.0f, 0.0f);
    chunk.End();
    SetAlphaBlendEnable(true);
    SetBlendMode(blend);
    FullScreenState();
    Stage0TexGen();
    EnableColorWrite(true);
    EnableAlphaWrite(false);
    chunk.Draw(dc);
}

void eVideoPlatform::DrawBlurSprites(eDrawContext& dc, float du, float dv) {
    // Weights of the nine taps, out of 255: 290 in all, so the blur brightens a
    // little and the additive sum clamps.
    static constexpr unsigned char kWeights[9] = {15, 25, 35, 45, 50, 45, 35, 25, 15};
    SetOrtho();
    eVertChunk chunk;
    if (!chunk.Begin(eVertChunk::kQuads, 9, 0, eVertChunk::kPosition | eVertChunk::kColor | eVertChunk::kTexCoord, 0))
        return;
    for (int i = -4; i <= 4; ++i) {
        const unsigned char g = kWeights[i + 4];
        AddQuad(chunk, eColor(255, g, g, g).GetABGR(), static_cast<float>(i) * du, static_cast<float>(i) * dv);
    }
    chunk.End();
    SetAlphaBlendEnable(true);
    SetBlendMode(eBlendModes::kBlendAdditive);
    FullScreenState();
    EnableColorWrite(true);
    EnableAlphaWrite(true);
    GXSetDstAlpha(GX_TRUE, 255);
    chunk.Draw(dc);
    GXSetDstAlpha(GX_FALSE, 255);
}

void eRenderCustomOp_Blur(eDrawContext& dc, _GXTexObj* source, void* destination, int width, int height, float blurX,
                          float blurY) {
    // An empty target has nothing to blur (and no texel size to step by).
    if (width <= 0 || height <= 0 || width > GX_MAX_EFB_WIDTH || height > GX_MAX_EFB_HEIGHT || !destination) return;
    eVideoPlatform::SetTextures(source, true);
    const eViewport viewport(0, 0, width, height);
    eVideoHooks::SetViewport(dc, &viewport, false);
    eVideoPlatform::DrawBlurSprites(dc, blurX / static_cast<float>(width), blurY / static_cast<float>(height));
    eVideoPlatform::EnableColorWrite(true);
    eVideoPlatform::EnableAlphaWrite(true);
    eVideoPlatform::SetZMode(false, false, GX_ALWAYS);
    GXSetTexCopySrc(0, 0, static_cast<u16>(width), static_cast<u16>(height));
    GXSetTexCopyDst(static_cast<u16>(width), static_cast<u16>(height), GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(destination, GX_TRUE);
    GXPixModeSync();
}
