// The camera operation and the camera mode nodes.
#include "script-nodes/world/gcCameraNodes.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "game/gcCamera.h"
#include "navigation/ePath.h"
#include "navigation/ePoint.h"
#include "platform/eConfigBase.h"
#include "render/eCamera.h"
#include "scene/eCameraEffect.h"
#include "physics/eDynamicModel.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

// Script actions that steer a game camera: one performs a single operation chosen by number, the
// others change what the camera looks from, follows or listens at. Each node is filled by Read
// from a versioned block, and Evaluate later resolves the camera, entity, path or point it refers
// to. A node acts only while the camera's script control matches its own m_bLocked, so a lock
// operation decides which later nodes get through. Evaluate returns 0.0 when a check stops it and
// 1.0 once it has run. The mode nodes share a base that stores the camera, the blend and the lock
// flag in an inner block ahead of their own fields.
cDEFINE_TYPE(gcDoCameraOp, gcAction, 589, "Camera Op", nullptr, nullptr, 4, 0);
cDEFINE_TYPE_NO_FACTORY(gcDoCameraMode, gcAction, 591, "Camera Mode", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcDoCameraLookFromPath, gcDoCameraMode, 2363305984u, "Camera Look From Path", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoCameraLookFromPoint, gcDoCameraMode, 592, "Camera Look From Point", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoCameraLookFromEntityNode, gcDoCameraMode, 594, "Camera Look From Entity Node", nullptr, nullptr, 4,
             0);
cDEFINE_TYPE(gcDoCameraFollowEntity, gcDoCameraMode, 593, "Camera Follow Entity", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoCameraAttachListenerToEntityNode, gcDoCameraMode, 125460858, "Camera Attach Listener To Entity Node",
             nullptr, nullptr, 4, 0);

namespace camera_nodes {

// What the engine configuration says, or the camera's own defaults without one.
float ConfiguredFOV() {
    return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fDefaultFOV : eCamera::kDefaultFOV;
}
float ConfiguredNear() {
    return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fDefaultNear : eCamera::kDefaultNear;
}
float ConfiguredFar() {
    return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fDefaultFar : eCamera::kDefaultFar;
}
float ConfiguredFar2() {
    // The fallback here is a constant of eConfigBase, while the other three fall back to constants
    // of eCamera. It is a static member, so it can be read without an instance.
    return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fDefaultFar2 : eConfigBase::kDefaultFar2;
}

// Only a missing expression gives the substitute. An expression that evaluates to 0 is used as 0.
float ValueOr(const gcDesiredValue& value, float absent) { return value.IsEmpty() ? absent : value.Evaluate(); }

// The node a name and an index pick: "%s%i" when the index has an expression.
void NodeName(const cName& stored, const gcDesiredValue& index, cName* out) {
    // A stored name "cam" with an index of 3 gives "cam3"; without an index expression it stays
    // "cam". An empty name with an index would give just the digits, which is why callers test for
    // that case first.
    if (index.IsEmpty())
        *out = stored;
    else
        gcSetNodeName(*out, stored.Get(), gcTruncate(index.Evaluate()));
}

}  // namespace camera_nodes

using namespace camera_nodes;

// --- Camera Op -------------------------------------------------------------------------------

gcDoCameraOp::gcDoCameraOp(cBase* owner)
    : gcAction(owner), m_camera(this), m_value(this), m_time(this), m_entity(this), m_variable(this) {}

