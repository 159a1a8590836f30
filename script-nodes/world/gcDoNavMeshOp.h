// The navigation-mesh action: a path found over the navigation meshes for an entity
// to follow or to measure, and an entity cut into its region's mesh as an obstacle.
#pragma once
#include "core/cBasePtr.h"
#include "core/cName.h"
#include "math/mVec.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredObject.h"
#include "script/gcEvent.h"
#include "script/gcExpression.h"

class gcDoNavMeshOp : public gcAction {
    cDECLARE_TYPE(gcDoNavMeshOp)

    enum gcOperation : int { kFindPath = 0, kAddDynamicObject = 1, kRemoveDynamicObject = 2 };
    enum gcObject : int { kObject = 0, kEventTransform = 1 };
    enum gcFlag : unsigned int {
        kSnap = 0x1,
        kFromClosest = 0x2,
        kAddSnapHeight = 0x4,
        kFollow = 0x8,
        kIgnored = 0x10,
        kEndless = 0x20,
        kWriteLength = 0x40,
        kLoop = 0x80,
        kOneWay = 0x100,
    };

    explicit gcDoNavMeshOp(cBase* owner);
    ~gcDoNavMeshOp() override;
    // Versions 1 and 2 (2 adds the radius and the height).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // Where a path ends: an entity (or one of its nodes), a point, a trigger, or the
    // running event's transform. False when it names nothing usable.
    bool GetObjectPos(gcObject kind, const cBasePtrT<gcDesiredObject>& object, const cName& node,
                      const gcDesiredValue& index, mVec3* out) const;
    // "%s%i" of the name and the truncated index when the index has an expression.
    void GetNodeName(const cName& name, const gcDesiredValue& index, cName* out) const;
    bool GetFlag(int mask) const { return (m_nFlags & static_cast<unsigned int>(mask)) != 0; }
    // Cuts the entity into (or takes it out of) its region's mesh.
    bool AddRemoveDynamicObject(bool add) const;

    unsigned int m_nFlags = kFromClosest | kAddSnapHeight | kFollow;
    gcDesiredEntity m_entity;
    gcDesiredValue m_radius;
    gcDesiredValue m_height;
    int m_nOperation = kFindPath;
    int m_nStartKind = kObject;
    int m_nEndKind = kObject;
    cBasePtrT<gcDesiredObject> m_start;
    cBasePtrT<gcDesiredObject> m_end;
    cName m_startNode;
    cName m_endNode;
    gcDesiredValue m_startIndex;
    gcDesiredValue m_endIndex;
    gcDesiredValue m_startFraction;
    gcDesiredValue m_endFraction;
    gcEvent m_completed;

private:
    float FindPath() const;
};
