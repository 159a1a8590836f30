// Dynamic models: the look-at and IK switches, the IK intervals an animation hands
// on, and the ground probe the IK controllers cast through the collision world.
#include <cfloat>

#include "collision/eCollisionIterator.h"
#include "collision/eRayHit.h"
#include "collision/eSurfaceProperty.h"
#include "core/cStream.h"
#include "scene/eAnimationIkInterval.h"
#include "physics/eDynamicModel.h"

// --- Look-at --------------------------------------------------------------------------------------

void eDynamicModel::EnableLookAtController(int i, bool enable, cTimeValue fade) {
    // Asking for the state the controller already has returns early and leaves the running fade
    // alone, even if the new fade time differs.
    if (i < 0 || i >= m_lookAtControllers.GetSize()) return;
    eModelLookAtController& c = m_lookAtControllers[i];
    if (c.IsEnabled() == enable) return;
    const int old = static_cast<int>(c.blendTime);
    const int next = static_cast<int>(fade);
    // The share of the look-at shown so far is kept across the change of fade.
    if (old == 0)
        c.blendCount = static_cast<int16_t>(enable ? 0 : next);
    else
        c.blendCount = static_cast<int16_t>(static_cast<int64_t>(c.blendCount) * next / old);
    c.flags = static_cast<uint16_t>(enable ? c.flags | eModelLookAtController::kEnabled
                                           : c.flags & ~eModelLookAtController::kEnabled);
    c.blendTime = fade;
    // Switching off clears only the enabled flag. The active flag stays as it was, and since
    // UpdateNodeControllerState goes by IsActive, the controller can go on running while it fades
    // out.
    if (enable) {
        m_update.animated = true;
        c.flags |= eModelLookAtController::kActive;
        DirtyUpdateFlag(kUpdateNodes | kUpdateNodeControllers);
    }
}

void eDynamicModel::SetLookAtHeading(int i, float heading) {
    if (i < 0 || i >= m_lookAtControllers.GetSize()) return;
    // The target holds either three angles or a point: here x is the heading, and the setters
    // below put pitch in y and roll in z. Passing false to the controller marks the angle form,
    // and the other two components keep their values.
    m_lookAtControllers[i].target.x = heading;
    m_lookAtControllers[i].LookAtPoint(false);
}

void eDynamicModel::SetLookAtPitch(int i, float pitch) {
    if (i < 0 || i >= m_lookAtControllers.GetSize()) return;
    m_lookAtControllers[i].target.y = pitch;
    m_lookAtControllers[i].LookAtPoint(false);
}

void eDynamicModel::SetLookAtRoll(int i, float roll) {
    if (i < 0 || i >= m_lookAtControllers.GetSize()) return;
    m_lookAtControllers[i].target.z = roll;
    m_lookAtControllers[i].LookAtPoint(false);
}

void eDynamicModel::LookAtPoint(int i, const mVec3& point) {
    if (i < 0 || i >= m_lookAtControllers.GetSize()) return;
    // All three components are replaced at once, and true marks the target as a point.
    m_lookAtControllers[i].target = point;
    m_lookAtControllers[i].LookAtPoint(true);
}

void eDynamicModel::SetLookAtWorldSpaceEnabled(int i, bool enable) {
    if (i < 0 || i >= m_lookAtControllers.GetSize()) return;
    eModelLookAtController& c = m_lookAtControllers[i];
    if (c.IsWorldSpaceEnabled() == enable) return;
    // A target set in one space has no meaning in the other, so it is cleared on a change; callers
    // set the new target after this call. Repeating the current setting returns earlier and keeps
    // the target.
    c.target.Zero();
    c.flags = static_cast<uint16_t>(enable ? c.flags | eModelLookAtController::kWorldSpace
                                           : c.flags & ~eModelLookAtController::kWorldSpace);
}

const eModelLookAtController* eDynamicModel::GetLookAtControllerState(int i) const {
    return i >= 0 && i < m_lookAtControllers.GetSize() ? &m_lookAtControllers[i] : nullptr;
}

// --- Inverse kinematics ---------------------------------------------------------------------------

