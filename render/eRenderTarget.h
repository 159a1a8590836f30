// Render surfaces and targets: two fixed pools of records, each record on a free or
// an allocated ring; the selection of a target, which switches the draw context's
// surfaces, viewport, scissor and window and nests like a stack; the capability
// answers of this console; and the cache of targets that lights keep from frame to
// frame. On this console drawing always goes into the frame buffer: a surface
// cannot be allocated, so targets carry the size, viewport and clear of a drawing
// step and wrap surfaces that other code supplies.
#pragma once
#include "platform/eViewport.h"

class eDrawContext;
struct eRenderSurfaceData;

struct eRenderSurface {
    // 0 none; 1 the back buffer's format; 7 and 8 depth formats.
    enum eFormat : int {
        kFormatNone = 0,
        kFormatBackBuffer = 1,
        kFormatDepth = 7,
        kFormatDepth2 = 8,
    };
    enum eSurfaceType : int {
        kSurfaceType2D = 0,
        kSurfaceTypeCube = 1,
    };

    eFormat format = kFormatNone;
    eSurfaceType type = kSurfaceType2D;
    unsigned int flags = 0;
    int width = 0;
    int height = 0;
    eRenderSurfaceData* data = nullptr;
    eRenderSurface* prev = nullptr;
    eRenderSurface* next = nullptr;

    static bool IsDepthFormat(eFormat f) { return f == kFormatDepth || f == kFormatDepth2; }
    // Everything but the ring links back to empty.
    void Clear();

    // The platform half: there is no memory for surfaces here, so Allocate fails
    // (unless a host test installs s_pHostAllocate, which answers instead: surfaces
    // then stay bookkeeping), sizes are 0 and the rest does nothing.
    bool Allocate();
    static bool (*s_pHostAllocate)(eRenderSurface* surface);
    void Free();
    void Apply(int stage) const;
    static int GetSize(eFormat format, int width, int height, unsigned int flags);
};

class eRenderSurfaceMgr {
public:
    static constexpr int kNumSurfaces = 4096;

    // A free surface set to the request; null when the pool is empty or the
    // platform cannot allocate it (the surface then goes back to the free ring).
    static eRenderSurface* Allocate(eRenderSurface::eSurfaceType type, eRenderSurface::eFormat format, int width,
                                    int height, unsigned int flags);
    // Null does nothing.
    static void Free(eRenderSurface* surface);

    // The rings are built on first use.
    static void InitializeFreeList();
    static void PlatformInitialize();
    static int GetNumFree();
    static int GetNumAllocated();

    static eRenderSurface s_surfaces[kNumSurfaces];
    static eRenderSurface* s_pFirstFree;
    static eRenderSurface* s_pFirstAllocated;
    static bool s_bFreeListInitialized;
};

struct eRenderTarget {
    static constexpr int kNumSurfaces = 5;  // four colour surfaces, then the depth surface
    static constexpr int kNumColorSurfaces = 4;
    static constexpr int kDepthSurface = 4;

    enum : unsigned int {
        kSelected = 0x1,
        kWrapsSurfaces = 0x2,  // the surfaces belong to whoever supplied them
    };

    eRenderSurface* surfaces[kNumSurfaces] = {};
    unsigned int flags = 0;
    int width = 0;
    int height = 0;
    eRenderSurface::eSurfaceType type = eRenderSurface::kSurfaceType2D;
    eRenderTarget* prev = nullptr;
    eRenderTarget* next = nullptr;
    int face = 0;
    eRenderSurface* previous[kNumSurfaces] = {};
    eViewport savedViewport;
    eViewport savedScissor;
    eViewport savedWindow;

    // Makes the target's surfaces current (saving the current set), then the
    // viewport (the target's size without one) the draw context's viewport,
    // scissor and window, and clears it. A target with surfaces drops the clear bits
    // of what it lacks: colour (1) without a colour surface, depth and stencil (2, 4)
    // without a depth surface.
    void Select(eDrawContext& dc, int face, unsigned int clearFlags, unsigned int clearColor, float clearDepth,
                int clearStencil, const eViewport* viewport);
    // Puts back what Select saved.
    void Unselect(eDrawContext& dc, int face, const eViewport* viewport);
    // The surface at the index (or the first there is) on a texture stage; without
    // any, the default texture.
    void Apply(eDrawContext& dc, int stage, int index, const eViewport* viewport) const;
    eRenderSurface* GetSurface(int i) const { return i >= 0 && i < kNumSurfaces ? surfaces[i] : nullptr; }
    bool IsSelected() const { return (flags & kSelected) != 0; }
    bool HasColorSurface() const;
    bool HasDepthSurface() const { return surfaces[kDepthSurface] != nullptr; }
    // The size and type of the first surface (0 when there is none).
    void GetProperties(int* width, int* height, eRenderSurface::eSurfaceType* type) const;
    // Platform hooks around the drawing; nothing here.
    void SetRenderSurfaces(const eViewport& viewport);
    void ResolveRenderSurfaces(const eViewport* viewport);

