// Path direction, path distance and entity screen values.
#include "script-nodes/entity/gcEntityPathValues.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "game/gcCamera.h"
#include "game/gcMap.h"
#include "math/mBox.h"
#include "navigation/ePath.h"
#include "physics/eDynamicModel.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"
#include "ui/gcUI.h"
#include "ui/gcViewport.h"

// Computes three script values: a heading, pitch or roll related to the path an entity follows, a
// distance between two places on a path, and an entity's position or size as projected by a
// camera. The two path values take the follower's state through FollowerState and give a fixed
// fallback when there is none. Positions are held as distances along one channel and turned into a
// path parameter before a point or frame is fetched. The screen value picks a world point or the
// collider's box and projects it through an interface layer, and for two results it also writes
// the current event's locals. Read resets a node first and then accepts several block versions.
cDEFINE_TYPE(gcValEntityPathDirection, gcValue, 164, "Entity Path Direction", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValPathDistance, gcValue, 227, "Path Distance", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityScreenValue, gcValue, 364, "Entity Screen Value", nullptr, nullptr, 4, 0);

namespace path_values {

// The follower of an entity that has a primary controller, inside a map; null otherwise.
gcEntityControllerCommonState* FollowerState(gcEntity* entity) {
    // The callers read pathFollower straight from the result, so they have to test it for null
    // first.
    if (!entity || !gcMap::s_pMap || !entity->GetPrimaryController()) return nullptr;
    return entity->GetCommonControllerState();
}

}  // namespace path_values

using namespace path_values;

// --- Entity Path Direction -------------------------------------------------------------------

int gcValEntityPathDirection::ConvertOldDestinationToPathPosition(int destination) {
    // Maps the old destination numbers 0 to 8 to positions: 3 gives kEnd, 4 gives kValue and 6
    // gives kCurrent. The number comes from the file, so one outside the table falls back to
    // kLead. The bound below must match the table's length.
    static constexpr int kPositions[] = {kLead, kCurrent, kLead, kEnd, kValue, kLead, kCurrent, kEnd, kValue};
    return destination >= 0 && destination < 9 ? kPositions[destination] : kLead;
}

bool gcValEntityPathDirection::Read(cFile& file, cMemPool* pool) {
    // A node read again starts from its defaults: older blocks lack later fields.
    gcResetNode(*this);
    return gcReadNode<gcValue>(*this, file, pool, 2, 5, [&](cReadBlock& block, unsigned int version) {
        m_entity.Read(file, pool);
        // From version 4 on, the result, the flags and both positions are stored separately.
        // Version 4 has no frame kind yet, so the default set by the reset stands.
        if (version >= 4) {
            block.Read(m_nResult);
            block.Read(m_nFlags);
            block.Read(m_nPositionA);
            bool ok = m_valueA.Read(block);
            block.Read(m_nPositionB);
            ok = m_valueB.Read(block) && ok;
            if (version >= 5) block.Read(m_nFrameKind);
            return ok;
        }
        // Before version 4 a single `kind` number stood for result, frame and direction at once.
        // The code below splits it into today's fields, so that Evaluate needs to know one form.
        int kind = 0, destination = 0;
        block.Read(kind);
        gcSkipInt(block);  // the old flags
        block.Read(destination);
        const int position = ConvertOldDestinationToPathPosition(destination);
        // For example, kinds 2, 3 and 4 share the point frame below and differ here: they give
        // roll, heading and pitch in turn.
        m_nResult = (kind == 1 || kind == 4 || kind == 6 || kind == 10) ? kPitch : (kind == 2 ? kRoll : kHeading);
        gcDesiredValue* value = nullptr;
        // These kinds look from the entity towards a place on the path, so the old destination
        // becomes position B and a stored value belongs to m_valueB.
        if (kind == 0 || kind == 1 || kind == 9 || kind == 10) {
            SetFlags(kTowardB, true);
            m_nFrameKind = kEntityFrame;
            m_nPositionA = kCurrent;
            m_nPositionB = position;
            value = &m_valueB;
        } else if (kind >= 2 && kind <= 4) {
            // Here the old destination says where on the path the frame is taken, so it becomes
            // position A and the angle is read from that frame.
            SetFlags(kTowardB, false);
            m_nFrameKind = kPointFrame;
            m_nPositionA = position;
            value = &m_valueA;
        } else if (kind == 5 || kind == 6) {
            SetFlags(kTowardB, false);
            m_nFrameKind = kCurveFrame;
            m_nPositionA = position;
            value = &m_valueA;
        }
        // Kinds 9 and 10 match 0 and 1 but measure against the entity's own axes. Kind 10 with
        // destination 3 thus becomes the pitch towards the path's end as seen in the entity's
        // frame.
        SetFlags(kInFrame, kind == 9 || kind == 10);
        // Version 2 ends here without a value, whereas version 3 has one more expression that must
        // be read whatever the kind.
        if (version == 3) {
            // Other kinds carry the value too; it stands for nothing then.
            if (value) return value->Read(block);
            gcDesiredValue unused(this);
            // Reading into a local takes the expression out of the block without giving it to
            // either position.
            return unused.Read(block);
        }
        return true;
    });
}