// The reads below follow the stored order exactly. Some fields come through the file and some
// through the block, so moving one shifts everything behind it.
bool gcDoCameraOp::Read(cFile& file, cMemPool* pool) {
    // A node read again starts from its defaults: older blocks lack later fields.
    gcResetNode(*this);
    return gcReadNode<gcAction>(*this, file, pool, 1, 4, [&](cReadBlock& block, unsigned int version) {
        m_camera.Read(file, pool);
        block.Read(m_nOperation);
        block.Read(m_bLocked);
        bool ok = m_value.Read(block);
        // The read stands before "&& ok" so that it runs even when m_value failed. The other way
        // round, short-circuiting would skip it and the mask would be read from the wrong place.
        ok = m_time.Read(block) && ok;
        block.Read(m_nMask);
        // Versions 1 to 3 hold an extra integer here that version 4 dropped. It has to be consumed
        // for m_effect to start at the right position.
        if (version <= 3) gcSkipInt(block);
        m_effect.Read(block);
        // A version 1 block ends with the effect, version 2 adds the entity and version 3 the
        // variable. Fields a block lacks keep the values from the reset above.
        if (version >= 2) m_entity.Read(file, pool);
        if (version >= 3) m_variable.Read(file, pool);
        return ok;
    });
}

// A source the cast rejects leaves this node as it was. A field added to the class has to be added
// here as well as in Read, or copies will lack it.
void gcDoCameraOp::AssignCopy(const cBase* source) {
    const gcDoCameraOp* o = dcast<const gcDoCameraOp*>(source);
    if (!o) return;
    AssignAction(*o);
    m_camera = o->m_camera;
    m_nOperation = o->m_nOperation;
    m_bLocked = o->m_bLocked;
    m_value = o->m_value;
    m_time = o->m_time;
    m_nMask = o->m_nMask;
    m_effect = o->m_effect;
    m_entity = o->m_entity;
    m_variable = o->m_variable;
}

// The base part is visited with the caller's from, but the members held here name this node as the
// one referring to them. Plain numbers and flags hold no references and are left out.
void gcDoCameraOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                   unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_effect, mask, this, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_variable, mask, this, callback, user, options);
}

