// The draw context: the render-list builder and executor of one frame or drawing
// pass, made on the stack of whoever draws. Views (primary culls) are added after
// Reset, culling queues draw infos into the info groups of each view's render bins,
// and Draw executes every view through its renderer's entries, last view first.
// The context also carries the graphics state drawing code sets between calls.
#pragma once
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "core/cTimeValue.h"
#include "math/eColor.h"
#include "math/mFrustum.h"
#include "math/mMatrix4.h"
#include "math/mPlane.h"
#include "math/mVec.h"
#include "render/eCamera.h"
#include "render/eEnvironment.h"
#include "render/eMaterialRenderState.h"
#include "platform/eViewport.h"

class eCull;
class eGeom;
class eMaterial;
class eMaterialLayer;
class eMaterialTemplate;
class eMaterialType;
class eOcclusionBuffer;
class eRenderBin;
class eRenderPass;
class eRenderer;
struct eRenderTarget;
class eTexture;
template <typename T>
class cArray;
class eWorld;
struct mBox;
struct mOCS;
struct mSphere;

class eDrawContext {
public:
    // Clear flags.
    enum : unsigned int {
        kClearColor = 0x1,
        kClearDepth = 0x2,
        kClearStencil = 0x4,
    };

    // Fixed limits; the draw-info and view limits come from the engine configuration.
    static constexpr int kMaxInfoGroups = 256;
    static constexpr int kMaxGroupsPerView = 16;
    static constexpr int kMaxCurrentCullGroups = 16;
    static constexpr int kMaxScissorRects = 256;
    static constexpr int kMaxSubCulls = 512;
    static constexpr int kMaxSubCullsPerInfo = 4;
    static constexpr int kDefaultDrawInfos = 5000;
    static constexpr int kDefaultPrimaryCulls = 2;
    static constexpr int kDefaultOcclusionVertices = 4096;
    static constexpr int kDefaultOcclusionIndices = 12288;

    // Geom flags of the geoms that views cull: static and dynamic ones.
    static constexpr unsigned int kViewGeomMask = 0x3000;
    // A draw info's clip mask when every frustum plane has been passed.
    static constexpr unsigned int kClipInside = 0x7F;

    // Sort flags and draw-info flags.
    enum : unsigned int {
        kSortTranslucent = 0x1000,  // opacity below 1
        kSortBlended = 0x2000,      // a blend mode other than opaque
        kSortByDistance = 0x4000,   // farther first
        kInfoHasSubCulls = 0x1,
    };

    // Render flags read by culling.
    enum : unsigned int {
        kRenderLights = 0x20,
        kRenderCameraEffects = 0x800,
        kRenderIgnoreCullMasks = 0x2000,
        kRenderNavMesh = 0x20000,
    };

    struct eInfo;
    struct eInfoGroup;

    using eViewCallback = void (*)(eDrawContext& dc, const eCamera& camera, const eViewport& viewport, int face,
                                   unsigned int user1, unsigned int user2);
    using eGroupCallback = void (*)(eDrawContext& dc, eInfoGroup* group);

    // One queued draw.
    struct eInfo {
        // The scissor of a draw that uses the camera's viewport.
        static constexpr short kNoScissor = -1;

        const eMaterial* material;
        const eMaterialTemplate* materialTemplate;
        const eMaterialLayer* layer;
        const eGeom* geom;
        unsigned int flags;
        unsigned int sortKey;
        float opacity;
        float distance;       // from the camera, for back-to-front sorting
        unsigned int index;   // which part of the geom to draw
        short subCulls[kMaxSubCullsPerInfo];  // -1 for none
        unsigned char renderPass;
        unsigned char vertexFormat;
        unsigned char vertexType;
        unsigned char pixelFormat;
        // 0 to 255, or kNoScissor: kept apart from every rectangle index.
        short scissor;
        unsigned char clipMask;  // frustum planes still to test
        unsigned int extra;
        eInfo* next;
    };

    // The queue of one render bin for one view.
    struct eInfoGroup {
        const eCamera* camera;
        const eGeom* geom;        // the geom that made the group (a light), or null
        eMaterialLayer* layer;
        eRenderPass* renderPass;
        eMaterialType* materialType;
        eRenderBin* bin;
        eInfo* first;             // newest first
        eGroupCallback callback;  // drawn instead of the infos when set
        eInfoGroup* prev;
        eInfoGroup* next;
        void* user;
        cGUID materialTypeGUID;   // an info joins only with a material of this type
        unsigned int excludedFlags;
        int renderPassIndex;
    };

