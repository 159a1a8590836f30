// The console's graphics-processor layer: video mode, frame buffers, command
// FIFOs, the hand-over of finished frames, the render-state shadow, texture stages
// and the scene bracket with its copies. All static.
#pragma once
#include "core/cMemPool.h"
#include "core/cRemoteAllocator.h"
#include "math/eColor.h"
#include "math/mMatrix4.h"
#include "platform/eBlendMode.h"
#include "sdk/gx.h"

struct OSSemaphore;
class eCamera;
class eDrawContext;
class eTexture;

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

    // --- Render state -----------------------------------------------------------------
    // Attribute descriptions: index = 16-bit (or 8-bit) index into an array,
    // direct = values in the command stream.
    enum eVertexFormat : int {
        kVertexFormatUnknown = -1,   // after a reset: the description is none of these
        kVertexIndexed = 0,          // position, normal, colour, texture coordinate: 16-bit indices
        kVertexIndexedNormal8 = 1,   // as 0 with 8-bit normal indices (the normal table)
        kVertexDirect = 2,           // position, colour, texture coordinate direct (vertex chunks)
        kVertexIndexedNoNormal = 3,  // position, colour, texture coordinate: 16-bit indices
        kVertexDirectPosTex = 4,     // position and texture coordinate direct
        kVertexDirectPosTexF = 5,    // as 4, with float texture coordinates
        kNumVertexFormats = 6,
    };

    // Blend of texture layers 1 and 2 with the result before them (layer 0 starts the chain).
    enum eTextureBlendMode : int {
        kTextureBlendAdd = 0,
        kTextureBlendLerp = 1,
        kTextureBlendAddSub = 2,
        kTextureBlendModulate = 3,
    };

    static constexpr int kNumStages = 3;

    // The shadow of the graphics processor's state; fields in this order.
    struct eRenderStateData {
        float projection[7];         // type, then the library's six values
        mMatrix4 view;               // world to view
        mMatrix4 textureMatrix[kNumStages];
        int textureMatrixType[kNumStages];
        mMatrix4 extraMatrix[2];     // carried and copied only
        bool alphaAsColour[kNumStages];
        bool addAsEmissive[kNumStages];
        int numTevStages;
        int numTexGens;
        int curTevStage;
        int curTexMap;
        int curTexCoord;
        float fogStart;
        float fogEnd;
        float fogFar;
        float fogNear;
        eColor fogColor;
        bool cameraFog;
        bool fogEnabled;
        bool zBiasActive;
        eBlendModes::eBlendMode blendMode;
        bool alphaBlend;
        eVertexFormat vertexFormat;
        bool zWrite;
        bool zTest;
        GXCompare zFunc;
        eColor materialColor;
        eColor materialColor2;
        eColor ambientColor;
        const eTexture* stageTexture[kNumStages];
        int texGenType[kNumStages];
        int texGenMatrix[kNumStages];
        int texGenSource[kNumStages];
        bool alphaTest;
        unsigned char alphaRef;
        bool lighting;
        bool colorWrite;
        bool alphaWrite;
        GXCullMode cullMode;
        eTextureBlendMode textureBlend[kNumStages];
        bool stageFlag;
    };

    static eRenderStateData s_rstate;
    static eRenderStateData s_prevState;
    // Positive while textures are being applied.
    static int s_nInsideApplyTex;

    // Everything to a known state (and the shadow with it).
    static void ResetState();
    static void SaveState();
    // Re-applies the saved state through the setters, then loads its projection.
    static void RestoreState(eDrawContext& dc);

    // The setters compare with the shadow and only issue a command on a change.
    static void SetAlphaBlendEnable(bool enable);
    static void SetBlendMode(eBlendModes::eBlendMode mode);
    // Applies a mode without touching the shadow.
    static void PickBlendMode(eBlendModes::eBlendMode mode);
    static void SetZMode(bool write, bool test, GXCompare func);
    static void SetAlphaRef(bool enable, unsigned char ref);
    static void EnableColorWrite(bool enable);
    static void EnableAlphaWrite(bool enable);
    // With force the mode is sent even when unchanged.
    static void SetCullMode(GXCullMode mode, bool force);
    static void EnableLighting(bool enable);
    static void SetDirectionalLight(const mVec3& direction, eColor colour);
    static void SetAmbientColor(eColor colour);
    static void SetMaterialColor(eColor colour);
    static void SetMaterialColor2(eColor colour);
    static void SetFog(const eCamera& camera);
    static void EnableFog(bool enable);
    // Pulls depth toward the viewer (decals, depth offsets).
    static void SetZBiasEnabled(float a, float b, float c);
    static void SetZBiasDisabled();
    static void SetVertexFormat(eVertexFormat format);
    static void ConfigureVertexFormats();
    // Engine camera axes (x right, y the view direction, z up) to the graphics
    // library's (x right, y up, looking down -z): (x, y, z) becomes (x, z, -y).
    static mOCS CameraToAPI() {
        return mOCS(mVec3(0.0f, 0.0f, 0.0f),
                    mBasis(mVec3(1.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, -1.0f), mVec3(0.0f, 1.0f, 0.0f)));
    }
    // Normalised orthographic projection over the whole viewport.
    static void SetOrtho();
    // Orthographic projection centred on the screen in pixels times scale.
    static void SetSystemOrtho(float scale);
    static void SetLocalToWorld(const mMatrix4& localToWorld, const mVec3& scale);
    // Row-vector 4x4 to the library's 3x4 column form.
    static void OCSTo34Matrix(const mMatrix4& m, float out[3][4]);

    // --- Texture stages -----------------------------------------------------------------
    static void SetTextureBlendMode(int stage, eTextureBlendMode mode);
    static void SetTextureMatrixType(int stage, GXTexGenType type, GXTexGenSrc source, unsigned int matrix);
    static void SetTextureMatrix(int stage, const mMatrix4& m, unsigned int matrixId, GXTexMtxType type);
    // Appends the stage of one texture.
    static void SetTevStages(int stage, _GXTexObj* texture, bool textureAlpha);
    // Appends up to two stages: a colour texture and a separate alpha texture.
    static void SetTevStages(int stage, _GXTexObj* colour, _GXTexObj* alpha, bool alphaSwap, bool useAlpha);
    // The whole combiner program for one raw texture (or none).
    static void SetTextures(_GXTexObj* texture, bool textureAlpha);
    // The whole program for a material's three layers; skipped when they repeat.
    static void SetTextures(eDrawContext& dc, const eTexture* t0, const eTexture* t1, const eTexture* t2, bool flag);
    // Makes the next SetTextures rebuild the program whatever it is given (frame
    // end). A forgotten entry holds a marker that equals no texture, not even none.
    static void ForgetStageTextures();
    static void ForgetStageTexture(int stage);
    static const eTexture* ForgottenTexture();

    // --- Scene, stencil emulation, copies and blur ----------------------------------------
    static void BeginScene(eDrawContext& dc);
    // Copies the frame out to the buffer the next flip shows and issues draw-done.
    static void EndScene(eDrawContext& dc);
    // Saves the scene; the stencil shapes are then drawn into the cleared buffer.
    static void BeginStencil();
    // Saves the shapes, puts the scene back and subtracts the shapes from it.
    static void EndStencil(eDrawContext& dc);
    // The one static texture object over a video-memory range (RGB565, clamped, no mipmaps).
    static _GXTexObj* GetTexObj(cRemoteAllocator::cTag* tag, int width, int height, int offset);
    static void RestoreCopyBuffer(eDrawContext& dc, _GXTexObj* colour, _GXTexObj* depth);
    static void DrawQuad(eDrawContext& dc, _GXTexObj* texture, int x, int y, int width, int height,
                         eBlendModes::eBlendMode blend);
    // The bound texture nine times along (du, dv), weighted 15 to 50 of 255.
    static void DrawBlurSprites(eDrawContext& dc, float du, float dv);

    static cRemoteAllocator::cTag* s_pFrameBuffer;
    static cRemoteAllocator::cTag* s_pStencilBuffer;
    static bool s_bStencilUsed;
    // Set once the frame's display copy is issued; cleared by the flip.
    static bool s_bFrameDrawn;
};

// One directional blur pass of `source` into `destination` (RGBA8, width x height).
void eRenderCustomOp_Blur(eDrawContext& dc, _GXTexObj* source, void* destination, int width, int height, float blurX,
                          float blurY);
