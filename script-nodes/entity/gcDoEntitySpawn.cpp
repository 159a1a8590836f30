// The spawn action.
#include "script-nodes/entity/gcDoEntitySpawn.h"

#include <cmath>

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "game/gcCamera.h"
#include "math/mMath.h"
#include "navigation/ePoint.h"
#include "physics/eDynamicModel.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"

// Builds an entity from a template during an event, places it and optionally launches it. Evaluate
// creates the instance first, then picks a source frame by location kind and hands it to
// SpawnFrom, which works out position, aim, spread, orientation and velocity in that order.
// Attaching is the exception: it goes straight to the parent and skips SpawnFrom. A false result
// from any stage makes Evaluate put the new entity on the destroy list and clear the event's temp
// object slot. The current event supplies both the optional transform and the stack data that
// holds the slot.
cDEFINE_TYPE(gcDoEntitySpawn, gcAction, 224, "Entity Spawn", nullptr, nullptr, 4, 0);

namespace {

using Spawn = gcDoEntitySpawn;

// Gives null when no event is running or the event carries no transform. Both users treat null as
// failure: the event location kind leaves the spawn unplaced, and the event aim mode makes
// SpawnFrom return false. The transform belongs to the event, so it is read at once and not kept.
const mOCS* EventTransform() {
    const gcEventParams* params = gcEvent::GetCurParams();
    return params ? params->m_pTransform : nullptr;
}

// Heading and pitch of a direction: atan2(-x, y) in (-180, 180], asin(z).
void HeadingPitch(const mVec3& d, float* h, float* p) {
    mVec3 unit = d;
    // A zero direction has no heading, so it is forced to the zero vector, which yields heading 0
    // and pitch 0 instead of dividing by zero. For comparison, (1, 0, 0) gives atan2(-1, 0), a
    // heading of -90.
    if (unit.Normalize() <= 0.0f) unit = mVec3(0.0f, 0.0f, 0.0f);
    *h = mRadToDeg(std::atan2(-unit.x, unit.y));
    // A direction straight back along -Y with x of +0 gives atan2(-0, -1), which is -180. Adding a
    // turn makes it 180, so that one direction has a single heading.
    if (*h <= -180.0f) *h += 360.0f;
    *p = mASin(mClamp(unit.z, -1.0f, 1.0f));
}

// The frame of a node of the entity: an index alone names a node number (a negative
// one fails); otherwise the node of the name (with the index as its suffix), else
// the template's second default node; with `strict` a name that is not found fails,
// and a name still empty means the entity's own frame.
bool NodeFrame(const gcEntity* e, const cName& name, const gcDesiredValue& index, const gcEntityTemplate* spawned,
               bool strict, mOCS* out) {
    const eDynamicModel& model = e->GetModel();
    int node;
    // With no name the index is a node number in the model. With a name it is a suffix handled by
    // GetNode, so the two uses must be told apart before anything is looked up.
    if (name.GetLength() == 0 && !index.IsEmpty()) {
        node = gcTruncate(index.Evaluate());
        if (node < 0) return false;
    } else {
        cName full;
        Spawn::GetNode(&full, name, index);
        // Reached with an empty name only when the index is empty too, since an index with a name
        // always yields text. The node name then comes from the template passed in, though it is
        // looked up on the model of e.
        if (full.GetLength() == 0 && spawned) full = spawned->m_secondNode;
        node = full.GetLength() == 0 ? -1 : model.GetSubObjectIndex(full, 0);
        // Without strict, a name that is not found keeps node at -1 and the entity's own frame is
        // used. Spawning at a node is strict; aiming at an entity is not, so a missing aim node
        // still gives a target.
        if (strict && full.GetLength() != 0 && node < 0) return false;
    }
    model.GetSubObjectToWorld(node, out);
    return true;
}

// d moved by a whole turn towards zero when it lies beyond half a turn.
float LimitDelta(float h, float from) {
    float d = mAdjustHeading(h) - from;
    // Keeps the comparison on the short way round: a difference of 340 becomes -20, and -200
    // becomes 160. Without this a small turn across the 180 seam would look larger than nearly any
    // limit.
    if (mAbs(d) > 180.0f) d += d > 0.0f ? -360.0f : 360.0f;
    return d;
}

}  // namespace