    // One view.
    struct ePrimaryCull {
        ePrimaryCull();

        eRenderer* renderer;
        eViewport viewport;
        eCamera camera;  // a copy taken when the view is added
        mFrustum cullFrustum;
        mVec3 eye;
        eInfoGroup* groups[kMaxGroupsPerView];  // one ring per qualifying render bin
        eRenderTarget* target;  // null for the frame buffer
        int face;
        bool flipBackFaces;
        unsigned int cullMask;
        unsigned int cullType;
        eViewCallback afterEntries;
        eViewCallback afterEnd;
        unsigned int user1;
        unsigned int user2;
    };

    struct eSubCullObject {
        const eGeom* geom;
        int user;           // the last argument of the geom's SubCull
        unsigned int cullType;
        int user2;          // its fourth argument
    };

    // The record of the state one draw info needs, built on the stack. With a
    // template whose material or template has procedural properties it references
    // and generates their textures for its lifetime.
    struct eState {
        eState(eDrawContext& dc, const eCamera& camera, const eMaterial* material, const eMaterialTemplate* tmpl,
               int pass, int vertexFormat, int vertexType, int pixelFormat, const eMaterialLayer* layer,
               unsigned int changeFlags, unsigned int extra);
        ~eState();
        eState(const eState&) = delete;
        eState& operator=(const eState&) = delete;

        const eMaterial* material;
        const eMaterialTemplate* materialTemplate;
        int renderPass;
        int vertexFormat;
        int vertexType;
        int pixelFormat;
        const eMaterialLayer* layer;
        const eCamera* camera;
        // 1 another geom template, 2 another geom; 7 once the material state is applied.
        mutable unsigned int changeFlags;
        unsigned int extra;

    private:
        eDrawContext& m_dc;
    };

    // Sets flipped back-face culling for its lifetime.
    class eFlipBFCMode {
    public:
        eFlipBFCMode(eDrawContext& dc, bool flip) : m_dc(dc), m_bPrevious(dc.m_bFlippedBFC) { dc.m_bFlippedBFC = flip; }
        ~eFlipBFCMode() { m_dc.m_bFlippedBFC = m_bPrevious; }
        eFlipBFCMode(const eFlipBFCMode&) = delete;
        eFlipBFCMode& operator=(const eFlipBFCMode&) = delete;

    private:
        eDrawContext& m_dc;
        bool m_bPrevious;
    };

    eDrawContext();
    // The arrays go back to the pools that hold them.
    ~eDrawContext();
    eDrawContext(const eDrawContext&) = delete;
    eDrawContext& operator=(const eDrawContext&) = delete;

    // --- Frame ---
    // The class defaults: render flags, background colour, wireframe and forced LOD.
    void SetDefaults();
    // Empties every list (views, infos, groups, sub-culls, scissors) and keeps the arrays.
    void Reset(unsigned short cullMask, unsigned int geomMask);
    // The Home Button's update and the platform scene begin; the whole buffer becomes
    // viewport and scissor. Answers true.
    bool BeginFrame();
    // The queued debug shapes, the Home Button overlay and the platform scene end.
    void EndFrame();
    bool IsInFrame() const { return m_bInFrame; }
    void PreCull(const eCamera&) {}
    void SetWorld(const eWorld* world) { m_pWorld = world; }
    const eWorld* GetWorld() const { return m_pWorld; }
    // How much coarser a split-screen view may be drawn (level of detail and culling
    // sizes); 1.0 for a single view.
    void SetSplitScreenFactor(float factor) { m_fSplitScreenFactor = factor; }
    float GetSplitScreenFactor() const { return m_fSplitScreenFactor; }
    // The world's flat cull list, when the renderer configuration asks for one.
    void SetFlatCull(eCull* cull) { m_pFlatCull = cull; }
    eCull* GetFlatCull() const { return m_pFlatCull; }
    void SetMainViewport(const eViewport& viewport) { m_mainViewport = viewport; }
    const eViewport& GetMainViewport() const { return m_mainViewport; }
    // The renderer of the current view, or null.
    eRenderer* GetCurrentRenderer() const;
    // The renderer configuration's default pass, or 0.
    static int GetDefaultRenderPassIndex();

    // The renderer the map draws with; a change calls s_pOnRendererChanged.
    static void SetCurrentRendererHandle(cHandleT<eRenderer> renderer);
    static const cHandleT<eRenderer>& GetCurrentRendererHandle() { return s_hCurrentRenderer; }
    // Uninitialises the old renderer and initialises the new one at the frame-buffer size.
    static void OnRendererChanged(cHandleT<eRenderer> previous, cHandleT<eRenderer> next);

