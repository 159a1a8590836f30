// Entity moves, path following and attractors as script actions.
#include "script-nodes/entity/gcEntityMoveNodes.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcRigidBodyController.h"
#include "game/gcCamera.h"
#include "math/mMath.h"
#include "render/eCamera.h"
#include "script-nodes/entity/gcEntityNodeHooks.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

// Carries out three script actions on an entity: moving it to a computed frame, sending its
// controller along a path, and setting or clearing its attractor. Read fills a node from a
// versioned block, AssignCopy duplicates it and VisitReferences walks what it refers to, so a new
// desired member needs a line in all three. Evaluate then resolves the entities and expressions
// afresh and reports 1.0 or 0.0. A move works out the target frame, the offset axes and the final
// orientation in that order, then applies the result to a locally controlled entity or hands a
// request to the installed hook. Paths and attractors ask for the entity with GetLocalOnly and
// send no request.
cDEFINE_TYPE(gcDoEntityMoveToPoint, gcAction, 220, "Entity Move To", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntityAssignPath, gcAction, 125, "Entity Assign Path", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntitySetAttractor, gcAction, 507, "Entity Set Attractor", nullptr, nullptr, 4, 0);

// Null is a constant initialiser, so it is in place before dynamic initialisation starts and
// cannot wipe out a hook installed early by another static object.
void (*gcEntityNodeHooks::s_sendMoveTo)(const gcEntityMoveRequest& request) = nullptr;

namespace move_nodes {

// "%s%i" when the index has an expression, else the name.
void NodeName(cName* out, const cName& name, const gcDesiredValue& index) {
    // What counts is whether an expression exists, not its value: "bone" with an index of 2.7
    // becomes "bone2", and with an index of 0 it becomes "bone0".
    if (index.IsEmpty())
        *out = name;
    else
        gcSetNodeName(*out, name.Get(), gcTruncate(index.Evaluate()));
}

// The caller gets no word on whether a hook was there, so a networked move evaluates to 1.0 in
// both cases.
void SendMove(const gcEntityMoveRequest& request) {
    if (gcEntityNodeHooks::s_sendMoveTo) gcEntityNodeHooks::s_sendMoveTo(request);
}

}  // namespace move_nodes

using move_nodes::NodeName;

// --- Move To ---------------------------------------------------------------------------------

gcDoEntityMoveToPoint::gcDoEntityMoveToPoint(cBase* owner)
    : gcAction(owner),
      m_entity(this),
      m_point(this),
      m_target(this),
      m_time(this),
      m_heading(this),
      m_pitch(this),
      m_offset{gcDesiredValue(this), gcDesiredValue(this), gcDesiredValue(this)},
      m_nodeIndex(this),
      m_roll(this),
      m_final{gcDesiredValue(this), gcDesiredValue(this), gcDesiredValue(this)},
      m_camera(this),
      m_rates{gcDesiredValue(this), gcDesiredValue(this), gcDesiredValue(this)} {}

// The sequence of reads is the file layout and has to stay as it is. Fields that a block's version
// lacks keep what the members already hold.
bool gcDoEntityMoveToPoint::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 5, 9, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        m_entity.Read(file, pool);
        m_point.Read(file, pool);
        m_target.Read(file, pool);
        // The read stands to the left of && so that it still runs after an earlier failure.
        // Swapped round, short-circuiting would skip the field and the ones after it would be read
        // from the wrong place.
        ok = m_time.Read(block) && ok;
        ok = m_heading.Read(block) && ok;
        ok = m_pitch.Read(block) && ok;
        for (gcDesiredValue& v : m_offset) ok = v.Read(block) && ok;
        block.Read(m_nTargetKind);
        block.Read(m_nFlags);
        m_node.Read(block);
        // Lowering the name once at load means GetNodeFrame looks sub-objects up by a lower-case
        // name, however the file spells it.
        m_node.ToLower();
        ok = m_nodeIndex.Read(block) && ok;
        block.Read(m_bNetworked);
        if (version >= 6) {
            block.Read(m_nOrientSource);
            block.Read(m_nFinalOrientSource);
            ok = m_roll.Read(block) && ok;
            for (gcDesiredValue& v : m_final) ok = v.Read(block) && ok;
        } else if (m_nFlags & kKeepOrientation) {
            // Source 0 makes Evaluate take the offset axes from the entity's current basis, so the
            // offsets of such a block run along the entity's own axes instead of the target's.
            m_nOrientSource = 0;
        }
        // The version tests add up: a version-7 block ends after the camera and a version-8 block
        // after the rates. Both leave the orient methods alone, which is kReplace on a new node.
        if (version >= 7) m_camera.Read(file, pool);
        if (version >= 8)
            for (gcDesiredValue& v : m_rates) ok = v.Read(block) && ok;
        if (version >= 9) {
            block.Read(m_nOrientMethod);
            block.Read(m_nFinalOrientMethod);
        }
        return ok;
    });
}