    // The surfaces being drawn into.
    static eRenderSurface* s_curSurfaces[kNumSurfaces];
};

class eRenderTargetMgr {
public:
    static constexpr int kNumTargets = 1024;
    // Surface flag added when a target takes both a colour and a depth surface.
    static constexpr unsigned int kColorAndDepth = 0x400;

    // A target with a surface of each non-zero format; null when the pool is empty
    // or a surface cannot be had (what was taken goes back).
    static eRenderTarget* Allocate(eRenderSurface::eSurfaceType type, int width, int height, unsigned int flags,
                                   int count, const eRenderSurface::eFormat* colorFormats,
                                   eRenderSurface::eFormat depthFormat);
    static eRenderTarget* Allocate(eRenderSurface::eSurfaceType type, int width, int height, unsigned int flags,
                                   eRenderSurface::eFormat colorFormat, eRenderSurface::eFormat depthFormat);
    // A target over surfaces it does not own; null when the pool is empty.
    static eRenderTarget* Create(eRenderSurface* c0, eRenderSurface* c1, eRenderSurface* c2, eRenderSurface* c3,
                                 eRenderSurface* depth);
    static eRenderTarget* Create(eRenderSurface* color, eRenderSurface* depth) {
        return Create(color, nullptr, nullptr, nullptr, depth);
    }
    // The target goes back to the pool, with its own surfaces; null does nothing.
    static void Free(eRenderTarget* target);
    // Only the depth slot, or only the colour slots; the target stays.
    static void FreeDepth(eRenderTarget* target);
    static void FreeColor(eRenderTarget* target);

    static void InitializeFreeList();
    static int GetNumFree();

    // Capabilities of this console.
    static bool CanUseZDepthAsTexture() { return false; }
    static bool CanUseViewportTexture() { return !s_bHostNoViewportTexture; }
    static bool CanUseNullColorSurface() { return false; }
    static bool HasExternalFramebuffer() { return true; }
    static bool CanOffsetViewport() { return false; }

    // Host tests take viewport textures away to run the path of consoles without
    // them (views smaller than the screen drawn into surfaces of their own).
    static inline bool s_bHostNoViewportTexture = false;

    static eRenderTarget s_targets[kNumTargets];
    static eRenderTarget* s_pFirstFree;
    static eRenderTarget* s_pFirstAllocated;
    static bool s_bFreeListInitialized;
};

// Keyed by platform id: only platform 9 reuses the default buffers and only
// platform 7 needs its render targets allocated in advance.
inline bool eGetPlatformCanReuseDefaultBuffers(unsigned int platform) { return platform == 9; }
inline bool eGetPlatformRequiresPreAllocatedRenderTargets(unsigned int platform) { return platform == 7; }

// A user's hold on a cached target (lights keep one per shadow map).
struct eRenderTargetCacheHandle {
    eRenderTarget* target = nullptr;
    // The frame it was last used in. Whole frame numbers: stamps cut to 16 bits
    // would stop ordering once the counter passes them.
    int stamp = 0;
    short refCount = 0;
    eRenderTargetCacheHandle* prev = nullptr;
    eRenderTargetCacheHandle* next = nullptr;
};

// Render targets kept across frames, least recently used first out. The ring holds
// exactly the valid handles.
class eRenderTargetCache {
public:
    // A handle that already holds a target matching the request only counts one more
    // reference; anything else gets a new target, evicting older ones when the
    // request has flag 0x2. False when no target can be had.
    static bool Allocate(eRenderTargetCacheHandle* handle, eRenderSurface::eSurfaceType type, int width, int height,
                         unsigned int flags, eRenderSurface::eFormat colorFormat, eRenderSurface::eFormat depthFormat);
    // Stamps a valid handle with the current frame.
    static void Update(eRenderTargetCacheHandle* handle);
    // One reference less; the target goes when none is left or when forced.
    static void Invalidate(eRenderTargetCacheHandle* handle, bool force);
    static void InvalidateAll();
    static bool IsValid(const eRenderTargetCacheHandle* handle);
    // Evicts the handle used longest ago, never one used in the current frame.
    // False when there is none.
    static bool FreeLRU();

    // The engine module "eRenderTargetCache".
    static bool Initialize() { return true; }
    static void Uninitialize() {}
    static void Flip() {}

    static eRenderTargetCacheHandle* s_pFirstEntry;
    static int s_nFrameId;
    static int s_nAlloc;
};
