// What the game flow needs of the interface layer above it, installed by the
// interface at start-up: the viewports entering and leaving a map's world, whether a
// dialog pauses the game, and the full-screen loop that shows the loading screen.
#pragma once

class eWorld;
class gcCamera;
class gcBackgroundLoader;

struct gcInterfaceHooks {
    static void (*s_viewportsAddToWorld)(eWorld* world);
    static void (*s_viewportsRemoveFromWorld)();
    static bool (*s_pausesGame)();
    // Runs frames until the loader's exit check holds or the platform asks to stop;
    // the number of frames drawn.
    static int (*s_runLoadingScreenLoop)(const gcBackgroundLoader& loader);
    // The camera of viewport index; null outside the viewports.
    static gcCamera* (*s_viewportCamera)(int index);
    // Applies a finished system dialog's completion.
    static void (*s_systemUIUpdate)();

    static void ViewportsAddToWorld(eWorld* world) {
        if (s_viewportsAddToWorld) s_viewportsAddToWorld(world);
    }
    static void ViewportsRemoveFromWorld() {
        if (s_viewportsRemoveFromWorld) s_viewportsRemoveFromWorld();
    }
    static gcCamera* ViewportCamera(int index) { return s_viewportCamera ? s_viewportCamera(index) : nullptr; }
    static void SystemUIUpdate() {
        if (s_systemUIUpdate) s_systemUIUpdate();
    }
    static bool PausesGame() { return s_pausesGame && s_pausesGame(); }
};
