// Where a target lies as seen from an entity: the direction (with aiming aids:
// leading a moving target, lobbing, a limited turn, offsets around the target), the
// distance or one of its components, and the entity's own velocity.
#pragma once
#include "core/cName.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredCamera.h"
#include "script/gcExpression.h"

class eDynamicModel;

class gcValEntityDirection : public gcValue {
    cDECLARE_TYPE(gcValEntityDirection)

    enum gcResult : int { kHeading = 0, kPitch = 1, kRoll = 2, kGravityHeading = 3, kGravityPitch = 4, kAngle = 5 };
    enum gcTargetKind : int { kForward = 0, kEntity = 1, kPoint = 2, kEventTransform = 3, kCamera = 4 };
    enum gcOffsetMode : int { kNoOffset = 0, kRaise = 1, kAround = 2, kUpThenAround = 3 };
    enum gcFlag : unsigned int {
        kInSourceFrame = 0x1,
        kInTargetFrame = 0x2,
        kReverse = 0x4,
        kLobHigh = 0x8,
        kLobAverageSpeed = 0x10,
        kLimitTurn = 0x20,
        kLobApex = 0x40,
    };

    explicit gcValEntityDirection(cBase* owner);
    // Versions 9 to 15; below 12 the flags come from three stored bytes.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // Setting is refused where the flag cannot mean anything for the result kind,
    // target kind or a missing gravity scale; clearing always succeeds.
    void SetDirectionFlag(unsigned int flag, bool on);
    bool GetDirectionFlag(unsigned int flag) const { return (m_nFlags & flag) != 0; }
    // The name looked up for a node: the stored name, numbered when the index has an
    // expression.
    void GetNodeName(const cName& stored, const gcDesiredValue& index, cName* out) const;

    int m_nResult = kHeading;
    gcDesiredEntity m_source;
    gcDesiredEntity m_target;
    cName m_sourceNode;
    cName m_targetNode;
    gcDesiredValue m_targetNodeIndex;
    int m_nLeadTarget = 0;
    gcDesiredValue m_projectileSpeed;
    gcDesiredValue m_gravityScale;
    int m_nTargetKind = kForward;
    gcDesiredPoint m_point;
    gcDesiredValue m_offset;
    int m_nOffsetMode = kNoOffset;
    gcDesiredValue m_offsetAngle;
    gcDesiredCamera m_camera;
    gcDesiredValue m_sourceNodeIndex;
    unsigned int m_nFlags = 0;
    gcDesiredValue m_leadBlend;
    gcDesiredValue m_maxTurn;
    gcDesiredValue m_turnFraction;
};

class gcValEntityDistance : public gcValue {
    cDECLARE_TYPE(gcValEntityDistance)

    enum gcTargetKind : int { kEntity = 0, kPoint = 1, kEventTransform = 2, kCamera = 3, kOrigin = 4 };
    enum gcMeasure : int { kX = 0, kY = 1, kZ = 2, kLength = 3, kHorizontalLength = 4 };
    enum gcFlag : unsigned int {
        kSquared = 0x1,
        kInSourceFrame = 0x2,
        kInTargetFrame = 0x4,
        kReverse = 0x8,
        kSigned = 0x10,
    };

    explicit gcValEntityDistance(cBase* owner);
    // Versions 7 and 8; version 7 keeps its flags as two bytes.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // A target kind or measure outside 0 to 4 reads 0.0.
    float Evaluate() const override;

    // The sign-bearing flags need a component measure; the two frames exclude each other.
    void SetDistanceFlag(unsigned int flag, bool on);
    bool GetDistanceFlag(unsigned int flag) const { return (m_nFlags & flag) != 0; }
    void GetNodeName(const cName& stored, const gcDesiredValue& index, cName* out) const;

    gcDesiredEntity m_source;
    gcDesiredEntity m_target;
    gcDesiredPoint m_point;
    int m_nTargetKind = kEntity;
    cName m_sourceNode;
    cName m_targetNode;
    int m_nMeasure = kLength;
    gcDesiredValue m_sourceNodeIndex;
    gcDesiredValue m_targetNodeIndex;
    gcDesiredCamera m_camera;
    unsigned int m_nFlags = 0;
};

class gcValEntityVelocity : public gcValue {
    cDECLARE_TYPE(gcValEntityVelocity)

    enum gcComponent : int {
        kX = 0,
        kY = 1,
        kZ = 2,
        kHeading = 3,
        kPitch = 4,
        kRight = 5,
        kForward = 6,
        kUp = 7,
        kSpeed = 8,
        kHorizontalSpeed = 9,
        kLocalHorizontalSpeed = 10,
    };

    explicit gcValEntityVelocity(cBase* owner) : gcValue(owner), m_entity(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    int m_nComponent = kSpeed;
};
