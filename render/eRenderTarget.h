// Render surfaces and targets as far as this platform has them: drawing always goes
// into the console's frame buffer, so no surface can be allocated, and the
// capability answers that platform-neutral drawing code branches on.
#pragma once

struct eRenderSurface;

class eRenderSurfaceMgr {
public:
    // A surface of the given kind and size; null on this platform, which has no
    // memory for render surfaces.
    static eRenderSurface* Allocate(int type, int format, int width, int height, unsigned int flags);
};

class eRenderTargetMgr {
public:
    static bool CanUseZDepthAsTexture() { return false; }
    static bool CanUseViewportTexture() { return true; }
    static bool CanUseNullColorSurface() { return false; }
    static bool HasExternalFramebuffer() { return true; }
    static bool CanOffsetViewport() { return false; }
};

// Keyed by platform id: only platform 9 reuses the default buffers and only
// platform 7 needs its render targets allocated in advance.
inline bool eGetPlatformCanReuseDefaultBuffers(unsigned int platform) { return platform == 9; }
inline bool eGetPlatformRequiresPreAllocatedRenderTargets(unsigned int platform) { return platform == 7; }
