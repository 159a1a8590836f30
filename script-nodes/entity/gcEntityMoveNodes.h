// Moving entities from scripts without physics: a snap or lerp to a computed frame
// (or tracking another entity's node), following a spline path, and the attractor of
// an entity's controllers. Moves of another machine's entity go to its owner.
#pragma once
#include "core/cName.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredCamera.h"
#include "script/gcEvent.h"
#include "script/gcExpression.h"

struct mOCS;
class mBasis;

class gcDoEntityMoveToPoint : public gcAction {
    cDECLARE_TYPE(gcDoEntityMoveToPoint)

    enum gcTargetKind : int { kPoint = 0, kEntityNode = 1, kEventTransform = 2, kCamera = 3, kScreenPoint = 4 };
    enum gcMoveToOrientMethod : int { kReplace = 0, kAdd = 1, kRotateWithin = 2 };
    enum gcMoveFlags : int {
        kLerp = 0x1,
        kSnapHeightWorld = 0x2,
        kKeepOrientation = 0x4,
        kWhereNodeIsNow = 0x8,
        kSnapHeightUp = 0x10,
        kSmooth = 0x20,
        kSnapFlag = 0x40,
    };

    explicit gcDoEntityMoveToPoint(cBase* owner);
    // Versions 5 to 9; a version-5 block that keeps the orientation takes it from the
    // entity.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 when the move was started, sent or done; 0.0 when no frame could be made.
    float Evaluate() const override;

    // "%s%i" of the node name and the truncated index when the index has an
    // expression, else the node name.
    void GetEntityNode(cName* out) const;

    gcDesiredEntity m_entity;
    gcDesiredPoint m_point;
    gcDesiredEntity m_target;
    gcDesiredValue m_time;
    gcDesiredValue m_heading;
    gcDesiredValue m_pitch;
    gcDesiredValue m_offset[3];
    int m_nTargetKind = kPoint;
    int m_nFlags = 0;
    cName m_node;
    gcDesiredValue m_nodeIndex;
    bool m_bNetworked = false;
    int m_nOrientSource = 1;
    int m_nFinalOrientSource = 2;
    gcDesiredValue m_roll;
    gcDesiredValue m_final[3];
    gcDesiredCamera m_camera;
    gcDesiredValue m_rates[3];
    int m_nOrientMethod = kReplace;
    int m_nFinalOrientMethod = kReplace;

private:
    // The target frame of kinds other than 1; false when it cannot be made.
    bool GetTargetFrame(const gcEntity* entity, mOCS* out) const;
    // Kind 1: false to refuse; `tracked` when the move went to the node itself.
    bool GetNodeFrame(gcEntity* entity, bool lerp, bool smooth, cTimeValue time, mOCS* out, bool* tracked) const;
    static void ApplyAngles(mBasis* b, int method, const gcDesiredValue& h, const gcDesiredValue& p,
                            const gcDesiredValue& r);
};

class gcDoEntityAssignPath : public gcAction {
    cDECLARE_TYPE(gcDoEntityAssignPath)

    enum gcPathFlags : unsigned int {
        kCancel = 0x8,
        kRoundEnd = 0x40,
        kFromClosest = 0x80,
        kUseEndChannel = 0x100,
    };

    explicit gcDoEntityAssignPath(cBase* owner);
    // Versions 2 and 3 (3 adds the channels).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    bool GetFlag(unsigned int bit) const { return (m_nFlags & bit) != 0; }

    unsigned int m_nFlags = 6;
    gcDesiredEntity m_entity;
    gcDesiredPath m_path;
    gcDesiredValue m_start;
    gcDesiredValue m_end;
    gcEvent m_onCompleted;
    gcDesiredValue m_startChannel;
    gcDesiredValue m_endChannel;
};

class gcDoEntitySetAttractor : public gcAction {
    cDECLARE_TYPE(gcDoEntitySetAttractor)

    enum gcOperation : int { kSet = 0, kClear = 1 };

    explicit gcDoEntitySetAttractor(cBase* owner);
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nOperation = kSet;
    gcDesiredEntity m_entity;
    gcDesiredEntity m_attractor;
    cName m_node;
    gcDesiredValue m_nodeIndex;
};
