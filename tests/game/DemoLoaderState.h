// What a frame observer of the demo program may read: while the loader thread builds
// the game or a map, the map pointer and the map's own fields are the loader's until
// the main thread has seen it stop.
#pragma once
#include "game/gcBackgroundLoader.h"
#include "game/gcGame.h"
#include "game/gcMap.h"

namespace demoprogram {

// True while the loader thread builds the game or a map.
inline bool LoaderBuildsGameOrMap() {
    // The loader exists once the game does (the game makes it before its first load).
    if (!gcGame::s_pGame) return false;
    const gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    return loader.IsLoadingGame() || loader.IsLoadingMap(false);
}

// The map the main thread owns now, or null while the loader is building one.
inline gcMap* ObservableMap() { return LoaderBuildsGameOrMap() ? nullptr : gcMap::s_pMap; }

// A quit that lands while the loader thread reads a file ends that thread (a
// background reader does not hold up the quit), and the loader is one for the whole
// process: a fixture that ran the program to its quit gives the next test a loader
// that runs again.
inline void ReopenLoaderAfterQuit() {
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    loader.cThread::WaitForFinish();
    EXPECT_TRUE(loader.Reopen());
}

}  // namespace demoprogram