void gcValEntityPathDirection::AssignCopy(const cBase* source) {
    const gcValEntityPathDirection* o = dcast<const gcValEntityPathDirection*>(source);
    if (!o) return;
    m_entity = o->m_entity;
    m_nResult = o->m_nResult;
    m_nFlags = o->m_nFlags;
    m_nPositionA = o->m_nPositionA;
    m_valueA = o->m_valueA;
    m_nPositionB = o->m_nPositionB;
    m_valueB = o->m_valueB;
    m_nFrameKind = o->m_nFrameKind;
}

void gcValEntityPathDirection::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                               unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    // The positions, flags and frame kind are plain numbers that refer to nothing, so the entity
    // and the two expressions are what there is to visit.
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_valueA.VisitReferences(mask, this, callback, user, options);
    m_valueB.VisitReferences(mask, this, callback, user, options);
}

// Turns a position choice into a distance along the follower's channel. An unknown choice counts
// as the start.
float gcValEntityPathDirection::GetPathValue(int position, const gcDesiredValue& value,
                                             const ePathController& follower) const {
    const ePath* path = follower.path.Get();
    const float length = path ? path->GetLength(follower.channel) : 0.0f;
    switch (position) {
        case kLead: return follower.lead;
        case kCurrent: return follower.current;
        case kStart: return 0.0f;
        case kEnd: return length;
        // A value is held within the path: on a length of 40, 55 gives 40 and -3 gives 0. The mMax
        // keeps the upper bound from falling below the lower one.
        case kValue: return value.IsEmpty() ? 0.0f : mClamp(value.Evaluate(), 0.0f, mMax(length, 0.0f));
        default: return 0.0f;
    }
}

// Without a follower or a path the result is 0.0, which a script cannot tell from a real angle of
// zero.
float gcValEntityPathDirection::Evaluate() const {
    gcEntity* entity = m_entity.Get(true);
    const gcEntityControllerCommonState* state = FollowerState(entity);
    if (!state) return 0.0f;
    const ePathController& f = state->pathFollower;
    const ePath* path = f.path.Get();
    if (!path) return 0.0f;

    // The entity's own frame is the starting point and is replaced when a curve or point frame is
    // asked for.
    mOCS frame = entity->GetLocalToWorld();
    if (m_nFrameKind == kCurveFrame || m_nFrameKind == kPointFrame) {
        // The follower counts in distance while the path's frame functions take a parameter, hence
        // the conversion, made on the follower's own channel.
        const float t = path->GetPathT(GetPathValue(m_nPositionA, m_valueA, f), f.channel);
        if (m_nFrameKind == kPointFrame)
            path->GetBiasedPointsOCSAtT(t, f.channel, f.biasChannel, f.bias, &frame);
        else
            path->GetBiasedCurveOCSAtT(t, f.channel, f.biasChannel, f.bias, &frame);
    }

    // Without kTowardB the answer is the orientation of the frame itself, and position B is not
    // looked at.
    if (!GetFlags(kTowardB)) {
        switch (m_nResult) {
            case kHeading: return frame.basis.GetH();
            case kPitch: return frame.basis.GetP();
            case kRoll: return frame.basis.GetR();
            default: return 0.0f;
        }
    }

    mVec3 p;
    const float t = path->GetPathT(GetPathValue(m_nPositionB, m_valueB, f), f.channel);
    // The follower's own bias channel and bias are used, so the point lies on the line the entity
    // really follows.
    path->GetBiasedPosAtT(t, f.channel, f.biasChannel, f.bias, &p);
    // A follower with this flag rides above the path by the collider's snap height, so the path
    // point is raised by the same amount. Otherwise the direction to a point on a level path would
    // tilt downwards. Frames taken from the path itself need no such lift.
    if (m_nFrameKind == kEntityFrame && (state->stateFlags & gcEntityControllerCommonState::kPathSnapHeight))
        p.z += entity->GetModel().GetColliderSnapHeight();
    mVec3 v = p - frame.position;
    v.Normalize();
    // Turning the direction into the frame's axes makes the angles relative: with a level frame
    // heading 90, a level direction heading 100 comes out as 10.
    if (GetFlags(kInFrame)) v.XformInv(v, frame.basis);
    switch (m_nResult) {
        case kHeading: return v.GetH();
        case kPitch: return v.GetP();
        // A direction has no roll, so kRoll ends here with 0.0.
        default: return 0.0f;
    }
}

