// Entity direction, distance and velocity as script values.
#include "script-nodes/entity/gcEntityGeometryValues.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "game/gcCamera.h"
#include "math/mQuat.h"
#include "navigation/ePoint.h"
#include "physics/eSimulatedController.h"
#include "physics/eDynamicModel.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"

// Turns entity transforms and motion into single script numbers: a direction angle, a distance or
// a velocity component. The direction and distance values follow one path: resolve the source
// entity and node to a frame, find a target frame and the vector to it, adjust that vector,
// optionally express it in one of the two frames, and reduce it to a float. The helpers in
// geometry_nodes serve both, so a change there moves both results. A source, or a chosen target,
// that cannot be resolved gives 0, which a script cannot tell from a real 0. The velocity value
// stands apart and needs only one entity.
cDEFINE_TYPE(gcValEntityDirection, gcValue, 240, "Entity Direction", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityDistance, gcValue, 229, "Entity Distance To", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityVelocity, gcValue, 311, "Entity Velocity", nullptr, nullptr, 4, 0);

namespace geometry_nodes {

const mVec3 kWorldUp(0.0f, 0.0f, 1.0f);

// A parameter that stands for `absent` when it holds no expression.
float ValueOr(const gcDesiredValue& value, float absent) { return value.IsEmpty() ? absent : value.Evaluate(); }

// Without an index the stored name is used as it is; with one, the truncated index and the stored
// name together make the node name.
void NodeName(const cName& stored, const gcDesiredValue& index, cName* out) {
    if (index.IsEmpty())
        *out = stored;
    else
        gcSetNodeName(*out, stored.Get(), gcTruncate(index.Evaluate()));
}

// The node of an entity's model a name and index pick; negative is the model itself.
int NodeIndex(const eDynamicModel& model, const cName& stored, const gcDesiredValue& index) {
    // An index without a name is the sub-object number itself, so 3 picks sub-object 3 with no
    // lookup. Once a name is stored, the index only helps to build the name that is looked up
    // below.
    if (stored.IsEmpty() && !index.IsEmpty()) return gcTruncate(index.Evaluate());
    cName name;
    NodeName(stored, index, &name);
    return model.GetSubObjectIndex(name, 0);
}

mOCS NodeFrame(const gcEntity* e, int node) {
    mOCS f;
    e->GetModel().GetSubObjectToWorld(node, &f);
    return f;
}

// The unit vector of a's heading and pitch turned toward b's by the fraction t,
// through the two heading-and-pitch rotations.
mVec3 BlendDirection(const mVec3& a, const mVec3& b, float t) {
    // Only heading and pitch enter the two rotations, so any roll is lost. Length is lost too: the
    // result is a unit vector, and callers that need a length must scale it themselves. At t = 0
    // the result points along a, at t = 1 along b.
    mVec3 ua = a, ub = b;
    ua.Normalize();
    ub.Normalize();
    float ha, pa, hb, pb;
    ua.GetHP(&ha, &pa);
    ub.GetHP(&hb, &pb);
    mQuat qa, qb, q;
    qa.SetHP(ha, pa);
    qb.SetHP(hb, pb);
    q.Slerp(qa, qb, t);
    mBasis basis;
    basis.SetQuat(q);
    // Y is the forward axis here, so the Y axis of the blended rotation is the blended direction.
    mVec3 out = basis.Y;
    out.Normalize();
    return out;
}

// The unit vector turned from `from` by `degrees` about a unit axis (right-handed).
mVec3 TurnAbout(const mVec3& from, const mVec3& axis, float degrees) {
    mBasis turn;
    turn.SetAxisAngle(axis, degrees);
    mVec3 out;
    out.Xform(from, turn);
    return out;
}

// The frames of the targets both values share; false when there is none.
bool PointFrame(const gcDesiredPoint& selector, mOCS* out) {
    const ePoint* point = selector.Get(true);
    if (point) *out = point->GetFrame();
    return point != nullptr;
}
bool EventFrame(mOCS* out) {
    // Both the current event's parameters and the transform in them can be absent. In either case
    // the caller's frame is left untouched and it must give up on the false result.
    const gcEventParams* params = gcEvent::GetCurParams();
    if (!params || !params->m_pTransform) return false;
    *out = *params->m_pTransform;
    return true;
}
bool CameraFrame(const gcDesiredCamera& selector, mOCS* out) {
    const gcCamera* camera = selector.Get(true);
    if (camera) *out = camera->GetUpdateCamera().GetCameraToWorld();
    return camera != nullptr;
}

// The full angle between two unit vectors, 0 to 180 degrees.
float AngleBetween(const mVec3& a, const mVec3& b) { return mACos(a.Dot(b)); }

}  // namespace geometry_nodes

