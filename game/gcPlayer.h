// The eight player slots: the entity each player controls, the camera of its
// viewport and its name.
#pragma once
#include "core/cHandle.h"

class gcCamera;
class gcEntity;

class gcPlayer {
public:
    static constexpr int kMaxPlayers = 8;
    // Characters of a name, terminator included.
    static constexpr int kNameSize = 48;

    // Slot 0 to 7; null otherwise.
    static gcPlayer* Get(int index);
    // Every slot back to no entity, no viewport and no name.
    static void ResetAll();

    const cHandleT<gcEntity>& GetEntity() const { return m_entity; }
    // Takes control of the entity (null gives it up); the entity learns its player.
    void SetEntity(gcEntity* entity);
    // The camera of the player's viewport; null without a viewport.
    gcCamera* GetCamera() const { return m_pCamera; }
    void SetCamera(gcCamera* camera) { m_pCamera = camera; }
    const wchar_t* GetName() const { return m_name; }
    // Cut to kNameSize - 1 characters; null empties it.
    void SetName(const wchar_t* name);
    int GetIndex() const;

    static gcPlayer s_players[kMaxPlayers];

private:
    cHandleT<gcEntity> m_entity;
    gcCamera* m_pCamera = nullptr;
    wchar_t m_name[kNameSize] = {};
};
