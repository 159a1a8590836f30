// Look-at controllers: per update the target angles (or point) are chased by a
// speed-limited filter per axis, limited, turned into the node's rotation under its
// parent, and faded in or out against the animated rotation.
#include "scene/eModelLookAtController.h"

#include "math/mFilter.h"
#include "math/mMath.h"
#include "math/mOCS.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "scene/eDynamicModelLookAtTemplate.h"

namespace {


// One axis of the filter: snap jumps, else the accel/decel chase.
void Chase(bool snap, float accel, float decel, float speed, float current, float goal, float seconds, float* out,
           float* velocity) {
    if (snap) {
        *out = goal;
        return;
    }
    mFilter::OptimumAccelDecel(accel, decel, speed, current, *velocity, goal, seconds, out, velocity);
}

// Heading and roll are clamped or wrapped by their switch; pitch is always clamped.
void ApplyLimits(const eDynamicModelLookAtTemplate* t, mVec3* a) {
    a->x = t->headingLimited ? mClamp(a->x, t->minAngles.x, t->maxAngles.x) : mAdjustHeading(a->x);
    a->y = mClamp(a->y, t->minAngles.y, t->maxAngles.y);
    a->z = t->rollLimited ? mClamp(a->z, t->minAngles.z, t->maxAngles.z) : mAdjustHeading(a->z);
}

}  // namespace

void eModelLookAtController::LookAt(mOCS* transforms, const eAnimationClipKey* keys, cTimeValue dt,
                                    const eDynamicModelLookAtTemplate* t, int index, const eDynamicMesh* mesh,
                                    bool snap) {
    const eDynamicMeshLookAt& record = mesh->GetLookAts()[index];
    const int n = record.node;
    const int parent = mesh->GetNode(n).parent;
    const mOCS& P = transforms[parent >= 0 ? parent : 0];
    const eAnimationClipKey& key = keys[n];
    const int ticks = static_cast<int>(dt);
    const float seconds = static_cast<float>(ticks) / cTimeValue::kTicksPerSecond;

    // 1. The target angles.
    mVec3 T = target;
    if (IsLookAtPoint()) {
        mVec3 v;
        v.XformInv(target, P);
        v.Normalize();
        T.x = mATan2(-v.x, v.y);
        if (T.x <= -180.0f) T.x += 360.0f;
        T.y = mASin(mClamp(v.z, -1.0f, 1.0f));
        T.z = 0.0f;
    }

    // 2.-5. The filter per axis; world space forces heading and pitch but not roll.
    const bool world = IsWorldSpaceEnabled();
    mVec3 F = angles;
    if (t->maxSpeed.x > 0.0f || world)
        Chase(snap, t->accelTime.x, t->decelTime.x, t->maxSpeed.x, angles.x, angles.x + mAdjustHeading(T.x - angles.x),
              seconds, &F.x, &velocity.x);
    if (t->maxSpeed.y > 0.0f || world)
        Chase(snap, t->accelTime.y, t->decelTime.y, t->maxSpeed.y, angles.y, T.y, seconds, &F.y, &velocity.y);
    if (t->maxSpeed.z > 0.0f)
        Chase(snap, t->accelTime.z, t->decelTime.z, t->maxSpeed.z, angles.z, T.z, seconds, &F.z, &velocity.z);

    // 6.-7. The local angles under the parent, limited.
    const mVec3 before = localAngles;
    if (world && !IsLookAtPoint()) {
        F.x = mAdjustHeading(F.x);
        F.y = mClamp(F.y, -90.0f, 90.0f);
        F.z = mAdjustHeading(F.z);
        angles = F;
        mBasis b;
        b.SetHPR(F);
        b.XformInv(b, P.basis);
        b.GetHPR(&localAngles);
        ApplyLimits(t, &localAngles);
    } else {
        ApplyLimits(t, &F);
        angles = F;
        localAngles = angles;
    }

    // 8. The local velocity, valid from the second step on.
    if (ticks != 0) {
        if (flags & kLocalVelocityValid) {
            mVec3 d = localAngles - before;
            if (!t->headingLimited) d.x = mAdjustHeading(d.x);
            if (!t->rollLimited) d.z = mAdjustHeading(d.z);
            localVelocity = d * (1.0f / seconds);
        } else {
            flags |= kLocalVelocityValid;
            localVelocity.Zero();
        }
    }

    // 9. The rest basis inside the turning frame, at the key's position.
    mOCS O;
    mBasis turn;
    turn.SetHPR(localAngles);
    O.basis.Xform(record.restBasis, turn);
    O.position = key.position;

    // 10. The fade against the animated rotation.
    int count = blendCount + (IsEnabled() ? ticks : -ticks);
    const int full = static_cast<int>(blendTime);
    if (count >= full) {
        count = full;
    } else if (count < 0) {
        flags &= static_cast<uint16_t>(~kActive);
        count = 0;
        O.basis.SetQuat(key.rotation);
    } else {
        mQuat q;
        q.Slerp(key.rotation, mQuat(O.basis), static_cast<float>(count) / static_cast<float>(full));
        O.basis.SetQuat(q);
    }
    blendCount = static_cast<int16_t>(count);

    // 11. Placed in the parent.
    transforms[n].Xform(O, P);
}