    // The engine module "eDrawContext": "CameraBins" gets one context's arrays.
    static bool Initialize();
    static void Uninitialize();
    // Bytes of "CameraBins" for the configured (or default) limits.
    static int GetMemPoolSize();

    // The limits of the engine configuration, or their defaults without one.
    static int GetDrawInfoLimit();
    static int GetPrimaryCullLimit();

    // --- Views and culling ---
    void AddPrimaryCull(cHandleT<eRenderer> renderer, const eCamera& camera, const eViewport& viewport,
                        const mFrustum& cullFrustum, const mVec3& eye, bool flipBackFaces, unsigned int cullMask,
                        unsigned int cullType, eRenderTarget* target, int face, eViewCallback afterEntries,
                        eViewCallback afterEnd, unsigned int user1, unsigned int user2);
    // Culls every view in turn: through the flat cull list for a flat index of 0 or
    // more when there is one, else through the world.
    void Cull(bool firstViewFlag, float minSize, int flatIndex);
    // Fills the flat cull list's frustums for a view (the view's own and the sun's
    // cascades) and computes its bits.
    void FlatCull(ePrimaryCull* view, const eCamera& camera);
    // One geom into every view, all planes passed, no occlusion test.
    void Cull(const eGeom* geom);
    void ResetCullGroups(unsigned int geomMask);
    // A group for each qualifying bin of the renderer, on the sub-cull ring and current.
    void AddInfoGroup(cHandleT<eRenderer> renderer, const eCamera& camera, const eGeom* geom, eGroupCallback callback,
                      unsigned int excludedFlags, void* user);
    eInfoGroup* CreateInfoGroup(eRenderBin* bin, const eCamera& camera, const eGeom* geom, eGroupCallback callback,
                                unsigned int excludedFlags, void* user);
    // Index of the sub-cull, or -1 when all are used.
    int AddSubCull(const eGeom* geom, int user, unsigned int cullType, unsigned int user2);
    int AddScissorRect(const eViewport& rect);
    void UpdateScissorRect(int index, const eViewport& rect);
    void SetCurrentScissor(int index) { m_nCurrentScissor = index; }
    int GetCurrentScissor() const { return m_nCurrentScissor; }
    const eViewport& GetScissorRect(int index) const { return m_scissorRects[index]; }
    void SetSunVisible(bool visible = true) { m_bSunVisible = visible; }
    void SetSkyVisible(bool visible = true) { m_bSkyVisible = visible; }
    bool IsSunVisible() const { return m_bSunVisible; }
    bool IsSkyVisible() const { return m_bSkyVisible; }
    // Against the occlusion buffer of the view being culled: 0 hidden, 1 partly, 2
    // visible (also without a buffer).
    int IsOccluded(const eCamera& camera, const mOCS& frame, const mBox& box) const;
    int IsOccluded(const eCamera& camera, const mOCS& frame, const mSphere& sphere) const;
    int IsOccluded(const eCamera& camera, const mOCS& frame, int count, const mVec3* points) const;
    void SetOcclusionTestBuffer(eOcclusionBuffer* buffer) { m_pOcclusionTestBuffer = buffer; }
    eOcclusionBuffer* GetOcclusionTestBuffer() const { return m_pOcclusionTestBuffer; }
    // With occlusion on, a buffer for the view filled with the world's occluders
    // becomes the one views test against. A view gets none when all buffers are
    // taken, when it is under 8 pixels wide or high, or without a world.
    void BeginOcclusion(const eCamera& camera);
    // Gives the view's buffer back and frees the occlusion triangles.
    void EndOcclusion();
    eOcclusionBuffer* GetOcclusionBuffer() const { return m_pOcclusionBuffer; }
    // The triangles of the world's occluders inside the frustum (nearest first when
    // sorted) into the context's arrays, at most the configured vertices and
    // indices; true when every occluder fitted.
    bool GetOcclusionTriangles(const eCamera& camera, const mFrustum& frustum, bool sort);
    // Gathers them and draws them as one chunk with the state already applied.
    void RenderOcclusionTriangles(const eCamera& camera, const mFrustum& frustum, bool sort, const eState& state);
    int GetNumOcclusionVertices() const { return m_nOcclusionVertices; }
    int GetNumOcclusionIndices() const { return m_nOcclusionIndices; }
    const mVec3* GetOcclusionVertices() const { return static_cast<const mVec3*>(m_pOcclusionVertices); }
    const unsigned short* GetOcclusionIndices() const {
        return static_cast<const unsigned short*>(m_pOcclusionIndices);
    }
    // The configured limits of the occlusion triangles, or their defaults.
    static int GetOcclusionVertexLimit();
    static int GetOcclusionIndexLimit();