// --- Entity Direction ------------------------------------------------------------------------

gcValEntityDirection::gcValEntityDirection(cBase* owner)
    : gcValue(owner),
      m_source(this),
      m_target(this),
      m_targetNodeIndex(this),
      m_projectileSpeed(this),
      m_gravityScale(this),
      m_point(this),
      m_offset(this),
      m_offsetAngle(this),
      m_camera(this),
      m_sourceNodeIndex(this),
      m_leadBlend(this),
      m_maxTurn(this),
      m_turnFraction(this) {}

// The order of the reads is the file format, so a new field needs a version test at its own place
// in the sequence. The fields that SetDirectionFlag consults must be read before the old flags are
// converted near the end.
bool gcValEntityDirection::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 9, 15, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nResult);
        m_source.Read(file, pool);
        m_target.Read(file, pool);
        m_sourceNode.Read(block);
        m_sourceNode.ToLower();
        m_targetNode.Read(block);
        m_targetNode.ToLower();
        bool ok = m_targetNodeIndex.Read(block);
        block.Read(m_nLeadTarget);
        // The Read stands to the left of && so that it runs even after an earlier failure. With ok
        // first, a failed parameter would skip the later ones and the following fields would be
        // read from the wrong place.
        ok = m_projectileSpeed.Read(block) && ok;
        ok = m_gravityScale.Read(block) && ok;
        block.Read(m_nTargetKind);
        m_point.Read(file, pool);
        // Up to version 11 these three switches were separate bools at different places in the
        // block. They are held in locals until the fields their rules depend on are known.
        bool inSource = false, high = false, average = false;
        if (version <= 11) block.Read(inSource);
        ok = m_offset.Read(block) && ok;
        if (version <= 11) {
            block.Read(high);
            block.Read(average);
        }
        block.Read(m_nOffsetMode);
        ok = m_offsetAngle.Read(block) && ok;
        if (version >= 10) m_camera.Read(file, pool);
        if (version >= 11) ok = m_sourceNodeIndex.Read(block) && ok;
        if (version >= 12) {
            block.Read(m_nFlags);
        } else {
            // Start from no flags, because SetDirectionFlag changes only the bits it is given.
            // Going through it drops switches that have no meaning for the data, such as a high
            // lob without a gravity scale. Flags from version 12 on are taken as stored, without
            // those checks.
            m_nFlags = 0;
            SetDirectionFlag(kInSourceFrame, inSource);
            SetDirectionFlag(kLobHigh, high);
            SetDirectionFlag(kLobAverageSpeed, average);
            SetDirectionFlag(kLobApex, false);
        }
        // Older data leaves these parameters unread. When empty, the lead blend and the turn
        // fraction both count as 1 in Evaluate, meaning full lead and a full turn.
        if (version >= 13) ok = m_leadBlend.Read(block) && ok;
        if (version >= 14) ok = m_maxTurn.Read(block) && ok;
        if (version >= 15) ok = m_turnFraction.Read(block) && ok;
        return ok;
    });
}

