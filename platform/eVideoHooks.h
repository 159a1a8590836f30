// What the video layer asks of the renderer above it: installed by the renderer
// (render/eVideoDrawing.cpp) before the program's entry point. While an entry is not
// installed there is no renderer configuration to start or count, no frame, cursor or
// texture is drawn or presented, viewports stay as they are (a context's reads as the
// whole of nothing) and a camera's fog leaves the fog as it was.
#pragma once

#include "core/cHandle.h"
#include "math/eColor.h"
#include "platform/eViewport.h"

class eCamera;
class eDrawContext;
class eMaterial;
class eSprite;
class eTexture;
struct mOCS;
struct mVec2;

struct eVideoHooks {
    // The renderer configuration's start-up and shut-down.
    static bool (*s_initialize)();
    static void (*s_uninitialize)();
    // The configuration's renderers (0 without a configuration).
    static int (*s_numRenderers)();
    // A frame begun and ended with nothing drawn.
    static void (*s_emptyFrame)();
    // Runs `use` with a draw context that lives for the call.
    static void (*s_withDrawContext)(void (*use)(eDrawContext& dc));
    // The context's defaults set and a frame begun, cleared in colour, depth and
    // stencil; false when no frame began. And the frame's end.
    static bool (*s_beginClearedFrame)(eDrawContext& dc);
    static void (*s_endFrame)(eDrawContext& dc);
    // The frame-rate text in the configuration's debug font at the safe frame's
    // corner, over the frame-rate material when the frame was slow; nothing without
    // a configuration or font.
    static void (*s_drawFrameRate)(eDrawContext& dc, const wchar_t* text, bool slow);
    // The context's viewport (null: the whole buffer), set again when forced.
    static void (*s_setViewport)(eDrawContext& dc, const eViewport* viewport, bool force);
    // `draw` run between a frame's begin and end in a draw context that lives for the
    // frame (a movie's frames).
    static void (*s_drawFrame)(void (*draw)(eDrawContext& dc, void* user), void* user);
    // The renderer configuration's cursor sprite (none without a configuration).
    static cHandleT<eSprite> (*s_defaultCursor)();
    // A mouse's drag box, the outline from `start` to `end` in the frame's x and z,
    // in the material (in the default pass) and colour.
    static void (*s_drawDragBox)(eDrawContext& dc, const eCamera& camera, const mOCS& frame,
                                 const cHandleT<eMaterial>& material, eColor colour, const mVec2& start,
                                 const mVec2& end);
    // A pointer's cursor sprite at `position` (the frame's x and z), its size kept in
    // pixels whatever the virtual resolution; nothing when the sprite does not resolve.
    static void (*s_drawCursor)(eDrawContext& dc, const eCamera& camera, const mOCS& frame,
                                const cHandleT<eSprite>& sprite, const mVec2& position);
    // The context's viewport now.
    static eViewport (*s_viewport)(const eDrawContext& dc);
    // A texture's layer set up on a texture stage.
    static void (*s_applyTexture)(eDrawContext& dc, const eTexture& texture, int stage);
    // The camera's fog: its range, colour, clip planes and whether it is on.
    struct eCameraFog {
        float start = 0.0f;
        float end = 0.0f;
        float nearZ = 0.0f;
        float farZ = 0.0f;
        eColor colour;
        bool enabled = false;
    };
    static void (*s_cameraFog)(const eCamera& camera, eCameraFog* fog);

    static void SetViewport(eDrawContext& dc, const eViewport* viewport, bool force) {
        if (s_setViewport) s_setViewport(dc, viewport, force);
    }
};