void gcDoEntityMoveToPoint::AssignCopy(const cBase* source) {
    // A source of another type makes the cast fail and leaves this node untouched.
    const gcDoEntityMoveToPoint* o = dcast<const gcDoEntityMoveToPoint*>(source);
    if (!o) return;
    AssignAction(*o);
    m_entity = o->m_entity;
    m_point = o->m_point;
    m_target = o->m_target;
    m_time = o->m_time;
    m_heading = o->m_heading;
    m_pitch = o->m_pitch;
    for (int i = 0; i < 3; ++i) m_offset[i] = o->m_offset[i];
    m_nTargetKind = o->m_nTargetKind;
    m_nFlags = o->m_nFlags;
    m_node = o->m_node;
    m_nodeIndex = o->m_nodeIndex;
    m_bNetworked = o->m_bNetworked;
    m_nOrientSource = o->m_nOrientSource;
    m_nFinalOrientSource = o->m_nFinalOrientSource;
    m_roll = o->m_roll;
    for (int i = 0; i < 3; ++i) m_final[i] = o->m_final[i];
    m_camera = o->m_camera;
    for (int i = 0; i < 3; ++i) m_rates[i] = o->m_rates[i];
    m_nOrientMethod = o->m_nOrientMethod;
    m_nFinalOrientMethod = o->m_nFinalOrientMethod;
}

void gcDoEntityMoveToPoint::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    // The base class is given the caller's `from`, while the members below name this node as the
    // one that refers to them.
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_point, mask, this, callback, user, options);
    cVisitReference(&m_target, mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
    m_heading.VisitReferences(mask, this, callback, user, options);
    m_pitch.VisitReferences(mask, this, callback, user, options);
    for (const gcDesiredValue& v : m_offset) v.VisitReferences(mask, this, callback, user, options);
    m_nodeIndex.VisitReferences(mask, this, callback, user, options);
    m_roll.VisitReferences(mask, this, callback, user, options);
    for (const gcDesiredValue& v : m_final) v.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
    for (const gcDesiredValue& v : m_rates) v.VisitReferences(mask, this, callback, user, options);
}

void gcDoEntityMoveToPoint::GetEntityNode(cName* out) const { NodeName(out, m_node, m_nodeIndex); }

// Turns the basis in place by one of three methods. Evaluate uses it twice, first for the offset
// axes and then for the final orientation.
void gcDoEntityMoveToPoint::ApplyAngles(mBasis* b, int method, const gcDesiredValue& h, const gcDesiredValue& p,
                                        const gcDesiredValue& r) {
    switch (method) {
        case kReplace: {
            float bh, bp, br;
            b->GetHPR(&bh, &bp, &br);
            // An empty expression keeps the angle the basis already has. With angles (30, 10, 0)
            // and just a heading of 90 given, the result is (90, 10, 0).
            if (!h.IsEmpty()) bh = h.Evaluate();
            if (!p.IsEmpty()) bp = p.Evaluate();
            if (!r.IsEmpty()) br = r.Evaluate();
            b->SetHPR(bh, bp, br);
            break;
        }
        case kAdd: {
            float bh, bp, br;
            b->GetHPR(&bh, &bp, &br);
            // Heading and roll go through mAdjustHeading after the sum, but pitch is clamped to
            // straight up or down: 80 plus 20 gives 90, not 100.
            b->SetHPR(mAdjustHeading(bh + h.Evaluate()), mClamp(bp + p.Evaluate(), -90.0f, 90.0f),
                      mAdjustHeading(br + r.Evaluate()));
            break;
        }
        case kRotateWithin: {
            mBasis turn;
            turn.SetHPR(h.Evaluate(), p.Evaluate(), r.Evaluate());
            // Xform writes into b, so the old basis is copied first to serve as the frame the turn
            // is expressed in. The turn therefore happens about the basis's own axes, not the
            // world's.
            const mBasis before = *b;
            b->Xform(turn, before);
            break;
        }
        default: break;
    }
}