    // --- Queuing draw infos ---
    // A material's draw, offered to every current group of its template's material
    // type whose excluded flags spare its render state's. True when a group took it.
    bool AddInfo(const eMaterial* material, int vertexFormat, int vertexType, unsigned int cullFlags,
                 unsigned int sortFlags, const eGeom* geom, unsigned int index, const short* subCulls, float distance,
                 float opacity, unsigned int clipMask);
    // The material-less form: offered to every current group of the material type; the
    // geom draws with its own state. True when a group took it.
    bool AddInfo(cHandleT<eMaterialType> type, eMaterialRenderState::eBlendMode blend, int vertexFormat, int vertexType,
                 int pixelFormat, unsigned int cullFlags, unsigned int sortFlags, const eGeom* geom, unsigned int index,
                 float distance, float opacity, unsigned int clipMask);
    bool AddInfoEx(eInfoGroup* group, const eMaterial* material, const eMaterialTemplate* tmpl,
                   eMaterialRenderState::eBlendMode blend, unsigned int extra, int vertexFormat, int vertexType,
                   int pixelFormat, unsigned int sortFlags, const eGeom* geom, unsigned int index,
                   const short* subCulls, float distance, float opacity, unsigned char clipMask);
    // The key a draw info sorts by.
    static unsigned int MakeSortKey(unsigned int sortFlags, float opacity, eMaterialRenderState::eBlendMode blend,
                                    const eMaterialLayer* layer);

    // --- Drawing ---
    // Every view, from the last added to the first.
    void Draw();
    // The groups of the ring from `group` on, each with its bin current.
    void DrawGroup(eInfoGroup* group);
    // Sorts (when asked) and draws a list; answers its (new) first info.
    eInfo* DrawInfoList(eInfo* first, const eCamera& camera, bool useScissors, bool sort);
    // The stable bottom-up merge sort of a list in draw order; answers the new first.
    static eInfo* SortInfoList(eInfo* first);
    // Whether a precedes b in draw order (equal infos keep their list order).
    static bool InfoPrecedes(const eInfo& a, const eInfo& b);
    bool PreDrawSubCullGeoms() const;
    void DrawSubCullGeoms();
    void DrawInfoSubCull(const eInfo* info);
    void SubCull(eSubCullObject* object, ePrimaryCull* view);
    // Copies the split-screen views into the frame buffer through an off-screen
    // surface; nothing when none can be allocated (always on this platform).
    void DrawSplitScreen();

    // --- Render state (the graphics half) ---
    void SetCamera(const eCamera& camera);
    // Null means the whole frame buffer; unchanged and not forced sends nothing.
    void SetViewport(const eViewport* viewport, bool force = false);
    void SetScissor(const eViewport* viewport, bool force = false);
    const eViewport& GetViewport() const { return m_viewport; }
    const eViewport& GetScissor() const { return m_scissor; }
    // On this platform only the copy-clear colour (0xAARRGGBB) and the maximum
    // depth are set; the frame end clears with them.
    void Clear(unsigned int flags, unsigned int colour, float depth, unsigned char stencil, const eViewport* viewport);
    // The viewport selected render targets draw into (saved and restored with them).
    void SetWindow(const eViewport* viewport) { m_window = viewport ? *viewport : eViewport(); }
    const eViewport& GetWindow() const { return m_window; }
    // The render target a render entry is drawing into (null: the frame buffer), and
    // its face.
    void SetCurrentRenderTarget(eRenderTarget* target) { m_pCurrentTarget = target; }
    eRenderTarget* GetCurrentRenderTarget() const { return m_pCurrentTarget; }
    void SetOutputBufferFace(int face) { m_nOutputBufferFace = face; }
    int GetOutputBufferFace() const { return m_nOutputBufferFace; }
    // While on, the listed textures replace a material's textures on the stages
    // whose switches are set.
    void EnableTextureReplacement(bool on, const cArray<cHandleT<eTexture>>* textures, const bool* switches) {
        m_bReplaceTextures = on;
        m_pReplacementTextures = textures;
        m_pReplacementSwitches = switches;
    }
    bool IsTextureReplacementEnabled() const { return m_bReplaceTextures; }
    const cArray<cHandleT<eTexture>>* GetReplacementTextures() const { return m_pReplacementTextures; }
    const bool* GetReplacementSwitches() const { return m_pReplacementSwitches; }
    // One screen-aligned quad over the viewport, moved by (x, y), drawn with the
    // material through an orthographic camera over the unit square. The last switch
    // is the caller's and changes nothing here.
    void DrawQuad(const eCamera& camera, const eMaterial* material, const eViewport& viewport, int x, int y, bool);
    // The same over the viewport with texture coordinates from uv over size.
    void DrawQuad(const eCamera& camera, const eMaterial* material, const eViewport& viewport, const mVec2& uv,
                  mVec2 size);
    // A unit cube around a 90-degree camera looking along the face's basis.
    void DrawCubeFace(const eCamera& camera, const eMaterial* material, int face, const eViewport& viewport);

