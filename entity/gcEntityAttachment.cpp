// Entities hanging from one another, teleported, handed to lerps, and the aiming
// helpers scripts use for thrown and fired objects.
#include "entity/gcEntity.h"
#include "entity/gcEntityAttack.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "math/mMath.h"
#include "physics/ePhysicsController.h"
#include "scene/eDynamicMesh.h"
#include "script/gcNetAuthority.h"

namespace {

using CS = gcEntityControllerCommonState;
constexpr gcStateMessages::gcSystemMessage kMsgAttached = static_cast<gcStateMessages::gcSystemMessage>(8);
// Carries the former parent in its params, because m_pParent is already null when Detach sends it.
constexpr gcStateMessages::gcSystemMessage kMsgDetached = static_cast<gcStateMessages::gcSystemMessage>(9);

// A model with no mesh counts 0 nodes, so AttachToParent turns whatever index it is given into -1,
// the root.
int NodeCount(const eDynamicModel& model) {
    const eDynamicMesh* mesh = model.GetMesh();
    return mesh ? mesh->GetNumNodes() : 0;
}

// Shared by the aiming helpers below. The entity is dereferenced untested, so callers must pass a
// live one.
mVec3 NodePosition(const gcEntity* e, int node) {
    mOCS at;
    e->GetModel().GetSubObjectToWorld(node, &at);
    return at.position;
}

// The pitch of the straight line, in degrees.
float LinePitch(const mVec3& d, float h) { return mATan2(d.z, h); }

}  // namespace

// --- Attaching -------------------------------------------------------------------------------

bool gcEntity::AttachToParent(gcEntity* parent, const cName& node, const mOCS& offset, bool activate) {
    // An empty name falls back on the template's m_attachNode. A name that is given but not found
    // does not: it stays negative and means the parent's root. A null parent passes through here
    // and is refused by the overload below.
    int index = -1;
    if (node.GetLength() == 0) {
        const gcEntityTemplate* t = m_template.Get();
        if (parent && t && t->m_attachNode.GetLength() > 0) index = parent->m_model.GetSubObjectIndex(t->m_attachNode, 0);
    } else if (parent) {
        index = parent->m_model.GetSubObjectIndex(node, 0);
    }
    return AttachToParent(parent, index < 0 ? -1 : index, offset, activate);
}

