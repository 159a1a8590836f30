// The loader thread: its requests, the job dispatch and the six jobs, the object-list
// routine, and the game and map loads behind a loading screen.
#include "game/gcBackgroundLoader.h"

#include <algorithm>

#include "core/cApp.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "game/gcGame.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcLoadingScreen.h"
#include "game/gcRegion.h"
#include "game/gcStreamedCinematic.h"

// Runs one load job at a time on a second thread. A request clears the old fields through PreLoad,
// fills in the new ones and calls Start; Run then picks the job from whichever field is set and
// leaves its outcome in a result field and the error flag. Region, cinematic and object requests
// return right after Start, while the game and map loads stay in the loading-screen loop until
// their job has ended. The interface hooks defined first start out null, and that loop falls back
// to a plain wait while its own hook is null.
void (*gcInterfaceHooks::s_viewportsAddToWorld)(eWorld*) = nullptr;
void (*gcInterfaceHooks::s_viewportsMemCardDynamic)(gcReplicationVisitor&, int) = nullptr;
void (*gcInterfaceHooks::s_viewportsMemCardReplicate)(gcReplicationVisitor&) = nullptr;
void (*gcInterfaceHooks::s_viewportsRemoveFromWorld)() = nullptr;
bool (*gcInterfaceHooks::s_pausesGame)() = nullptr;
int (*gcInterfaceHooks::s_runLoadingScreenLoop)(const gcBackgroundLoader&) = nullptr;
void (*gcInterfaceHooks::s_systemUIUpdate)() = nullptr;
void (*gcInterfaceHooks::s_abandonSystemUI)() = nullptr;
void (*gcInterfaceHooks::s_prepareSystemUI)() = nullptr;
gcCamera* (*gcInterfaceHooks::s_viewportCamera)(int) = nullptr;
int (*gcInterfaceHooks::s_runFullscreenLoop)(cObject*, bool (*)(const void*), const void*) = nullptr;
int (*gcInterfaceHooks::s_runFrontEndLoop)() = nullptr;
void (*gcInterfaceHooks::s_resetViewports)() = nullptr;
void (*gcInterfaceHooks::s_initializeViewports)() = nullptr;
void (*gcInterfaceHooks::s_closeAllDialogs)() = nullptr;

namespace {

// The allocator of the pool holding the map: the loader thread allocates from it while
// the main thread may too.
cMemAllocator* MapAllocator(const gcMap* map) {
    // A null map, or one outside a pool, gives a null allocator, which cThreadSafeScope accepts
    // and ignores.
    cMemPool* pool = map ? cMemPool::GetPoolFromPtr(map) : nullptr;
    return pool ? pool->GetAllocator() : nullptr;
}

// Thread-safe for the scope.
class cThreadSafeScope {
public:
    // The destructor sets the flag to false, not back to its earlier value, so two scopes on one
    // allocator must not nest: the inner one would end the protection of the outer.
    explicit cThreadSafeScope(cMemAllocator* allocator) : m_pAllocator(allocator) {
        if (m_pAllocator) m_pAllocator->SetThreadSafe(true);
    }
    ~cThreadSafeScope() {
        if (m_pAllocator) m_pAllocator->SetThreadSafe(false);
    }
    // A copy would clear the flag when it dies, while the first scope still relies on it.
    cThreadSafeScope(const cThreadSafeScope&) = delete;
    cThreadSafeScope& operator=(const cThreadSafeScope&) = delete;

private:
    cMemAllocator* m_pAllocator;
};

// Null is allowed because the object routine passes on the result of a load that may have failed.
void MarkLoaded(cObject* object, unsigned int mask) {
    if (object) object->VisitReferences(mask, nullptr, nullptr, nullptr, 1);
}

}  // namespace

gcBackgroundLoader& gcBackgroundLoader::Get() {
    static gcBackgroundLoader loader;
    return loader;
}

gcBackgroundLoader::gcBackgroundLoader() : cThread(0, kLow, kStackSize, nullptr, 0) {}

gcBackgroundLoader::~gcBackgroundLoader() {}

// Empties the request fields so that Run finds only the one set next. Call it while the thread is
// idle, since the job reads and writes these same fields. Result pointers are forgotten, not
// deleted, so a result still wanted has to be taken first. m_nLoopFrames is left alone because
// LoadGame and LoadMap add up two loops in it.
void gcBackgroundLoader::PreLoad() {
    m_bLoadGame = false;
    m_map = cGUIDT<gcMap>();
    m_loadingScreen = cGUIDT<gcLoadingScreen>();
    m_regions[0] = m_regions[1] = cGUIDT<gcRegion>();
    m_cinematic = cGUIDT<gcStreamedCinematic>();
    for (gcMap::cObjectLoad& o : m_objects) o = gcMap::cObjectLoad();
    m_pMap = nullptr;
    m_pRegionResults[0] = m_pRegionResults[1] = nullptr;
    m_pCinematic = nullptr;
    m_nObjects = 0;
    m_regionSlots[0] = m_regionSlots[1] = -1;
    m_bError = false;
    m_bRegionQueued = false;
    m_nStepCounter = 0;
}

