// Render surfaces and targets on the console: the frame buffer is the only place
// drawing goes, so there is no memory for surfaces and nothing to bind or resolve.
#include "render/eRenderTarget.h"

bool (*eRenderSurface::s_pHostAllocate)(eRenderSurface*) = nullptr;

bool eRenderSurface::Allocate() { return s_pHostAllocate && s_pHostAllocate(this); }

void eRenderSurface::Free() {}

void eRenderSurface::Apply(int) const {}

int eRenderSurface::GetSize(eFormat, int, int, unsigned int) { return 0; }

void eRenderSurfaceMgr::PlatformInitialize() {}

void eRenderTarget::SetRenderSurfaces(const eViewport&) {}

void eRenderTarget::ResolveRenderSurfaces(const eViewport*) {}
