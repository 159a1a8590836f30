// The game camera's entity links, its engine cameras and its statics.
#include "game/gcCamera.h"

#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "game/gcScriptNodeHooks.h"

gcCamera* gcCamera::s_pCurCamera = nullptr;
bool gcCamera::s_bPauseModeEnabled = false;
float gcCamera::s_fMinPitch = -89.9f;
float gcCamera::s_fMaxPitch = 89.9f;

gcEntity* gcCamera::GetEntity() const { return m_entity.Get(); }
void gcCamera::SetEntity(const gcEntity* entity) { m_entity = cHandleT<gcEntity>(entity); }
gcEntity* gcCamera::GetTarget() const { return m_target.Get(); }
void gcCamera::SetState(int mode, const gcEntity* target) {
    m_nStateMode = mode;
    m_target = cHandleT<gcEntity>(target);
}

gcCamera::gcCamera() { Reset(); }

void gcCamera::Reset() {
    m_target.Empty();
    m_nStateMode = 0;
    m_bPaused = false;
    m_updateCamera.Reset(0);
    m_drawCamera = m_updateCamera;
    m_velocity.Set(0.0f, 0.0f, 0.0f);
}

void gcCamera::OnMemPoolReset(const cMemPool* pool) {
    if (const gcEntity* e = m_entity.Get(); e && cMemPool::GetPoolFromPtr(e) == pool) m_entity.Empty();
    if (const gcEntity* e = m_target.Get(); e && cMemPool::GetPoolFromPtr(e) == pool) m_target.Empty();
}

bool gcCamera::IsPaused() const {
    if (!m_bPaused || !s_bPauseModeEnabled) return false;
    // Holding either fly input on any controller lets the frame run.
    return gcScriptNodeHooks::ControllerState(1, 12, -1) == 0.0f && gcScriptNodeHooks::ControllerState(0, 13, -1) == 0.0f;
}