void eDynamicModel::EnableIkController(int i, bool enable) {
    if (i < 0 || i >= m_ikControllers.GetSize()) return;
    eModelIkController& c = m_ikControllers[i];
    c.Enable(enable);
    // Only enabling activates the controller and requests an update; disabling goes no further
    // than Enable(false).
    if (enable) {
        c.Activate(true);
        m_update.animated = true;
        DirtyUpdateFlag(kUpdateNodes | kUpdateNodeControllers);
    }
}

// Matches the controllers to the intervals of this update. A controller named by an interval is
// switched on and marked; one that bears the mark but is no longer named is switched off. A count
// of 0 therefore releases all marked controllers.
void eDynamicModel::EnableIkIntervalControllers(int count, const eAnimationIkInterval* const* intervals) {
    const int controllers = m_ikControllers.GetSize();
    for (int i = 0; i < controllers; ++i) {
        const eAnimationIkInterval* named = nullptr;
        // The search does not stop at a match, so the last interval naming a controller wins: with
        // intervals for controllers 1, 2 and 1, controller 1 takes its values from the third.
        for (int k = 0; k < count; ++k)
            if (intervals[k] && GetIkControllerFromEnum(intervals[k]->GetController()) == i) named = intervals[k];
        eModelIkController& c = m_ikControllers[i];
        if (!named && !c.IsMarkedAsInterval()) continue;
        if (named) {
            // One switched on by other means is left alone.
            if (c.IsActive() && !c.IsMarkedAsInterval()) continue;
            EnableIkController(i, true);
            // Both option bits are cleared first, so nothing lingers from an earlier interval;
            // then only the retarget bit can return, as the interval's option says.
            c.flags = static_cast<uint16_t>((c.flags & ~(eModelIkController::kProbeMakesState |
                                                         eModelIkController::kRetargetBelowOne)) |
                                            eModelIkController::kInterval |
                                            (named->GetOption() ? eModelIkController::kRetargetBelowOne : 0));
            c.probeInterval = named->GetValue();
            // This flag makes UpdateDynamic call the method even when it finds no interval, which
            // is what lets a finished interval release its controller.
            DirtyUpdateFlag(kUpdateIkIntervals);
        } else {
            EnableIkController(i, false);
        }
    }
}

bool eDynamicModel::CastIkProbe(const mVec3& from, const mVec3& to, unsigned int hitMask, eModelIkProbeHit* out) const {
    const mRay ray(from, to);
    // Equal end points give a ray without a direction, which counts as a miss. On a miss the
    // output is left untouched.
    if (ray.length == 0.0f) return false;
    eRayHit hit;
    eRayCollisionIterator it(hitMask, 0, 0xFFFFFFFFu, kCollideIgnoreSoft, ray, &hit, nullptr);
    // The model's own geometry is ignored, or a probe starting inside the body could hit the model
    // itself.
    it.AddIgnoreGeom(GetRoot());
    it.Traverse();
    if (!it.Found()) return false;
    out->position = hit.position;
    out->normal = hit.normal;
    out->geom = hit.geom;
    out->collider = hit.colliderIndex;
    out->surface = hit.surface;
    return true;
}

bool eDynamicModel::GetIkSurfaceVelocity(const eSurfacePropertyHandle& surface, const mVec3& point,
                                         const mBasis& basis, mVec3* out) {
    // An empty handle gives false and leaves the output unwritten, so callers must test the
    // result.
    const eSurfaceProperty* s = surface.GetSubObject(0);
    if (!s) return false;
    s->GetSurfaceVelocity(point, basis, out);
    return true;
}

// --- IK state stream ------------------------------------------------------------------------------

