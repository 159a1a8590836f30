// An entity against the path it follows and against the screen: the heading, pitch or
// roll of a path frame or of the way to a point on the path, a distance between two
// places on a path, and an entity projected through a camera into interface units.
#pragma once
#include "core/cName.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredCamera.h"
#include "script/gcExpression.h"

class ePathController;

class gcValEntityPathDirection : public gcValue {
    cDECLARE_TYPE(gcValEntityPathDirection)

    enum gcResult : int { kHeading = 0, kPitch = 1, kRoll = 2 };
    enum gcFlag : unsigned int { kTowardB = 0x1, kInFrame = 0x2 };
    enum gcFrameKind : int { kEntityFrame = 0, kCurveFrame = 1, kPointFrame = 2 };
    enum gcPathPosition : int { kLead = 0, kCurrent = 1, kStart = 2, kEnd = 3, kValue = 4 };

    explicit gcValEntityPathDirection(cBase* owner) : gcValue(owner), m_entity(this), m_valueA(this), m_valueB(this) {}
    // Versions 2 to 5; 2 and 3 hold an old kind and destination, converted here.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    bool GetFlags(unsigned int flag) const { return (m_nFlags & flag) != 0; }
    void SetFlags(unsigned int flag, bool on) { m_nFlags = on ? (m_nFlags | flag) : (m_nFlags & ~flag); }
    // The distance along the follower's channel that a position stands for.
    float GetPathValue(int position, const gcDesiredValue& value, const ePathController& follower) const;
    static int ConvertOldDestinationToPathPosition(int destination);

    gcDesiredEntity m_entity;
    int m_nResult = kHeading;
    unsigned int m_nFlags = kTowardB;
    int m_nPositionA = kCurrent;
    gcDesiredValue m_valueA;
    int m_nPositionB = kLead;
    gcDesiredValue m_valueB;
    int m_nFrameKind = kEntityFrame;
};

class gcValPathDistance : public gcValue {
    cDECLARE_TYPE(gcValPathDistance)

    enum gcDistance : int { kStraight = 0, kHorizontal = 1, kAlongPath = 3 };
    enum gcPathLocation : int {
        kLead = 0,
        kCurrent = 1,
        kEnd = 2,
        kValue = 3,
        kStart = 5,
        kFollowerEnd = 6,
        kEntityPosition = 7,
    };

    explicit gcValPathDistance(cBase* owner);
    // Versions 1 to 3; 3 adds the path selector, the use-entity-path byte and the channel.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // -1.0 when the entity, its controller or the path is missing; 0.0 for a channel
    // the path does not have.
    float Evaluate() const override;

    static bool IsFollowerLocation(int location) {
        return location == kLead || location == kCurrent || location == kFollowerEnd || location == kEntityPosition;
    }

    gcDesiredEntity m_entity;
    int m_nMeasure = kAlongPath;
    int m_nTo = kEnd;
    int m_nFrom = kStart;
    gcDesiredValue m_fromValue;
    gcDesiredValue m_toValue;
    gcDesiredPath m_path;
    bool m_bUseEntityPath = true;
    gcDesiredValue m_channel;
};

class gcValEntityScreenValue : public gcValue {
    cDECLARE_TYPE(gcValEntityScreenValue)

    enum gcResult : int {
        kX = 0,
        kDepth = 1,
        kWidth = 2,
        kHeight = 3,
        kPositionToLocals = 4,
        kVisRadius = 5,
        kAllToLocals = 6,
        kZ = 7,
        kDepthSize = 8,
    };

    explicit gcValEntityScreenValue(cBase* owner);
    // Versions 4 to 9.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // -1.0 without an entity or a camera.
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    cName m_node;
    gcDesiredValue m_nodeIndex;
    gcDesiredCamera m_camera;
    int m_nResult = kX;
    int m_nLeadTarget = 0;
    gcDesiredValue m_projectileSpeed;
    gcDesiredValue m_unused;
    gcDesiredValue m_rightOffset;
    gcDesiredValue m_forwardOffset;
    gcDesiredValue m_upOffset;
    bool m_bUnused = false;
    bool m_bUseCollisionBox = false;
    bool m_bClamp = false;
    bool m_bScreenProjection = false;
};
