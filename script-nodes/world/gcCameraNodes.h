// Scripts steer a viewport's game camera: one operation node for projection, clips,
// masks, effects, camera variables and the script lock, and the mode nodes that put
// the camera into one of its modes or hang its listener on an entity node. Every one
// acts only while its lock byte equals the camera's script lock.
#pragma once
#include "core/cHandle.h"
#include "core/cName.h"
#include "core/cTimeValue.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredCamera.h"
#include "script/gcExpression.h"

class eCameraEffect;
class gcCamera;

class gcDoCameraOp : public gcAction {
    cDECLARE_TYPE(gcDoCameraOp)

    enum gcOperation : int {
        kNothing = 0,
        kFieldOfView = 1,
        kOrthoWidth = 2,
        kFarClip = 3,
        kNothing4 = 4,
        kCollisionMask = 5,
        kLock = 6,
        kUnlock = 7,
        kEnableEffect = 8,
        kDisableEffect = 9,
        kAvoidanceMask = 10,
        kNotifiedEntity = 11,
        kNearFadeOn = 12,
        kNearFadeOff = 13,
        kCameraVariable = 14,
        kNearClip = 15,
        kSecondFarClip = 16,
        kVisibilityMask = 17,
    };
    // The camera variables a script can move.
    static constexpr int kNumCameraVariables = 16;

    explicit gcDoCameraOp(cBase* owner);
    // Versions 1 to 4; 1 to 3 carry a word after the mask that is thrown away.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 without a camera or on a lock mismatch; otherwise 1.0, whatever the code.
    float Evaluate() const override;

    gcDesiredCamera m_camera;
    int m_nOperation = kFieldOfView;
    bool m_bLocked = false;
    gcDesiredValue m_value;
    gcDesiredValue m_time;
    unsigned int m_nMask = 0xFFFFFFFFu;
    cHandleT<eCameraEffect> m_effect;
    gcDesiredEntity m_entity;
    gcDesiredEnumerationEntry m_variable;
};

// The part every mode node shares: camera, blend length, lock and restart byte, in a
// block of its own nested first inside the derived node's block.
class gcDoCameraMode : public gcAction {
    cDECLARE_TYPE(gcDoCameraMode)

    explicit gcDoCameraMode(cBase* owner) : gcAction(owner), m_camera(this), m_blend(this) {}
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cTimeValue GetBlendLength() const;

    gcDesiredCamera m_camera;
    gcDesiredValue m_blend;
    bool m_bLocked = false;
    bool m_bRestartBlend = false;

protected:
    // The nested mode block, versions 1 and 2, with the action header inside.
    bool ReadMode(cFile& file, cMemPool* pool);
    // The camera when it resolves and its script lock equals the lock byte.
    gcCamera* GetUnlockedCamera() const;
    // The derived node's own block of a version in [first, last]: the mode block, then
    // `fields`. A refused version, mode block or damaged part skips the whole block and
    // leaves the node as made.
    template <typename Node, typename Fields>
    static bool ReadModeNode(Node& node, cFile& file, cMemPool* pool, unsigned int first, unsigned int last,
                             Fields&& fields);
};

class gcDoCameraLookFromPath : public gcDoCameraMode {
    cDECLARE_TYPE(gcDoCameraLookFromPath)

    enum gcKind : int { kFromPath = 0, kTrackEntity = 1 };

    explicit gcDoCameraLookFromPath(cBase* owner);
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_tracked;
    gcDesiredEntity m_lookAt;
    gcDesiredPath m_path;
    int m_nKind = kFromPath;
    gcDesiredValue m_start;
    gcDesiredValue m_end;
    gcDesiredValue m_channel;
    bool m_bStartAtClosest = true;
    bool m_bLookAtEntity = false;
};

class gcDoCameraLookFromPoint : public gcDoCameraMode {
    cDECLARE_TYPE(gcDoCameraLookFromPoint)

    explicit gcDoCameraLookFromPoint(cBase* owner);
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredPoint m_point;
    gcDesiredEntity m_lookAt;
};

class gcDoCameraLookFromEntityNode : public gcDoCameraMode {
    cDECLARE_TYPE(gcDoCameraLookFromEntityNode)

    explicit gcDoCameraLookFromEntityNode(cBase* owner) : gcDoCameraMode(owner), m_entity(this), m_nodeIndex(this) {}
    // Versions 1 to 3 (2 adds the near offset, 3 the node index).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // The node name, numbered by the index when the index has an expression.
    void GetViewNode(cName* out) const;

    gcDesiredEntity m_entity;
    cName m_node;
    bool m_bNearOffset = false;
    gcDesiredValue m_nodeIndex;
};

class gcDoCameraFollowEntity : public gcDoCameraMode {
    cDECLARE_TYPE(gcDoCameraFollowEntity)

    enum gcKind : int { kFollow = 0, kFollowWithAvoidance = 1, kFollowLocal = 2 };

    explicit gcDoCameraFollowEntity(cBase* owner) : gcDoCameraMode(owner), m_entity(this) {}
    // Versions 1 and 2 (2 adds the kind).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 for unknown kinds too, which change nothing.
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    int m_nKind = kFollow;
};

class gcDoCameraAttachListenerToEntityNode : public gcDoCameraMode {
    cDECLARE_TYPE(gcDoCameraAttachListenerToEntityNode)

    explicit gcDoCameraAttachListenerToEntityNode(cBase* owner)
        : gcDoCameraMode(owner), m_entity(this), m_nodeIndex(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    cName m_node;
    gcDesiredValue m_nodeIndex;
};