// Each refusal comes before the first change, so a false return leaves the entity attached, moving
// and lerping as it was.
bool gcEntity::AttachToParent(gcEntity* parent, int node, const mOCS& offset, bool activate) {
    if (!parent || parent->IsMarkedForDestroy() || parent == this) return false;
    // Nodes come from scripts and the network: one the parent's model lacks is its root.
    if (node < 0 || node >= NodeCount(parent->m_model)) node = -1;
    // The node is compared after the range fold above: asking for node 40 of a 12-node parent
    // means -1, and is refused if the entity already hangs from that parent's root. The offset is
    // not compared, so the same node with a new offset needs a Detach first. Another node of the
    // same parent goes through.
    if (m_pParent == parent && m_nParentNode == node) return false;
    // Hanging an entity under its own descendant would close a loop, and the recursive child
    // walks, HandleParentChange among them, would never end.
    for (const gcEntity* p = parent->m_pParent; p; p = p->m_pParent)
        if (p == this) return false;
    // Child walks take 32 children; a 33rd would be skipped by every one of them.
    if (m_pParent != parent && parent->GetNumChildren() >= kMaxChildren) return false;
    // An entity of another machine's parent goes to that machine, which attaches it.
    if (!gcNetAuthority::IsLockStep() && !IsPlayerControlled(false) && !HasIndependentNetControl() &&
        !gcEntityHooks::FullscreenCinematic() && m_nOwningClient != parent->m_nOwningClient && IsNetReplicated()) {
        // Only the machine that owns the entity may give it away.
        if (m_nOwningClient != gcNetAuthority::ClientId()) return false;
        nwConnectionHandle target;
        // With no hook set, or no target found by it, the code falls through and attaches on this
        // machine.
        if (gcEntityHooks::s_handOverTarget && gcEntityHooks::s_handOverTarget(parent, &target)) {
            const int owner = parent->m_nOwningClient;
            // The new owner is set twice: with an empty connection while Detach unlinks and sends
            // its message, then with the real target before the attach is sent. The owner id is
            // copied first, so both calls use the same one.
            SetNetClientId(owner, nwConnectionHandle());
            Detach(false);
            SetNetClientId(owner, target);
            if (gcEntityHooks::s_sendAttach) gcEntityHooks::s_sendAttach(this, parent, node, activate, offset);
            // Only the entity links are made here. The model is not added under the parent's, no
            // kMsgAttached goes out, and activate is merely passed on to the send hook.
            LinkAtTailOf(parent);
            return true;
        }
    }

    // The entity arrives with no speed of its own. A running lerp is ended first and gives back
    // the external control it took; HandleParentChange below takes that control again for the new
    // parent.
    if (m_pCommonState) {
        if (m_pCommonState->IsLerping()) {
            SetExternallyControlled(false);
            m_pCommonState->ResetLerpTo(true);
        }
        m_pCommonState->velocity = mVec3{0.0f, 0.0f, 0.0f};
    }
    // Moving between parents is a full detach, so kMsgDetached for the old parent precedes
    // kMsgAttached for the new one. False keeps the entity's own children on it. Without a parent
    // this does nothing.
    Detach(false);

    LinkAtTailOf(parent);
    m_model.SetLocalToParent(offset);
    // The cast loses nothing for -1 or a node that fits 16 bits; the range check above has already
    // bounded the index by the mesh's node count.
    m_nParentNode = static_cast<int16_t>(node);

    DirtyParentChildUpdateFlag();
    HandleActivation(false);
    // Tested so that a model which already has a parent is not added a second time.
    if (!m_model.GetParent()) {
        parent->m_model.AddChild(&m_model, node);
        // An updating entity needs its world transforms now, before the messages below can read
        // them. One that is not updating has its geometry's kActive flag turned off instead.
        if (HasActiveUpdate())
            m_model.UpdateLocalToWorldRecurse();
        else
            m_model.SetGeomFlagsOnOff(0, eGeom::kActive);
    }
    // Runs once the links and the model are in place, since it reads m_pParent for the fade and
    // the external control. The message follows, so its receivers find the attachment complete,
    // and activation comes last.
    HandleParentChange();
    SendSystem(kMsgAttached);
    if (activate) Activate(true, false);
    return true;
}

// Takes the entity out of its parent's child ring and sends nothing; Detach adds the messages and
// follow-up work. Siblings form a circular two-way list, in which the first child's previous link
// is the last child.
void gcEntity::UnlinkFromParent() {
    if (!m_pParent) return;
    // A ring of one points at itself, so the parent is left without children. Otherwise the
    // neighbours are joined, and a leaving first child hands its place to the next one, which
    // keeps the order of the rest.
    if (m_pNextSibling == this) {
        m_pParent->m_pFirstChild = nullptr;
    } else {
        m_pPrevSibling->m_pNextSibling = m_pNextSibling;
        m_pNextSibling->m_pPrevSibling = m_pPrevSibling;
        if (m_pParent->m_pFirstChild == this) m_pParent->m_pFirstChild = m_pNextSibling;
    }
    m_pParent = nullptr;
    m_pPrevSibling = m_pNextSibling = nullptr;
    m_model.Detach();
    m_nParentNode = -1;
}