// Handles the kinds whose frame can be worked out without a target entity. kEntityNode falls to
// the default and is refused here, because Evaluate sends it to GetNodeFrame.
bool gcDoEntityMoveToPoint::GetTargetFrame(const gcEntity*, mOCS* out) const {
    switch (m_nTargetKind) {
        case kPoint: {
            const ePoint* point = m_point.Get(true);
            if (!point) return false;
            *out = point->GetFrame();
            return true;
        }
        case kEventTransform: {
            // The transform belongs to the event being run, so outside an event, or in one that
            // carries no transform, the move is refused and Evaluate returns 0.0.
            const gcEventParams* params = gcEvent::GetCurParams();
            if (!params || !params->m_pTransform) return false;
            *out = *params->m_pTransform;
            return true;
        }
        case kCamera: {
            const gcCamera* cam = m_camera.Get(true);
            if (!cam) return false;
            out->basis.SetHPR(cam->GetRotation());
            out->position = cam->GetPosition();
            return true;
        }
        case kScreenPoint: {
            const gcCamera* cam = m_camera.Get(true);
            if (!cam) return false;
            const eCamera& view = cam->GetUpdateCamera();
            mVec3 at;
            // For this kind m_offset changes meaning: [0] and [2] are the screen coordinates and
            // [1] is a distance into the scene. Evaluate skips its own offset step for that
            // reason.
            view.XformScreenToWorld(mVec2(m_offset[0].Evaluate(), m_offset[2].Evaluate()), &at);
            out->basis = view.GetCameraToWorld().basis;
            out->position = at;
            // In a perspective view the line of sight differs from point to point, so the basis is
            // turned to look from the camera through this one. In an orthographic view the sight
            // lines are parallel and the camera's own axes already fit.
            if (!view.IsOrtho()) {
                mVec3 dir = at - view.GetPosition();
                // A point on the camera itself keeps the view's axes.
                if (dir.Normalize() > 0.0f) out->basis.SetDir(dir, view.GetCameraToWorld().basis.Z);
            }
            // The distance counts from the unprojected point, not from the camera: a value of 5
            // puts the result 5 units beyond that point along the sight line.
            if (!m_offset[1].IsEmpty()) out->position = out->position + out->basis.Y * m_offset[1].Evaluate();
            return true;
        }
        default: return false;
    }
}

// Finds the frame of the target entity or of one of its nodes. For a lerp that should follow the
// node it also starts or sends the move itself and sets `tracked`, after which the caller has
// nothing left to do.
bool gcDoEntityMoveToPoint::GetNodeFrame(gcEntity* entity, bool lerp, bool smooth, cTimeValue time, mOCS* out,
                                         bool* tracked) const {
    *tracked = false;
    gcEntity* target = m_target.Get(true);
    if (!target) return false;
    const bool noName = m_node.IsEmpty();
    // With neither a name nor an index the node stays -1, and that value goes on to LerpTo or the
    // request together with the target.
    int node = -1;
    if (noName && m_nodeIndex.IsEmpty()) {
        *out = target->GetLocalToWorld();
    } else if (noName) {
        node = gcTruncate(m_nodeIndex.Evaluate());
        // A negative index is refused because -1 already stands for the target without a node.
        // Truncation comes first, so -0.5 becomes 0 and passes.
        if (node < 0) return false;
        target->GetModel().GetSubObjectToWorld(node, out);
    } else {
        cName name;
        GetEntityNode(&name);
        node = target->GetModel().GetSubObjectIndex(name, 0);
        target->GetModel().GetSubObjectToWorld(node, out);
    }
    // A snap needs just the frame of this moment. kWhereNodeIsNow asks the same of a lerp, which
    // then heads for a fixed frame through the rest of Evaluate.
    if (!lerp || (m_nFlags & kWhereNodeIsNow)) return true;

    // Tracking: the node is followed while it moves; no frame is computed.
    *tracked = true;
    const bool keep = (m_nFlags & kKeepOrientation) != 0;
    const bool world = (m_nFlags & kSnapHeightWorld) != 0;
    const bool up = (m_nFlags & kSnapHeightUp) != 0;
    const short n = static_cast<short>(node);
    // An entity that is neither locally controlled nor marked as networked is left where it is,
    // yet the move still counts as tracked.
    if (entity->IsLocallyControlled()) {
        if (smooth)
            entity->SmoothLerpTo(target, n, m_rates[0].Evaluate(), m_rates[1].Evaluate(), m_rates[2].Evaluate(), keep,
                                 world, up);
        else
            entity->LerpTo(target, n, time, keep, world, up);
    } else if (m_bNetworked) {
        gcEntityMoveRequest r;
        r.kind = smooth ? gcEntityMoveRequest::kSmoothLerp : gcEntityMoveRequest::kLerp;
        r.entity = entity;
        // The request's transform stays at identity, since a tracking move is described by its
        // target and node instead.
        r.target = target;
        r.node = n;
        r.time = time;
        // The rates are evaluated for a smooth lerp; a plain one leaves them at zero and goes by
        // the time.
        if (smooth)
            for (int i = 0; i < 3; ++i) r.rates[i] = m_rates[i].Evaluate();
        // The receiver hands them on as first, third, second.
        r.lerpFlags[0] = keep;
        r.lerpFlags[1] = up;
        r.lerpFlags[2] = world;
        move_nodes::SendMove(r);
    }
    return true;
}

