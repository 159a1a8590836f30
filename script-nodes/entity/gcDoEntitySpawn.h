// The spawn action: an entity made from a template at run time and placed at the
// event's transform, a point, a camera, a node of another entity or attached to it;
// aimed, limited to a cone, spread, launched and handed to later actions.
#pragma once
#include "core/cName.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredTyped.h"
#include "entity/gcDesiredEntityTemplate.h"
#include "ui/gcDesiredCamera.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcExpression.h"

struct mOCS;

class gcDoEntitySpawn : public gcAction {
    cDECLARE_TYPE(gcDoEntitySpawn)

    enum gcLocationKind : int { kEventTransform = 0, kPoint = 1, kAttach = 2, kAtNode = 3, kCamera = 4 };
    enum gcAimMode : int { kNoAim = 0, kAimEntity = 1, kAimPoint = 2, kAimEventTransform = 3 };

    explicit gcDoEntitySpawn(cBase* owner);
    // Versions 15 to 23.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 when an entity was made and placed, else 0.0 (and a made one is destroyed).
    float Evaluate() const override;

    // "%s%i" of the name and the truncated index when the index has an expression,
    // else the name.
    static void GetNode(cName* out, const cName& name, const gcDesiredValue& index);
    // Places, aims, orients and launches the new entity from the frame, with the
    // location's velocity to inherit from.
    bool SpawnFrom(gcEntity* entity, const mOCS& frame, const mVec3& locationVelocity) const;

    gcDesiredEntityTemplate m_template;
    gcInitialState m_initialState;
    int m_nLocationKind = kAtNode;
    gcDesiredPoint m_locationPoint;
    gcDesiredEntity m_locationEntity;
    cName m_locationNode;
    gcDesiredValue m_locationNodeIndex;
    gcDesiredValue m_launchSpeed;
    gcDesiredEntity m_aimEntity;
    cName m_aimNode;
    gcDesiredValue m_aimNodeIndex;
    gcDesiredValue m_headingLimit;
    gcDesiredValue m_pitchLimit;
    bool m_bFailOutsideLimits = false;
    bool m_bActivate = true;
    bool m_bStoreInTempObject = false;
    int m_nTempObjectSlot = 0;
    gcDesiredValue m_headingTolerance;
    gcDesiredValue m_pitchTolerance;
    gcDesiredValue m_lobGravityScale;
    gcDesiredValue m_headingOffset;
    gcDesiredValue m_pitchOffset;
    gcDesiredValue m_rollOffset;
    int m_nAimMode = kNoAim;
    gcDesiredPoint m_aimPoint;
    bool m_bLobHighArc = false;
    bool m_bLobFlightTime = false;
    bool m_bLobPeakAtTarget = false;
    gcDesiredValue m_finalHeading;
    gcDesiredValue m_finalPitch;
    gcDesiredValue m_finalRoll;
    gcDesiredValue m_frameHeading;
    gcDesiredValue m_framePitch;
    gcDesiredValue m_fadeInTime;
    gcDesiredValue m_offsetY;
    bool m_bSnapToColliderHeight = false;
    int m_nOrientationMode = 0;
    gcDesiredValue m_offsetX;
    gcDesiredValue m_offsetZ;
    gcDesiredValue m_frameRoll;
    bool m_bLeadTarget = false;
    gcDesiredCamera m_locationCamera;
    gcDesiredValue m_inheritVelocity;

private:
    // The temp object slot of the running event, when storing is on and the slot is
    // one of the five.
    void Store(gcEntity* entity) const;
};
