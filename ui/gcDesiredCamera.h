// The camera selector: the camera of a selected entity, of a viewport, or the
// current one. It lives with the viewports it looks through.
#pragma once
#include "entity/gcDesiredEntity.h"

class gcCamera;

// A game camera: of a selected entity (mode 0) or of a viewport, or the current one.
class gcDesiredCamera : public cBase {
    cDECLARE_TYPE(gcDesiredCamera)

    enum gcMode : int { kEntity = 0, kCurrent = 6 };

    explicit gcDesiredCamera(cBase* owner) : cBase(owner), m_entity(this) {}
    gcDesiredCamera& operator=(const gcDesiredCamera& other);
    void AssignCopy(const cBase* source) override;
    // Version 1 exactly: s32 mode, then the entity selector's own blocks.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcCamera* Get(bool validate) const;
    // The camera that shows the entity: a viewport whose camera is assigned to it,
    // else its player's camera, else the viewport following it.
    static gcCamera* GetFromEntity(const gcEntity* entity, bool validate);

    int m_nMode = kEntity;
    gcDesiredEntity m_entity;
};