// The initialisers follow the declaration order in the header, which is the order C++ constructs
// members in. Each expression and reference member receives this action as its owner; the plain
// flags and kinds take their defaults from the header.
Spawn::gcDoEntitySpawn(cBase* owner)
    : gcAction(owner),
      m_template(this),
      m_locationPoint(this),
      m_locationEntity(this),
      m_locationNodeIndex(this),
      m_launchSpeed(this),
      m_aimEntity(this, gcDesiredEntityHelper::kNone),
      m_aimNodeIndex(this),
      m_headingLimit(this),
      m_pitchLimit(this),
      m_headingTolerance(this),
      m_pitchTolerance(this),
      m_lobGravityScale(this),
      m_headingOffset(this),
      m_pitchOffset(this),
      m_rollOffset(this),
      m_aimPoint(this),
      m_finalHeading(this),
      m_finalPitch(this),
      m_finalRoll(this),
      m_frameHeading(this),
      m_framePitch(this),
      m_fadeInTime(this),
      m_offsetY(this),
      m_offsetX(this),
      m_offsetZ(this),
      m_frameRoll(this),
      m_locationCamera(this),
      m_inheritVelocity(this) {}

// The index is truncated, not rounded: the name "barrel" with an index of 2.7 gives "barrel2". An
// empty index leaves the name as it is, including an empty one, which callers must handle.
void Spawn::GetNode(cName* out, const cName& name, const gcDesiredValue& index) {
    if (index.IsEmpty())
        *out = name;
    else
        gcSetNodeName(*out, name.Get(), gcTruncate(index.Evaluate()));
}

// The order of the reads is the file format, so a field can be added only behind a version check
// at its place in the stream. Fields that an older version lacks keep the values given at
// construction.
bool Spawn::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 15, 23, [&](cReadBlock& block, unsigned int version) {
        m_template.Read(file, pool);
        if (version >= 18) m_initialState.Read(block);
        block.Read(m_nLocationKind);
        m_locationPoint.Read(file, pool);
        m_locationEntity.Read(file, pool);
        m_locationNode.Read(block);
        // Node names are lowered once at load; GetNode later uses them unchanged.
        m_locationNode.ToLower();
        m_locationNodeIndex.Read(block);
        m_launchSpeed.Read(block);
        m_aimEntity.Read(file, pool);
        m_aimNode.Read(block);
        m_aimNode.ToLower();
        m_aimNodeIndex.Read(block);
        m_headingLimit.Read(block);
        m_pitchLimit.Read(block);
        block.Read(m_bFailOutsideLimits);
        block.Read(m_bActivate);
        block.Read(m_bStoreInTempObject);
        block.Read(m_nTempObjectSlot);
        m_headingTolerance.Read(block);
        m_pitchTolerance.Read(block);
        // The lead flag sits at this place only below version 20. From 20 on it is read further
        // down as a bool, so exactly one of the two reads runs for a given block.
        if (version < 20) {
            // Older blocks keep the lead flag as a whole word.
            int lead = 0;
            block.Read(lead);
            m_bLeadTarget = lead != 0;
        }
        m_lobGravityScale.Read(block);
        m_headingOffset.Read(block);
        m_pitchOffset.Read(block);
        m_rollOffset.Read(block);
        block.Read(m_nAimMode);
        m_aimPoint.Read(file, pool);
        block.Read(m_bLobHighArc);
        block.Read(m_bLobFlightTime);
        if (version >= 23) block.Read(m_bLobPeakAtTarget);
        // Blocks up to version 17 hold one more value ahead of the final heading. It has to be
        // consumed, or every later read would be shifted.
        if (version <= 17) m_finalHeading.SkipRead(block);
        m_finalHeading.Read(block);
        m_finalPitch.Read(block);
        if (version >= 17) {
            m_finalRoll.Read(block);
            m_frameHeading.Read(block);
            m_framePitch.Read(block);
        }
        m_fadeInTime.Read(block);
        m_offsetY.Read(block);
        if (version >= 16) block.Read(m_bSnapToColliderHeight);
        // Versions 19 and 20 carry one extra byte here that no member takes. Version 20 also has
        // the group below, so both conditions apply to it.
        if (version == 19 || version == 20) gcSkipByte(block);
        if (version >= 20) {
            block.Read(m_nOrientationMode);
            m_offsetX.Read(block);
            m_offsetZ.Read(block);
            m_frameRoll.Read(block);
            block.Read(m_bLeadTarget);
            m_locationCamera.Read(file, pool);
        }
        if (version >= 22) m_inheritVelocity.Read(block);
        return true;
    });
}

