// The map being visited: region content that also owns the world, the two region
// slots with their pools, the region-set groups, the region-state store, the queue of
// entity messages posted for the next frame, eight named events and the flag word
// through which the frame's steps talk to one another. Also the record in which
// objects to load are listed and sent in bit streams.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "game/gcConfiguration.h"
#include "game/gcRegion.h"
#include "math/mVec.h"
#include "network/nwHandles.h"
#include "script/gcEvent.h"

class cInStream;
class cObject;
class cType;
class eCamera;
class eDrawContext;
class eEnvironment;
class eViewport;
template <typename Owner>
class eThreadedRenderLoopT;
class gcCinematic;
class gcCinematicInstance;
class gcReplicationVisitor;
class gcEntity;
class gcLoadingScreen;
class gcStreamedCinematic;
class gcStreamedCinematicConfig;

class gcMap : public gcRegionBase {
    cDECLARE_TYPE(gcMap)

    static constexpr int kNumRegionSlots = 2;
    static constexpr unsigned int kMinVersion = 16;
    static constexpr unsigned int kVersion = 23;
    static constexpr unsigned int kReferenceMask = 0x200000;
    static constexpr int kMaxRegionList = 400;

    enum gcMapEvent : int {
        kOnMapStarted = 0,
        kOnMapEnded,
        kOnRegionsLoaded,
        kOnObjectLoaded,
        kOnPlayerAssigned,
        kOnPlayerJoining,
        kOnPlayerJoined,
        kOnPlayerLeft,
        kNumMapEvents
    };

    // The flag word's bits.
    enum : unsigned int {
        kFlagRunning = 0x1,
        kFlagExiting = 0x2,
        kFlagLoadingRegion = 0x4,
        kFlagLoadingCinematic = 0x8,
        kFlagForegroundRegions = 0x10,
        kFlagForegroundRememberedSet = 0x20,
        kFlagPaused = 0x40,
        kFlagInGameLobby = 0x80,
        kFlagNotHandedOver = 0x100,
        kFlagCinematicToLoad = 0x200,
        kFlagCinematicNotStarted = 0x400,
        kFlagServerMapStarted = 0x800,
        kFlagCinematicInProgress = 0x1000,
        kFlagCinematicLoadStarted = 0x2000,
        kFlagCinematicFullscreen = 0x4000,
        kFlagFullscreenCinematicPlaying = 0x8000,
        kFlagCinematicSkip = 0x10000,
        kFlagLoadingObjects = 0x20000,
        kFlagObjectBatchOpen = 0x40000,
        kFlagObjectDeleteScheduled = 0x80000,
        kFlagObjectDeleteSecondStep = 0x100000,
        kFlagNextCinematicFullscreen = 0x200000,
        kFlagStarted = 0x400000,
    };

    gcMap(cBase* owner, gcConfig::gcMapRegionPreset preset);
    explicit gcMap(cBase* owner) : gcMap(owner, gcConfig::kPresetRegions) {}
    ~gcMap() override;
    // A map is one visit's data set; copying copies nothing.
    void AssignCopy(const cBase*) override {}