// Needs an entity that is in no ring, as its sibling links are overwritten; both callers run
// Detach(false) first. The tail is found without a walk through the first child's previous link.
// With children A and B, adding C gives B to C, C to A, and A's previous link becomes C.
void gcEntity::LinkAtTailOf(gcEntity* parent) {
    m_pParent = parent;
    if (!parent->m_pFirstChild) {
        parent->m_pFirstChild = this;
        m_pPrevSibling = m_pNextSibling = this;
        return;
    }
    gcEntity* first = parent->m_pFirstChild;
    gcEntity* last = first->m_pPrevSibling;
    m_pPrevSibling = last;
    m_pNextSibling = first;
    last->m_pNextSibling = this;
    first->m_pPrevSibling = this;
}

// Frees the entity from its parent and, when children is true, its direct children from it.
// Grandchildren stay on their own parents.
void gcEntity::Detach(bool children) {
    if (gcEntity* former = m_pParent) {
        UnlinkFromParent();
        AddToActiveList();
        HandleActivation(false);
        HandleParentChange();
        // Read after the unlinking, so the desired heading starts as the one the entity now has in
        // the world.
        if (m_pCommonState) GetLocalToWorld().basis.GetHPR(&m_pCommonState->desiredWorldHPR);
        gcEventParams params(this, former, nullptr);
        Send(kMsgDetached, params, gcEventStackData());
        // Tested again because the message just sent may have deactivated the entity or attached
        // it elsewhere.
        if (IsActive() && !m_pParent) QueryTriggers(1);
        SetNeedsPostPhysicsMove();
    }
    if (!children) return;
    gcEntity* list[kMaxChildren];
    // A copy of the child list is walked because each Detach rewrites the sibling links. The
    // parent test skips a child that an earlier message has already moved.
    const int n = SnapshotChildren(list);
    for (int i = 0; i < n; ++i)
        if (list[i]->m_pParent == this) list[i]->Detach(false);
}

// Called after each link or unlink, and recursively for the whole subtree. Under a parent the
// entity takes over its fade flags, position and duration, so both fade in step. After a detach
// the fade is left as it stands.
void gcEntity::HandleParentChange() {
    if (m_pParent && !IsMarkedForDestroy()) {
        const unsigned int fade = kFadingIn | kFadingOut;
        m_nFlags = (m_nFlags & ~fade) | (m_pParent->m_nFlags & fade);
        m_fadePosition = m_pParent->m_fadePosition;
        m_fadeDuration = m_pParent->m_fadeDuration;
        // Fade updates are requested only if the parent is in the middle of a fade.
        if (m_nFlags & fade) m_nUpdateRequests |= kUpdateFade;
    }
    // The physics controller is told both ways: external control is on with a parent and off
    // without one.
    if (ePhysicsController* c = m_model.GetCurrentPhysicsController()) c->OnExternallyControlled(m_pParent != nullptr);
    ForAttachedChildren(&gcEntity::HandleParentChange);
}

// Works from a snapshot, so fn may relink children freely. A child attached during the walk is not
// visited.
void gcEntity::ForAttachedChildren(void (gcEntity::*fn)()) {
    gcEntity* list[kMaxChildren];
    gcEntity** const end = list + SnapshotChildren(list);
    // A child the walk before it detached is no longer ours.
    for (gcEntity** c = list; c != end; ++c)
        if ((*c)->m_pParent == this) ((*c)->*fn)();
}

// --- Placement -------------------------------------------------------------------------------

void gcEntity::SetExternallyControlled(bool controlled) {
    if (ePhysicsController* c = m_model.GetCurrentPhysicsController()) c->OnExternallyControlled(controlled);
}

