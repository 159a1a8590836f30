// The one loader thread: the game file, loading screens, maps, regions, streamed
// cinematics and lists of objects load on it while the main thread keeps drawing
// (a loading screen) or keeps running map frames and looks once a frame.
#pragma once
#include "core/cGUID.h"
#include "core/cThread.h"
#include "game/gcMap.h"

class gcLoadingScreen;
class gcRegion;
class gcStreamedCinematic;

class gcBackgroundLoader : public cThread {
public:
    static constexpr unsigned int kStackSize = 0x30000;

    // The one loader, built on first use.
    static gcBackgroundLoader& Get();

    // Loads the game behind its start-up loading screen; returns when done.
    void LoadGame();
    // Loads a map behind a loading screen; returns when done, the map left in the
    // result for the caller to take.
    void LoadMap(const cGUIDT<gcMap>& map, const cGUIDT<gcLoadingScreen>& screen);
    void LoadRegion(const cGUIDT<gcRegion>& region, int slot);
    void LoadRegions(const cGUIDT<gcRegion>* regions, const int* slots);
    void LoadStreamedCinematic(const cGUIDT<gcStreamedCinematic>& cinematic);
    // Copies at most 100 requests; the rest are dropped.
    void LoadObjects(int count, const gcMap::cObjectLoad* list);

    bool IsLoadingGame() const { return IsRunning() && m_bLoadGame; }
    bool IsLoadingMap(bool defaultMapOnly) const;
    bool IsLoadingRegions() const {
        return IsRunning() && (m_regions[0].IsValid() || m_regions[1].IsValid());
    }
    bool IsLoadingObject() const { return IsRunning() && m_nObjects > 0; }
    bool IsLoadingStreamedCinematic() const { return IsRunning() && m_cinematic.IsValid(); }
    // The loading-screen loop ends once the thread has stopped and no dialog pauses
    // the game.
    bool ExitRenderLoop() const;

    // While running, keeps the platform served; then drains the map's own loads.
    void WaitForFinish() override;
    // Waits, then deletes every result nobody took.
    void OnExit();

    // The object-list routine, also run directly by a map's own load: true when every
    // request found or loaded its object.
    static bool LoadObjectsThread(int count, gcMap::cObjectLoad* list);

    // Results: taking one leaves the field null.
    gcMap* TakeMapResult() { return Take(m_pMap); }
    gcRegion* TakeRegionResult(int i) { return Take(m_pRegionResults[i == 1 ? 1 : 0]); }
    gcRegion* PeekRegionResult(int i) const { return m_pRegionResults[i == 1 ? 1 : 0]; }
    gcStreamedCinematic* TakeCinematicResult() { return Take(m_pCinematic); }
    bool HasCinematicResult() const { return m_pCinematic != nullptr; }
    gcStreamedCinematic* PeekCinematicResult() const { return m_pCinematic; }
    gcMap* GetMapResult() const { return m_pMap; }
    bool HasError() const { return m_bError; }
    void ClearError() { m_bError = false; }
    int GetStepCounter() const { return m_nStepCounter; }
    void SetStepCounter(int steps) { m_nStepCounter = steps; }
    bool IsRegionQueued() const { return m_bRegionQueued; }
    void SetRegionQueued(bool queued) { m_bRegionQueued = queued; }
    int GetNumObjects() const { return m_nObjects; }
    const gcMap::cObjectLoad& GetObject(int i) const { return m_objects[i]; }
    // Forgets the last object list and its failure.
    void ClearObjects() {
        for (gcMap::cObjectLoad& o : m_objects) o = gcMap::cObjectLoad();
        m_nObjects = 0;
        m_bError = false;
    }

    // Frames the last loading-screen loop drew.
    int GetNumLoopFrames() const { return m_nLoopFrames; }

protected:
    void Run() override;

private:
    gcBackgroundLoader();
    ~gcBackgroundLoader() override;

    // The sorting record: the request's GUID, type and mask and its index in the list.
    struct gcObjectLoad {
        cGUID m_guid;
        const cType* m_pType = nullptr;
        unsigned int m_nReferenceMask = 0;
        int m_nIndex = 0;
    };

    template <typename T>
    static T* Take(T*& field) {
        T* taken = field;
        field = nullptr;
        return taken;
    }

    void PreLoad();
    // Runs the loading-screen loop until the thread has stopped and nothing pauses.
    void RunLoadingScreenLoop();
    // Fires the screen's start event, runs the job behind it, then drops the screen.
    void RunBehindScreen();

    void LoadGameThread();
    void LoadLoadingScreenThread();
    void LoadMapThread();
    void LoadRegionsThread();
    void LoadStreamedCinematicThread();

    int m_nStepCounter = 0;
    bool m_bLoadGame = false;
    cGUIDT<gcMap> m_map;
    cGUIDT<gcLoadingScreen> m_loadingScreen;
    cGUIDT<gcRegion> m_regions[2];
    cGUIDT<gcStreamedCinematic> m_cinematic;
    gcMap::cObjectLoad m_objects[gcMap::kMaxObjectLoads];
    gcMap* m_pMap = nullptr;
    gcRegion* m_pRegionResults[2] = {};
    gcStreamedCinematic* m_pCinematic = nullptr;
    int m_nObjects = 0;
    int m_regionSlots[2] = {-1, -1};
    bool m_bError = false;
    bool m_bRegionQueued = false;
    int m_nLoopFrames = 0;
};