    // Versions 16 to 23; ends with Reset(pool, true).
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool base) override;
    // The factory load, the objects queued for the map, and (when asked) the start
    // regions. Runs on the loader thread.
    bool Load(bool loadRegions);
    bool Load() override { return Load(true); }
    // With preset 1 the slot pools get memory of their own; otherwise they have none.
    void ResetPreset();
    unsigned int GetUserData() const override { return static_cast<unsigned int>(m_preset); }
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The base's list, then slot 0 and slot 1 (null when empty).
    void GetChildFactories(cFactory** children, int& count) override;
    void OnMemPoolReset(const cMemPool* pool, unsigned int flags) override;
    bool AddToWorld() override;
    bool RemoveFromWorld() override;

    // Runs the loader's map job behind the loading screen and takes its result; the
    // map gets the instance id and is handed over. Null for an invalid GUID or a
    // load that gave nothing.
    static gcMap* LoadBackground(const cGUIDT<gcMap>& map, const cGUIDT<gcLoadingScreen>& screen,
                                 unsigned int instanceId);
    // One visit of the map: frames until it exits or the platform asks to stop, then
    // the teardown that leaves nothing of the visit to the next map.
    void Run();
    void OnMapStarted();
    // The frame's steps. PreUpdate answers whether the frame is to be drawn.
    bool PreUpdate(cTimeValue t);
    void Update(cTimeValue t);
    void PostUpdate();
    void HandlePaused();
    // Delivers the entity messages posted since the last call, in at most ten passes.
    void ProcessQueuedEntityMessages();
    // The simulated time of a frame of length t at the given time scale, in ticks; a
    // scale that is negative or not a number gives 0.
    static cTimeValue ScaledFrameTime(float scale, cTimeValue t);
    // The tick count past which the game clock starts again from 0 on a platform.
    static int GetGameTimeBound(int platformId);

    // Drawing: the four split-screen viewports with their interface layers, then the
    // full-screen layer and the overlays; false when the frame could not begin.
    bool Draw(eDrawContext& dc);
    // Viewport 5 on a second screen; false when it is not active or the frame could
    // not begin.
    bool DrawExternal(eDrawContext& dc);
    // The view callback of each viewport's cull: the first word is the viewport index.
    static void LastDraw(eDrawContext& dc, const eCamera& camera, const eViewport& viewport, int face,
                         unsigned int viewportIndex, unsigned int);
    // After the update and after the render thread is joined.
    void CopyUpdateToDrawState();
    int GetMessageHalf() const { return m_nMessageHalf; }

    // The render thread of pipelined visits; it draws only between the start and the
    // join of one frame.
    static eThreadedRenderLoopT<gcMap>& s_renderLoop;
    static bool IsMapLoading(bool defaultMapOnly);
    static bool IsMapLoaded(bool defaultMapOnly);
    static bool IsObjectLoading();

    // The memory preset in the header of the map's file; 0 when the file does not
    // open or names no preset.
    static gcConfig::gcMapRegionPreset GetPreset(const cGUIDT<gcMap>& map);

    // Region streaming's synchronous loads. CreateRegion empties the slot and makes
    // a region there; LoadRegion answers a region already in a slot, else creates and
    // loads one (null when it does not load).
    gcRegion* CreateRegion(const cGUIDT<gcRegion>& region, int slot, bool install);
    gcRegion* LoadRegion(const cGUIDT<gcRegion>& region, int slot, bool install);
    void UnloadAllRegions();
    void DeleteRegion(int slot);
    void LoadRegionSet(const cGUIDT<gcRegion>* pair);
    void LoadRegionSet(int group, int set);
    bool FindRegionSet(unsigned int id, int* group, int* set) const;
    bool FindRegionSet(const cGUIDT<gcRegion>* pair, int* group, int* set) const;
    void OnRegionDeleted(gcRegion* region);
    void ResetRegionStates();
    // A region's state kept as it leaves the world and applied as it comes back;
    // apply answers whether a kept state was applied. A capture fails only when the
    // state could not be stored; the old one then stays.
    bool CaptureRegionState(gcRegionBase* region);
    bool ApplyRegionState(gcRegionBase* region);
    // The bytes of a region's kept state; -1 for none.
    int GetRegionStateSize(int index) const;
    void ClearRegionState(const cGUIDT<gcRegion>& region);
    // Both regions of the set; every set of the group for a negative set.
    void ClearRegionSetState(int group, int set);
    void CaptureRegionStates();
    void ApplyRegionStates();
    int GetRegionStateOffset(int index) const {
        return index >= 0 && index < m_regionStateOffsets.GetSize() ? m_regionStateOffsets[index] : -1;
    }
    int GetRegionStateUsed() const { return m_nRegionStateSize; }
    // The region-content groups, then for saved games the store of region states.
    void Replicate(gcReplicationVisitor* visitor) override;
    // Forgets one network connection in the map's and the entities' groups.
    void ResetNetConnection(int connection);
    // The network's peer-connected callback: a client tells a new peer what it has
    // loaded.
    static void OnPeerConnected(nwConnectionHandle connection);
    // Saved games: the viewports' and entities' run-time objects (two passes), the
    // streamed-cinematic queue and the map's own state.
    static void MemCardReplicateDynamic(gcReplicationVisitor& visitor);
    // Which streamed cinematics are loaded (run before the game's state), and the
    // queue's state; a slot's entry alone in the per-slot forms.
    void MemCardReplicateStreamedCinematicLoad(gcReplicationVisitor& visitor);
    void MemCardReplicateStreamedCinematicLoad(gcReplicationVisitor& visitor, int slot);
    void MemCardReplicateStreamedCinematic(gcReplicationVisitor& visitor);
    void MemCardReplicateStreamedCinematic(gcReplicationVisitor& visitor, int slot);
    // The lists of dynamically loaded objects a saved game carries.
    void WriteDynamicallyLoadedObjects(cOutStream& out) const;
    void ReadDynamicallyLoadedObjects(cInStream& in);
    void WriteDynamicallyLoadedObjectsToLoad(cOutStream& out) const;
    void ReadDynamicallyLoadedObjectsToLoad(cInStream& in);
    bool IsDynamicallyLoadedObjectSetToLoad(const cGUID& guid) const;
    bool DynamicallyLoadedObjectsSetToLoadDiffer() const;
    // Runs the map's loading handlers until none has a load pending (behind a
    // full-screen loop when asked). A load that fails meanwhile is given up, not
    // tried again, so the wait ends.
    void WaitForBackgroundLoad(bool loop);

    // Region streaming. The set form queues the request while a change is pending;
    // the pair form starts a change: false when it changes nothing.
    bool LoadRegionsBackground(int group, int set, bool foreground, bool force);
    bool LoadRegionsBackground(const cGUIDT<gcRegion>* pair, bool foreground, bool force);
    void HandleNextRegionLoad();
    // One step a frame of a change of one region while play goes on.
    void HandleSingleRegionLoading();
    // Both regions at once behind a full-screen loop.
    void HandleMultiRegionLoading(bool force);
    void GetLoadedRegions(cGUIDT<gcRegion>* pair) const;
    // The pair the slots will hold once the pending change is done.
    void GetLoadingRegions(cGUIDT<gcRegion>* pair) const;
    gcRegion* FindLoadedRegion(const cGUIDT<gcRegion>& region) const;
    // Some set of some group names the region.
    bool HasRegion(const cGUIDT<gcRegion>& region) const;
    gcRegionSetGroup* GetRegionSetGroup(int group) const;
    gcRegionSet* GetRegionSet(int group, int set) const;
    int FillRegionList(cGUIDT<gcRegion>* list, int max) const;
    bool AreRegionsLoading() const;
    int GetNumPendingRegions() const { return m_nPendingRegions; }
    // The streamed-cinematic queue: one current request (loaded, then started) and
    // one next request behind it; the skip of a full-screen one.
    void QueueStreamedCinematic(const cGUIDT<gcStreamedCinematic>& cinematic);
    static gcCinematicInstance* PlayCinematic(gcCinematic* cinematic, cHandle initiator, float parameter,
                                              bool fullscreen, bool newInstance);
    void CancelCurrentCinematic();
    void HandleNextStreamedCinematic();
    void HandleStreamedCinematicLoading();
    void HandleStreamedCinematicStart();
    bool IsStreamedCinematicChained() const;
    void HandleCinematicSkip();
    const gcStreamedCinematicConfig* GetCurrentStreamedCinematic() const { return m_pCurrentStreamedCinematic; }

    // Flags.
    bool GetFlag(unsigned int bits) const { return (m_nMapFlags & bits) != 0; }
    void SetFlag(unsigned int bits, bool on) { m_nMapFlags = on ? m_nMapFlags | bits : m_nMapFlags & ~bits; }
    unsigned int GetFlags() const { return m_nMapFlags; }
    bool IsRunning() const { return GetFlag(kFlagRunning); }
    bool IsExiting() const { return GetFlag(kFlagExiting); }
    bool IsPaused() const { return GetFlag(kFlagPaused); }
    bool IsInGameLobby() const { return GetFlag(kFlagInGameLobby); }
    void SetExit() { SetFlag(kFlagExiting, true); }
    bool IsBackgroundLoadingObjects() const {
        return GetFlag(kFlagLoadingRegion | kFlagLoadingCinematic | kFlagLoadingObjects);
    }
    bool IsFullscreenStreamedCinematicPlaying() const {
        return (m_nMapFlags & (kFlagCinematicFullscreen | kFlagCinematicInProgress)) ==
                   (kFlagCinematicFullscreen | kFlagCinematicInProgress) ||
               GetFlag(kFlagNextCinematicFullscreen);
    }
    bool ExitRenderLoop() const { return GetFlag(kFlagExiting) && !GetFlag(kFlagPaused); }

    unsigned int GetInstanceId() const { return m_nInstanceId; }
    gcConfig::gcMapRegionPreset GetPresetValue() const { return m_preset; }
    const cHandleT<gcEntity>& GetManagerEntity() const { return m_managerEntity; }
    void SetManagerEntity(const gcEntity* entity);
    const cHandleT<eEnvironment>& GetEnvironment() const { return m_environment; }
    unsigned int GetStartRegionSet() const { return m_nStartRegionSet; }
    const mVec3& GetGravity() const { return m_gravity; }
    void SetGravity(const mVec3& gravity) { m_gravity = gravity; }
    gcEvent& GetEvent(gcMapEvent index) { return m_events[index]; }
    static const char* GetEventName(int index);
    const cBaseArrayT<gcRegionSetGroup>& GetRegionSetGroups() const { return m_regionSetGroups; }
    cStaticMemPool& GetSlotPool(int slot) { return m_slotPools[slot == 1 ? 1 : 0]; }
    int GetRegionStateBufferSize() const { return m_regionStateBuffer.GetSize(); }
    int GetNumRegionStateOffsets() const { return m_regionStateOffsets.GetSize(); }
    const cGUIDT<gcStreamedCinematic>& GetNextStreamedCinematic() const { return m_nextStreamedCinematic; }
    cOutStream& GetMessageStream() { return m_messageStream; }
    unsigned char* GetMessageBuffer() const { return m_pMessageBuffer; }

    // The region in slot 0 or 1; null otherwise.
    gcRegion* GetLoadedRegion(int slot) const;
    // The region's position in the map's full region list (every set of every group,
    // first naming kept); -1 for an empty or absent GUID. Stable for a map's data.
    int GetRegionIndex(const cGUIDT<gcRegion>& region) const;
    void SetLoadedRegion(int slot, gcRegion* region);

    // One object to load: its type and GUID, the reference bits it is marked with
    // once loaded, and the object when it is there.
    struct cObjectLoad {
        const cType* m_pType = nullptr;
        cObject* m_pObject = nullptr;
        cGUID m_guid;
        unsigned int m_nReferenceMask = 0;

        // The type id (0 for none), the GUID and the mask, each 32-bit field unsigned
        // in short form. Reading finds the type by its id and leaves no object.
        void Write(cOutStream& out) const;
        void Read(cInStream& in);
    };

    static constexpr int kMaxObjectLoads = 100;
    // The reference bit of objects loaded on request under group 0; group 1's is the
    // next one up.
    static constexpr unsigned int kObjectLoadMask = 0x40000;

    // Objects loaded on request. A batch is opened (a batch already open takes the
    // new requests), filled with at most 100 requests of group 0 or 1 and closed; the
    // loader loads it while play goes on and the requester is told object by object.
    void LoadObjectBackgroundBegin(cHandleT<gcEntity> requester);
    void LoadObjectBackgroundAdd(int group, const cType* type, const cGUID& guid);
    void LoadObjectBackgroundEnd();
    // Everything loaded under the group's bit (both groups for a negative one) is
    // deleted over two frames, not while a batch loads; the requester is told.
    void ScheduleDynamicallyLoadedObjectsDeletion(int group, cHandleT<gcEntity> requester);
    // Both groups at once.
    void DeleteDynamicallyLoadedObjects();
    // The frame's object step; true from the deletion when its first step ran.
    void HandleObjectLoading();
    bool HandleObjectDelete();
    // Reports the objects loaded with the map through "OnObjectLoaded".
    void OnObjectsLoaded();
    // Loads the queued requests behind a full-screen loop.
    void HandleObjectLoadingForeground();

    // The map being visited (or loading); null when none.
    static gcMap* s_pMap;
    // The regions the next map starts with (null: the map's own), and the region
    // set that overrides them (-1: none).
    static cGUIDT<gcRegion> s_initialRegionsToLoad[kNumRegionSlots];
    static int s_nInitialRegionSetGroup;
    static int s_nInitialRegionSetIndex;
    // Requests for dynamically loaded objects.
    static cObjectLoad s_objectsToLoad[kMaxObjectLoads];
    static int s_nObjectsToLoad;
    static int s_nObjectDeleteGroup;