float gcDoCameraOp::Evaluate() const {
    gcCamera* camera = m_camera.Get(true);
    // The lock flag must equal the camera's state, not merely be set. With m_bLocked false the
    // node works on a camera that scripts do not control; once a lock operation has run, only
    // nodes with m_bLocked true get past this line, and that includes the node that unlocks again.
    if (!camera || camera->IsScriptControlled() != m_bLocked) return 0.0f;
    // Evaluated ahead of the switch, so the time expression runs for every operation, even those
    // that do not use a time.
    const cTimeValue time = gcSecondsToTicks(m_time.Evaluate());
    eCamera& view = camera->GetUpdateCamera();
    switch (m_nOperation) {
        case kFieldOfView: {
            // Without a value expression the field of view returns to the configured default, so
            // an empty node serves as a reset. The clip distances below work the same way.
            const float target = ValueOr(m_value, ConfiguredFOV());
            camera->EnableOrthoProjection(false);
            gcCamera::gcScalarMotion& fov = camera->GetFOVMotion();
            fov.Set(target, time);
            // A motion still heading away from the new target would first overshoot
            // the other way: it starts again from rest. Zero counts as positive.
            const bool movingUp = fov.m_fVelocity >= 0.0f;
            // With a current value of 60 and a velocity of 5, a target of 40 gives movingUp true
            // and wantUp false, so the velocity is cleared. A target of 80 agrees with the motion
            // and keeps its speed. A velocity of 0 with a lower target also counts as a mismatch,
            // but clearing it changes nothing.
            const bool wantUp = target - fov.m_fCurrent >= 0.0f;
            if (movingUp != wantUp) fov.m_fVelocity = 0.0f;
            break;
        }
        // The width goes through the zoom motion and has no configured default: the value is
        // evaluated directly. Setting a field of view later switches the orthographic projection
        // off again.
        case kOrthoWidth:
            camera->EnableOrthoProjection(true);
            camera->GetZoomMotion().Set(m_value.Evaluate(), time);
            break;
        case kFarClip: camera->SetFarClip(ValueOr(m_value, ConfiguredFar())); break;
        case kCollisionMask: camera->SetCollisionMask(m_nMask); break;
        // The check at the top has already matched the camera's state with m_bLocked, so a node
        // that is to take control needs m_bLocked false, and one that gives it back needs it true.
        case kLock: camera->SetScriptControlled(true); break;
        case kUnlock: camera->SetScriptControlled(false); break;
        // Both operations share one call. The value picks the effect slot, so 2.9 means slot 2,
        // and the operation number supplies the on or off flag.
        case kEnableEffect:
        case kDisableEffect:
            // The effect manager ignores slots it does not have.
            camera->EnableCameraEffect(gcTruncate(m_value.Evaluate()), m_nOperation == kEnableEffect, time, m_effect);
            break;
        case kAvoidanceMask: camera->SetAvoidanceMask(m_nMask); break;
        // An entity that cannot be resolved does not stop the node; the null result is handed to
        // the camera.
        case kNotifiedEntity: camera->SetEntity(m_entity.Get(true)); break;
        case kNearFadeOn: camera->EnableNearFade(true); break;
        case kNearFadeOff: camera->EnableNearFade(false); break;
        case kCameraVariable: {
            gcEnumEntryPair entry;
            m_variable.GetSubObject(&entry);
            // The enum entry chosen in m_variable supplies the number of the renderer variable.
            // The range test keeps a negative or too large number away from the motion lookup;
            // such a node changes nothing and still returns 1.0.
            const int index = entry.GetSubObjectIndex(0);
            if (index >= 0 && index < kNumCameraVariables)
                camera->GetRendererVariableMotion(index).Set(m_value.Evaluate(), time);
            break;
        }
        case kNearClip: {
            // Near and far can only be set here as a pair, so the current far distance is fetched
            // first and passed back unchanged.
            float nearDist = 0.0f, farDist = 0.0f;
            view.GetNearFar(&nearDist, &farDist);
            view.SetNearFar(ValueOr(m_value, ConfiguredNear()), farDist);
            break;
        }
        // Sets the same far clip as kFarClip. The two differ only in the default taken when there
        // is no value expression.
        case kSecondFarClip: camera->SetFarClip(ValueOr(m_value, ConfiguredFar2())); break;
        case kVisibilityMask: view.SetCameraMask(cBitmask(m_nMask)); break;
        default: break;
    }
    // Also reached for an operation number the switch does not know, so 1.0 means that the camera
    // was available and not that something changed.
    return 1.0f;
}

// --- Camera Mode -----------------------------------------------------------------------------

void gcDoCameraMode::AssignCopy(const cBase* source) {
    // Derived nodes call this with a source they have already cast, then copy their own fields.
    // Together the two steps cover the whole node.
    const gcDoCameraMode* o = dcast<const gcDoCameraMode*>(source);
    if (!o) return;
    AssignAction(*o);
    m_camera = o->m_camera;
    m_blend = o->m_blend;
    m_bLocked = o->m_bLocked;
    m_bRestartBlend = o->m_bRestartBlend;
}

void gcDoCameraMode::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
    m_blend.VisitReferences(mask, this, callback, user, options);
}

// The expression is evaluated anew on each call, so the length can differ from one run of the node
// to the next.
cTimeValue gcDoCameraMode::GetBlendLength() const { return gcSecondsToTicks(m_blend.Evaluate()); }

// Reads the part common to all mode nodes from an inner block with its own version number, 1 or 2.
// That version is independent of the derived node's: a version 3 node may still contain a version
// 1 inner block, in which case m_bRestartBlend keeps its default.
bool gcDoCameraMode::ReadMode(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 2, file, pool)) return false;
    m_camera.Read(file, pool);
    const bool ok = m_blend.Read(block);
    block.Read(m_bLocked);
    if (block.GetVersion() >= 2) block.Read(m_bRestartBlend);
    // A failed blend expression does not cut the reading short; the flags are still read, and the
    // result is judged once at the end together with the damage state.
    if (ok && !block.IsDamaged()) return true;
    block.Skip();
    return false;
}