// A source of another type leaves this node unchanged. The flags are copied as raw bits and not
// through SetDirectionFlag, so the copy matches the source whatever order the fields are assigned
// in.
void gcValEntityDirection::AssignCopy(const cBase* source) {
    const gcValEntityDirection* o = dcast<const gcValEntityDirection*>(source);
    if (!o) return;
    m_nResult = o->m_nResult;
    m_source = o->m_source;
    m_target = o->m_target;
    m_sourceNode = o->m_sourceNode;
    m_targetNode = o->m_targetNode;
    m_targetNodeIndex = o->m_targetNodeIndex;
    m_nLeadTarget = o->m_nLeadTarget;
    m_projectileSpeed = o->m_projectileSpeed;
    m_gravityScale = o->m_gravityScale;
    m_nTargetKind = o->m_nTargetKind;
    m_point = o->m_point;
    m_offset = o->m_offset;
    m_nOffsetMode = o->m_nOffsetMode;
    m_offsetAngle = o->m_offsetAngle;
    m_camera = o->m_camera;
    m_sourceNodeIndex = o->m_sourceNodeIndex;
    m_nFlags = o->m_nFlags;
    m_leadBlend = o->m_leadBlend;
    m_maxTurn = o->m_maxTurn;
    m_turnFraction = o->m_turnFraction;
}

// The base class gets the caller's from, while this node's own fields are reported with this node
// as their holder. A new selector or expression field must be added here as well as in Read and
// AssignCopy.
void gcValEntityDirection::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_source, mask, this, callback, user, options);
    cVisitReference(&m_target, mask, this, callback, user, options);
    m_targetNodeIndex.VisitReferences(mask, this, callback, user, options);
    m_projectileSpeed.VisitReferences(mask, this, callback, user, options);
    m_gravityScale.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_point, mask, this, callback, user, options);
    m_offset.VisitReferences(mask, this, callback, user, options);
    m_offsetAngle.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
    m_sourceNodeIndex.VisitReferences(mask, this, callback, user, options);
    m_leadBlend.VisitReferences(mask, this, callback, user, options);
    m_maxTurn.VisitReferences(mask, this, callback, user, options);
    m_turnFraction.VisitReferences(mask, this, callback, user, options);
}

// Clearing always succeeds, but setting can be refused, and a refusal returns before any bit
// changes. The rules are checked only at this moment: changing the result, target kind or gravity
// scale later does not revisit flags already set.
void gcValEntityDirection::SetDirectionFlag(unsigned int flag, bool on) {
    if (!on) {
        m_nFlags &= ~flag;
        return;
    }
    // Roll is read straight from the frames in Evaluate, before reversal or the source frame would
    // be applied, so neither flag could have an effect.
    if ((flag & (kInSourceFrame | kReverse)) && m_nResult == kRoll) return;
    // The forward kind has no target frame, and the gravity results can be turned only into the
    // source's frame.
    if ((flag & kInTargetFrame) &&
        (m_nTargetKind == kForward || m_nResult == kGravityHeading || m_nResult == kGravityPitch))
        return;
    // The lob switches only steer the pitch calculation that a gravity scale turns on.
    if ((flag & (kLobHigh | kLobAverageSpeed | kLobApex)) && m_gravityScale.IsEmpty()) return;
    // The two frame flags exclude each other: the newly set one wins and removes the other.
    if (flag & kInSourceFrame) m_nFlags &= ~kInTargetFrame;
    if (flag & kInTargetFrame) m_nFlags &= ~kInSourceFrame;
    m_nFlags |= flag;
}

void gcValEntityDirection::GetNodeName(const cName& stored, const gcDesiredValue& index, cName* out) const {
    geometry_nodes::NodeName(stored, index, out);
}