    // --- Material state ---
    // Sends the material state unless material, template, layer, pass and formats
    // equal the last applied ones.
    void ApplyMaterialState(const eState& state);
    // The per-object half: transform, material colour, light, environment matrices.
    void ApplyConstantState(const eState& state);
    void ApplyMaterialStatePlatform(const eCamera& camera, int pass, int vertexFormat, int vertexType,
                                    int pixelFormat, const eMaterial* material, const eMaterialTemplate* tmpl,
                                    const eMaterialLayer* layer);
    void ApplyStatePlatform(const eCamera& camera, const eMaterial* material, const eMaterialTemplate* tmpl,
                            unsigned int changeFlags, int pass, int vertexFormat, int vertexType, int pixelFormat);
    // The procedural texture properties the pass's shader names: referenced,
    // released and generated for the view.
    void RefTextures(const eMaterial* material, const eMaterialTemplate* tmpl, int pass, int vertexFormat,
                     int pixelFormat);
    void UnrefTextures(const eMaterial* material, const eMaterialTemplate* tmpl, int pass, int vertexFormat,
                       int pixelFormat);
    void ApplyProcedural(const eCamera& camera, const eMaterial* material, const eMaterialTemplate* tmpl, int pass,
                         int vertexFormat, int pixelFormat);
    // The material to draw with: itself when its template's shader for the pass has
    // the format pair; otherwise the debug material when that has it (development
    // build only); else null.
    static const eMaterial* ValidMaterialShader(const eMaterial* material, const eMaterialTemplate* tmpl, int pass,
                                                int vertexFormat, int pixelFormat);
    // Development builds only: the renderer configuration's debug material with its
    // template, or null.
    static const eMaterial* GetDebugMaterial();
    // How many material states were sent (not skipped) by this context.
    int GetNumMaterialStatesApplied() const { return m_nMaterialStatesApplied; }

    // --- Render-state setters ---
    // 0 culls back faces, 1 front faces (swapped while flipped), 2 nothing.
    void SetCullMode(eMaterialRenderState::eCullMode mode);
    void EnableAlphaBlend(bool on);
    void SetZBiasDecal(bool on, float nearDist, float farDist);
    void SetZBiasDepth(bool on, float a, float b, float nearDist, float farDist);
    // No stencil on this platform.
    void SetStencilEnable(bool) {}
    void SetBackfaceStencilEnable(bool) {}
    void SetStencilFunc(int, int, unsigned int) {}
    void SetStencilOp(int, int, int) {}
    void EnableForceLOD(int level) {
        m_bForceLODEnabled = true;
        m_nForceLOD = level;
    }
    // Both at once, as a pass that switches forcing off puts them back.
    void SetForceLOD(bool enabled, int level) {
        m_bForceLODEnabled = enabled;
        m_nForceLOD = level;
    }
    // The transform as a matrix, times the extra one when that is enabled.
    void SetLocalToWorld(const mOCS& frame);
    // The same with the axis rows scaled.
    void SetLocalToWorld(const mOCS& frame, const mVec3& scale);
    void EnableLocalToWorldExtra(const mOCS& frame);
    void DisableLocalToWorldExtra() { m_bLocalToWorldExtra = false; }
    const mMatrix4& GetLocalToWorld() const { return m_localToWorld; }
    void SetFixedPointInvScale(float x, float y, float z, float w) { m_scale = mVec4(x, y, z, w); }
    const mVec4& GetScale() const { return m_scale; }
    void SetOpacity(float opacity) { m_opacity = mVec4(opacity, 0.0f, 0.0f, 0.0f); }
    float GetOpacity() const { return m_opacity.x; }
    void SetColor(eColor colour) { m_colour = colour; }
    eColor GetColor() const { return m_colour; }
    void SetModelLighting(const mVec4& value) { m_modelLighting = value; }
    void SetConstantColor(const mVec4& value) { m_constantColor = value; }
    const mVec4& GetConstantColor() const { return m_constantColor; }
    void SetInstanceValue(const mVec4& value) { m_instanceValue = value; }
    void SetTexelSize(const mVec2& size) { m_texelSize = mVec4(size.x, size.y, 0.0f, 0.0f); }
    const mVec4& GetTexelSize() const { return m_texelSize; }
    void SetOrthoLocalToProjection(const mMatrix4& m) { m_orthoLocalToProjection = m; }
    const mMatrix4& GetOrthoLocalToProjection() const { return m_orthoLocalToProjection; }

