// The eight player slots: who plays (a local controller or, on a server, a client's
// connection), the entity they control, their viewport, name and time played.
#pragma once
#include "core/cBase.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "entity/gcReplicationGroup.h"
#include "network/nwConnection.h"

class gcCamera;
class gcEntity;
class gcReplicationVisitor;

class gcPlayer : public cBase {
    cDECLARE_TYPE(gcPlayer);

public:
    explicit gcPlayer(cBase* owner = nullptr) : cBase(owner) {}

    static constexpr int kMaxPlayers = 8;
    // Characters of a name, terminator included.
    static constexpr int kNameSize = 48;
    // Time played stops here.
    static constexpr int kMaxTimePlayed = 0x7FFFFFFF;

    // Slot 0 to 7; null otherwise.
    static gcPlayer* Get(int index);
    // The controller of slot index; -1 outside 0 to 7.
    static int GetPlayerController(int index);

    // Every slot back to its start: default name, local (unless this machine is a
    // network client), no controller, connection or entity. Time played and viewport
    // are kept. Installs the console-user sign-in callback.
    static void Reset();
    // Also forgets the viewport and the time played: a clean slate for tests and a
    // new game.
    static void ResetAll();
    // The per-frame step of every slot.
    static void UpdateAll(cTimeValue dt);

    const cHandleT<gcEntity>& GetEntity() const { return m_entity; }
    // Takes control of the entity (null gives it up); the entity learns its slot.
    void SetEntity(cHandleT<gcEntity> entity);
    void SetEntity(gcEntity* entity);
    // The camera of the player's viewport; null without a viewport.
    gcCamera* GetCamera() const;
    int GetViewport() const { return m_nViewport; }
    void SetViewport(int viewport) { m_nViewport = viewport; }
    const wchar_t* GetName() const { return m_name; }
    // "%i:%ls": the slot index and the name, cut to fit size.
    void GetName(char* out, int size) const;
    // The same into a name buffer of the engine's usual size.
    void GetName(char* out) const override;
    // Cut to kNameSize - 1 characters; null empties it.
    void SetName(const wchar_t* name);
    // "Player%i" with the slot index.
    void SetDefaultName();
    // The slot's position; -1 for a player outside the slot array.
    int GetIndex() const;

    // Local controller 0 to 3 (4 keyboard and mouse); -1 none.
    int GetController() const { return m_nController; }
    // A new index: negative drops the controller and restores the default name;
    // otherwise the slot becomes local and takes the console user's name. The
    // current index changes nothing.
    void SetController(int controller);
    // Slots 0 to 7: remembers the controller for the slot and applies it.
    static void SetController(int slot, int controller);
    int GetClientController() const { return m_nClientController; }
    const nwConnectionHandle& GetConnection() const { return m_connection; }
    bool IsLocallyControlled() const { return m_bLocallyControlled; }
    bool IsAssignmentPending() const { return m_bAssignmentPending; }
    float GetJoinValue() const { return m_fJoinValue; }
    float GetRumbleScale() const { return m_fRumbleScale; }
    // A number scripts keep per slot; 0.0 from the start.
    float GetScriptValue() const { return m_fScriptValue; }
    void SetScriptValue(float value) { m_fScriptValue = value; }
    void SetRumbleScale(float scale) { m_fRumbleScale = scale; }

    // A negative time stores the largest.
    void SetTimePlayed(cTimeValue time);
    cTimeValue GetTimePlayed() const { return m_timePlayed; }

    // The first controller 0 to 3 whose confirm or pause button went down; 4 for the
    // keyboard's confirm key or a mouse button; else -1.
    static int GetStartingController();
    // Remembers the starting controller in the first slot without one; that slot, or
    // -1 (none pressed, already remembered, or every slot taken).
    static int BindLocalController();
    // Binds and assigns the next local player; the slot or -1.
    static int AssignNew();
    // Every slot (from slot 1 when keepFirst) loses its controller and what it
    // remembers.
    static void ResetControllers(bool keepFirst);
    static void HandlePlayerAssignment(int slot, bool events);
    // Every slot with a remembered controller.
    static void HandlePlayerAssignments(bool events);
    // The first slot with neither a controller nor a connection; -1.
    static int FindAvailablePlayer();
    // Server: a client asks for a slot; false when none is free.
    static bool AssignClientPlayerId(nwConnectionHandle connection, int controller, float joinValue,
                                     const wchar_t* name);
    // Server: completes a pending client slot once the client is ready in this map;
    // the joining events must give it an entity, or the client is refused.
    void HandleClientAssignment();
    static gcPlayer* GetPlayerForConnection(nwConnectionHandle connection);
    static gcPlayer* GetPlayerForCamera(const gcCamera* camera);
    // The first local slot on that console user's controller takes the user's name.
    static void OnUserSignIn(int user);

    // An empty block of version 1; any other version is skipped and fails.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    virtual void Replicate(gcReplicationVisitor* visitor);
    static void MemCardReplicate(gcReplicationVisitor& visitor);
    static void ResetNetConnection(int connection);
    gcReplicationGroup& GetReplicationGroup() { return m_replication; }

    ~gcPlayer() override = default;

    static gcPlayer s_players[kMaxPlayers];
    // The controller each slot remembers (-1 none), kept across maps.
    static int s_nLocalControllerId[kMaxPlayers];
    // The join value a client sends for each slot.
    static float s_fLocalJoinParam[kMaxPlayers];

private:
    static void ApplyJoinEvents(gcPlayer& player, bool joined);
    // Server: the remote slot's client has gone; the slot is local again.
    void OnClientLeft();

    cHandleT<gcEntity> m_entity;
    wchar_t m_name[kNameSize] = {};
    int m_nController = -1;
    int m_nClientController = -1;
    nwConnectionHandle m_connection;
    cTimeValue m_timePlayed;
    int m_nViewport = -1;
    bool m_bLocallyControlled = true;
    bool m_bAssignmentPending = false;
    float m_fJoinValue = 0.0f;
    float m_fRumbleScale = 1.0f;
    float m_fScriptValue = 0.0f;
    gcReplicationGroup m_replication;
};