float gcValEntityDirection::Evaluate() const {
    using namespace geometry_nodes;
    gcEntity* source = m_source.Get(true);
    if (!source) return 0.0f;
    const int sourceNode = NodeIndex(source->GetModel(), m_sourceNode, m_sourceNodeIndex);
    const mOCS F = NodeFrame(source, sourceNode);
    // A target kind without a frame of its own answers in the world's.
    mOCS T = mOCS::Identity();

    mVec3 v(0.0f, 0.0f, 0.0f);
    switch (m_nTargetKind) {
        // The source's own forward axis needs no target, so T stays the identity.
        case kForward: v = F.basis.Y; break;
        case kEntity: {
            const gcEntity* target = m_target.Get(true);
            if (!target) return 0.0f;
            const int targetNode = NodeIndex(target->GetModel(), m_targetNode, m_targetNodeIndex);
            source->GetVecToEntityHelper(sourceNode, target, targetNode, &v);
            // The straight vector is computed first because a partial lead blends from it to the
            // leading one. A missing blend means full lead, and values outside 0 to 1 are clamped.
            if (m_nLeadTarget) {
                mVec3 w;
                source->GetLeadingVecToEntity(sourceNode, target, targetNode, m_projectileSpeed.Evaluate(), &w);
                float t = ValueOr(m_leadBlend, 1.0f);
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                if (t >= 1.0f) {
                    v = w;
                } else if (t > 0.0f) {
                    // BlendDirection returns a unit vector, so the length is interpolated
                    // separately. Lengths of 10 and 14 at t = 0.25 give 11. The length still
                    // matters, since the lob calculation below uses it to place the target.
                    const float length = v.Length() + t * (w.Length() - v.Length());
                    v = BlendDirection(v, w, t) * length;
                }
            }
            T = NodeFrame(target, targetNode);
            break;
        }
        case kPoint:
            if (!PointFrame(m_point, &T)) return 0.0f;
            v = T.position - F.position;
            break;
        case kEventTransform:
            if (!EventFrame(&T)) return 0.0f;
            v = T.position - F.position;
            break;
        case kCamera:
            if (!CameraFrame(m_camera, &T)) return 0.0f;
            v = T.position - F.position;
            break;
        default: break;
    }

    // Roll belongs to the frames and not to the vector, so it is answered before any offset, lob
    // or turn limit. The target must still have resolved above, even when the answer is the
    // source's own roll.
    if (m_nResult == kRoll) {
        if (!GetDirectionFlag(kInTargetFrame)) return F.basis.GetR();
        // Expressing the source's axes in the target's frame gives the roll relative to the
        // target.
        mBasis inTarget;
        inTarget.XformInv(F.basis, T.basis);
        return inTarget.GetR();
    }

    if (m_nOffsetMode == kRaise) {
        v.z += m_offset.Evaluate();
    } else if (m_nOffsetMode == kAround || m_nOffsetMode == kUpThenAround) {
        // The ring offset needs the target entity whatever the target kind is: with a point as
        // target and no entity selected, the result is 0.
        const gcEntity* around = m_target.Get(true);
        if (!around) return 0.0f;
        const float offset = m_offset.Evaluate();
        if (m_nOffsetMode == kUpThenAround) v = v + T.basis.Z * offset;
        // An empty offset takes the model's visibility radius as the ring radius. In the
        // up-then-around mode the one offset is both the rise along the target's up axis and the
        // radius. A radius of zero or less adds no ring offset.
        const float r = m_offset.IsEmpty() ? around->GetModel().GetVisRadius() : offset;
        if (r > 0.0f) {
            float s, c;
            mSinCos(m_offsetAngle.Evaluate(), &s, &c);
            mVec3 d = v;
            d.Normalize();
            mVec3 side;
            // Builds a circle of radius r at right angles to the line toward the target. Looking
            // along +Y, side is +X and up is +Z: an angle of zero moves the aim point up by r, and
            // a quarter turn moves it by r toward -X.
            side.Cross(d, kWorldUp);
            side.Normalize();
            mVec3 up;
            up.Cross(side, d);
            v = v + up * (r * c) - side * (r * s);
        }
    }

    if (GetDirectionFlag(kReverse)) v.Negate();
    // Keeps the full vector, already offset and reversed, because the lob calculation needs the
    // actual target position. From here on v is only a direction.
    const mVec3 r = v;
    v.Normalize();

    const float gravity = m_gravityScale.Evaluate();
    if (gravity != 0.0f) {
        // The speed is a local copy because CalcLobAngle takes its address; whatever it leaves
        // there is not used afterwards.
        float speed = m_projectileSpeed.Evaluate();
        const float pitch = source->CalcLobAngle(F.position, F.position + r, &speed, gravity,
                                                 GetDirectionFlag(kLobHigh), GetDirectionFlag(kLobAverageSpeed),
                                                 GetDirectionFlag(kLobApex));
        // Only the pitch comes from the lob; the heading toward the target is kept.
        v.SetHP(v.GetH(), pitch);
    }

    if (GetDirectionFlag(kLimitTurn)) {
        const float m = m_maxTurn.Evaluate();
        // A limit of zero or less allows no turn at all, so the source's forward axis is the
        // answer.
        if (m <= 0.0f) {
            v = F.basis.Y;
        } else {
            // The full angle: a target more than a quarter turn off must still be
            // turned toward by no more than the limit.
            const float g = AngleBetween(F.basis.Y, v);
            const float f = ValueOr(m_turnFraction, 1.0f);
            // Within the limit and with a fraction of 1 or more, v stays as it is. The test for g
            // > 0 also protects the division by g below.
            if ((f < 1.0f || g > m) && g > 0.0f) {
                float turn = g * f;
                // With 90 degrees to turn, a fraction of 0.5 and a limit of 30, the wanted 45 is
                // cut to 30 and the blend fraction becomes 30 / 90, a third. A negative fraction
                // turns away from the target, hence the lower bound.
                turn = turn < -m ? -m : (turn > m ? m : turn);
                // Opposite directions do not settle which way to turn, so this case takes a fixed
                // axis in place of the blend.
                if (F.basis.Y.Dot(v) <= -1.0f + 1e-6f)
                    v = TurnAbout(F.basis.Y, F.basis.Z, turn);  // straight behind: about the source's up axis
                else
                    v = BlendDirection(F.basis.Y, v, turn / g);
            }
        }
    }

    // The angle is measured against a world-space forward axis, so v must stay in world space for
    // it.
    if (m_nResult != kAngle) {
        if (GetDirectionFlag(kInSourceFrame))
            v.XformInv(v, F.basis);
        else if (GetDirectionFlag(kInTargetFrame))
            v.XformInv(v, T.basis);
    }

    switch (m_nResult) {
        case kHeading: return v.GetH();
        case kPitch: return v.GetP();
        case kGravityHeading:
        case kGravityPitch: {
            const ePhysicsController* c = source->GetModel().GetCurrentPhysicsController();
            if (const eSimulatedController* sim = dcast<const eSimulatedController*>(c)) {
                // The gravity results come from the controller and ignore the vector built above.
                // Only the source frame can apply, which is why SetDirectionFlag refuses the
                // target frame for them.
                mVec3 g = sim->GetGravityDirection();
                if (GetDirectionFlag(kInSourceFrame)) g.XformInv(g, F.basis);
                g.Normalize();
                return m_nResult == kGravityHeading ? g.GetH() : g.GetP();
            }
            [[fallthrough]];
        }
        // The flag changes what is measured against here: the target's forward axis in place of
        // the source's.
        case kAngle: return AngleBetween(v, GetDirectionFlag(kInTargetFrame) ? T.basis.Y : F.basis.Y);
        default: return 0.0f;
    }
}