// A source of another type leaves this action untouched. The copy is written out member by member,
// so a new field must be added here as well as in Read.
void Spawn::AssignCopy(const cBase* source) {
    const Spawn* o = dcast<const Spawn*>(source);
    if (!o) return;
    AssignAction(*o);
    m_template = o->m_template;
    m_initialState = o->m_initialState;
    m_nLocationKind = o->m_nLocationKind;
    m_locationPoint = o->m_locationPoint;
    m_locationEntity = o->m_locationEntity;
    m_locationNode = o->m_locationNode;
    m_locationNodeIndex = o->m_locationNodeIndex;
    m_launchSpeed = o->m_launchSpeed;
    m_aimEntity = o->m_aimEntity;
    m_aimNode = o->m_aimNode;
    m_aimNodeIndex = o->m_aimNodeIndex;
    m_headingLimit = o->m_headingLimit;
    m_pitchLimit = o->m_pitchLimit;
    m_bFailOutsideLimits = o->m_bFailOutsideLimits;
    m_bActivate = o->m_bActivate;
    m_bStoreInTempObject = o->m_bStoreInTempObject;
    m_nTempObjectSlot = o->m_nTempObjectSlot;
    m_headingTolerance = o->m_headingTolerance;
    m_pitchTolerance = o->m_pitchTolerance;
    m_lobGravityScale = o->m_lobGravityScale;
    m_headingOffset = o->m_headingOffset;
    m_pitchOffset = o->m_pitchOffset;
    m_rollOffset = o->m_rollOffset;
    m_nAimMode = o->m_nAimMode;
    m_aimPoint = o->m_aimPoint;
    m_bLobHighArc = o->m_bLobHighArc;
    m_bLobFlightTime = o->m_bLobFlightTime;
    m_bLobPeakAtTarget = o->m_bLobPeakAtTarget;
    m_finalHeading = o->m_finalHeading;
    m_finalPitch = o->m_finalPitch;
    m_finalRoll = o->m_finalRoll;
    m_frameHeading = o->m_frameHeading;
    m_framePitch = o->m_framePitch;
    m_fadeInTime = o->m_fadeInTime;
    m_offsetY = o->m_offsetY;
    m_bSnapToColliderHeight = o->m_bSnapToColliderHeight;
    m_nOrientationMode = o->m_nOrientationMode;
    m_offsetX = o->m_offsetX;
    m_offsetZ = o->m_offsetZ;
    m_frameRoll = o->m_frameRoll;
    m_bLeadTarget = o->m_bLeadTarget;
    m_locationCamera = o->m_locationCamera;
    m_inheritVelocity = o->m_inheritVelocity;
}

