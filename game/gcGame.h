// The game object and the outermost loop: one game per run, built afresh in the
// "Game" pool, loaded from its data file, run, and deleted; a soft restart starts a
// new run. Also the plain disc-error screen the game shows inside any loop.
#pragma once
#include <new>

#include "core/cFactory.h"
#include "core/cFileSystem.h"
#include "core/cMemPool.h"
#include "game/gcGameSettings.h"
#include "script/gcEvent.h"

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

    // Constructs the events, names the game "Game" with GUID (1, 1), makes it the
    // current game and the factory of the pool that holds it, and makes its groups.
    explicit gcGame(cBase* owner);
    ~gcGame() override;
    // The game is a data set; it is never copied.
    void AssignCopy(const cBase*) override {}
    // The game's data are read by the factory's block for now: the fields of the
    // game block proper (maps, loading screens, templates, settings, events) need
    // the map, interface and script readers, so a game file carrying them does not
    // load yet.

    // The whole game: returns when the program is to end. A game file that cannot
    // be loaded stops the program with "veHalt".
    static void Run();
    // Deletes the current game, empties and re-sizes the "Game" pool by the game
    // configuration, and builds a new game in it.
    static gcGame* Create();
    // One run of the loaded game, until a quit or a soft restart is requested.
    void Loop();

    // The group types the game makes itself besides the automatic ones (the
    // external-variable group, never made automatically); answers how many it wrote.
    static int CreateGroupsExtra(const cType** out);

    gcEvent& GetEvent(gcGameEvent index) { return *std::launder(reinterpret_cast<gcEvent*>(m_events[index])); }
    static const char* GetEventName(int index);
    gcGameSettings& GetSettings() { return m_settings; }

    // The game's disc-error handler, installed while the game loop runs; the status
    // is read again inside. Does not nest.
    static void OnFileSystemError(cFileSystem::cFileStatus status);
    // Apply "OnNetworkError" and "OnNetworkConnectionEstablished" while a game exists.
    static void OnNetworkError();
    static void OnNetworkConnectionEstablished();

    static gcGame* s_pGame;
    // "Game": empty until the first run; its memory is taken anew for every run.
    static cStaticMemPool s_gamePool;

private:
    // Stops the program through the platform's fatal message.
    [[noreturn]] static void Halt();

    static bool s_bInHandler;

    // The events live inside the game; their storage is raw so that each can be
    // built with its name.
    alignas(gcEvent) unsigned char m_events[kNumGameEvents][sizeof(gcEvent)];
    // Embedded; its data block comes with the game block's reader.
    gcGameSettings m_settings;
};
