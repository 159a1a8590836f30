// The ground vehicle's casts: every step each support looks for ground along its
// suspension axis, with a ray or with a sphere of the wheel's radius, among the
// pieces one box cull around all the supports gathered.
#include "collision/eCollisionIterator.h"
#include "math/mBasis.h"
#include "math/mBox.h"
#include "math/mMath.h"
#include "math/mRay.h"
#include "physics/eGroundVehicleController.h"
#include "physics/eRigidBodyState.h"
#include "physics/eDynamicModel.h"

namespace {

// Where one support casts this step.
struct SupportCast {
    // The support's local Z turned into world space. It points from full extension toward full
    // compression.
    mVec3 axis;
    mVec3 axle;  // turned by the steer angle
    // The sphere's centre travels from top to bottom; a ray starts and ends one radius beyond
    // them.
    mVec3 top;
    mVec3 bottom;
    // Stays false for a slot without a record or a config, and the second loop then skips it.
    bool active = false;
};

constexpr unsigned int kCullOptions = 0x284;
constexpr unsigned int kCastOptions = kCollideUseCullBins;
// A sphere hit whose normal leans further than 60 degrees from the wheel's plane
// touched the wheel's side.
constexpr float kSideHitCos = 0.5f;

}  // namespace

// One sphere-cast support is enough to answer false; an empty support list or a missing config
// answers true.
bool eGroundVehicleController::HasOwnExtraContacts() const {
    const eGroundVehicleControllerConfig* config = GetGroundConfig();
    if (!config) return true;
    const cBaseArrayT<eGroundVehicleSupportConfig>& configs = config->GetSupports();
    for (int i = 0; i < configs.GetSize(); ++i)
        if (const eGroundVehicleSupportConfig* c = configs.Get(i); c && c->IsSphereCast()) return false;
    return true;
}

// Works in two passes around one cull: the first clears the supports and gathers their cast
// segments into a box, the second casts each support against the pieces found in that box.
void eGroundVehicleController::GenerateExtraContacts(float) {
    m_bAnyGrounded = false;
    eDynamicModel* model = GetModel();
    const eGroundVehicleControllerConfig* config = GetGroundConfig();
    if (!model || !model->GetMesh() || !m_pChassis || !config) return;
    const cBaseArrayT<eGroundVehicleSupportConfig>& configs = config->GetSupports();
    const mOCS& chassis = m_pChassis->GetLocalToWorld();

    SupportCast casts[kMaxSupports];
    mBox box;
    box.SetEmpty();
    float largestRadius = 0.0f;
    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        const eGroundVehicleSupportConfig* c = i < configs.GetSize() ? configs.Get(i) : nullptr;
        if (!s || !c) continue;
        SupportCast& cast = casts[i];
        cast.active = true;
        cast.axis.Xform(s->localFrame.basis.Z, chassis.basis);
        mBasis steer, wheel;
        // Angles are in degrees here, as for the wheel angle. Steering about local Z leaves the
        // suspension axis alone and turns only the axle.
        steer.SetAxisAngle(s->localFrame.basis.Z, s->steerAngle);
        wheel.Xform(s->localFrame.basis, steer);
        cast.axle.Xform(wheel.X, chassis.basis);
        mVec3 rest;
        rest.Xform(s->localFrame.position, chassis);
        cast.top = rest + cast.axis * c->upLength;
        cast.bottom = rest - cast.axis * c->downLength;
        box.Extend(cast.top);
        box.Extend(cast.bottom);
        if (c->radius > largestRadius) largestRadius = c->radius;
        // Full extension is both the value without ground and the lower limit a hit is tested
        // against below.
        s->compression = -c->downLength;
        s->ClearGround();
    }
    if (box.IsEmpty()) return;
    // The margin has to cover the swept sphere and the ray's extra radius at each end: a largest
    // radius of 0.5 grows the box by 0.55.
    const float grow = 1.1f * largestRadius;
    box.Grow(mVec3(grow, grow, grow));

    eCollisionCullBins bins;
    mVec3 centre;
    box.GetCenter(&centre);
    const unsigned int ownMask = m_pChassis->GetCachedCollisionMask();
    eBoxCullCollisionIterator cull(centre, m_pChassis->GetHitMask(), m_pChassis->GetIgnoreMask(), ownMask,
                                   kCullOptions, &bins, box);
    // Without this the casts could hit the vehicle's own geometry.
    cull.AddIgnoreGeom(model->GetRoot());
    cull.Traverse();
    if (bins.GetNumStatic() == 0 && bins.GetNumDynamic() == 0) return;

    mVec3 normalSum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_nSupports; ++i) {
        const SupportCast& cast = casts[i];
        if (!cast.active) continue;
        eGroundVehicleSupport* s = m_supports[i];
        const eGroundVehicleSupportConfig* c = configs.Get(i);
        const float r = c->radius;
        eRayHit hit;
        bool found = false;
        bool sphereHit = false;
        float compression = 0.0f;
        bool castRay = !c->IsSphereCast();
        if (c->IsSphereCast()) {
            eSphereCollisionIterator sphere(&bins, kCastOptions, mRay(cast.top, cast.bottom), r, &hit, nullptr);
            sphere.Traverse();
            if (sphere.Found()) {
                // Above 0.5 the normal is within 60 degrees of the axle, so the hit tells nothing
                // about ground below and the ray decides instead.
                if (mAbs(hit.normal.Dot(cast.axle)) > kSideHitCos) {
                    castRay = true;
                } else {
                    found = sphereHit = true;
                    compression = c->upLength - hit.distance - config->sphereCastOffset;
                }
            }
        }
        if (castRay) {
            // Drops the side hit the sphere cast may have left behind.
            hit = eRayHit();
            eRayCollisionIterator ray(&bins, kCastOptions,
                                      mRay(cast.top + cast.axis * r, cast.bottom - cast.axis * r), &hit, nullptr);
            ray.Traverse();
            if (ray.Found()) {
                found = true;
                // The ray starts one radius above top and the wheel's centre sits one radius above
                // the ground, hence 2r. With upLength 0.2, radius 0.5 and a hit at 1.2, the
                // compression is 0.2 - 1.2 + 1.0 = 0, the rest position.
                compression = c->upLength - hit.distance + 2.0f * r;
            }
        }
        // Beyond full extension the ground is out of reach.
        if (!found || compression < s->compression) continue;

        m_bAnyGrounded = true;
        s->compression = compression;
        s->SetFlags(eGroundVehicleSupport::kGrounded, true);
        // A sphere hit's position is taken as the sphere's centre, so the touching point lies one
        // radius back along the normal.
        s->contactPoint = sphereHit ? hit.position - hit.normal * r : hit.position;
        s->contactNormal = hit.normal;
        s->groundGeom = const_cast<eGeom*>(hit.geom);
        s->groundSurface = hit.surface;
        // Stays null on ground that is no dynamic model.
        s->groundBody = nullptr;
        if (hit.geom && (hit.geom->GetGeomFlags() & eGeom::kDynamic))
            if (eDynamicModel* other = dcast<eDynamicModel*>(const_cast<eGeom*>(hit.geom)))
                other->GetCollisionInfoFromIndex(hit.colliderIndex, &s->groundBody);
        normalSum = normalSum + hit.normal;
    }
    // Only the direction matters, so the sum is normalized without dividing by the number of hits.
    normalSum.Normalize();
    m_averageGroundNormal = normalSum;
}
