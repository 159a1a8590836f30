// The game camera's entity links and its statics.
#include "game/gcCamera.h"

#include "entity/gcEntity.h"

gcCamera* gcCamera::s_pCurCamera = nullptr;
bool gcCamera::s_bPauseModeEnabled = false;
float gcCamera::s_fMinPitch = -89.9f;
float gcCamera::s_fMaxPitch = 89.9f;

gcEntity* gcCamera::GetEntity() const { return m_entity.Get(); }
void gcCamera::SetEntity(const gcEntity* entity) { m_entity = cHandleT<gcEntity>(entity); }
gcEntity* gcCamera::GetFollowed() const { return m_followed.Get(); }
void gcCamera::SetFollowed(const gcEntity* entity) { m_followed = cHandleT<gcEntity>(entity); }