// The order of steps matters: the lerp mode is settled before GetNodeFrame may act on it, the
// offset axes are built before the offsets are added, and the final orientation comes last because
// it may reuse those axes.
float gcDoEntityMoveToPoint::Evaluate() const {
    gcEntity* e = m_entity.Get(true);
    // An attached entity is refused along with a missing one.
    if (!e || e->IsAttached()) return 0.0f;

    bool lerp = (m_nFlags & kLerp) != 0;
    // kSmooth counts only together with kLerp; on its own the move is a snap.
    bool smooth = lerp && (m_nFlags & kSmooth) != 0;
    const cTimeValue time = gcSecondsToTicks(m_time.Evaluate());
    if (smooth) {
        // The negated test also catches a NaN rate. Flags 0x21 with a first rate of 0 thus end as
        // a snap, not as a lerp that could make no progress.
        if (!(m_rates[0].Evaluate() > 0.0f)) lerp = smooth = false;
    } else if (lerp && time <= 0) {
        // A plain lerp without a positive duration becomes a snap.
        lerp = false;
    }

    mOCS t = mOCS::Identity();
    if (m_nTargetKind == kEntityNode) {
        bool tracked = false;
        if (!GetNodeFrame(e, lerp, smooth, time, &t, &tracked)) return 0.0f;
        // The move is already under way towards the node itself, so the angles, offsets and final
        // orientation below play no part in it.
        if (tracked) return 1.0f;
    } else if (!GetTargetFrame(e, &t)) {
        return 0.0f;
    }

    const mOCS& current = e->GetLocalToWorld();
    // b holds the axes the offsets are measured along: the entity's own for source 0, the target's
    // for other values. With source 1 and no angles, an offset of 2 in [1] moves the point 2 units
    // along the target's Y axis.
    mBasis b = m_nOrientSource == 0 ? current.basis : t.basis;
    ApplyAngles(&b, m_nOrientMethod, m_heading, m_pitch, m_roll);

    // A screen point has used up m_offset in GetTargetFrame. Adding it again would take screen
    // coordinates for world distances.
    if (m_nTargetKind != kScreenPoint) {
        if (!m_offset[0].IsEmpty()) t.position = t.position + b.X * m_offset[0].Evaluate();
        if (!m_offset[1].IsEmpty()) t.position = t.position + b.Y * m_offset[1].Evaluate();
        if (!m_offset[2].IsEmpty()) t.position = t.position + b.Z * m_offset[2].Evaluate();
    }
    if (m_nFlags & (kSnapHeightUp | kSnapHeightWorld)) {
        // The flags are tested separately, one lifting along b's Z axis and the other along world
        // z. With both set, an upright b and a height of 0.9, the point rises by 1.8.
        const float height = e->GetModel().GetColliderSnapHeight();
        if (m_nFlags & kSnapHeightUp) t.position = t.position + b.Z * height;
        if (m_nFlags & kSnapHeightWorld) t.position.z += height;
    }

    const bool keep = (m_nFlags & kKeepOrientation) != 0;
    if (keep) {
        // Keeping the orientation overrides the final source and the final angles; the other
        // branch is not entered.
        t.basis = current.basis;
    } else {
        // Source 0 takes the entity's present basis and 2 the offset axes, turned by heading,
        // pitch and roll. Another value, such as 1, leaves the target's basis in t.
        if (m_nFinalOrientSource == 0)
            t.basis = current.basis;
        else if (m_nFinalOrientSource == 2)
            t.basis = b;
        if (!m_final[0].IsEmpty() || !m_final[1].IsEmpty() || !m_final[2].IsEmpty())
            ApplyAngles(&t.basis, m_nFinalOrientMethod, m_final[0], m_final[1], m_final[2]);
    }

    if (lerp) {
        // A lerp to a fixed frame runs where the entity is locally controlled. The lerp kinds of a
        // request describe a target node, so none is sent from here.
        if (!e->IsLocallyControlled()) return 1.0f;
        // A rigid body as primary controller refuses this lerp. Snaps and node-tracking lerps do
        // not pass through this test.
        if (e->GetPrimaryController<gcRigidBodyController>()) return 0.0f;
        if (smooth)
            e->SmoothLerpTo(t, m_rates[0].Evaluate(), m_rates[1].Evaluate(), m_rates[2].Evaluate(), keep);
        else
            e->LerpTo(t, time, keep);
        return 1.0f;
    }
    const bool snapFlag = (m_nFlags & kSnapFlag) != 0;
    if (e->IsLocallyControlled()) {
        e->SnapTo(t, true, true, snapFlag);
    } else if (m_bNetworked) {
        // A snap travels as the finished frame. Angles, offsets and heights are already worked
        // into it, so the receiver needs no target.
        gcEntityMoveRequest r;
        r.kind = gcEntityMoveRequest::kSnap;
        r.entity = e;
        r.transform = t;
        r.node = 0;
        r.snap = snapFlag;
        move_nodes::SendMove(r);
    }
    return 1.0f;
}