// The base receives the caller's from, while the members are visited with this action as the
// referrer. A new member that can hold a reference or an expression must be added here; names,
// flags and kinds are not visited.
void Spawn::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                            unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_template, mask, this, callback, user, options);
    cVisitReference(m_initialState.GetHandle(), mask, this, callback, user, options);
    cVisitReference(&m_locationPoint, mask, this, callback, user, options);
    cVisitReference(&m_locationEntity, mask, this, callback, user, options);
    m_locationNodeIndex.VisitReferences(mask, this, callback, user, options);
    m_launchSpeed.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_aimEntity, mask, this, callback, user, options);
    for (const gcDesiredValue* v : {&m_aimNodeIndex, &m_headingLimit, &m_pitchLimit, &m_headingTolerance,
                                    &m_pitchTolerance, &m_lobGravityScale, &m_headingOffset, &m_pitchOffset,
                                    &m_rollOffset})
        v->VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_aimPoint, mask, this, callback, user, options);
    for (const gcDesiredValue* v : {&m_finalHeading, &m_finalPitch, &m_finalRoll, &m_frameHeading, &m_framePitch,
                                    &m_fadeInTime, &m_offsetY, &m_offsetX, &m_offsetZ, &m_frameRoll})
        v->VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_locationCamera, mask, this, callback, user, options);
    m_inheritVelocity.VisitReferences(mask, this, callback, user, options);
}

// Passing null clears the slot, which Evaluate does on each failure so that later actions do not
// pick up an entity from an earlier spawn. With storing off the slot is not touched at all.
void Spawn::Store(gcEntity* entity) const {
    if (!m_bStoreInTempObject) return;
    gcEventStackData* data = gcEvent::GetCurStackData();
    // The slot comes from data: only the five slots there are are written.
    if (!data || m_nTempObjectSlot < 0 || m_nTempObjectSlot >= gcEventStackData::kNumTempObjects) return;
    data->m_pTempObjects[m_nTempObjectSlot] = entity;
}

float Spawn::Evaluate() const {
    gcEntityTemplate* tmpl = m_template.Get(true);
    if (!tmpl) {
        Store(nullptr);
        return 0.0f;
    }
    // Resolved for every location kind, because the new instance is given a handle to it even when
    // it is placed at a point or a camera. Null is acceptable here; the attach and node kinds
    // check it themselves.
    gcEntity* location = m_locationEntity.Get(true);
    gcEntity* e = tmpl->CreateDynamicInstance(cGUID(), m_initialState, -1, cHandleT<gcEntity>(location));
    if (!e) {
        Store(nullptr);
        return 0.0f;
    }
    e->FadeIn(gcSecondsToTicks(m_fadeInTime.Evaluate()), true);

    bool ok = false;
    // Passed as the location velocity by the kinds that have no moving source, so nothing is
    // inherited there whatever the inherit factor is.
    const mVec3 still(0.0f, 0.0f, 0.0f);
    switch (m_nLocationKind) {
        case kEventTransform:
            if (const mOCS* at = EventTransform()) ok = SpawnFrom(e, *at, still);
            break;
        case kPoint:
            if (const ePoint* p = m_locationPoint.Get(true)) ok = SpawnFrom(e, p->GetFrame(), still);
            break;
        case kCamera:
            if (const gcCamera* cam = m_locationCamera.Get(true)) {
                mOCS f;
                f.basis.SetHPR(cam->GetRotation());
                f.position = cam->GetPosition();
                ok = SpawnFrom(e, f, still);
            }
            break;
        case kAttach:
            // Offsets, aim, spread, launch speed and final angles have no effect on an attached
            // entity, since SpawnFrom is not called. Activation is passed to the attach call
            // instead.
            if (location) {
                // The attach has its own say; the spawn stands either way.
                if (m_locationNode.GetLength() == 0 && !m_locationNodeIndex.IsEmpty()) {
                    e->AttachToParent(location, gcTruncate(m_locationNodeIndex.Evaluate()), mOCS::Identity(),
                                      m_bActivate);
                } else {
                    cName node;
                    GetNode(&node, m_locationNode, m_locationNodeIndex);
                    e->AttachToParent(location, node, mOCS::Identity(), m_bActivate);
                }
                ok = true;
            }
            break;
        case kAtNode:
            if (location && location->IsActive()) {
                mOCS f;
                if (NodeFrame(location, m_locationNode, m_locationNodeIndex, tmpl, true, &f)) {
                    // SpawnFrom takes heading, pitch and roll from this basis, and those angles
                    // are well defined only for perpendicular unit axes.
                    f.basis.Orthonormalize();
                    mVec3 velocity;
                    location->GetVelocity(&velocity);
                    ok = SpawnFrom(e, f, velocity);
                }
            }
            break;
        default: break;
    }
    if (!ok) {
        // The instance already exists when placement fails, so it must be given up here or it
        // would remain without a place.
        gcEntity::AddToDestroyList(e);
        Store(nullptr);
        return 0.0f;
    }
    Store(e);
    return 1.0f;
}