// --- Requests ---------------------------------------------------------------------------------

void gcBackgroundLoader::LoadRegion(const cGUIDT<gcRegion>& region, int slot) {
    // The second entry keeps its invalid GUID and slot -1, so the region job skips it.
    PreLoad();
    m_regions[0] = region;
    m_regionSlots[0] = slot;
    Start();
}

// Both arrays must hold two entries; an invalid GUID or a slot out of range leaves that entry
// unloaded.
void gcBackgroundLoader::LoadRegions(const cGUIDT<gcRegion>* regions, const int* slots) {
    PreLoad();
    for (int i = 0; i < 2; ++i) {
        m_regions[i] = regions[i];
        m_regionSlots[i] = slots[i];
    }
    Start();
}

void gcBackgroundLoader::LoadStreamedCinematic(const cGUIDT<gcStreamedCinematic>& cinematic) {
    PreLoad();
    m_cinematic = cinematic;
    Start();
}

void gcBackgroundLoader::LoadObjects(int count, const gcMap::cObjectLoad* list) {
    PreLoad();
    // The list is fixed: requests past its end are dropped.
    if (count > gcMap::kMaxObjectLoads) count = gcMap::kMaxObjectLoads;
    // A negative count or a null list becomes an empty request. The thread still starts, but Run
    // finds no job and sets the error flag.
    if (count < 0 || !list) count = 0;
    for (int i = 0; i < count; ++i) m_objects[i] = list[i];
    m_nObjects = count;
    Start();
}

bool gcBackgroundLoader::IsLoadingMap(bool defaultMapOnly) const {
    // m_map keeps its GUID after the job ends, until the next PreLoad, so the GUID alone doesn't
    // show that a load is under way.
    if (!IsRunning() || !m_map.IsValid()) return false;
    if (!defaultMapOnly) return true;
    return gcGame::s_pGame && m_map == gcGame::s_pGame->GetDefaultMap();
}

bool gcBackgroundLoader::ExitRenderLoop() const { return !IsRunning() && !gcInterfaceHooks::PausesGame(); }

void gcBackgroundLoader::WaitForFinish() {
    // Polls instead of blocking so the platform is served meanwhile. The result of cUpdateOS is
    // ignored here, so a request to stop doesn't cut the wait short.
    while (IsRunning()) {
        cUpdateOS();
        cThread::Yield();
    }
    if (gcMap::s_pMap) gcMap::s_pMap->WaitForBackgroundLoad(false);
}

void gcBackgroundLoader::OnExit() {
    // The wait comes first because a running job could still store a result after the deletes.
    // Take leaves each field null, so a second call deletes nothing twice.
    WaitForFinish();
    delete Take(m_pMap);
    delete Take(m_pCinematic);
    delete Take(m_pRegionResults[0]);
    delete Take(m_pRegionResults[1]);
}

// --- Behind a loading screen ------------------------------------------------------------------

void gcBackgroundLoader::RunLoadingScreenLoop() {
    if (gcInterfaceHooks::s_runLoadingScreenLoop) {
        // Added, not assigned, so the count covers both the loop for the screen's own load and the
        // one for the job behind it.
        m_nLoopFrames += gcInterfaceHooks::s_runLoadingScreenLoop(*this);
    } else {
        // Without the interface nothing is drawn; the platform is still served.
        while (cUpdateOS() && !ExitRenderLoop()) cThread::Yield();
    }
    // The loop also ends when the platform asks to stop; the job still owns the
    // request and result fields until it has finished.
    cThread::WaitForFinish();
}

void gcBackgroundLoader::RunBehindScreen() {
    gcLoadingScreen* screen = gcLoadingScreen::s_pLoadingScreen;
    if (screen) {
        gcEventParams params;
        gcEventStackData stack;
        screen->GetStartedEvent().Apply(params, stack);
    }
    Start();
    RunLoadingScreenLoop();
    gcGame* game = gcGame::s_pGame;
    if (!game) return;
    // Whatever the viewports and audio hold of the screen goes with it.
    if (screen) game->OnMemPoolReset(cMemPool::GetPoolFromPtr(screen), 0);
    // Comes after the notice above, which still needs the screen's address to find its pool.
    game->ResetLoadingCinematicPools();
}

