// The camera selector.
#include "ui/gcDesiredCamera.h"

#include "core/cReferenceVisitor.h"
#include "game/gcCamera.h"
#include "game/gcPlayer.h"
#include "ui/gcViewport.h"

// Turns a stored mode and entity selector into a camera pointer at the moment of the call, keeping
// no result between calls. Get answers the current camera and the viewport modes directly and
// hands a resolved entity to GetFromEntity, which tries viewports and the player in turn. A null
// result means that no camera fits, and callers have to expect it.
cDEFINE_TYPE(gcDesiredCamera, cBase, 166, "Desired Camera", nullptr, nullptr, 4, 0);

gcDesiredCamera& gcDesiredCamera::operator=(const gcDesiredCamera& other) {
    if (&other == this) return *this;
    m_nMode = other.m_nMode;
    m_entity = other.m_entity;
    return *this;
}

void gcDesiredCamera::AssignCopy(const cBase* source) {
    if (const gcDesiredCamera* other = dcast<const gcDesiredCamera*>(source)) *this = *other;
}

bool gcDesiredCamera::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // Any version but 1 is skipped and reported as a failure, with mode and entity left as they
    // were.
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    block.Read(m_nMode);
    const bool entity = m_entity.Read(file, pool);
    return entity && !block.IsDamaged();
}

void gcDesiredCamera::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
}

namespace {

gcCamera* ViewportCamera(int index) {
    gcViewport* viewport = gcViewport::Get(index);
    return viewport ? &viewport->GetCamera() : nullptr;
}

}  // namespace

gcCamera* gcDesiredCamera::Get(bool validate) const {
    // Modes 1 to 8: viewport 0 (twice), 1, 2, 3, the current camera, 4 and 5.
    static constexpr int kViewportOfMode[] = {-1, 0, 0, 1, 2, 3, -1, 4, 5};
    if (m_nMode == kCurrent) return gcCamera::s_pCurCamera;
    // The table is indexed by mode, so mode 5 gives viewport 3 and mode 7 viewport 4; its -1 at 6
    // is never used because kCurrent has returned above.
    if (m_nMode >= 1 && m_nMode <= 8) return ViewportCamera(kViewportOfMode[m_nMode]);
    if (m_nMode != kEntity) return nullptr;
    const gcEntity* entity = m_entity.Get(true);
    // An entity that is not controlled locally gives no camera here, although GetFromEntity called
    // directly makes no such test.
    if (!entity || !entity->IsLocallyControlled()) return nullptr;
    return GetFromEntity(entity, validate);
}

gcCamera* gcDesiredCamera::GetFromEntity(const gcEntity* entity, bool) {
    if (!entity) return nullptr;
    for (int i = 0; i < gcViewport::kNumViewports; ++i) {
        gcCamera* camera = ViewportCamera(i);
        if (camera && camera->GetEntity() == entity) return camera;
    }
    if (const gcPlayer* player = gcPlayer::Get(entity->GetPlayerIndex()))
        if (gcCamera* camera = player->GetCamera()) return camera;
    gcViewport* viewport = gcViewport::GetFromEntity(entity);
    return viewport ? &viewport->GetCamera() : nullptr;
}
