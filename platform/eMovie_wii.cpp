// Full-screen movies, the console half: drives the movie player, converts each
// decoded frame from YUV to colour in the texture combiner while drawing it as one
// screen-filling quad, and hands the frame planes back and forth with the player.
#include <cstdio>
#include <utility>

#include "core/cFileSystem.h"
#include "core/cMem.h"
#include "math/mMatrix4.h"
#include "math/mVec.h"
#include "platform/THPSimple.h"
#include "platform/eConfigWii.h"
#include "platform/eHomeButtonHooks.h"
#include "platform/eMovie.h"
#include "platform/eVideo.h"
#include "platform/eVideoHooks.h"
#include "platform/eVideoPlatform.h"
#include "sdk/gx.h"
#include "sdk/mtx.h"
#include "sdk/os.h"
#include "sdk/os_time.h"

namespace {

constexpr uint64_t kAlign = 32;

uint64_t RoundUp32(uint64_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// The whole work buffer must stay well inside what a 32-bit console could address;
// anything larger comes from a damaged header.
constexpr uint64_t kMaxWorkBuffer = 0x7FFFFFFF;


// YUV to RGB: with U and V in 0..1, stage 0 and 1 leave
//   red   = 2 (-90 + 179 V) / 255, blue = 2 (-114 + 226 U) / 255 (colour, scale 2),
//   green = (135 - 88 U - 182 V) / 255 (alpha, scale 1),
// stage 2 adds Y to all three and stage 3 moves green from alpha into colour.
constexpr GXColorS10 kColour0 = {-90, 0, -114, 135};
constexpr GXColor kKonst0 = {0, 0, 226, 88};
constexpr GXColor kKonst1 = {179, 0, 0, 182};
constexpr GXColor kKonst2 = {255, 0, 255, 128};

void InitPlane(GXTexObj* obj, void* plane, u32 width, u32 height, GXTexMapID map) {
    GXInitTexObj(obj, plane, static_cast<u16>(width), static_cast<u16>(height), GX_TF_I8, GX_CLAMP, GX_CLAMP,
                 GX_FALSE);
    GXInitTexObjLOD(obj, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(obj, map);
}

}  // namespace

double cTicksToSeconds(unsigned long long ticks) {
    return static_cast<double>(ticks) / static_cast<double>(OSGetBusClock() / 4);
}

uint64_t eMoviePlatform::GetTime() { return static_cast<uint64_t>(OSGetTime()); }

void eMoviePlatform::ReadCallback(long) {
    const cFileSystem::cFileStatus status = cFileSystem::GetFileStatus();
    if (status != cFileSystem::kReady && cFileSystem::s_errorNotify) cFileSystem::s_errorNotify(status);
}

void eMoviePlatform::GetTextureRange(float* u0, float* u1) {
    float lo = 0.0f, hi = 1.0f;
    const eConfigWii* config = dcast<const eConfigWii*>(eConfigBase::s_pInstance);
    if (config && config->bCropMovies && !eVideoPlatform::s_bWidescreen) {
        lo = 0.125f;
        hi = 0.875f;
    }
    if (u0) *u0 = lo;
    if (u1) *u1 = hi;
}

// --- Open and close --------------------------------------------------------------------

void eMoviePlatform::AbandonOpen() {
    // Stopping the load first lets the close go through whatever the preload left.
    THPSimpleLoadStop();
    THPSimpleClose();
    THPSimpleQuit();
    if (m_pWorkBuffer) cPlatformFree(m_pWorkBuffer, false, nullptr);
    m_pWorkBuffer = nullptr;
    m_pSpareY = m_pSpareU = m_pSpareV = nullptr;
}

bool eMoviePlatform::Open(const char* name) {
    // A second open would lose the first movie's buffer with the player still on it.
    if (IsOpen()) Close();

    THPSimpleInit(kTHPAudioMixEngine, &ReadCallback);

    char path[256];
    const int length = snprintf(path, sizeof path, "Movies/%s.thp", name ? name : "");
    if (length < 0 || static_cast<size_t>(length) >= sizeof path || !THPSimpleOpen(path)) {
        THPSimpleQuit();
        return false;
    }

    THPVideoInfo video = {};
    THPAudioInfo audio = {};
    THPSimpleGetVideoInfo(&video);
    THPSimpleGetAudioInfo(&audio);
    m_videoInfo.width = video.width;
    m_videoInfo.height = video.height;
    m_videoInfo.videoType = video.videoType;
    m_audioInfo.channels = audio.channels;
    m_audioInfo.frequency = audio.frequency;
    m_audioInfo.samplesPerFrame = audio.samples;
    m_audioInfo.tracks = audio.tracks;

    const uint64_t pixels = static_cast<uint64_t>(video.width) * video.height;
    const uint64_t y = RoundUp32(pixels);
    const uint64_t uv = RoundUp32(pixels / 4);
    const uint64_t need = RoundUp32(THPSimpleCalcNeedMemory());
    const uint64_t total = need + y + 2 * uv;
    if (need == 0 || total > kMaxWorkBuffer) {
        AbandonOpen();
        return false;
    }
    m_pWorkBuffer = cPlatformMalloc(static_cast<unsigned long>(total), 32, false, nullptr);
    if (!m_pWorkBuffer) {
        AbandonOpen();
        return false;
    }
    unsigned char* base = static_cast<unsigned char*>(m_pWorkBuffer);

    THPSimpleSetBuffer(base + y + 2 * uv);
    if (!THPSimplePreLoad(0)) {
        // Nothing may stay held: a later Close would otherwise shut a closed player
        // down again and enable a Home Button this movie never disabled.
        AbandonOpen();
        return false;
    }

    THPSimpleAudioStart();
    THPSimpleSetVolume(static_cast<long>(127.0f * eMovie::MasterVolume() * eMovie::s_fVolume), 0);

    m_pSpareY = base;
    m_pSpareU = base + y;
    m_pSpareV = base + y + uv;

    eVideo::Flush();
    eHomeButtonHooks::EnableHomeButton(false, true);
    return true;
}

void eMoviePlatform::Close() {
    if (!m_pWorkBuffer) return;
    THPSimpleAudioStop();
    THPSimpleLoadStop();
    THPSimpleClose();
    THPSimpleQuit();
    cPlatformFree(m_pWorkBuffer, false, nullptr);
    m_pWorkBuffer = nullptr;
    m_pSpareY = m_pSpareU = m_pSpareV = nullptr;
    eVideo::Flush();
    eHomeButtonHooks::EnableHomeButton(true, true);
}

// --- One frame -------------------------------------------------------------------------

bool eMoviePlatform::Update() {
    // Decoding on a closed player would wait for a frame that never comes.
    if (!IsOpen()) return false;
    if (THPSimpleDecode(0) != kTHPDecodeOk) return false;

    float u0 = 0.0f, u1 = 1.0f;
    GetTextureRange(&u0, &u1);

    THPTextureSet* frame = THPSimpleGetTextureSet();
    if (!frame || frame->frameNumber == -1) return false;

    if (eVideoHooks::s_drawFrame) {
        struct Frame {
            eMoviePlatform* self;
            THPTextureSet* set;
            float u0, u1;
        } f = {this, frame, u0, u1};
        eVideoHooks::s_drawFrame(
            [](eDrawContext& dc, void* user) {
                const Frame& f = *static_cast<const Frame*>(user);
                f.self->DrawFrame(dc, f.set, f.u0, f.u1);
            },
            &f);
    }
    eVideo::Flip();

    // The player decodes the next frame into the planes not just handed over.
    std::swap(frame->ytexture, m_pSpareY);
    std::swap(frame->utexture, m_pSpareU);
    std::swap(frame->vtexture, m_pSpareV);

    return frame->frameNumber < THPSimpleGetTotalFrame() - 1;
}

void eMoviePlatform::DrawFrame(eDrawContext& dc, THPTextureSet* frame, float u0, float u1) {
    SetRenderState(dc, frame, static_cast<int>(m_videoInfo.width), static_cast<int>(m_videoInfo.height));

    int w = 0, h = 0;
    eVideo::GetBufferWidthHeight(&w, &h);
    const s16 x0 = static_cast<s16>(-(w / 2));
    const s16 y0 = static_cast<s16>(-(h / 2));
    const s16 x1 = static_cast<s16>(x0 + w);
    const s16 y1 = static_cast<s16>(y0 + h);
    GXBegin(GX_QUADS, GX_VTXFMT5, 4);
    GXPosition3s16(x0, y1, 0);
    GXTexCoord2f32(u0, 0.0f);
    GXPosition3s16(x1, y1, 0);
    GXTexCoord2f32(u1, 0.0f);
    GXPosition3s16(x1, y0, 0);
    GXTexCoord2f32(u1, 1.0f);
    GXPosition3s16(x0, y0, 0);
    GXTexCoord2f32(u0, 1.0f);
    GXEnd();

    RestoreRenderState(dc);
    eMovie::OnDraw(dc);
}

// --- Render state ----------------------------------------------------------------------

void eMoviePlatform::SetOrtho(eDrawContext&, float top, float bottom, float left, float right) {
    eVideoPlatform::SetOrtho();
    Mtx44 projection;
    MTXOrtho(projection, top, bottom, left, right, 0.0f, 1.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    // The quad is given in screen pixels from the centre, so it goes to the projection
    // untransformed (through the engine's axis swap it would collapse to a line).
    Mtx identity;
    MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXLoadNrmMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
}

void eMoviePlatform::SetRenderState(eDrawContext& dc, THPTextureSet* frame, int width, int height) {
    eVideoPlatform::SaveState();
    int w = 0, h = 0;
    eVideo::GetBufferWidthHeight(&w, &h);
    const float halfW = 0.5f * static_cast<float>(w);
    const float halfH = 0.5f * static_cast<float>(h);
    eVideoHooks::SetViewport(dc, nullptr, false);
    // y up: the quad's top edge (the frame's first row) at the top of the screen.
    SetOrtho(dc, halfH, -halfH, -halfW, halfW);

    eVideoPlatform::SetTextures(nullptr, false);
    eVideoPlatform::SetCullMode(GX_CULL_NONE, false);
    eVideoPlatform::SetZMode(false, false, GX_ALWAYS);
    eVideoPlatform::SetAlphaRef(false, 0);
    eVideoPlatform::EnableLighting(false);
    eVideoPlatform::SetAlphaBlendEnable(true);
    eVideoPlatform::SetBlendMode(static_cast<eBlendModes::eBlendMode>(-1));
    // The frame replaces whatever is on the screen.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    eVideoPlatform::EnableAlphaWrite(false);
    eVideoPlatform::EnableColorWrite(true);
    GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
    GXSetNumChans(0);
    GXSetNumTexGens(2);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXInvalidateTexAll();
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexDirectPosTexF);

    GXSetNumTevStages(4);

    // Stage 0: C0 + U x K0; alpha A0 - U x K0a.
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_C0);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_A0);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);

    // Stage 1: 2 (previous + V x K1); alpha previous - V x K1a.
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP2, GX_COLOR_NULL);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_FALSE, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV);
    GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
    GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K1);
    GXSetTevKAlphaSel(GX_TEVSTAGE1, GX_TEV_KASEL_K1_A);

    // Stage 2: previous + Y, in colour and alpha alike.
    GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
    GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_TEXA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    GXSetTevAlphaOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);

    // Stage 3: red and blue from the colour, green from the alpha (K2 = 1, 0, 1).
    GXSetTevOrder(GX_TEVSTAGE3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    GXSetTevColorIn(GX_TEVSTAGE3, GX_CC_APREV, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE3, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE3, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
    GXSetTevAlphaOp(GX_TEVSTAGE3, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevKColorSel(GX_TEVSTAGE3, GX_TEV_KCSEL_K2);

    GXSetTevColorS10(GX_TEVREG0, kColour0);
    GXSetTevKColor(GX_KCOLOR0, kKonst0);
    GXSetTevKColor(GX_KCOLOR1, kKonst1);
    GXSetTevKColor(GX_KCOLOR2, kKonst2);

    const u32 uw = static_cast<u32>(width), uh = static_cast<u32>(height);
    GXTexObj y, u, v;
    InitPlane(&y, frame->ytexture, uw, uh, GX_TEXMAP0);
    InitPlane(&u, frame->utexture, uw / 2, uh / 2, GX_TEXMAP1);
    InitPlane(&v, frame->vtexture, uw / 2, uh / 2, GX_TEXMAP2);
}

void eMoviePlatform::RestoreRenderState(eDrawContext& dc) {
    GXSetNumChans(1);
    eVideoPlatform::RestoreState(dc);
    GXSetTevColorS10(GX_TEVREG0, GXColorS10{0, 0, 0, 0});
    const GXColor white = {255, 255, 255, 255};
    GXSetTevKColor(GX_KCOLOR0, white);
    GXSetTevKColor(GX_KCOLOR1, white);
    GXSetTevKColor(GX_KCOLOR2, white);
    for (GXTevStageID stage : {GX_TEVSTAGE0, GX_TEVSTAGE1, GX_TEVSTAGE2, GX_TEVSTAGE3}) {
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
        GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
        GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
        GXSetTevOrder(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    }
}