// --- Assign Path -----------------------------------------------------------------------------

gcDoEntityAssignPath::gcDoEntityAssignPath(cBase* owner)
    : gcAction(owner),
      m_entity(this),
      m_path(this),
      m_start(this),
      m_end(this),
      m_onCompleted(this, "OnCompleted"),
      m_startChannel(this),
      m_endChannel(this) {}

bool gcDoEntityAssignPath::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 2, 3, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        // The stored word replaces the default of 6, that is 0x2 and 0x4, two of the flags
        // Evaluate hands straight to FollowPath.
        block.Read(m_nFlags);
        m_entity.Read(file, pool);
        m_path.Read(file, pool);
        ok = m_start.Read(block) && ok;
        ok = m_end.Read(block) && ok;
        block.Read(m_onCompleted);
        if (version >= 3) {
            ok = m_startChannel.Read(block) && ok;
            ok = m_endChannel.Read(block) && ok;
        }
        return ok;
    });
}

void gcDoEntityAssignPath::AssignCopy(const cBase* source) {
    const gcDoEntityAssignPath* o = dcast<const gcDoEntityAssignPath*>(source);
    if (!o) return;
    AssignAction(*o);
    m_nFlags = o->m_nFlags;
    m_entity = o->m_entity;
    m_path = o->m_path;
    m_start = o->m_start;
    m_end = o->m_end;
    m_onCompleted = o->m_onCompleted;
    m_startChannel = o->m_startChannel;
    m_endChannel = o->m_endChannel;
}

void gcDoEntityAssignPath::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_path, mask, this, callback, user, options);
    m_start.VisitReferences(mask, this, callback, user, options);
    m_end.VisitReferences(mask, this, callback, user, options);
    // The completion event is visited like the desired members, so that whatever it refers to is
    // reached through this node.
    cVisitReference(&m_onCompleted, mask, this, callback, user, options);
    m_startChannel.VisitReferences(mask, this, callback, user, options);
    m_endChannel.VisitReferences(mask, this, callback, user, options);
}

