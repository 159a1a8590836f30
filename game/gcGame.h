// The game object and the outermost loop: one game per run, built afresh in the
// "Game" pool, loaded from its data file, run, and deleted; a soft restart starts a
// new run. The game owns the pools of everything that lives as long as it, of the
// loading screen and the two streamed-cinematic slots, of the map and of what is
// made at run time. Also the plain disc-error screen the game shows inside any loop.
#pragma once
#include <new>

#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cFactory.h"
#include "core/cFileSystem.h"
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cMemPool.h"
#include "core/cSubHandle.h"
#include "core/cTimeValue.h"
#include "game/gcConfiguration.h"
#include "game/gcGameSettings.h"
#include "entity/gcReplicationGroup.h"
#include "script/gcEvent.h"

class gcEntityTemplate;
class gcLoadingScreen;
class gcMap;
class gcReplicationVisitor;
class gcRegion;
class gcStreamedCinematic;
class gcCinematic;
class eDrawContext;
class gcStreamedCinematicConfig;
class gcStreamedCinematicConfigGroup;
class gcUITemplate;
class gcUIWidget;

// The wait loop may end once a map is requested.
struct gcGameWaitForNextMapToLoad {
    bool ExitRenderLoop() const;
};

class gcGame : public cFactory {
    cDECLARE_TYPE(gcGame)

    // The game's named script events, by index.
    enum gcGameEvent : int {
        kOnGameStarted = 0,
        kOnMapStarted,
        kOnMapEnded,
        kOnForegroundLoadStarted,
        kOnRegionsLoaded,
        kOnUIShown,
        kOnUIHidden,
        kOnUIFocusedChanged,
        kOnUIConfirm,
        kOnUIBack,
        kOnGamePaused,
        kOnGameUnpaused,
        kOnControllerChanged,
        kOnControllerBatteryLow,
        kOnPlayerAssigned,
        kOnGameCanCapture,
        kOnGameCaptured,
        kOnGameCaptureRestored,
        kOnProfileReset,
        kOnProfileLoaded,
        kOnConsoleUserChanged,
        kOnConsoleUI,
        kOnStreamedCinematicCanPlay,
        kOnStreamedCinematicPlayed,
        kOnStreamedCinematicStarted,
        kOnStreamedCinematicEnding,
        kOnStreamedCinematicEnded,
        kOnStreamedCinematicChained,
        kOnCinematicStarted,
        kOnCinematicEnding,
        kOnCinematicEnded,
        kOnCinematicChained,
        kOnCinematicVOStarted,
        kOnCinematicVOEnded,
        kOnContactStartRigidBody,
        kOnContactUpdateRigidBody,
        kOnContactEndRigidBody,
        kOnContactBiped,
        kOnInGameLobbyStarted,
        kOnConnectionError,
        kOnLobbyInviteAccepted,
        kOnNetworkError,
        kOnNetworkConnectionEstablished,
        kOnInitialNetUpdateComplete,
        kOnCheckSessionAttributes,
        kOnPlayerJoining,
        kOnPlayerJoined,
        kOnPlayerLeft,
        kNumGameEvents
    };

    using WidgetPair = cHandlePairT<gcUITemplate, cSubHandleT<gcUIWidget>>;

    // Bit 0 of the flags word: the initial cinematic plays.
    static constexpr unsigned int kFlagInitialCinematic = 0x1;
    static constexpr unsigned int kMinVersion = 30;
    static constexpr unsigned int kVersion = 52;
    static constexpr int kNumCinematicSlots = 2;
    // The reference bits of the loading screen and of streamed-cinematic slot 0;
    // slot 1 has the next bit.
    static constexpr unsigned int kLoadingScreenMask = 0x1000000;
    // Interface templates belong to the layer above the game: the game reads its
    // references to them against their type record, found by this id.
    static constexpr unsigned int kUITemplateTypeId = 3029170655u;

    // Constructs the events, the pools (taking their memory and laying the slot
    // pools over the loading/cinematic memory), names the game "Game" with GUID
    // (1, 1), makes it the current game and the factory of its pools, and makes its
    // groups.
    explicit gcGame(cBase* owner);
    // Deletes the map, the loading screen and the streamed cinematics, then the
    // groups; the pools give their memory back as they go.
    ~gcGame() override;
    // The game is a data set; it is never copied.
    void AssignCopy(const cBase*) override {}

    // Versions 30 to 52. False for another version, a factory part that cannot be
    // read, or a block that runs short or breaks inside: the game stays unloaded.
    bool Read(cFile& file, cMemPool* pool) override;
    // The settings only.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The current map when there is one.
    void GetChildFactories(cFactory** children, int& count) override;
    // The viewports and the interfaces drop what lived in the pool (through the
    // hook the interface installs), and so does audio.
    void OnMemPoolReset(const cMemPool* pool, unsigned int flags) override;