// --- Entity Distance -------------------------------------------------------------------------

gcValEntityDistance::gcValEntityDistance(cBase* owner)
    : gcValue(owner),
      m_source(this),
      m_target(this),
      m_point(this),
      m_sourceNodeIndex(this),
      m_targetNodeIndex(this),
      m_camera(this) {}

bool gcValEntityDistance::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 7, 8, [&](cReadBlock& block, unsigned int version) {
        m_source.Read(file, pool);
        m_target.Read(file, pool);
        m_point.Read(file, pool);
        block.Read(m_nTargetKind);
        m_sourceNode.Read(block);
        m_sourceNode.ToLower();
        m_targetNode.Read(block);
        m_targetNode.ToLower();
        // Version 7 stored these two switches as bools on either side of the measure, so they must
        // be read at exactly these places and turned into flags afterwards.
        bool squared = false, inSource = false;
        if (version == 7) block.Read(squared);
        block.Read(m_nMeasure);
        if (version == 7) block.Read(inSource);
        bool ok = m_sourceNodeIndex.Read(block);
        ok = m_targetNodeIndex.Read(block) && ok;
        if (version >= 8) {
            m_camera.Read(file, pool);
            block.Read(m_nFlags);
        } else {
            // The setter changes single bits, so the flags must start from zero. Version 8 data
            // brings its own flags and skips this conversion.
            m_nFlags = 0;
            SetDistanceFlag(kSquared, squared);
            SetDistanceFlag(kInSourceFrame, inSource);
            // Component measures of old data were signed.
            if (m_nMeasure >= kX && m_nMeasure <= kZ) m_nFlags |= kSigned;
        }
        return ok;
    });
}