// Order matters here: the old position and the triggers being left are read before the transform
// changes, and the world transforms are refreshed before helpers, controller and triggers look at
// the new place.
void gcEntity::SnapTo(const mOCS& transform, bool zeroVelocity, bool endLerp, bool noEnter) {
    if (endLerp && m_pCommonState && m_pCommonState->IsLerping()) {
        SetExternallyControlled(false);
        m_pCommonState->ResetLerpTo(true);
    }
    // A client's entity that this machine judges from its replicated moves is snapped
    // where its owner says it went: that is a move, judged along the way it went, not
    // a leap out of every trigger it stands in and back in again (a bell it stands in
    // would ring at each correction).
    const bool judgedMove = JudgesTriggers() && !IsLocallyControlled();
    // Kept for the judged move, which needs both ends of the path after the model has moved.
    const mVec3 from = GetLocalToWorld().position;
    // The first half of a leap, asked at the old place. The second half at the end passes 1, or 0
    // when noEnter is set. A judged move skips both and ignores noEnter.
    if (IsActive() && !judgedMove) QueryTriggers(2);
    m_model.SetLocalToWorld(transform);
    m_model.UpdateLocalToWorldRecurse();
    HandleModelSnapRecurse();
    // The helpers start over where the snap put them, so the jump sweeps nothing.
    if (m_pAttackState && m_pAttackState->IsAttackValid())
        m_pAttackState->GetHelperPositions(this, m_pAttackState->m_helperPositions);
    if (gcEntityControllerCommonState* s = m_pCommonState) {
        s->OnEntitySnapped(transform, zeroVelocity);
        if (gcEntityController* c = GetPrimaryController()) c->OnSnapped();
    }
    if (IsActive() && judgedMove)
        QueryTriggers(from, transform.position, 0, nullptr);
    else if (IsActive())
        QueryTriggers(noEnter ? 0 : 1);
    gcEntityHooks::EntitySnapped(this);
}

// Only records the lerp; nothing moves in this call. The old lerp is reset before the new flags
// are added, as they are OR-ed in. Either b or c is enough for kLerpSnapHeight. An entity without
// common state ignores the request.
void gcEntity::LerpTo(const gcEntity* target, short node, cTimeValue time, bool a, bool b, bool c) {
    gcEntityControllerCommonState* s = m_pCommonState;
    if (!s) return;
    s->ResetLerpTo(true);
    s->lerpTarget = cHandleT<gcEntity>(target);
    s->lerpNode = node;
    s->lerpTimeLeft = time;
    s->stateFlags |= CS::kLerpToEntity | (a ? CS::kLerpPositionOnly : 0u) | (b || c ? CS::kLerpSnapHeight : 0u);
    SetNeedsPostPhysicsMove();
    SetExternallyControlled(true);
}

void gcEntity::SmoothLerpTo(const gcEntity* target, short node, float r1, float r2, float r3, bool a, bool b, bool c) {
    gcEntityControllerCommonState* s = m_pCommonState;
    if (!s) return;
    // A smooth lerp starts at the entity's current velocity. One that is only given a new target
    // keeps its lerpVelocity, so its speed does not jump. The flag is tested before ResetLerpTo
    // touches the lerp state.
    if (!(s->stateFlags & CS::kSmoothLerp)) s->lerpVelocity = s->velocity;
    s->ResetLerpTo(false);
    s->lerpTarget = cHandleT<gcEntity>(target);
    s->lerpNode = node;
    s->smoothLerpLimits[0] = r1;
    s->smoothLerpLimits[1] = r2;
    s->smoothLerpLimits[2] = r3;
    s->stateFlags |= CS::kLerpToEntity | CS::kSmoothLerp | (a ? CS::kLerpPositionOnly : 0u) | (b || c ? CS::kLerpSnapHeight : 0u);
    SetNeedsPostPhysicsMove();
    SetExternallyControlled(true);
}

// Aims at a fixed transform, where the entity form keeps a handle and a node. There is no height
// option here.
void gcEntity::LerpTo(const mOCS& transform, cTimeValue time, bool a) {
    gcEntityControllerCommonState* s = m_pCommonState;
    if (!s) return;
    s->ResetLerpTo(true);
    s->lerpTransform = transform;
    s->lerpTimeLeft = time;
    s->stateFlags |= CS::kLerpToTransform | (a ? CS::kLerpPositionOnly : 0u);
    SetNeedsPostPhysicsMove();
    SetExternallyControlled(true);
}