    // The whole game: returns when the program is to end. A game file that cannot
    // be loaded stops the program with "veHalt".
    static void Run();
    // Deletes the current game, empties and re-sizes the "Game" pool by the game
    // configuration, and builds a new game in it.
    static gcGame* Create();
    // One run of the loaded game, until a quit or a soft restart is requested.
    void Loop();
    // The first map request from the command line ("map", "region0", "region1",
    // "regionSetGroup", "regionSet", "cinematic", "mute"); the start map.
    cGUIDT<gcMap> HandleCommandLine();
    // Signs the local user in on the chosen controller.
    void LoadInitialProfile();
    // One pass of the map loop: the requested map loaded and run, or the wait for a
    // request.
    void MapPass();

    // The disc-error screen may end once the drive is ready.
    struct gcFileSystemErrorExitCheck {
        bool ExitRenderLoop() const;
    };

    // The group types the game makes itself besides the automatic ones: external
    // variables and sound groups; answers how many it wrote.
    static int CreateGroupsExtra(const cType** out);

    // --- Pools ---
    // Deletes both streamed cinematics and the loading screen, empties the four
    // "Loading/Cinematic" pools and disables the eight slot pools; the
    // "Loading/Cinematic" pool.
    cMemPool* ResetLoadingCinematicPools();
    // Empties the slot the next streamed cinematic loads into (the one not current)
    // and disables the "Loading/Cinematic" pools; that slot's main pool.
    cMemPool* ResetNextCinematicPools();
    // A new, empty loading screen in "Loading/Cinematic"; null when the pool has no
    // room for it.
    gcLoadingScreen* CreateLoadingScreen(const cGUIDT<gcLoadingScreen>& guid);
    // The current loading screen when it has the GUID, else a new one loaded from
    // its file; null for an invalid GUID or a screen that does not load.
    gcLoadingScreen* LoadLoadingScreen(const cGUIDT<gcLoadingScreen>& guid);
    gcStreamedCinematic* CreateStreamedCinematic(const gcStreamedCinematicConfig* config);
    gcStreamedCinematic* LoadStreamedCinematic(const gcStreamedCinematicConfig* config);
    // Deletes the current map.
    void DeleteMap();

    // --- Movies ---
    // Results of PlayMovie.
    enum gcMovieResult : int { kMovieNotOpened = 0, kMoviePlayed = 1, kMovieSkipped = 2, kMovieRefused = 3 };
    // While the movie is paused behind a game-pausing dialog: resumes it once the
    // count of such dialogs is back at what it was when the movie started.
    struct eMoviePauseExitCheck {
        int m_nPausingDialogs = 0;
        bool ExitRenderLoop() const;
    };
    // Plays "Movies/<name>.thp" in a frame loop of its own, with an optional
    // cinematic or streamed cinematic as its overlay; blocks until it ends.
    int PlayMovie(const char* name, bool skippable, gcCinematic* cinematic, const cGUIDT<gcStreamedCinematic>& streamed,
                  cHandle participant, float startTime);
    // The movie player's draw callback: the overlay instance's interface.
    static void OnMovieDraw(eDrawContext& dc, void* instance);

    // --- Next-map requests and map creation ---
    // Regions is null or two GUIDs; instance id 0 takes a fresh odd one. A pending
    // region-set request stays as it is.
    void SetNextMapToLoad(const cGUIDT<gcMap>& map, const cGUIDT<gcLoadingScreen>& loadingScreen,
                          const cGUIDT<gcRegion>* regions, unsigned int instanceId);
    void SetNextMapToLoadRegionSetIndex(const cGUIDT<gcMap>& map, const cGUIDT<gcLoadingScreen>& loadingScreen,
                                        int regionSetGroup, int regionSetIndex, int instanceId);
    unsigned int GetMapInstanceIdToLoad() const { return m_nNextMapInstanceId; }
    // Empties the four map pools, sizes them by the preset and makes an empty map.
    gcMap* CreateMap(const cGUIDT<gcMap>& guid, gcConfig::gcMapRegionPreset preset);
    // The current map when it has the GUID; else a new one loaded; null for an invalid
    // GUID or a map that does not load.
    gcMap* LoadMap(const cGUIDT<gcMap>& guid, bool loadRegions);
    // Index in the map list; -1 for an invalid GUID or one not listed.
    int GetMapIndex(const cGUIDT<gcMap>& guid) const;
    // Queues the command line's cinematic once; true when the switch was on.
    bool PlayInitialCinematic();
    // The game's per-frame update.
    void Update(cTimeValue dt);
    // After the last frame of a map visit.
    void OnMapEnded();
    void SetFlags(unsigned int flags) { m_nFlags = flags; }