// Works in two runs of the thread: the first loads only the start-up screen, the second loads the
// game while that screen can be shown. Without a game object no thread starts and only the error
// flag is set.
void gcBackgroundLoader::LoadGame() {
    m_nLoopFrames = 0;
    PreLoad();
    gcGame* game = gcGame::s_pGame;
    if (!game) {
        m_bError = true;
        return;
    }
    // The start-up screen shares the game's GUID.
    m_loadingScreen = game->GetGUID();
    Start();
    RunLoadingScreenLoop();
    PreLoad();
    // Set after PreLoad, which would clear it again.
    m_bLoadGame = true;
    RunBehindScreen();
    m_bLoadGame = false;
}

void gcBackgroundLoader::LoadMap(const cGUIDT<gcMap>& map, const cGUIDT<gcLoadingScreen>& screen) {
    m_nLoopFrames = 0;
    gcGame* game = gcGame::s_pGame;
    cGUIDT<gcLoadingScreen> chosen;
    // Without a game, or during the initial cinematic, no screen is chosen and the first run is
    // skipped; the map still loads. A valid screen argument wins over the game's default.
    if (game && !(game->GetFlags() & gcGame::kFlagInitialCinematic))
        chosen = screen.IsValid() ? screen : game->GetDefaultLoadingScreen();
    if (chosen.IsValid()) {
        PreLoad();
        m_loadingScreen = chosen;
        Start();
        RunLoadingScreenLoop();
    }
    // Clears the screen request of the first run. Run tests the screen before the map, so a GUID
    // left here would load the screen again and never reach the map.
    PreLoad();
    m_map = map;
    RunBehindScreen();
}

// --- The thread -------------------------------------------------------------------------------

void gcBackgroundLoader::Run() {
    m_bError = false;
    // The order of these tests is the priority when several fields are set: only the first match
    // runs. A request with nothing set counts as an error.
    if (m_bLoadGame)
        LoadGameThread();
    else if (m_loadingScreen.IsValid())
        LoadLoadingScreenThread();
    else if (m_map.IsValid())
        LoadMapThread();
    else if (m_regions[0].IsValid() || m_regions[1].IsValid())
        LoadRegionsThread();
    else if (m_cinematic.IsValid())
        LoadStreamedCinematicThread();
    else if (m_nObjects > 0) {
        if (!LoadObjectsThread(m_nObjects, m_objects)) m_bError = true;
    } else
        m_bError = true;
}

void gcBackgroundLoader::LoadGameThread() {
    gcGame* game = gcGame::s_pGame;
    // Raised only around Load and lowered whether or not it succeeds.
    gcGame::s_bLoaderLoadingGame = true;
    const bool ok = game && game->Load();
    gcGame::s_bLoaderLoadingGame = false;
    if (!ok) m_bError = true;
}

void gcBackgroundLoader::LoadLoadingScreenThread() {
    // A screen that does not load only means nothing special is drawn.
    if (gcGame::s_pGame) gcGame::s_pGame->LoadLoadingScreen(m_loadingScreen);
}

void gcBackgroundLoader::LoadMapThread() {
    m_pMap = gcGame::s_pGame ? gcGame::s_pGame->LoadMap(m_map, true) : nullptr;
    if (!m_pMap) m_bError = true;
}

void gcBackgroundLoader::LoadRegionsThread() {
    gcMap* map = gcMap::s_pMap;
    if (!map) {
        m_bError = true;
        return;
    }
    // Held across both regions, while each slot's own allocator is thread-safe only for its turn
    // in the loop.
    cThreadSafeScope mapSafe(MapAllocator(map));
    for (int i = 0; i < 2; ++i) {
        const int slot = m_regionSlots[i];
        // The range test also guards the GetSlotPool call below. A skipped entry is not an error.
        if (!m_regions[i].IsValid() || slot < 0 || slot >= gcMap::kNumRegionSlots) continue;
        cThreadSafeScope slotSafe(map->GetSlotPool(slot).GetAllocator());
        m_pRegionResults[i] = map->LoadRegion(m_regions[i], slot, false);
        // One failure marks the whole job, yet the other region is still loaded and its result
        // kept.
        if (!m_pRegionResults[i]) m_bError = true;
    }
}

void gcBackgroundLoader::LoadStreamedCinematicThread() {
    const gcStreamedCinematicConfig* config = gcGame::FindStreamedCinematicAll(m_cinematic);
    m_pCinematic = config && gcGame::s_pGame ? gcGame::s_pGame->LoadStreamedCinematic(config) : nullptr;
    if (!m_pCinematic) m_bError = true;
}