// As with the direction value, a source of another type changes nothing and the flags are copied
// as raw bits.
void gcValEntityDistance::AssignCopy(const cBase* source) {
    const gcValEntityDistance* o = dcast<const gcValEntityDistance*>(source);
    if (!o) return;
    m_source = o->m_source;
    m_target = o->m_target;
    m_point = o->m_point;
    m_nTargetKind = o->m_nTargetKind;
    m_sourceNode = o->m_sourceNode;
    m_targetNode = o->m_targetNode;
    m_nMeasure = o->m_nMeasure;
    m_sourceNodeIndex = o->m_sourceNodeIndex;
    m_targetNodeIndex = o->m_targetNodeIndex;
    m_camera = o->m_camera;
    m_nFlags = o->m_nFlags;
}

void gcValEntityDistance::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_source, mask, this, callback, user, options);
    cVisitReference(&m_target, mask, this, callback, user, options);
    cVisitReference(&m_point, mask, this, callback, user, options);
    // The two node indices are expressions and are visited along with the selectors; the stored
    // names, measure and flags are plain data and are not.
    m_sourceNodeIndex.VisitReferences(mask, this, callback, user, options);
    m_targetNodeIndex.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
}

void gcValEntityDistance::SetDistanceFlag(unsigned int flag, bool on) {
    if (!on) {
        m_nFlags &= ~flag;
        return;
    }
    // Reversal and sign show only in a measure along a single axis, since a length is the same in
    // both directions.
    if ((flag & (kReverse | kSigned)) && m_nMeasure > kZ) return;
    // As for directions, the vector can be expressed in one frame at most, so setting either flag
    // removes the other.
    if (flag & kInSourceFrame) m_nFlags &= ~kInTargetFrame;
    if (flag & kInTargetFrame) m_nFlags &= ~kInSourceFrame;
    m_nFlags |= flag;
}

void gcValEntityDistance::GetNodeName(const cName& stored, const gcDesiredValue& index, cName* out) const {
    geometry_nodes::NodeName(stored, index, out);
}

