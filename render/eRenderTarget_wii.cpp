// Render surfaces on the console: the frame buffer is the only place drawing goes.
#include "render/eRenderTarget.h"

eRenderSurface* eRenderSurfaceMgr::Allocate(int, int, int, int, unsigned int) { return nullptr; }