// --- Path Distance ---------------------------------------------------------------------------

gcValPathDistance::gcValPathDistance(cBase* owner)
    : gcValue(owner), m_entity(this), m_fromValue(this), m_toValue(this), m_path(this), m_channel(this) {}

bool gcValPathDistance::Read(cFile& file, cMemPool* pool) {
    // A node read again starts from its defaults: older blocks lack later fields.
    gcResetNode(*this);
    return gcReadNode<gcValue>(*this, file, pool, 1, 3, [&](cReadBlock& block, unsigned int version) {
        m_entity.Read(file, pool);
        if (version == 1) {
            // The first number of a version-1 block is stepped over to reach the measure. Such a
            // block has no start location either, so m_nFrom keeps its default.
            gcSkipInt(block);
            block.Read(m_nMeasure);
            block.Read(m_nTo);
            m_bUseEntityPath = true;
            return m_toValue.Read(block);
        }
        block.Read(m_nMeasure);
        // Mind the order: the end location is stored before the start location, but the two values
        // below come start first.
        block.Read(m_nTo);
        block.Read(m_nFrom);
        bool ok = m_fromValue.Read(block);
        ok = m_toValue.Read(block) && ok;
        if (version >= 3) {
            m_path.Read(file, pool);
            block.Read(m_bUseEntityPath);
            ok = m_channel.Read(block) && ok;
        } else {
            // Blocks before version 3 carry no path, so their distances run along the path the
            // entity follows.
            m_bUseEntityPath = true;
        }
        return ok;
    });
}

void gcValPathDistance::AssignCopy(const cBase* source) {
    const gcValPathDistance* o = dcast<const gcValPathDistance*>(source);
    if (!o) return;
    m_entity = o->m_entity;
    m_nMeasure = o->m_nMeasure;
    m_nTo = o->m_nTo;
    m_nFrom = o->m_nFrom;
    m_fromValue = o->m_fromValue;
    m_toValue = o->m_toValue;
    m_path = o->m_path;
    m_bUseEntityPath = o->m_bUseEntityPath;
    m_channel = o->m_channel;
}

void gcValPathDistance::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_fromValue.VisitReferences(mask, this, callback, user, options);
    m_toValue.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_path, mask, this, callback, user, options);
    m_channel.VisitReferences(mask, this, callback, user, options);
}