    // The configuration of the streamed cinematic in the game's, the map's or a loaded
    // region's groups, in that order; null when none names it.
    static const gcStreamedCinematicConfig* FindStreamedCinematicAll(const cGUIDT<gcStreamedCinematic>& guid);
    static const gcStreamedCinematicConfig* FindStreamedCinematic(
        const cGUIDT<gcStreamedCinematic>& guid, const cBaseArrayT<gcStreamedCinematicConfigGroup>* groups,
        int* groupIndex, int* entryIndex);
    // Where a configuration is looked up by indices: the game's groups, the current
    // map's, or those of the data set owning an object.
    enum gcFindStreamedCinematicContext : int { kFindInGame = 0, kFindInMap = 1, kFindInOwner = 2 };
    using ConfigGroups = cBaseArrayT<gcStreamedCinematicConfigGroup>;
    // Null for a null object in every context, and for an unknown context.
    static const ConfigGroups* FindStreamedCinematicConfigGroups(gcFindStreamedCinematicContext context,
                                                                 const cBase* object);
    // The groups of the game, the map or a loaded region that owns the object.
    static const ConfigGroups* FindStreamedCinematicConfigGroups(const cBase* object);
    // The configuration at those indices; null for any index out of range.
    static const gcStreamedCinematicConfig* FindStreamedCinematic(int groupIndex, int entryIndex,
                                                                  gcFindStreamedCinematicContext context,
                                                                  const cBase* object);

    enum gcPoolKind : int { kPoolMain = 0, kPoolPlatform, kPoolVideo, kPoolAudio, kNumPoolKinds };
    cStaticMemPool& GetGamePool(gcPoolKind kind);
    cStaticMemPool& GetLoadingPool(gcPoolKind kind);
    cStaticMemPool& GetCinematicPool(int slot, gcPoolKind kind);
    cDynamicMemPool& GetMapPool(gcPoolKind kind);
    cDynamicMemPool& GetDynamicInstancesPool() { return m_dynamicInstancesPool; }

    gcEvent& GetEvent(gcGameEvent index) { return *std::launder(reinterpret_cast<gcEvent*>(m_events[index])); }
    const gcEvent& GetEvent(gcGameEvent index) const {
        return *std::launder(reinterpret_cast<const gcEvent*>(m_events[index]));
    }
    static const char* GetEventName(int index);
    gcGameSettings& GetSettings() { return m_settings; }

    const WidgetPair& GetVoiceOverTextBox() const { return m_voiceOverTextBox; }
    const WidgetPair& GetVoiceOverSpeakerTextBox() const { return m_voiceOverSpeakerTextBox; }
    const WidgetPair& GetStreamedVoiceOverTextBox() const { return m_streamedVoiceOverTextBox; }
    const WidgetPair& GetStreamedVoiceOverSpeakerTextBox() const { return m_streamedVoiceOverSpeakerTextBox; }
    const cHandleT<gcUITemplate>& GetDiscErrorTemplate() const { return m_discErrorTemplate; }
    const cHandleT<gcUITemplate>& GetCinematicSkipTemplate() const { return m_cinematicSkipTemplate; }
    const cArray<cGUIDT<gcLoadingScreen>>& GetLoadingScreens() const { return m_loadingScreens; }
    const cGUIDT<gcLoadingScreen>& GetSpareLoadingScreen() const { return m_spareLoadingScreen; }
    const cGUIDT<gcLoadingScreen>& GetDefaultLoadingScreen() const { return m_defaultLoadingScreen; }
    const cHandle& GetKeptReference() const { return m_keptReference; }
    const cHandleT<gcEntityTemplate>& GetExcludedEntityTemplate() const { return m_excludedEntityTemplate; }
    unsigned int GetFlags() const { return m_nFlags; }
    const cArray<cGUIDT<gcMap>>& GetMaps() const { return m_maps; }
    const cGUIDT<gcMap>& GetDefaultMap() const { return m_defaultMap; }
    unsigned int GetNextMapInstanceId() const { return m_nNextMapInstanceId; }
    const cGUIDT<gcMap>& GetNextMap() const { return m_nextMap; }
    const cGUIDT<gcLoadingScreen>& GetNextLoadingScreen() const { return m_nextLoadingScreen; }
    gcReplicationGroup& GetReplicationGroup(int i) { return m_replication[i]; }
    // The time scale (saved games only) and the external variables (for peers only
    // those marked for them).
    virtual void Replicate(gcReplicationVisitor* visitor);
    // Forgets one network connection in the game, the players and the map.
    static void ResetNetConnection(int connection);
    // The game-wide part of a saved game, in its binding order; nothing on a client.
    static void MemCardReplicate(gcReplicationVisitor& visitor);
    const cBaseArrayT<gcStreamedCinematicConfigGroup>& GetCinematicConfigGroups() const {
        return m_cinematicConfigGroups;
    }