    // Light constants, kept for the lights' drawing.
    static constexpr int kNumShadowProjections = 4;
    struct eLightConstants {
        mVec4 colour{0, 0, 0, 0};
        mVec4 specAmount{0, 0, 0, 0};
        mVec3 position{0, 0, 0};
        mVec3 direction{0, 0, 0};
        mVec4 radius{0, 0, 0, 0};
        mVec4 angle{0, 0, 0, 0};
        float shadowBiases[2] = {};
        cHandleT<eTexture> attenuation;
        mMatrix4 shadowProjection[kNumShadowProjections];
        mMatrix4 textureProjection;
        mPlane nearPlane;
        eRenderTarget* shadowBuffer[kNumShadowProjections] = {};
        mMatrix4 inverseZProjection;
        // The spot-omni's omni part, encoded as radius and colour are.
        mVec4 radius2{0, 0, 0, 0};
        mVec4 colour2{0, 0, 0, 0};
        // The sun's split distances and, per cascade, the start and inverse width of
        // its blend zone (cascades 0 and 1 in the first, 2 and 3 in the second).
        mVec4 splitDistances{0, 0, 0, 0};
        mVec4 cascadeFades[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    };
    void SetLightColor(const mVec4& colour) { m_lights.colour = colour; }
    void SetLightSpecAmount(float v) { m_lights.specAmount = mVec4(v, 0.0f, 0.0f, 0.0f); }
    void SetLightPosition(const mVec3& p) { m_lights.position = p; }
    void SetLightDir(const mVec3& d) { m_lights.direction = d; }
    // (1/r, b, 1/min(b c - b, -0.00001), 0).
    void SetLightRadius(float r, float b, float c);
    // (cos of half the angle, 0, 0, 0).
    void SetLightAngle(float degrees);
    void SetLightRadius2(float r, float b, float c);
    void SetLightColor2(const mVec4& colour) { m_lights.colour2 = colour; }
    void SetLightSplitDistances(const mVec4& splits) { m_lights.splitDistances = splits; }
    void SetLightCascadeFades(const mVec4& first, const mVec4& second) {
        m_lights.cascadeFades[0] = first;
        m_lights.cascadeFades[1] = second;
    }
    void SetShadowBiases(float a, float b) {
        m_lights.shadowBiases[0] = a;
        m_lights.shadowBiases[1] = b;
    }
    void SetLightAttenuationTexture0(cHandleT<eTexture> texture) { m_lights.attenuation = texture; }
    void SetLightShadowProjection(const mMatrix4& m, int index);
    void SetTextureProjection(const mMatrix4& m) { m_lights.textureProjection = m; }
    void SetLightNearPlane(const mPlane& plane) { m_lights.nearPlane = plane; }
    // One slot per shadow buffer of a light (four).
    void SetLightShadowBuffer(eRenderTarget* target, int index) {
        if (index >= 0 && index < kNumShadowProjections) m_lights.shadowBuffer[index] = target;
    }
    void SetInverseZProjection(float nearDist, float farDist, bool ortho);
    const eLightConstants& GetLightConstants() const { return m_lights; }

    // The lighting materials of the light set of the renderer of the view being
    // drawn; null without a renderer configuration, a view, a light set, or for
    // arguments outside the set's table.
    cHandleT<eMaterial> GetOmniLightMtl(int variant, bool textured) const;
    cHandleT<eMaterial> GetSurfaceLightMtl(int variant, bool textured) const;
    cHandleT<eMaterial> GetSpotOmniLightMtl(int variant, int which) const;
    cHandleT<eMaterial> GetSpotLightMtl(int variant) const;
    cHandleT<eMaterial> GetDirLightMtl(int variant) const;
    cHandleT<eMaterial> GetSunLightMtl(eEnvironment::eSunType type, int part) const;
    cHandleT<eMaterial> GetAmbientOccluderLightMtl() const;