// Common Read of the mode nodes: it opens the outer block, lets ReadMode take the shared inner
// block, then has fields read what belongs to the node itself. first and last are the accepted
// versions, both inclusive. The order is fixed because the shared part is stored ahead of the
// node's own fields.
template <typename Node, typename Fields>
bool gcDoCameraMode::ReadModeNode(Node& node, cFile& file, cMemPool* pool, unsigned int first, unsigned int last,
                                  Fields&& fields) {
    // A node read again starts from its defaults: older blocks lack later fields.
    gcResetNode(node);
    bool ok = false;
    {
        cReadBlock block(file, last);
        const unsigned int version = block.GetVersion();
        if (version >= first && version <= last && node.ReadMode(file, pool)) {
            ok = fields(block, version);
            // Plain block reads in the callbacks are not checked one by one, so damage they ran
            // into is caught here.
            ok = ok && !block.IsDamaged();
        }
        // The outer block is skipped on any failure, even if ReadMode has already skipped its
        // inner one.
        if (!ok) block.Skip();
    }
    // Reset a second time, so a failed read leaves a node with defaults and not one that is half
    // filled.
    if (!ok) gcResetNode(node);
    return ok;
}

// Returns the camera only while its script control equals m_bLocked, so with m_bLocked true it
// yields a camera that is under script control. Callers treat null as the end of the action and
// return 0.0.
gcCamera* gcDoCameraMode::GetUnlockedCamera() const {
    gcCamera* camera = m_camera.Get(true);
    return camera && camera->IsScriptControlled() == m_bLocked ? camera : nullptr;
}

// --- Look From Path --------------------------------------------------------------------------

gcDoCameraLookFromPath::gcDoCameraLookFromPath(cBase* owner)
    : gcDoCameraMode(owner),
      m_tracked(this),
      m_lookAt(this),
      m_path(this),
      m_start(this),
      m_end(this),
      m_channel(this) {}

// Both entities, the path and the range are stored whatever the kind is. The kind is not checked
// here; Evaluate refuses values it does not know.
bool gcDoCameraLookFromPath::Read(cFile& file, cMemPool* pool) {
    return ReadModeNode(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        m_tracked.Read(file, pool);
        m_lookAt.Read(file, pool);
        m_path.Read(file, pool);
        block.Read(m_nKind);
        bool ok = m_start.Read(block);
        ok = m_end.Read(block) && ok;
        ok = m_channel.Read(block) && ok;
        block.Read(m_bStartAtClosest);
        block.Read(m_bLookAtEntity);
        return ok;
    });
}

void gcDoCameraLookFromPath::AssignCopy(const cBase* source) {
    const gcDoCameraLookFromPath* o = dcast<const gcDoCameraLookFromPath*>(source);
    if (!o) return;
    gcDoCameraMode::AssignCopy(o);
    m_tracked = o->m_tracked;
    m_lookAt = o->m_lookAt;
    m_path = o->m_path;
    m_nKind = o->m_nKind;
    m_start = o->m_start;
    m_end = o->m_end;
    m_channel = o->m_channel;
    m_bStartAtClosest = o->m_bStartAtClosest;
    m_bLookAtEntity = o->m_bLookAtEntity;
}

void gcDoCameraLookFromPath::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                             unsigned int options) {
    gcDoCameraMode::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_tracked, mask, this, callback, user, options);
    cVisitReference(&m_lookAt, mask, this, callback, user, options);
    cVisitReference(&m_path, mask, this, callback, user, options);
    m_start.VisitReferences(mask, this, callback, user, options);
    m_end.VisitReferences(mask, this, callback, user, options);
    m_channel.VisitReferences(mask, this, callback, user, options);
}

