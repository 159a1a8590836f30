// The game camera as scripts reach it: the entity assigned to it and the entity it
// follows, the camera being updated or drawn, and the pause-mode switch.
#pragma once
#include "core/cHandle.h"

class cMemPool;
class gcEntity;

class gcCamera {
public:
    gcEntity* GetEntity() const;
    const cHandleT<gcEntity>& GetEntityHandle() const { return m_entity; }
    void SetEntity(const gcEntity* entity);
    // The entity the camera looks after (its target), null when none.
    gcEntity* GetFollowed() const;
    void SetFollowed(const gcEntity* entity);
    // Lets go of the entities that live in a pool being reset.
    void OnMemPoolReset(const cMemPool* pool);

    // The camera being updated or drawn now; null between them.
    static gcCamera* s_pCurCamera;
    // Whether the camera's pause mode is available.
    static bool s_bPauseModeEnabled;

private:
    cHandleT<gcEntity> m_entity;
    cHandleT<gcEntity> m_followed;
};