// The failures differ: -1.0 for a missing follower or path and for an unknown measure, but 0.0 for
// a channel the path does not have.
float gcValPathDistance::Evaluate() const {
    gcEntity* entity = nullptr;
    const gcEntityControllerCommonState* state = nullptr;
    // The lambdas below use state without testing it, so IsFollowerLocation has to be true for
    // each location that reads the follower: kLead, kCurrent, kEntityPosition and kFollowerEnd.
    // With fixed locations on a path of its own, the node needs no entity.
    if (m_bUseEntityPath || IsFollowerLocation(m_nFrom) || IsFollowerLocation(m_nTo)) {
        entity = m_entity.Get(true);
        state = FollowerState(entity);
        if (!state) return -1.0f;
    }
    const ePath* path = m_bUseEntityPath ? state->pathFollower.path.Get() : m_path.Get(true);
    if (!path) return -1.0f;
    const int c = gcTruncate(m_channel.Evaluate());
    // The channel is checked before its length is asked for.
    if (c < 0 || c >= path->GetNumChannels()) return 0.0f;
    const float length = path->GetLength(c);

    auto distance = [&](int location, const gcDesiredValue& value) {
        float d = 0.0f;
        switch (location) {
            case kLead: d = state->pathFollower.lead; break;
            case kCurrent:
            case kEntityPosition: d = state->pathFollower.current; break;
            case kFollowerEnd: d = state->pathFollower.target; break;
            // The end and a given value are already distances on channel c, so they return at once
            // and skip the conversion below.
            case kEnd: return length;
            case kValue: return mClamp(value.Evaluate(), 0.0f, mMax(length, 0.0f));
            default: return 0.0f;
        }
        // The follower's distances run along the channel it follows; taking them as
        // channel 0's would misplace every follower of another channel.
        const int own = state->pathFollower.channel;
        // The conversion goes through the path parameter the two channels share: 12 along channel
        // 1 becomes a parameter, then the distance at that parameter on channel c. With a path of
        // the node's own the follower's number is taken as it stands, because its channel belongs
        // to another path.
        if (m_bUseEntityPath && c != own) d = path->GetDistance(path->GetPathT(d, own), c);
        return d;
    };
    const float dFrom = distance(m_nFrom, m_fromValue);
    const float dTo = distance(m_nTo, m_toValue);
    // The absolute value makes the order of the two places irrelevant: from 30 to 12 gives 18.
    if (m_nMeasure == kAlongPath) return mAbs(dTo - dFrom);
    if (m_nMeasure != kStraight && m_nMeasure != kHorizontal) return -1.0f;

    auto point = [&](int location, float d) {
        mVec3 p;
        // In a straight measure this location is where the entity really stands, which may be off
        // the path. Along the path it counts the same as kCurrent.
        if (location == kEntityPosition)
            p = entity->GetLocalToWorld().position;
        else
            path->GetPosAt(d, c, &p);
        return p;
    };
    mVec3 v = point(m_nTo, dTo) - point(m_nFrom, dFrom);
    // Dropping the height difference leaves the distance on the ground: for a gap of (3, 4, 12)
    // the straight measure is 13 and the horizontal one 5.
    if (m_nMeasure == kHorizontal) v.z = 0.0f;
    return v.Length();
}

// --- Entity Screen Value ---------------------------------------------------------------------

gcValEntityScreenValue::gcValEntityScreenValue(cBase* owner)
    : gcValue(owner),
      m_entity(this),
      m_nodeIndex(this),
      m_camera(this),
      m_projectileSpeed(this),
      m_unused(this),
      m_rightOffset(this),
      m_forwardOffset(this),
      m_upOffset(this) {}

bool gcValEntityScreenValue::Read(cFile& file, cMemPool* pool) {
    // A node read again starts from its defaults: older blocks lack later fields.
    gcResetNode(*this);
    return gcReadNode<gcValue>(*this, file, pool, 4, 9, [&](cReadBlock& block, unsigned int version) {
        m_entity.Read(file, pool);
        m_node.Read(block);
        m_node.ToLower();
        // The index sits in the middle of the block, so the version test has to stay at this spot,
        // between the name and the camera.
        bool ok = version >= 6 ? m_nodeIndex.Read(block) : true;
        m_camera.Read(file, pool);
        block.Read(m_nResult);
        block.Read(m_nLeadTarget);
        ok = m_projectileSpeed.Read(block) && ok;
        ok = m_unused.Read(block) && ok;
        // These two offsets were placed ahead of the up offset, which is read for older blocks
        // too. A version-7 block goes straight on to m_upOffset.
        if (version >= 8) {
            ok = m_rightOffset.Read(block) && ok;
            ok = m_forwardOffset.Read(block) && ok;
        }
        ok = m_upOffset.Read(block) && ok;
        if (version >= 5) {
            block.Read(m_bUnused);
            block.Read(m_bUseCollisionBox);
        }
        if (version >= 7) block.Read(m_bClamp);
        if (version >= 9) block.Read(m_bScreenProjection);
        return ok;
    });
}