// Everything is resolved and checked before the camera is touched, so a return of 0.0 leaves the
// current camera mode as it was. The path is either the node's own or the one the tracked entity
// is following at this moment.
float gcDoCameraLookFromPath::Evaluate() const {
    gcCamera* camera = GetUnlockedCamera();
    if (!camera) return 0.0f;
    const ePath* path = nullptr;
    gcEntity* tracked = nullptr;
    if (m_nKind == kFromPath) {
        path = m_path.Get(true);
    } else if (m_nKind == kTrackEntity) {
        tracked = m_tracked.Get(true);
        // A missing entity, an entity without the common controller state and a follower without a
        // path all end in a null path, which the test below turns into 0.0.
        const gcEntityControllerCommonState* state = tracked ? tracked->GetCommonControllerState() : nullptr;
        path = state ? state->pathFollower.path.Get() : nullptr;
    } else {
        return 0.0f;
    }
    if (!path) return 0.0f;

    gcEntity* lookAt = nullptr;
    if (m_bLookAtEntity) {
        // When tracking, the camera looks at the tracked entity itself and m_lookAt is not
        // consulted. If looking at an entity was asked for and there is none, the node fails
        // instead of falling back to the plain path view.
        lookAt = m_nKind == kTrackEntity ? tracked : m_lookAt.Get(true);
        if (!lookAt) return 0.0f;
    }
    const int channel = gcTruncate(m_channel.Evaluate());
    // Channels count from 0: a path with three accepts 0, 1 and 2, and a path with none accepts
    // nothing.
    if (channel < 0 || channel >= path->GetNumChannels()) return 0.0f;

    const cTimeValue blend = GetBlendLength();
    const cHandleT<gcEntity> target(lookAt);
    if (m_nKind == kFromPath) {
        float start = 0.0f, end = 0.0f;
        // Starting at the closest point leaves both positions at 0, and their expressions are not
        // evaluated.
        if (!m_bStartAtClosest) {
            const float length = path->GetLength(channel);
            // Each end is clamped on its own to the channel's length. On a length of 100, -5 and
            // 250 become 0 and 100, while 80 and 20 stay as they are, so the end may lie before
            // the start.
            start = mClamp(m_start.Evaluate(), 0.0f, length);
            end = mClamp(m_end.Evaluate(), 0.0f, length);
        }
        const cHandleT<ePath> handle(path);
        if (lookAt)
            camera->LookFromPathAtEntity(blend, m_bRestartBlend, handle, target, channel, start, end,
                                         m_bStartAtClosest);
        else
            camera->LookFromPath(blend, m_bRestartBlend, handle, channel, start, end, m_bStartAtClosest);
    } else {
        // The tracking calls receive the entity and not the path. The path found above served to
        // confirm that there is one and that the channel exists on it.
        const cHandleT<gcEntity> trackedHandle(tracked);
        if (lookAt)
            camera->TrackAndLookAtEntityOnPath(blend, m_bRestartBlend, trackedHandle, target, channel,
                                               m_bStartAtClosest);
        else
            camera->TrackEntityOnPath(blend, m_bRestartBlend, trackedHandle, channel, m_bStartAtClosest);
    }
    return 1.0f;
}

// --- Look From Point -------------------------------------------------------------------------

gcDoCameraLookFromPoint::gcDoCameraLookFromPoint(cBase* owner)
    : gcDoCameraMode(owner), m_point(this), m_lookAt(this, gcDesiredEntityHelper::kNone) {}

// Reference reads report nothing back, so the callback returns true and a bad block shows up only
// in the damage check of ReadModeNode.
bool gcDoCameraLookFromPoint::Read(cFile& file, cMemPool* pool) {
    return ReadModeNode(*this, file, pool, 1, 1, [&](cReadBlock&, unsigned int) {
        m_point.Read(file, pool);
        m_lookAt.Read(file, pool);
        return true;
    });
}

void gcDoCameraLookFromPoint::AssignCopy(const cBase* source) {
    const gcDoCameraLookFromPoint* o = dcast<const gcDoCameraLookFromPoint*>(source);
    if (!o) return;
    gcDoCameraMode::AssignCopy(o);
    m_point = o->m_point;
    m_lookAt = o->m_lookAt;
}