    // The game's disc-error handler, installed while the game loop runs; the status
    // is read again inside. Does not nest.
    static void OnFileSystemError(cFileSystem::cFileStatus status);
    // Apply "OnNetworkError" and "OnNetworkConnectionEstablished" while a game exists.
    static void OnNetworkError();
    static void OnNetworkConnectionEstablished();
    // The run record a connection error's event gets: the error's entry of the
    // globals' connection-error enumeration as enumeration parameter 0 (no entry
    // outside 0 to 14).
    static gcEventStackData ConnectionErrorData(int error);

    static gcGame* s_pGame;
    // "Game": empty until the first run; its memory is taken anew for every run.
    static cStaticMemPool s_gamePool;
    // Set by the background loader while it loads the game: a game read outside such
    // a load (read again while it runs) first drops its map and its loading and
    // cinematic data.
    static bool s_bLoaderLoadingGame;
    // Installed by the interface at start-up: the viewports and interfaces drop what
    // lived in a pool being reset.
    static void (*s_onMemPoolResetHook)(const cMemPool* pool, unsigned int flags);

private:
    // Stops the program through the platform's fatal message.
    [[noreturn]] static void Halt();
    void SetUpPools();
    // The events in file order, each from the version that brought it.
    void ReadEvents(cReadBlock& block, unsigned int version);

    static bool s_bInHandler;

    // 1. The events live inside the game; their storage is raw so that each can be
    // built with its name.
    alignas(gcEvent) unsigned char m_events[kNumGameEvents][sizeof(gcEvent)];
    // 2-5. Voice-over subtitle and speaker widgets, scripted and streamed.
    WidgetPair m_voiceOverTextBox;
    WidgetPair m_voiceOverSpeakerTextBox;
    WidgetPair m_streamedVoiceOverTextBox;
    WidgetPair m_streamedVoiceOverSpeakerTextBox;
    // 6-7.
    cHandleT<gcUITemplate> m_discErrorTemplate;
    cHandleT<gcUITemplate> m_cinematicSkipTemplate;
    // 8-10.
    cArray<cGUIDT<gcLoadingScreen>> m_loadingScreens;
    cGUIDT<gcLoadingScreen> m_spareLoadingScreen;
    cGUIDT<gcLoadingScreen> m_defaultLoadingScreen;
    // 11. Stays loaded with the game; nothing else uses it.
    cHandle m_keptReference;
    // 12.
    cHandleT<gcEntityTemplate> m_excludedEntityTemplate;
    // 13-15.
    unsigned int m_nFlags = 0;
    cArray<cGUIDT<gcMap>> m_maps;
    cGUIDT<gcMap> m_defaultMap;
    // 16. The pools.
    cStaticMemPool m_gamePlatformPool;
    cStaticMemPool m_gameVideoPool;
    cStaticMemPool m_gameAudioPool;
    cStaticMemPool m_loadingPool;
    cStaticMemPool m_loadingPlatformPool;
    cStaticMemPool m_loadingVideoPool;
    cStaticMemPool m_loadingAudioPool;
    cStaticMemPool m_cinematicPools[kNumCinematicSlots];
    cStaticMemPool m_cinematicPlatformPools[kNumCinematicSlots];
    cStaticMemPool m_cinematicVideoPools[kNumCinematicSlots];
    cStaticMemPool m_cinematicAudioPools[kNumCinematicSlots];
    cDynamicMemPool m_mapPool;
    cDynamicMemPool m_mapPlatformPool;
    cDynamicMemPool m_mapAudioPool;
    cDynamicMemPool m_mapVideoPool;
    cDynamicMemPool m_dynamicInstancesPool;
    // 17. The next-map request.
    unsigned int m_nNextMapInstanceId = 0;
    cGUIDT<gcMap> m_nextMap;
    cGUIDT<gcLoadingScreen> m_nextLoadingScreen;
    // 18. Embedded; read with the game's block.
    gcGameSettings m_settings;
    // 19. The first carries the time scale, the third the external variables; the
    // game writes nothing into the second.
    gcReplicationGroup m_replication[3];
    // 20. Owning.
    cBaseArrayT<gcStreamedCinematicConfigGroup> m_cinematicConfigGroups;
};
