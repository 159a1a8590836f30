// The camera's placement, kept with the scene because a camera standing in a world
// looks up the room that holds it.
#include "render/eCamera.h"
#include "scene/eWorld.h"

void eCamera::SetCameraToWorld(const mOCS& cameraToWorld, bool flag, bool locate) {
    m_cameraToWorld = cameraToWorld;
    m_worldFrustum.Xform(m_frustum, m_cameraToWorld);
    if (m_pWorld && locate) m_pRoom = m_pWorld->GetRoomFromPos(m_pRoom, m_cameraToWorld.position, false);
    m_nFlags |= kFlagDirty;
    SetFlags(flag ? kFlagCameraToWorld : 0u, flag ? 0u : kFlagCameraToWorld);
}
