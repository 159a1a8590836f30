// What the game flow needs of the interface layer above it, installed by the
// interface at start-up: the viewports entering and leaving a map's world, whether a
// dialog pauses the game, and the full-screen loop that shows the loading screen.
#pragma once
#include "core/cTimeValue.h"

class eDrawContext;
class eWorld;
class mOCS;
class mVec3;
class gcCamera;
class cObject;
class gcBackgroundLoader;
class eDrawContext;
class cTimeValue;

class gcReplicationVisitor;

struct gcInterfaceHooks {
    // Saved games: the viewports' run-time objects (passes 0 and 1) and their state.
    // Writer and reader both leave them out while nothing is installed.
    static void (*s_viewportsMemCardDynamic)(gcReplicationVisitor& visitor, int pass);
    static void (*s_viewportsMemCardReplicate)(gcReplicationVisitor& visitor);
    static void ViewportsMemCardDynamic(gcReplicationVisitor& v, int pass) {
        if (s_viewportsMemCardDynamic) s_viewportsMemCardDynamic(v, pass);
    }
    static void ViewportsMemCardReplicate(gcReplicationVisitor& v) {
        if (s_viewportsMemCardReplicate) s_viewportsMemCardReplicate(v);
    }
    static void (*s_viewportsAddToWorld)(eWorld* world);
    static void (*s_viewportsRemoveFromWorld)();
    static bool (*s_pausesGame)();
    // Runs frames until the loader's exit check holds or the platform asks to stop;
    // the number of frames drawn.
    static int (*s_runLoadingScreenLoop)(const gcBackgroundLoader& loader);
    // The camera of viewport index; null outside the viewports.
    static gcCamera* (*s_viewportCamera)(int index);
    // The full-screen frame loop over an exit check (check(user) true ends it), with
    // an optional interface template; the frames drawn. The front end's loop ends
    // when no dialog is open.
    static int (*s_runFullscreenLoop)(cObject* uiTemplate, bool (*check)(const void*), const void* user);
    static int (*s_runFrontEndLoop)();
    // Viewports back to their start, and every dialog closed (and destroyed) with the
    // destroyed interfaces freed.
    static void (*s_resetViewports)();
    static void (*s_initializeViewports)();
    static void InitializeViewports() {
        if (s_initializeViewports) s_initializeViewports();
    }
    static void (*s_closeAllDialogs)();
    static void ResetViewports() {
        if (s_resetViewports) s_resetViewports();
    }
    static void CloseAllDialogs() {
        if (s_closeAllDialogs) s_closeAllDialogs();
    }
    // Applies a finished system dialog's completion.
    static void (*s_systemUIUpdate)();
    // Readies the system dialog at the start of a game; takes it down at the end and
    // drops its events.
    static void (*s_prepareSystemUI)();
    static void PrepareSystemUI() {
        if (s_prepareSystemUI) s_prepareSystemUI();
    }
    static void (*s_abandonSystemUI)();
    static void AbandonSystemUI() {
        if (s_abandonSystemUI) s_abandonSystemUI();
    }

    static void ViewportsAddToWorld(eWorld* world) {
        if (s_viewportsAddToWorld) s_viewportsAddToWorld(world);
    }
    static void ViewportsRemoveFromWorld() {
        if (s_viewportsRemoveFromWorld) s_viewportsRemoveFromWorld();
    }
    static gcCamera* ViewportCamera(int index) { return s_viewportCamera ? s_viewportCamera(index) : nullptr; }
    template <typename X>
    static int RunFullscreenLoop(cObject* uiTemplate, const X& exitCheck) {
        if (!s_runFullscreenLoop) return 0;
        return s_runFullscreenLoop(
            uiTemplate, [](const void* x) { return static_cast<const X*>(x)->ExitRenderLoop(); }, &exitCheck);
    }
    static int RunFrontEndLoop() { return s_runFrontEndLoop ? s_runFrontEndLoop() : 0; }
    static void SystemUIUpdate() {
        if (s_systemUIUpdate) s_systemUIUpdate();
    }
    static bool PausesGame() { return s_pausesGame && s_pausesGame(); }

    // What the map's frame needs of the viewports: whether viewport index is active
    // and shows the world, their per-frame update (every viewport's camera and layer,
    // then the full-screen layer) and draw-state copy (the split screen applied
    // there), the interface layer of one drawn after its scene (and its textures kept
    // resident while its view is built), the full-screen layer last, the audio
    // listeners and the default environments at a map start.
    static bool (*s_viewportActive)(int index);
    static bool (*s_viewportShowsWorld)(int index);
    static void (*s_viewportsUpdateAll)(cTimeValue dt, bool interfaceOnly, bool gamePaused);
    static void (*s_viewportsCopyUpdateToDrawState)();
    static void (*s_viewportDraw)(int index, eDrawContext& dc);
    static void (*s_viewportRefTextures)(int index, eDrawContext& dc, bool on);
    static void (*s_drawFullscreen)(eDrawContext& dc);
    static int (*s_getListeners)(mOCS* frames, mVec3* velocities, int max);
    static void (*s_setDefaultEnvironments)();
    // Frees the interface instances destroyed since the last call.
    static void (*s_freeDestroyedInterfaces)();
    static void FreeDestroyedInterfaces() {
        if (s_freeDestroyedInterfaces) s_freeDestroyedInterfaces();
    }
    // Drops the interface instances made at run time whose reference bits match.
    static void (*s_cleanDynamicInterfaces)(unsigned int mask);
    static void CleanDynamicInterfaces(unsigned int mask) {
        if (s_cleanDynamicInterfaces) s_cleanDynamicInterfaces(mask);
    }

    static bool ViewportActive(int index) { return s_viewportActive && s_viewportActive(index); }
    static bool ViewportShowsWorld(int index) { return s_viewportShowsWorld && s_viewportShowsWorld(index); }
    static void ViewportsUpdateAll(cTimeValue dt, bool interfaceOnly, bool gamePaused) {
        if (s_viewportsUpdateAll) s_viewportsUpdateAll(dt, interfaceOnly, gamePaused);
    }
    static void ViewportsCopyUpdateToDrawState() {
        if (s_viewportsCopyUpdateToDrawState) s_viewportsCopyUpdateToDrawState();
    }
    static void ViewportDraw(int index, eDrawContext& dc) {
        if (s_viewportDraw) s_viewportDraw(index, dc);
    }
    static void ViewportRefTextures(int index, eDrawContext& dc, bool on) {
        if (s_viewportRefTextures) s_viewportRefTextures(index, dc, on);
    }
    static void DrawFullscreen(eDrawContext& dc) {
        if (s_drawFullscreen) s_drawFullscreen(dc);
    }
    static int GetListeners(mOCS* frames, mVec3* velocities, int max) {
        return s_getListeners ? s_getListeners(frames, velocities, max) : 0;
    }
    static void SetDefaultEnvironments() {
        if (s_setDefaultEnvironments) s_setDefaultEnvironments();
    }
};