    // (seconds of the clock the current material runs on, 0, 0, 0), set as each
    // material's state is applied.
    const mVec4& GetTime() const { return m_time; }
    void SetTime(const mVec4& time) { m_time = time; }
    // The game clock materials run on: that of the frame this context draws. A
    // context on the render thread is given it when the frame is handed over, since
    // the main thread advances the clock meanwhile; any other reads the clock itself.
    void SetGameTime(cTimeValue time) {
        m_gameTime = time;
        m_bOwnGameTime = true;
    }
    cTimeValue GetGameTime() const;
    // This platform's programs take no constants.
    void SetShaderConstants(bool, const unsigned short*, int, const float*) {}

    void EnableWireframe(bool on) { m_bWireframe = on; }
    bool IsWireframeEnabled() const { return m_bWireframe; }
    void SetFlippedBFCMode(bool flip) { m_bFlippedBFC = flip; }
    bool IsFlippedBFCMode() const { return m_bFlippedBFC; }
    // The next material state applies whatever it is.
    void ClearLastMaterial();
    // new = (old | on) & ~off of the class default.
    static void SetDefaultRenderFlagsOnOff(unsigned int on, unsigned int off);

    // --- Accessors ---
    unsigned short GetCullMask() const { return m_nCullMask; }
    // The draw mask AddInfo tests (a light's shadow pass sets 2 or 4).
    void SetCullMask(unsigned short mask) { m_nCullMask = mask; }
    unsigned int GetGeomMask() const { return m_nGeomMask; }
    unsigned int GetRenderFlags() const { return m_nRenderFlags; }
    void SetRenderFlags(unsigned int flags) { m_nRenderFlags = flags; }
    unsigned int GetBackgroundColor() const { return m_nBackgroundColor; }
    float GetLODScale() const { return m_fLODScale; }
    void SetLODScale(float scale) { m_fLODScale = scale; }
    bool IsForceLODEnabled() const { return m_bForceLODEnabled; }
    int GetForceLOD() const { return m_nForceLOD; }
    int GetDefaultRenderPass() const { return m_nDefaultRenderPass; }
    eRenderBin* GetCurrentBin() const { return m_pCurrentBin; }
    ePrimaryCull* GetCurrentPrimaryCull() const { return m_pCurrentPrimaryCull; }
    int GetNumPrimaryCulls() const { return m_nPrimaryCulls; }
    ePrimaryCull* GetPrimaryCull(int i) const { return &m_pPrimaryCulls[i]; }
    int GetNumDrawInfos() const { return m_nDrawInfos; }
    int GetNumInfoGroups() const { return m_nInfoGroups; }
    eInfoGroup* GetInfoGroup(int i) { return &m_infoGroups[i]; }
    int GetNumCurrentCullGroups() const { return m_nCurrentCullGroups; }
    eInfoGroup* GetCurrentCullGroup(int i) const { return m_pCurrentCullGroups[i]; }
    eInfoGroup* GetSubCullGroupRing() const { return m_pSubCullGroupRing; }
    int GetNumSubCulls() const { return m_nSubCulls; }
    const eSubCullObject& GetSubCull(int i) const { return m_subCulls[i]; }
    int GetNumScissorRects() const { return m_nScissorRects; }

    static cDynamicMemPool s_cameraBinsPool;
    static cHandleT<eRenderer> s_hCurrentRenderer;
    static void (*s_pOnRendererChanged)(cHandleT<eRenderer> previous, cHandleT<eRenderer> next);
    static unsigned int s_nDefaultRenderFlags;
    static unsigned int s_nDefaultBackgroundColor;
    static bool s_bDefaultWireframeEnabled;
    static bool s_bDefaultEnableForceLOD;
    static int s_nDefaultForceLOD;


private:
    // The platform's frame begin (scene begin) and end (scene end, the stage
    // textures forgotten).
    void BeginFramePlatform();
    void EndFramePlatform();
    // The arrays from "CameraBins", on first use; false when they cannot be had.
    bool AllocateDrawInfos();
    bool AllocatePrimaryCulls();
    // A view's groups become the current cull groups, its masks and viewport the
    // context's and its camera's.
    void MakeViewCurrent(ePrimaryCull* view);
    // A view's viewport as drawing uses it (at the origin where targets can offset).
    static eViewport GetDrawingViewport(const ePrimaryCull& view);
    // The whole frame buffer.
    static eViewport FullScreen();
    // Gives back the infos queued after `count` and empties the sub-cull group ring.
    void ReleaseSubCullInfos(int count);
    void AddCurrentCullGroup(eInfoGroup* group);
    // Calls `call` with each procedural property the constants of the pass's shader name.
    template <typename F>
    void ForEachProceduralProperty(const eMaterial* material, const eMaterialTemplate* tmpl, int pass,
                                   int vertexFormat, int pixelFormat, F&& call);