// Returns false only from the aiming part, before the entity has been moved, activated or given a
// velocity. From SnapTo on nothing can fail.
bool Spawn::SpawnFrom(gcEntity* e, const mOCS& frame, const mVec3& locationVelocity) const {
    mOCS f = frame;
    float fh, fp, fr;
    f.basis.GetHPR(&fh, &fp, &fr);
    // Each override replaces one angle of the source frame and leaves the others. The result is
    // the base for all that follows: the offset axes, the centre of the aim limits and the default
    // orientation.
    if (!m_frameHeading.IsEmpty()) fh = m_frameHeading.Evaluate();
    if (!m_framePitch.IsEmpty()) fp = m_framePitch.Evaluate();
    if (!m_frameRoll.IsEmpty()) fr = m_frameRoll.Evaluate();
    f.basis.SetHPR(fh, fp, fr);
    float speed = m_launchSpeed.Evaluate();

    mVec3 offset;
    // The offset is turned by the overridden frame, so an offset of 2 in Y moves the entity two
    // units along the frame's forward axis. The snap height below is added to world z, however the
    // frame is tilted.
    offset.Xform(mVec3(m_offsetX.Evaluate(), m_offsetY.Evaluate(), m_offsetZ.Evaluate()), f.basis);
    mVec3 at = f.position + offset;
    if (m_bSnapToColliderHeight) at.z += e->GetModel().GetColliderSnapHeight();

    mVec3 own(0.0f, 0.0f, 0.0f);
    const float inherit = m_inheritVelocity.Evaluate();
    if (inherit != 0.0f) own = locationVelocity * inherit;

    // Without an aim mode this stays the frame's basis, so the launch goes along the frame's Y
    // axis.
    mBasis aim = f.basis;
    if (m_nAimMode != kNoAim) {
        mVec3 target;
        mVec3 targetVelocity(0.0f, 0.0f, 0.0f);
        if (m_nAimMode == kAimEntity) {
            const gcEntity* a = m_aimEntity.Get(true);
            if (!a || !a->IsActive()) return false;
            mOCS node;
            if (!NodeFrame(a, m_aimNode, m_aimNodeIndex, e->GetTemplate(), false, &node)) return false;
            target = node.position;
            if (m_bLeadTarget) a->GetVelocity(&targetVelocity);
        } else if (m_nAimMode == kAimPoint) {
            const ePoint* p = m_aimPoint.Get(true);
            if (!p) return false;
            target = p->GetFrame().position;
        } else if (m_nAimMode == kAimEventTransform) {
            const mOCS* t = EventTransform();
            if (!t) return false;
            target = t->position;
        } else {
            return false;
        }

        mVec3 dir;
        // Inherited velocity also needs the intercept calculation, even against a target that is
        // not led, because it would carry the shot sideways. The target velocity is then zero.
        if (m_bLeadTarget || own != mVec3(0.0f, 0.0f, 0.0f)) {
            mVec3 intercept;
            const float t = gcEntity::CalcLeadingPosition(at, own, target, targetVelocity, speed, &intercept);
            // This is the intercept offset less the drift over the flight. With an intercept 100
            // ahead in Y, t of 2 and own of (5, 0, 0), the direction is (-10, 100, 0); the drift
            // of 10 brings the shot back on line. Without a positive time the direction is zero,
            // which becomes heading 0 and pitch 0.
            dir = t > 0.0f ? ((intercept - at) * (1.0f / t) - own) * t : mVec3(0.0f, 0.0f, 0.0f);
        } else {
            dir = target - at;
        }
        float h, p;
        HeadingPitch(dir, &h, &p);
        const float lob = m_lobGravityScale.Evaluate();
        // The lob replaces the pitch and keeps the heading. Speed is passed by address, so a speed
        // changed by the lob is the one used for the launch below.
        if (lob != 0.0f)
            p = e->CalcLobAngle(mVec3(0.0f, 0.0f, 0.0f), dir, &speed, lob, m_bLobHighArc, m_bLobFlightTime,
                                m_bLobPeakAtTarget);
        // An empty limit means no limit, whereas a limit of 0 holds the aim to the frame's
        // heading. With a frame heading of 30, a difference of 50 and a limit of 20, the result is
        // 50, or a failed spawn when the fail flag is set.
        if (!m_headingLimit.IsEmpty()) {
            const float limit = m_headingLimit.Evaluate();
            const float d = LimitDelta(h, fh);
            if (m_bFailOutsideLimits && mAbs(d) > limit) return false;
            h = fh + mClamp(d, -limit, limit);
        }
        if (!m_pitchLimit.IsEmpty()) {
            const float limit = m_pitchLimit.Evaluate();
            // Pitch is compared directly, without the wrap that heading needs.
            const float d = p - fp;
            if (m_bFailOutsideLimits && mAbs(d) > limit) return false;
            p = fp + mClamp(d, -limit, limit);
        }
        aim.SetHP(h, p);
    }

    // Offset plus a random share of the tolerance: offset 2, tolerance 10 and a draw of 0.25 give
    // 2 + 10 * 0.5 = 7. Heading and pitch draw separately. This comes after the limits, so spread
    // can carry the aim beyond them.
    const float hs = m_headingOffset.Evaluate() + m_headingTolerance.Evaluate() * (1.0f - 2.0f * mRand());
    const float ps = m_pitchOffset.Evaluate() + m_pitchTolerance.Evaluate() * (1.0f - 2.0f * mRand());
    if (hs != 0.0f || ps != 0.0f) {
        mBasis spread;
        spread.SetHPR(hs, ps, 0.0f);
        aim.Xform(spread, aim);
    }

    float h = fh, p = fp, r = fr;
    // In mode 0 the entity faces along its aim; in other modes it keeps the frame's angles while
    // still being launched along the aim. The final angles below change only how it is turned, not
    // its flight.
    if (m_nOrientationMode == 0) HeadingPitch(aim.Y, &h, &p);
    if (!m_finalHeading.IsEmpty()) h = m_finalHeading.Evaluate();
    if (!m_finalPitch.IsEmpty()) p = m_finalPitch.Evaluate();
    if (!m_finalRoll.IsEmpty()) r = m_finalRoll.Evaluate();
    // Added after the final roll, so the offset counts on top of an explicit roll too.
    r += m_rollOffset.Evaluate();
    f.basis.SetHPR(h, p, r);
    f.position = at;

    // The entity is placed before the activation call, so it does not become active at its
    // creation position.
    e->SnapTo(f, false, true, false);
    e->Activate(m_bActivate, false);

    // Launch and inherited velocity add up: speed 20 along Y with own of (5, 0, 0) gives (5, 20,
    // 0). A zero sum makes no SetVelocity call.
    const mVec3 velocity = (speed != 0.0f ? aim.Y * speed : mVec3(0.0f, 0.0f, 0.0f)) + own;
    if (velocity != mVec3(0.0f, 0.0f, 0.0f)) e->SetVelocity(velocity);
    return true;
}
