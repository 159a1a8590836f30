// The game camera's entity links and its statics.
#include "game/gcCamera.h"

#include "core/cMemPool.h"
#include "entity/gcEntity.h"

gcCamera* gcCamera::s_pCurCamera = nullptr;
bool gcCamera::s_bPauseModeEnabled = false;

gcEntity* gcCamera::GetEntity() const { return m_entity.Get(); }
void gcCamera::SetEntity(const gcEntity* entity) { m_entity = cHandleT<gcEntity>(entity); }
gcEntity* gcCamera::GetFollowed() const { return m_followed.Get(); }
void gcCamera::SetFollowed(const gcEntity* entity) { m_followed = cHandleT<gcEntity>(entity); }

void gcCamera::OnMemPoolReset(const cMemPool* pool) {
    if (const gcEntity* e = m_entity.Get(); e && cMemPool::GetPoolFromPtr(e) == pool) m_entity.Empty();
    if (const gcEntity* e = m_followed.Get(); e && cMemPool::GetPoolFromPtr(e) == pool) m_followed.Empty();
}