namespace {

// Positions 14.11 without the end form, heading, pitch and roll 9.2 with it.
void WriteIkFrame(cOutStream& out, const mOCS& frame) {
    // The stream carries no field names, so ReadIkFrame must use the same order, widths and flags
    // as this function.
    out.Write(frame.position.x, 14, 11, false);
    out.Write(frame.position.y, 14, 11, false);
    out.Write(frame.position.z, 14, 11, false);
    mVec3 hpr;
    // The basis travels as three angles and is rebuilt from them on reading.
    frame.basis.GetHPR(&hpr);
    out.Write(hpr.x, 9, 2, true);
    out.Write(hpr.y, 9, 2, true);
    out.Write(hpr.z, 9, 2, true);
}

void ReadIkFrame(cInStream& in, mOCS* frame) {
    in.Read(frame->position.x, 14, 11, false);
    in.Read(frame->position.y, 14, 11, false);
    in.Read(frame->position.z, 14, 11, false);
    mVec3 hpr(0.0f, 0.0f, 0.0f);
    in.Read(hpr.x, 9, 2, true);
    in.Read(hpr.y, 9, 2, true);
    in.Read(hpr.z, 9, 2, true);
    frame->basis.SetHPR(hpr);
}

}  // namespace

void eDynamicModel::WriteIkState(int i, cOutStream& out, bool full) const {
    // Nothing at all is written for a partial record or a bad index. ReadIkState makes the same
    // tests, so both sides must agree on them to stay in step.
    if (!full || i < 0 || i >= m_ikControllers.GetSize()) return;
    const eModelIkController& c = m_ikControllers[i];
    WriteIkFrame(out, c.frame);
    out.Write(c.weight, true);
    out.Write(c.GetNumStates(), 32, false);
    // The current state is stored as its place in the list, because a pointer means nothing to the
    // reader: with the second of three states current, 1 is written, and -1 stands for none.
    int current = -1;
    const eModelIkState* s = c.GetFirstState();
    for (int k = 0; s && k < c.GetNumStates(); ++k, s = c.GetNextState(s)) {
        WriteIkFrame(out, s->target);
        out.Write(static_cast<int>(s->mode), 4, false);
        out.Write(static_cast<short>(s->followedNode), 16, false);
        out.Write(s->weight, true);
        out.Write(s->blendRate, true);
        if (s == c.GetCurrentState()) current = k;
    }
    out.Write(current, 32, false);
}

void eDynamicModel::ReadIkState(int i, cInStream& in, bool full) {
    if (!full || i < 0 || i >= m_ikControllers.GetSize()) return;
    eModelIkController& c = m_ikControllers[i];
    // The earlier underflow is remembered so that only one caused by this record discards it
    // below.
    const bool underflowBefore = in.IsUnderflow();
    // The old states go first, so the record replaces them and does not add to them.
    c.RemoveAllStates();
    ReadIkFrame(in, &c.frame);
    in.Read(c.weight, true);
    int count = 0;
    in.Read(count, 32, false);
    // A controller holds at most four states: any other count is a corrupt record.
    if (count < 0 || count > eModelIkController::kMaxStates) {
        c.ResetState();
        // Marking the stream as underflowed passes the failure on to whoever reads from it next.
        in.SetUnderflow(true);
        return;
    }
    for (int k = 0; k < count; ++k) {
        mOCS target = mOCS::Identity();
        // All of a state's fields are read before SetTarget is called, so the stream stays in step
        // even if no state can be made.
        ReadIkFrame(in, &target);
        int mode = 0;
        in.Read(mode, 4, false);
        short node = -1;
        in.Read(node, 16, false);
        float weight = 0.0f, rate = 0.0f;
        in.Read(weight, true);
        in.Read(rate, true);
        // The record holds no geometry, collider or surface, so the restored state gets null, -1
        // and an empty handle.
        eModelIkState* s = c.SetTarget(target, nullptr, -1, eSurfacePropertyHandle(), node,
                                       static_cast<eModelIkState::eModelIkMode>(mode), rate, true, false);
        // A state the pool could not hold takes nothing.
        if (s) {
            s->weight = weight;
            s->automatic = 0;
        }
    }
    int current = -1;
    in.Read(current, 32, false);
    // A record cut short keeps nothing of what it half gave.
    if (in.IsUnderflow() && !underflowBefore) {
        c.ResetState();
        return;
    }
    // The index refers to the states just rebuilt, so it is applied last, after the check for a
    // short record.
    c.SetCurrentState(current);
    DirtyUpdateFlag(kUpdateNodes);
}