void gcValEntityScreenValue::AssignCopy(const cBase* source) {
    const gcValEntityScreenValue* o = dcast<const gcValEntityScreenValue*>(source);
    if (!o) return;
    m_entity = o->m_entity;
    m_node = o->m_node;
    m_nodeIndex = o->m_nodeIndex;
    m_camera = o->m_camera;
    m_nResult = o->m_nResult;
    m_nLeadTarget = o->m_nLeadTarget;
    m_projectileSpeed = o->m_projectileSpeed;
    m_unused = o->m_unused;
    m_rightOffset = o->m_rightOffset;
    m_forwardOffset = o->m_forwardOffset;
    m_upOffset = o->m_upOffset;
    m_bUnused = o->m_bUnused;
    m_bUseCollisionBox = o->m_bUseCollisionBox;
    m_bClamp = o->m_bClamp;
    m_bScreenProjection = o->m_bScreenProjection;
}

void gcValEntityScreenValue::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                             unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    // The node name and the switches hold no references and are left out; the entity, the camera
    // and the expressions are passed on.
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_nodeIndex.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
    m_projectileSpeed.VisitReferences(mask, this, callback, user, options);
    m_unused.VisitReferences(mask, this, callback, user, options);
    m_rightOffset.VisitReferences(mask, this, callback, user, options);
    m_forwardOffset.VisitReferences(mask, this, callback, user, options);
    m_upOffset.VisitReferences(mask, this, callback, user, options);
}

namespace path_values {

// The interface layer that shows the camera: its viewport's, else the first
// viewport's, else any layer (the projection reads only the camera).
gcUI* LayerOf(const gcCamera* camera) {
    // Remembers the first existing viewport's layer while the loop keeps looking for an exact
    // match, so a match in a later viewport still wins.
    gcUI* any = nullptr;
    for (int i = 0; i < gcViewport::kNumViewports; ++i) {
        gcViewport* viewport = gcViewport::Get(i);
        if (!viewport) continue;
        if (&viewport->GetCamera() == camera) return &viewport->GetUI();
        if (!any) any = &viewport->GetUI();
    }
    // Without a viewport this is whatever s_pFirst holds, possibly null, which Evaluate tests for.
    return any ? any : gcUI::s_pFirst;
}

}  // namespace path_values