float gcValEntityDistance::Evaluate() const {
    using namespace geometry_nodes;
    gcEntity* source = m_source.Get(true);
    if (!source) return 0.0f;
    const int sourceNode = NodeIndex(source->GetModel(), m_sourceNode, m_sourceNodeIndex);
    const mOCS F = NodeFrame(source, sourceNode);
    // The origin kind leaves this at the identity, so asking for the target frame there keeps the
    // world axes.
    mOCS T = mOCS::Identity();
    mVec3 v;
    switch (m_nTargetKind) {
        case kEntity: {
            const gcEntity* target = m_target.Get(true);
            if (!target) return 0.0f;
            const int targetNode = NodeIndex(target->GetModel(), m_targetNode, m_targetNodeIndex);
            source->GetVecToEntityHelper(sourceNode, target, targetNode, &v);
            T = NodeFrame(target, targetNode);
            break;
        }
        case kPoint:
            if (!PointFrame(m_point, &T)) return 0.0f;
            v = T.position - F.position;
            break;
        case kEventTransform:
            if (!EventFrame(&T)) return 0.0f;
            v = T.position - F.position;
            break;
        case kCamera:
            if (!CameraFrame(m_camera, &T)) return 0.0f;
            v = T.position - F.position;
            break;
        // The vector runs from the source to the world origin: a source at (3, 4, 0) gives (-3,
        // -4, 0), with a length of 5.
        case kOrigin: v = mVec3(0.0f, 0.0f, 0.0f) - F.position; break;
        // No vector has been set for an unknown kind, so it must not reach the measuring below.
        default: return 0.0f;
    }

    if (GetDistanceFlag(kReverse)) v.Negate();
    // Only the axes are applied, not the frame's position, because v is a difference between two
    // positions. This decides what X, Y, Z and horizontal mean below.
    if (GetDistanceFlag(kInSourceFrame))
        v.XformInv(v, F.basis);
    else if (GetDistanceFlag(kInTargetFrame))
        v.XformInv(v, T.basis);

    const bool squared = GetDistanceFlag(kSquared);
    switch (m_nMeasure) {
        case kLength: return squared ? v.LengthSquared() : v.Length();
        case kHorizontalLength: {
            // Horizontal means the XY plane of the chosen frame, which is the world's only when
            // neither frame flag is set. The squared form skips the square root.
            const float h2 = v.x * v.x + v.y * v.y;
            return squared ? h2 : mSqrt(h2);
        }
        case kX:
        case kY:
        case kZ: {
            const float k = m_nMeasure == kX ? v.x : (m_nMeasure == kY ? v.y : v.z);
            // Squaring would lose the sign, so it is put back: a component of -3 gives -9 signed
            // and squared, -3 signed, 9 squared and 3 with neither.
            if (GetDistanceFlag(kSigned)) return squared ? (k < 0.0f ? -k * k : k * k) : k;
            return squared ? k * k : mAbs(k);
        }
        default: return 0.0f;
    }
}

// --- Entity Velocity -------------------------------------------------------------------------

bool gcValEntityVelocity::Read(cFile& file, cMemPool* pool) {
    // There is a single version, so the number is not used, and no expression is read that could
    // report a failure.
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        m_entity.Read(file, pool);
        block.Read(m_nComponent);
        return true;
    });
}

// Nothing is changed when the source is of another type.
void gcValEntityVelocity::AssignCopy(const cBase* source) {
    const gcValEntityVelocity* o = dcast<const gcValEntityVelocity*>(source);
    if (!o) return;
    m_entity = o->m_entity;
    m_nComponent = o->m_nComponent;
}

void gcValEntityVelocity::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
}

float gcValEntityVelocity::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    if (!e) return 0.0f;
    mVec3 v;
    e->GetVelocity(&v);
    // The entity's own axes in world space, used by the right, forward, up and local components;
    // X, Y, Z and heading are read from the world velocity directly.
    const mBasis& axes = e->GetLocalToWorld().basis;
    switch (m_nComponent) {
        case kX: return v.x;
        case kY: return v.y;
        case kZ: return v.z;
        case kHeading: return v.GetH();
        case kPitch: {
            // Pitch is taken from a normalized copy, as the direction value also does before
            // asking for it. Heading depends only on the ratio of x to y, so it needs no such
            // step.
            mVec3 u = v;
            u.Normalize();
            return u.GetP();
        }
        // Projecting on an axis gives a signed speed: an entity moving backwards has a negative
        // forward component.
        case kRight: return v.Dot(axes.X);
        case kForward: return v.Dot(axes.Y);
        case kUp: return v.Dot(axes.Z);
        case kSpeed: return v.Length();
        case kHorizontalSpeed: return mSqrt(v.x * v.x + v.y * v.y);
        case kLocalHorizontalSpeed: {
            mVec3 local;
            // Here the entity's own up component is dropped, not the world's. An entity pointing
            // straight up and climbing along its nose at 5 has a horizontal speed of 0 but a local
            // horizontal speed of 5.
            local.XformInv(v, axes);
            return mSqrt(local.x * local.x + local.y * local.y);
        }
        default: return 0.0f;
    }
}
