// The script's probe of the collision world: a ray or a swept sphere cast from an
// entity node, a camera, a screen point or the event's transform, optionally aimed at
// an end object, running "OnCollide" at once for what it hits.
#pragma once
#include "core/cArray.h"
#include "core/cBasePtr.h"
#include "core/cName.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredObject.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredCamera.h"
#include "script/gcEvent.h"
#include "script/gcEventContext.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcExpression.h"

struct mOCS;

class gcDoEntityCastRay : public gcAction {
    cDECLARE_TYPE(gcDoEntityCastRay)

    enum gcSourceKind : int {
        kEntityNode = 1,
        kCameraAngles = 2,
        kEntityToEnd = 3,
        kCameraToEnd = 4,
        kScreenPoint = 5,
        kEventTransform = 6,
    };
    enum gcAngleReference : int { kAddAngles = 1, kRotateWithin = 2 };
    enum gcEntityCastRayPositionOffsetReference : int {
        kWorldAxes = 1,
        kSourceAxes = 2,
        kCastAxes = 3,
        kEndAxes = 4,
    };
    // Entities whose models a cast can skip.
    static constexpr int kMaxIgnored = 8;

    explicit gcDoEntityCastRay(cBase* owner);
    ~gcDoEntityCastRay() override;
    // Versions 16 to 25; below 25 the offset references follow the source kind.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // The value of "OnCollide" for a hit when it has actions, else the hit's distance;
    // 0.0 when nothing was hit or the cast could not be built.
    float Evaluate() const override;

    // "%s%i" of the name and the truncated index when the index has an expression,
    // else the name.
    static void GetNode(cName* out, const cName& name, const gcDesiredValue& index);

    gcDesiredEntity m_source;
    cName m_sourceNode;
    gcDesiredCamera m_camera;
    gcDesiredValue m_length;
    gcEvent m_onCollide;
    int m_nSourceKind = kEntityNode;
    gcDesiredValue m_heading;
    gcDesiredValue m_pitch;
    cBasePtrT<gcDesiredObject> m_end;
    cName m_endNode;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
    cArray<gcDesiredEntityHelper> m_ignore;
    gcDesiredValue m_startOffset[3];
    gcDesiredValue m_endOffset[3];
    unsigned int m_nHitMask = 0xFFFFFFFFu;
    bool m_bRayFlag = false;
    gcDesiredValue m_sourceNodeIndex;
    gcDesiredValue m_endNodeIndex;
    gcDesiredValue m_radius;
    gcDesiredValue m_sphereMethod;
    bool m_bContactPoint = false;
    bool m_bHitSoft = false;
    bool m_bCheckBackfaces = false;
    gcDesiredSurfaceProperty m_surface;
    unsigned int m_nIgnoreMask = 0;
    int m_nAngleReference = kAddAngles;
    int m_nStartOffsetReference = kWorldAxes;
    int m_nEndOffsetReference = kWorldAxes;

private:
    bool GetSourceFrame(mOCS* out) const;
    bool GetEndFrame(mOCS* out) const;
    void Aim(mOCS* cast, float h, float p) const;
};