float gcValEntityScreenValue::Evaluate() const {
    const gcEntity* entity = m_entity.Get(true);
    if (!entity) return -1.0f;
    const eDynamicModel& model = entity->GetModel();
    // The radius does not depend on a view, so it is answered before a camera or layer is
    // required.
    if (m_nResult == kVisRadius) return model.GetVisRadius();
    const gcCamera* camera = m_camera.Get(true);
    if (!camera) return -1.0f;
    gcUI* layer = LayerOf(camera);
    if (!layer) return -1.0f;
    const eCamera& view = camera->GetUpdateCamera();
    const mOCS& eye = view.GetCameraToWorld();

    // p starts at the entity's origin and is then refined by node, offsets and lead, in that
    // order. It is projected only when no box is used.
    mVec3 p = entity->GetLocalToWorld().position;
    // An index without a name has no effect here, unlike in the entity move and attractor actions.
    if (!m_node.IsEmpty()) {
        cName name;
        if (m_nodeIndex.IsEmpty())
            name = m_node;
        else
            gcSetNodeName(name, m_node.Get(), gcTruncate(m_nodeIndex.Evaluate()));
        const int node = model.GetSubObjectIndex(name, 0);
        // A node that is not found leaves p at the entity's origin instead of failing the whole
        // value.
        if (node >= 0) {
            mOCS frame;
            model.GetSubObjectToWorld(node, &frame);
            p = frame.position;
        }
    }
    // Right and forward run along the camera's axes, whereas up is world z: an up offset of 2
    // raises the point by 2 however the camera is tilted.
    if (!m_rightOffset.IsEmpty()) p = p + eye.basis.X * m_rightOffset.Evaluate();
    if (!m_forwardOffset.IsEmpty()) p = p + eye.basis.Y * m_forwardOffset.Evaluate();
    if (!m_upOffset.IsEmpty()) p.z += m_upOffset.Evaluate();
    if (m_nLeadTarget) {
        // The lead is worked out for a shot from the camera's position with a shooter velocity of
        // zero. `led` starts as p, so it holds a valid point even if the call does not write it.
        mVec3 velocity, led = p;
        entity->GetVelocity(&velocity);
        gcEntity::CalcLeadingPosition(eye.position, mVec3(0.0f, 0.0f, 0.0f), p, velocity,
                                      m_projectileSpeed.Evaluate(), &led);
        p = led;
    }

    mVec3 position(0.0f, 0.0f, 0.0f), size(0.0f, 0.0f, 0.0f);
    bool visible = false;
    // Size results need the box even when the collision-box switch is off. In box mode the
    // position is the box's centre, so node, offsets and lead do not affect it.
    const bool box = m_bUseCollisionBox || m_nResult == kWidth || m_nResult == kHeight ||
                     m_nResult == kAllToLocals || m_nResult == kDepthSize;
    if (box) {
        mBox aabb;
        model.GetColliderAABB(&aabb);
        const mOCS& toWorld = model.GetLocalToWorld();
        // An empty box is replaced by the model's origin, and the size stays zero.
        if (aabb.IsEmpty()) {
            visible = layer->XformWorldToUI(view, toWorld.position, &position, m_bClamp, m_bScreenProjection);
        } else {
            mVec3 centre;
            aabb.GetCenter(&centre);
            centre.Xform(centre, toWorld);
            // The centre supplies the position but not the visibility, which is judged by the
            // corners below.
            layer->XformWorldToUI(view, centre, &position, m_bClamp, m_bScreenProjection);
            mVec3 corners[8];
            aabb.GetCorners(corners);
            mVec3 lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
            for (int i = 0; i < 8; ++i) {
                mVec3 world, ui;
                world.Xform(corners[i], toWorld);
                // One visible corner is enough, so an entity partly off the screen still counts as
                // visible.
                if (layer->XformWorldToUI(view, world, &ui, m_bClamp, m_bScreenProjection)) visible = true;
                if (i == 0) {
                    // The first corner seeds both bounds. Had they started from zero, corners at x
                    // 100 to 140 would give a width of 140 instead of 40.
                    lo = hi = ui;
                } else {
                    lo.Set(mMin(lo.x, ui.x), mMin(lo.y, ui.y), mMin(lo.z, ui.z));
                    hi.Set(mMax(hi.x, ui.x), mMax(hi.y, ui.y), mMax(hi.z, ui.z));
                }
            }
            size = hi - lo;
        }
    } else {
        visible = layer->XformWorldToUI(view, p, &position, m_bClamp, m_bScreenProjection);
    }

    switch (m_nResult) {
        case kX: return position.x;
        case kDepth: return position.y;
        case kZ: return position.z;
        case kWidth: return size.x;
        // The projection puts depth in y, between the screen's x and z, so this is the box's
        // extent in depth.
        case kDepthSize: return size.y;
        case kHeight: return size.z;
        case kPositionToLocals:
        case kAllToLocals:
            // With no event running there are no locals to fill, and the visibility is returned
            // all the same.
            if (gcEventStackData* data = gcEvent::GetCurStackData()) {
                data->m_fLocals[0] = position.x;
                data->m_fLocals[1] = position.y;
                data->m_fLocals[2] = position.z;
                // Position alone fills locals 0 to 2. Locals 3 to 5 are overwritten just for
                // kAllToLocals, so a script may keep its own data there otherwise.
                if (m_nResult == kAllToLocals) {
                    data->m_fLocals[3] = size.x;
                    data->m_fLocals[4] = size.y;
                    data->m_fLocals[5] = size.z;
                }
            }
            return visible ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}
