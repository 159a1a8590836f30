// The video layer's hooks into the renderer: initialised by constants, so a read
// during static initialisation sees them not installed.
#include "platform/eVideoHooks.h"

// Holds the function pointers through which the video layer reaches the renderer without calling
// it by name. Every entry starts null, and eVideo tests an entry before relying on it, so a
// missing renderer turns those operations into no-ops.
bool (*eVideoHooks::s_initialize)() = nullptr;
void (*eVideoHooks::s_uninitialize)() = nullptr;
int (*eVideoHooks::s_numRenderers)() = nullptr;
void (*eVideoHooks::s_emptyFrame)() = nullptr;
void (*eVideoHooks::s_withDrawContext)(void (*)(eDrawContext&)) = nullptr;
// Flush needs this, s_endFrame and s_withDrawContext together; if one is null, it draws no frames.
bool (*eVideoHooks::s_beginClearedFrame)(eDrawContext&) = nullptr;
void (*eVideoHooks::s_endFrame)(eDrawContext&) = nullptr;
void (*eVideoHooks::s_drawFrameRate)(eDrawContext&, const wchar_t*, bool) = nullptr;
// Go through SetViewport, which does the null test, instead of calling this pointer directly.
void (*eVideoHooks::s_setViewport)(eDrawContext&, const eViewport*, bool) = nullptr;
void (*eVideoHooks::s_drawFrame)(void (*)(eDrawContext&, void*), void*) = nullptr;
cHandleT<eSprite> (*eVideoHooks::s_defaultCursor)() = nullptr;
void (*eVideoHooks::s_drawDragBox)(eDrawContext&, const eCamera&, const mOCS&, const cHandleT<eMaterial>&, eColor,
                                   const mVec2&, const mVec2&) = nullptr;
void (*eVideoHooks::s_drawCursor)(eDrawContext&, const eCamera&, const mOCS&, const cHandleT<eSprite>&,
                                  const mVec2&) = nullptr;
eViewport (*eVideoHooks::s_viewport)(const eDrawContext&) = nullptr;
void (*eVideoHooks::s_applyTexture)(eDrawContext&, const eTexture&, int) = nullptr;
void (*eVideoHooks::s_cameraFog)(const eCamera&, eCameraFog*) = nullptr;