private:
    struct gcWaitForBackgroundLoadExitCheck;
    struct gcObjectLoadeForegroundExitCheck;
    // One pass of the map's loading handlers, as a frame runs them.
    void RunLoadHandlers();
    // Forgets the current streamed cinematic whose load failed.
    void DropFailedStreamedCinematic();
    void RunPipelined();
    void RunSingleThreaded();
    void PresentExternal();
    void EndVisit();
    void DrawViewport(eDrawContext& dc, int index);
    // One undrawn frame of the cinematic skip.
    void RunSkipFrame(cTimeValue dt);
    void ReadEvents(cReadBlock& block, unsigned int version);
    void FreeMessageBuffer();

    gcEvent m_events[kNumMapEvents];
    gcConfig::gcMapRegionPreset m_preset;
    unsigned int m_nMapFlags = kFlagNotHandedOver;
    unsigned int m_nInstanceId = 0;
    cHandleT<gcEntity> m_managerEntity;
    cHandleT<eEnvironment> m_environment;
    cArray<int> m_regionStateOffsets;
    cArray<unsigned char> m_regionStateBuffer;
    int m_nRegionStateSize = 0;
    unsigned int m_nStartRegionSet = 0;
    gcRegion* m_pRegions[kNumRegionSlots] = {};
    cStaticMemPool m_slotPools[kNumRegionSlots];
    cBaseArrayT<gcRegionSetGroup> m_regionSetGroups;
    int m_nPendingRegions = 0;
    cGUID m_pendingRegions[kNumRegionSlots];
    int m_nUnloadCount = 0;
    int m_unloadSlots[kNumRegionSlots] = {-1, -1};
    int m_nRememberedGroup = -1;
    int m_nRememberedSet = -1;
    bool m_bWaitingForLoads = false;
    bool m_bInMultiRegionLoad = false;
    gcStreamedCinematicConfig* m_pCurrentStreamedCinematic = nullptr;
    cGUIDT<gcStreamedCinematic> m_nextStreamedCinematic;
    cHandleT<gcEntity> m_objectLoadRequester;
    cHandleT<gcEntity> m_objectDeleteRequester;
    unsigned char* m_pMessageBuffer = nullptr;
    int m_nMessageHalf = 0;
    cOutStream m_messageStream;
    mVec3 m_gravity;
};