// Goes over the sorted requests twice: the first pass takes objects the map already has and loads
// the localized files of the others, the second loads what is still absent. Results go back to the
// caller's order through m_nIndex. It uses no members, only the list and the current map. An empty
// list counts as success.
bool gcBackgroundLoader::LoadObjectsThread(int count, gcMap::cObjectLoad* list) {
    // Repeated here because a direct caller hasn't passed through LoadObjects, and the sorted
    // array has a fixed size.
    if (count > gcMap::kMaxObjectLoads) count = gcMap::kMaxObjectLoads;
    if (count <= 0 || !list) return true;
    gcMap* map = gcMap::s_pMap;
    gcObjectLoad sorted[gcMap::kMaxObjectLoads];
    for (int i = 0; i < count; ++i) {
        sorted[i].m_guid = list[i].m_guid;
        sorted[i].m_pType = list[i].m_pType;
        sorted[i].m_nReferenceMask = list[i].m_nReferenceMask;
        sorted[i].m_nIndex = i;
        // The second pass takes a non-null pointer as already found, so an old value must not
        // survive.
        list[i].m_pObject = nullptr;
    }
    // GUID order, and equal requests side by side.
    std::sort(sorted, sorted + count, [](const gcObjectLoad& x, const gcObjectLoad& y) {
        if (x.m_guid.a != y.m_guid.a) return x.m_guid.a < y.m_guid.a;
        if (x.m_guid.b != y.m_guid.b) return x.m_guid.b < y.m_guid.b;
        return x.m_pType < y.m_pType;
    });
    // Compares type and GUID but not the mask. With one type and GUIDs 7, 3, 7 at indices 0, 1, 2,
    // index 1 sorts first and the two 7s follow side by side, so the last of them reuses its
    // neighbour's object.
    const auto sameAsPrevious = [&](int k) {
        return k > 0 && sorted[k].m_pType == sorted[k - 1].m_pType && sorted[k].m_guid == sorted[k - 1].m_guid;
    };
    cMemAllocator* allocator = MapAllocator(map);

    for (int k = 0; k < count; ++k) {
        gcMap::cObjectLoad& request = list[sorted[k].m_nIndex];
        if (sameAsPrevious(k)) {
            // May copy null when the neighbour was not found; the second pass copies again once
            // that one has been loaded.
            request.m_pObject = list[sorted[k - 1].m_nIndex].m_pObject;
            continue;
        }
        // A request whose type did not resolve names nothing that could be found.
        if (!map || !sorted[k].m_pType) continue;
        cObject* found = map->FindObject(sorted[k].m_pType, sorted[k].m_guid, true);
        if (found) {
            request.m_pObject = found;
            continue;
        }
        cThreadSafeScope safe(allocator);
        cStr name;
        cObject::GetLocalizedFilename(sorted[k].m_pType, sorted[k].m_guid, &name);
        // The outcome is not checked, so a localized file that fails to load doesn't by itself
        // fail the request.
        map->LoadLocalized(name.Get());
    }

    bool ok = true;
    for (int k = 0; k < count; ++k) {
        gcMap::cObjectLoad& request = list[sorted[k].m_nIndex];
        const unsigned int mask = sorted[k].m_nReferenceMask;
        if (sameAsPrevious(k)) {
            // The neighbour is already settled here, so a run of three equal requests hands one
            // object down the line. Each is still marked with its own mask, as equal requests may
            // differ in it.
            request.m_pObject = list[sorted[k - 1].m_nIndex].m_pObject;
            if (request.m_pObject)
                MarkLoaded(request.m_pObject, mask);
            else
                ok = false;
            continue;
        }
        if (request.m_pObject) {
            MarkLoaded(request.m_pObject, mask);
            continue;
        }
        cObject* loaded = nullptr;
        if (map && sorted[k].m_pType) {
            cStr name;
            cObject::BuildFilename(sorted[k].m_pType, sorted[k].m_guid, false, false, false, &name, false, false);
            cObject::cFileInfo info;
            // The file info supplies the memory size LoadObject needs. Without it nothing is
            // loaded and the request fails.
            if (cObject::GetFileInfo(name.Get(), &info)) {
                cThreadSafeScope safe(allocator);
                loaded = map->LoadObject(sorted[k].m_pType, sorted[k].m_guid, info.memorySize, nullptr, false);
            }
            MarkLoaded(loaded, mask);
        }
        request.m_pObject = loaded;
        // The loop carries on after a failure, so the remaining requests still get their objects
        // and only the return value tells of it.
        if (!loaded) ok = false;
    }
    return ok;
}