void gcDoCameraLookFromPoint::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    gcDoCameraMode::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_point, mask, this, callback, user, options);
    cVisitReference(&m_lookAt, mask, this, callback, user, options);
}

float gcDoCameraLookFromPoint::Evaluate() const {
    gcCamera* camera = GetUnlockedCamera();
    if (!camera) return 0.0f;
    // The camera's present placement is the starting value, so a node whose point cannot be
    // resolved keeps the camera where it is. A point that is found replaces both position and
    // rotation.
    mVec3 position = camera->GetPosition();
    mVec3 rotation = camera->GetRotation();
    if (const ePoint* point = m_point.Get(true)) {
        const mOCS& frame = point->GetFrame();
        position = frame.position;
        frame.basis.GetHPR(&rotation);
    }
    const cTimeValue blend = GetBlendLength();
    // The target is optional here. Without one the camera takes the plain view from the point, and
    // the node still succeeds.
    if (gcEntity* target = m_lookAt.Get(true))
        camera->LookFromPointAtEntity(blend, m_bRestartBlend, position, rotation, cHandleT<gcEntity>(target));
    else
        camera->LookFromPoint(blend, m_bRestartBlend, position, rotation);
    return 1.0f;
}

// --- Look From Entity Node -------------------------------------------------------------------

bool gcDoCameraLookFromEntityNode::Read(cFile& file, cMemPool* pool) {
    return ReadModeNode(*this, file, pool, 1, 3, [&](cReadBlock& block, unsigned int version) {
        m_entity.Read(file, pool);
        m_node.Read(block);
        // Lowered once on reading, so Evaluate passes on a lower-case name whatever case was
        // stored.
        m_node.ToLower();
        if (version >= 2) block.Read(m_bNearOffset);
        // Version 1 holds the entity and the node name, version 2 adds the offset flag and version
        // 3 the index expression.
        return version >= 3 ? m_nodeIndex.Read(block) : true;
    });
}

void gcDoCameraLookFromEntityNode::AssignCopy(const cBase* source) {
    const gcDoCameraLookFromEntityNode* o = dcast<const gcDoCameraLookFromEntityNode*>(source);
    if (!o) return;
    gcDoCameraMode::AssignCopy(o);
    m_entity = o->m_entity;
    m_node = o->m_node;
    m_bNearOffset = o->m_bNearOffset;
    m_nodeIndex = o->m_nodeIndex;
}

void gcDoCameraLookFromEntityNode::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                   void* user, unsigned int options) {
    gcDoCameraMode::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_nodeIndex.VisitReferences(mask, this, callback, user, options);
}

void gcDoCameraLookFromEntityNode::GetViewNode(cName* out) const { NodeName(m_node, m_nodeIndex, out); }

float gcDoCameraLookFromEntityNode::Evaluate() const {
    gcCamera* camera = GetUnlockedCamera();
    if (!camera) return 0.0f;
    gcEntity* entity = m_entity.Get(true);
    if (!entity) return 0.0f;
    const cTimeValue blend = GetBlendLength();
    const cHandleT<gcEntity> handle(entity);
    // An index without a name is itself the node number: 4 means node 4. With the name "cam" the
    // same index means the node called "cam4", and a name alone is used as stored. If both are
    // empty, the empty name goes to the camera.
    if (m_node.IsEmpty() && !m_nodeIndex.IsEmpty()) {
        camera->LookFromEntityNode(blend, m_bRestartBlend, handle, gcTruncate(m_nodeIndex.Evaluate()), m_bNearOffset);
    } else {
        cName name;
        GetViewNode(&name);
        camera->LookFromEntityNode(blend, m_bRestartBlend, handle, name, m_bNearOffset);
    }
    return 1.0f;
}