float gcDoEntityAssignPath::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    gcEntityController* c = gcGetPrimaryController(e, gcEntityController::Type());
    if (!c) return 0.0f;
    // Cancelling is settled before the path is looked up, so a cancel node works with no path
    // assigned.
    if (GetFlag(kCancel)) {
        c->CancelFollowPath();
        return 1.0f;
    }
    const ePath* path = m_path.Get(true);
    if (!path) return 0.0f;

    float s = m_start.Evaluate();
    // Start and end are fractions of the path from 0 to 1; without an end expression the entity
    // goes all the way.
    float end = m_end.IsEmpty() ? 1.0f : m_end.Evaluate();
    // Rounding picks the nearer end of the path, with the middle going to the start: 0.7 becomes
    // 1.0 and 0.5 becomes 0.0.
    if (GetFlag(kRoundEnd) && end != 0.0f && end != 1.0f) end = end > 0.5f ? 1.0f : 0.0f;
    const int startChannel = gcTruncate(m_startChannel.Evaluate());
    // Unless the flag asks for a separate end channel, the path is followed on the start channel
    // throughout, and m_endChannel is not evaluated.
    const int endChannel = GetFlag(kUseEndChannel) ? gcTruncate(m_endChannel.Evaluate()) : startChannel;
    s = mClamp(s, 0.0f, 1.0f);
    end = mClamp(end, 0.0f, 1.0f);
    // The two rounding and closest-point flags go along with the four numbered ones. An empty
    // completion event is passed as null, otherwise as a pointer to this node's own member.
    c->FollowPath(path, startChannel, endChannel, s, end, GetFlag(0x2), GetFlag(0x1), GetFlag(0x4), GetFlag(0x10),
                  GetFlag(0x20), GetFlag(kRoundEnd), GetFlag(kFromClosest),
                  m_onCompleted.IsEmpty() ? nullptr : &m_onCompleted);
    return 1.0f;
}

// --- Set Attractor ---------------------------------------------------------------------------

gcDoEntitySetAttractor::gcDoEntitySetAttractor(cBase* owner)
    : gcAction(owner),
      m_entity(this, gcDesiredEntityHelper::kNone),
      m_attractor(this, gcDesiredEntityHelper::kNone),
      m_nodeIndex(this) {}

bool gcDoEntitySetAttractor::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nOperation);
        m_entity.Read(file, pool);
        m_attractor.Read(file, pool);
        m_node.Read(block);
        // Lowered at load as in the move node, so the name built in Evaluate is lower case too.
        m_node.ToLower();
        return m_nodeIndex.Read(block);
    });
}

void gcDoEntitySetAttractor::AssignCopy(const cBase* source) {
    const gcDoEntitySetAttractor* o = dcast<const gcDoEntitySetAttractor*>(source);
    if (!o) return;
    AssignAction(*o);
    m_nOperation = o->m_nOperation;
    m_entity = o->m_entity;
    m_attractor = o->m_attractor;
    m_node = o->m_node;
    m_nodeIndex = o->m_nodeIndex;
}

void gcDoEntitySetAttractor::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                             unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_attractor, mask, this, callback, user, options);
    m_nodeIndex.VisitReferences(mask, this, callback, user, options);
}

// Once the entity is found the result is 1.0, even if the attractor is missing, the entity has no
// common controller state or the operation is unknown.
float gcDoEntitySetAttractor::Evaluate() const {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    gcEntityControllerCommonState* s = e->GetCommonControllerState();
    if (m_nOperation == kSet) {
        gcEntity* a = m_attractor.Get(true);
        // A missing attractor entity leaves the present one in place; removing it takes the kClear
        // operation.
        if (a && s) {
            // An index without a name picks the overload that takes a number, so 3.9 means node 3.
            // With the name "hook" the same index gives the name "hook3", and with neither the
            // name passed is empty.
            if (m_node.IsEmpty() && !m_nodeIndex.IsEmpty()) {
                s->SetAttractor(a, gcTruncate(m_nodeIndex.Evaluate()));
            } else {
                cName name;
                NodeName(&name, m_node, m_nodeIndex);
                s->SetAttractor(a, name);
            }
        }
    } else if (m_nOperation == kClear && s) {
        s->SetAttractor(nullptr, cName());
    }
    return 1.0f;
}