void gcEntity::SmoothLerpTo(const mOCS& transform, float r1, float r2, float r3, bool a) {
    gcEntityControllerCommonState* s = m_pCommonState;
    if (!s) return;
    // Same rule as in the entity form: only a fresh smooth lerp takes over the current velocity.
    if (!(s->stateFlags & CS::kSmoothLerp)) s->lerpVelocity = s->velocity;
    s->ResetLerpTo(false);
    s->lerpTransform = transform;
    s->smoothLerpLimits[0] = r1;
    s->smoothLerpLimits[1] = r2;
    s->smoothLerpLimits[2] = r3;
    s->stateFlags |= CS::kLerpToTransform | CS::kSmoothLerp | (a ? CS::kLerpPositionOnly : 0u);
    SetNeedsPostPhysicsMove();
    SetExternallyControlled(true);
}

void gcEntity::HandleModelLerpRecurse() {
    m_model.HandleLerp();
    ForAttachedChildren(&gcEntity::HandleModelLerpRecurse);
}

// Attached entities moved along with this one, so their models are told of the snap too, parent
// before child.
void gcEntity::HandleModelSnapRecurse() {
    m_model.HandleSnap();
    ForAttachedChildren(&gcEntity::HandleModelSnapRecurse);
}

// The velocity is stored before the controller is told, so it can read the new value. Without
// common state the call is dropped, and GetVelocity gives zero.
void gcEntity::SetVelocity(const mVec3& velocity) {
    if (!m_pCommonState) return;
    m_pCommonState->velocity = velocity;
    if (gcEntityController* c = GetPrimaryController()) c->HandleSetVelocity();
}

void gcEntity::GetVelocity(mVec3* out) const {
    *out = m_pCommonState ? m_pCommonState->velocity : mVec3{0.0f, 0.0f, 0.0f};
}

// Fills out in every case: a node found nowhere gives the entity's own transform and false. Attack
// helpers rely on this and ignore the result.
bool gcEntity::GetNodeToWorld(const cName& node, bool searchChildren, mOCS* out) const {
    if (node.GetLength() == 0) {
        *out = GetLocalToWorld();
        return true;
    }
    // The entity's own model wins over a child that has a node of the same name.
    const int index = m_model.GetSubObjectIndex(node, 0);
    if (index >= 0) {
        m_model.GetSubObjectToWorld(index, out);
        return true;
    }
    // Searches depth first in child order; an inactive child is skipped with everything below it.
    // A child that fails leaves its own transform in out, which the last assignment replaces.
    if (searchChildren) {
        gcEntity* list[kMaxChildren];
        const int n = SnapshotChildren(list);
        for (int i = 0; i < n; ++i)
            if (list[i]->m_pParent == this && list[i]->IsActive() && list[i]->GetNodeToWorld(node, true, out))
                return true;
    }
    *out = m_model.GetLocalToWorld();
    return false;
}

eDynamicModel* gcEntity::GetGeomFromEntity(cHandle handle) {
    gcEntity* e = dcast<gcEntity*>(handle.Get());
    return e ? &e->m_model : nullptr;
}

void gcEntity::GetVecToPoint(int node, const mVec3& point, mVec3* out) const {
    *out = point - NodePosition(this, node);
}

// Points from this entity's node to the other's.
void gcEntity::GetVecToEntityHelper(int node, const gcEntity* other, int otherNode, mVec3* out) const {
    *out = NodePosition(other, otherNode) - NodePosition(this, node);
}

// --- Aiming ----------------------------------------------------------------------------------