// --- Follow Entity ---------------------------------------------------------------------------

bool gcDoCameraFollowEntity::Read(cFile& file, cMemPool* pool) {
    return ReadModeNode(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        m_entity.Read(file, pool);
        // Version 1 has no kind, so such a node follows in whatever way the default of m_nKind
        // says.
        if (version >= 2) block.Read(m_nKind);
        return true;
    });
}

void gcDoCameraFollowEntity::AssignCopy(const cBase* source) {
    const gcDoCameraFollowEntity* o = dcast<const gcDoCameraFollowEntity*>(source);
    if (!o) return;
    gcDoCameraMode::AssignCopy(o);
    m_entity = o->m_entity;
    m_nKind = o->m_nKind;
}

void gcDoCameraFollowEntity::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                             unsigned int options) {
    gcDoCameraMode::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
}

float gcDoCameraFollowEntity::Evaluate() const {
    gcCamera* camera = m_camera.Get(true);
    if (!camera) return 0.0f;
    gcEntity* entity = m_entity.Get(true);
    // Applies the same lock rule as GetUnlockedCamera, only after the entity has been resolved.
    if (!entity || camera->IsScriptControlled() != m_bLocked) return 0.0f;
    const cTimeValue blend = GetBlendLength();
    const cHandleT<gcEntity> handle(entity);
    switch (m_nKind) {
        case kFollow: camera->Follow(blend, m_bRestartBlend, handle); break;
        case kFollowWithAvoidance: camera->FollowWithAvoidance(blend, m_bRestartBlend, handle); break;
        case kFollowLocal: camera->FollowLocal(blend, m_bRestartBlend, handle); break;
        // An unknown kind leaves the camera alone but still returns 1.0, whereas the path node
        // answers 0.0 in that case.
        default: break;
    }
    return 1.0f;
}

// --- Attach Listener To Entity Node ----------------------------------------------------------

bool gcDoCameraAttachListenerToEntityNode::Read(cFile& file, cMemPool* pool) {
    return ReadModeNode(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        m_entity.Read(file, pool);
        m_node.Read(block);
        m_node.ToLower();
        return m_nodeIndex.Read(block);
    });
}

void gcDoCameraAttachListenerToEntityNode::AssignCopy(const cBase* source) {
    const gcDoCameraAttachListenerToEntityNode* o = dcast<const gcDoCameraAttachListenerToEntityNode*>(source);
    if (!o) return;
    gcDoCameraMode::AssignCopy(o);
    m_entity = o->m_entity;
    m_node = o->m_node;
    m_nodeIndex = o->m_nodeIndex;
}

void gcDoCameraAttachListenerToEntityNode::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                           void* user, unsigned int options) {
    gcDoCameraMode::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_nodeIndex.VisitReferences(mask, this, callback, user, options);
}

float gcDoCameraAttachListenerToEntityNode::Evaluate() const {
    gcCamera* camera = GetUnlockedCamera();
    if (!camera) return 0.0f;
    gcEntity* entity = m_entity.Get(true);
    if (!entity) return 0.0f;
    int node;
    // The listener is stored with a node number, so a name has to be turned into one here through
    // the entity's model. An index without a name already is that number and skips the lookup.
    if (m_node.IsEmpty() && !m_nodeIndex.IsEmpty()) {
        node = gcTruncate(m_nodeIndex.Evaluate());
    } else {
        cName name;
        NodeName(m_node, m_nodeIndex, &name);
        node = entity->GetModel().GetSubObjectIndex(name, 0);
    }
    gcCamera::gcState* state = camera->GetCurrentState();
    // No blend is started: entity and node go straight into the camera's current state. They
    // belong together, because the number only has meaning within this entity's model, so one must
    // not be changed without the other.
    state->m_follow.m_listenerEntity = cHandleT<gcEntity>(entity);
    state->m_follow.m_nListenerNode = node;
    return 1.0f;
}