    const eWorld* m_pWorld = nullptr;
    float m_fSplitScreenFactor = 1.0f;
    eCull* m_pFlatCull = nullptr;
    unsigned short m_nCullMask = 0;
    unsigned int m_nGeomMask = 0;
    eRenderBin* m_pCurrentBin = nullptr;
    ePrimaryCull* m_pCurrentPrimaryCull = nullptr;
    int m_nDrawInfos = 0;
    int m_nDrawInfoCapacity = 0;
    eInfo* m_pDrawInfos = nullptr;
    int m_nInfoGroups = 0;
    eInfoGroup m_infoGroups[kMaxInfoGroups];
    int m_nCurrentCullGroups = 0;
    eInfoGroup* m_pCurrentCullGroups[kMaxCurrentCullGroups] = {};
    eInfoGroup* m_pSubCullGroupRing = nullptr;
    int m_nPrimaryCulls = 0;
    int m_nPrimaryCullCapacity = 0;
    ePrimaryCull* m_pPrimaryCulls = nullptr;
    int m_nCurrentScissor = -1;
    int m_nScissorRects = 0;
    eViewport m_scissorRects[kMaxScissorRects];
    int m_nSubCulls = 0;
    eSubCullObject m_subCulls[kMaxSubCulls];
    void* m_pOcclusionVertices = nullptr;
    void* m_pOcclusionIndices = nullptr;
    int m_nOcclusionVertices = 0;
    int m_nOcclusionIndices = 0;
    // The view's own buffer, from BeginOcclusion to EndOcclusion.
    eOcclusionBuffer* m_pOcclusionBuffer = nullptr;
    // The buffer views test against; only the first view of a Cull has one.
    eOcclusionBuffer* m_pOcclusionTestBuffer = nullptr;
    bool m_bSunVisible = false;
    bool m_bSkyVisible = false;
    eViewport m_mainViewport;
    eViewport m_viewport;
    eViewport m_scissor;
    eViewport m_window;
    bool m_bHaveViewport = false;
    bool m_bHaveScissor = false;
    eRenderTarget* m_pCurrentTarget = nullptr;
    int m_nOutputBufferFace = 0;
    bool m_bReplaceTextures = false;
    const cArray<cHandleT<eTexture>>* m_pReplacementTextures = nullptr;
    const bool* m_pReplacementSwitches = nullptr;
    int m_nDefaultRenderPass = 0;
    unsigned int m_nRenderFlags;
    unsigned int m_nBackgroundColor = 0;
    bool m_bWireframe = false;
    bool m_bForceLODEnabled = false;
    int m_nForceLOD = 0;
    float m_fLODScale = 1.0f;
    bool m_bInFrame = false;
    bool m_bFlippedBFC = false;

    // The last material state applied.
    const eMaterial* m_pLastMaterial = nullptr;
    const eMaterialTemplate* m_pLastTemplate = nullptr;
    const eMaterialLayer* m_pLastLayer = nullptr;
    int m_nLastPass = -1;
    int m_nLastVertexFormat = -1;
    int m_nLastVertexType = -1;
    int m_nLastPixelFormat = -1;
    unsigned int m_nProgramWords[2] = {};
    mVec4 m_time{0.0f, 0.0f, 0.0f, 0.0f};
    cTimeValue m_gameTime;
    bool m_bOwnGameTime = false;
    int m_nMaterialStatesApplied = 0;
    bool m_bLocalToWorldExtra = false;
    mMatrix4 m_localToWorldExtra = mMatrix4::Identity();
    mMatrix4 m_localToWorld = mMatrix4::Identity();
    mMatrix4 m_orthoLocalToProjection = mMatrix4::Identity();
    mVec4 m_scale{0.0f, 0.0f, 0.0f, 0.0f};
    mVec4 m_opacity{0.0f, 0.0f, 0.0f, 0.0f};
    mVec4 m_modelLighting{0.0f, 0.0f, 0.0f, 0.0f};
    mVec4 m_constantColor{0.0f, 0.0f, 0.0f, 0.0f};
    mVec4 m_instanceValue{0.0f, 0.0f, 0.0f, 0.0f};
    mVec4 m_texelSize{0.0f, 0.0f, 0.0f, 0.0f};
    eColor m_colour{0, 0, 0, 0};
    eLightConstants m_lights;

};