float gcEntity::CalcLobAngle(const mVec3& from, const mVec3& to, float* speed, float gravityScale, bool high,
                             bool timeFromSpeed, bool apex) const {
    const float g = gravityScale * gcEntityHooks::GravityZ();
    const mVec3 d = to - from;
    const float h = mSqrt(d.x * d.x + d.y * d.y);
    // Speed 0 would divide by zero in the flight time, and a target straight above or below in the
    // quadratic. Both give pitch 0 and leave the speed alone.
    if (*speed == 0.0f || h <= 0.001f) return 0.0f;
    // Flight time is the straight distance over the given speed, and the launch is fitted to it.
    // With g -10, a level target 30 away and speed 15, t is 2, vh 15 and vz 10, so speed becomes
    // about 18.03 and the pitch about 33.7 degrees.
    if (timeFromSpeed) {
        const float t = d.Length() / *speed;
        const float vh = h / t;
        const float vz = (d.z - 0.5f * g * t * t) / t;
        *speed = mSqrt(vh * vh + vz * vz);
        return mATan2(vz, vh);
    }
    if (apex) {
        // Only an arc that rises to the target has an apex there: a target below, or
        // no downward gravity, aims straight rather than taking a root of a negative.
        const float rise = -2.0f * g * d.z;
        if (rise <= 0.0f || g >= 0.0f) return LinePitch(d, h);
        // The arc peaks at the target. With g -10, a rise of 5 and 10 across, vz is 10, t is 1 and
        // vh is 10: speed becomes about 14.14 at 45 degrees. The speed passed in counts only as
        // being non-zero.
        const float vz = mSqrt(rise);
        const float t = -vz / g;
        const float vh = h / t;
        *speed = mSqrt(vh * vh + vz * vz);
        return mATan2(vz, vh);
    }
    // With the speed fixed, the tangent of the pitch solves a quadratic. For g -10, speed 20 and a
    // level target 20 away the roots are about 0.27 and 3.73, a flat 15 degrees or a high 75. A
    // target out of reach has no root and is aimed at in a straight line.
    const float s2 = *speed * *speed;
    float r0, r1;
    if (!mSolveQuadratic(-0.5f * g * h, -s2, (-g * h * h + 2.0f * d.z * s2) / (2.0f * h), &r0, &r1))
        return LinePitch(d, h);
    const float a0 = mATan(r0);
    const float a1 = mATan(r1);
    return high ? (a0 > a1 ? a0 : a1) : (a0 < a1 ? a0 : a1);
}

// Finds when a shot at the given speed meets the moving target. For a target 30 away receding at 5
// and a shot at 20, the roots are 2 and -1.2; t is 2 and the point lies 40 away.
float gcEntity::CalcLeadingPosition(const mVec3& shooterPos, const mVec3& shooterVel, const mVec3& targetPos,
                                    const mVec3& targetVel, float speed, mVec3* out) {
    const mVec3 v = targetVel - shooterVel;
    const mVec3 p = targetPos - shooterPos;
    float r0, r1;
    const int roots = mSolveQuadratic(v.Dot(v) - speed * speed, 2.0f * v.Dot(p), p.Dot(p), &r0, &r1);
    float t;
    // With no meeting, or only meetings in the past, the target's present position is returned
    // with time 0.
    if (roots == 0 || (r0 < 0.0f && r1 < 0.0f)) {
        *out = targetPos;
        return 0.0f;
    }
    // Of two future meetings the earlier is taken; otherwise the one root that is not negative.
    if (r0 >= 0.0f && r1 >= 0.0f)
        t = r0 < r1 ? r0 : r1;
    else
        t = r0 >= 0.0f ? r0 : r1;
    *out = targetPos + targetVel * t;
    return t;
}

// The shooter counts as standing still, even if this entity moves. The vector starts at this
// entity's node and is not normalised; the result is the flight time, 0 when there is no meeting.
float gcEntity::GetLeadingVecToEntity(int node, const gcEntity* other, int otherNode, float speed, mVec3* out) const {
    const mVec3 from = NodePosition(this, node);
    mVec3 velocity;
    other->GetVelocity(&velocity);
    mVec3 lead;
    const float t = CalcLeadingPosition(from, mVec3{0.0f, 0.0f, 0.0f}, NodePosition(other, otherNode), velocity, speed,
                                        &lead);
    *out = lead - from;
    return t;
}
