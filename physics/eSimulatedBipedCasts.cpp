// The biped's support casts: a cast biped hovers on what rays or a swept sphere find
// below its foot, a clamped biped keeps to the ground for a moment after walking off
// an edge, and a fast fall is caught before the body passes through the ground. The
// casts walk the pairs of a "Helper" box body that bounds them.
#include <algorithm>

#include "collision/eBoxShape.h"
#include "collision/eCollisionIterator.h"
#include "collision/eCollisionMask.h"
#include "collision/eRayHit.h"
#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "math/mRay.h"
#include "physics/eCastBox.h"
#include "physics/eConstraintSolver.h"
#include "physics/eSimulatedBipedController.h"
#include "physics/eDynamicModel.h"

namespace {

// Finds ground for a biped by casting down from its foot and turns the hits into contacts and
// solver rows. GetCastContacts picks a sphere, one ray or several; ProcessSupportCast runs each
// and FillContactFromRayHit converts the result. GenerateExtraContacts hands those contacts on
// during a step, and AddCastConstraints turns them into rows that hold the biped at its cast
// distance. CheckContinuousCollision repeats the casts from the integrated position and keeps its
// hit in m_groundContact for GenerateContinuousContacts to use later. The casts iterate over the
// cast box body, so that box must exist and follow the biped.
mRay Segment(const mVec3& start, const mVec3& dir, float length) {
    mRay ray;
    ray.start = start;
    ray.dir = dir;
    ray.length = length;
    return ray;
}

// Looks at sub-object 0 of the surface; a surface without a property counts as solid.
bool IsSoftSurface(const eSurfacePropertyHandle& surface) {
    const eSurfaceProperty* p = surface.GetSubObject(0);
    return p && p->GetSurfaceFlag(eSurfaceProperty::kSoft);
}

}  // namespace

// --- The cast box -------------------------------------------------------------------------------

void eSimulatedBipedController::CreateCastBox() {
    // The old box goes first, so calling this again replaces it, and a biped that no longer casts
    // or clamps ends up without one.
    DeleteCastBox();
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    eSimulatedState* state = GetState(0);
    eDynamicModel* model = GetModel();
    if (!config || !state || !state->body || !model || !state->body->GetShape()) return;
    if (!config->IsCastBiped() && !config->IsClamped()) return;

    const float R = config->GetCastRadius();
    const float L = config->GetCastDistance();
    const bool multi = config->IsMultiCastBiped();
    // The condition covers the whole chain of ors: a biped that may cast a sphere or several rays
    // gets the radius, and a plain ray biped gets 0.
    const float r = config->IsSphereCastBiped() || multi || config->UsesSphereCastBackup() ? R : 0.0f;
    const float S = std::max(r, 0.1f);
    // Takes the longest extra reach the config can ask for, because the box is sized once while
    // clamping and ground state change from step to step.
    const float E = std::max({0.0f, multi ? L : 0.0f, config->IsClamped() ? config->GetClampDistance() : 0.0f});
    // For a clamped sphere biped with radius 0.3, cast distance 0.5 and clamp distance 0.2: S is
    // 0.3, E is 0.2, so H is 1.0 and the half width is 0.35.
    const float H = E + S + L;
    const float W = 0.05f + r;

    // From S above the foot level down to E + L below it.
    const eShape* shape = state->body->GetShape();
    eCastBox::eDesc desc;
    desc.halfExtents.Set(W, W, 0.5f * H);
    desc.shapeOffset = shape->GetLocalOffset();
    // The centre lies half a height below the top. With a foot depth of 0.9, S 0.3 and H 1.0 it is
    // 1.1 below the shape's origin, so the box spans 0.6 to 1.6, which is 0.3 above the foot to
    // 0.7 below.
    desc.shapeOffset.position.z -= m_fFootDepth - S + 0.5f * H;
    // The biped shape's own offset is taken out, leaving the box relative to the body that it has
    // to follow.
    desc.bodyOffset.XformInv(desc.shapeOffset, shape->GetLocalOffset());
    desc.surfaceIndex = shape->GetSurface();
    m_pCastBox = eCastBox::CreateShape(model, desc);
    // On failure the box body is not initialised, and PlaceCastBoxBody does nothing while the
    // pointer is null.
    if (!m_pCastBox) return;
    m_castBoxOffset = desc.bodyOffset;
    eCastBox::InitBody(&m_castBoxBody, m_pCastBox, model, this, *state->body, m_castBoxOffset, IsSleeping(),
                       config->ReportSoftContacts());
}

void eSimulatedBipedController::DeleteCastBox() { eCastBox::Destroy(&m_castBoxBody, &m_pCastBox); }

void eSimulatedBipedController::PlaceCastBoxBody() {
    eSimulatedState* state = GetState(0);
    if (!m_pCastBox || !state || !state->body) return;
    eCastBox::Follow(&m_castBoxBody, *state->body, m_castBoxOffset, true);
}

// --- Casts --------------------------------------------------------------------------------------

bool eSimulatedBipedController::GetCastContacts(float, eSimBipedContact* contacts, int* count, float extra,
                                                bool fromIntegrated) {
    // The early exits here leave the count as the caller passed it; it is reset further down, once
    // a cast is certain. Callers therefore start it at 0.
    if (*count >= kMaxCastContacts) return false;
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    eSimulatedState* state = GetState(0);
    eDynamicModel* model = GetModel();
    if (!config || !state || !state->body || !state->body->GetShape() || !model) return false;
    eRigidBodyState* body = state->body;

    const unsigned int flags = config->GetBipedFlags();
    const bool clamping = (m_nBipedFlags & kClamping) != 0;
    // While clamping, a biped configured for neither single nor multiple rays uses the sphere as
    // well.
    const bool sphere = config->IsSphereCastBiped() ||
                        (clamping && !(flags & (eSimulatedBipedControllerConfig::kRayCast |
                                                eSimulatedBipedControllerConfig::kMultiCast)));
    const bool central = sphere || (m_nBipedFlags & kSphereCastBackupActive) != 0;

    const int surface = body->GetShape()->GetSurface();
    const cHandleT<eCollisionMask> ownMask = model->GetCollisionMask(surface);
    const eSurfacePropertyHandle ownSurface = model->GetSurfaceProperty(surface);

    const float R = config->GetCastRadius();
    const float L = config->GetCastDistance();
    const bool multi = config->IsMultiCastBiped();
    const bool onGround = (m_nBipedFlags & kOnGround) != 0;
    // How far above the foot the casts start. Several rays start at least R up, so ground that
    // rises by less than R toward an outer ray still lies below its start. The extra lifts the
    // start by the distance just fallen. FillContactFromRayHit repeats this sum and has to agree
    // with it.
    const float S = extra + std::max(multi ? R : 0.0f, 0.1f);
    // The extra reach below the cast distance depends on the state: a grounded multi-ray biped
    // looks twice as far, a clamping one farther by its clamp distance.
    const float E = std::max({0.0f, onGround && multi ? L : 0.0f, clamping ? config->GetClampDistance() : 0.0f});
    if (E + L == 0.0f) return false;
    // For a clamping biped with cast distance 0.5, clamp distance 0.2 and a start 0.1 up, the cast
    // is 0.8 long.
    const float T = E + L + S;
    if (T <= 0.0f) return false;

    *count = 0;
    bool needMore = false;
    // The continuous check asks from where the body is about to be; the normal step asks from
    // where it stands.
    const mVec3 origin = fromIntegrated ? body->GetIntegratedLocalToWorld().position : body->GetLocalToWorld().position;
    const bool reportSoft = config->ReportSoftContacts();
    const mVec3& D = m_rotationDown;
    const float F = m_fFootDepth;
    mVec3 sphereStart, rayStart;
    // The centre starts R higher than the rays do, so the sphere's lowest point starts level with
    // them and both kinds of cast measure the same distance.
    sphereStart.AddScaled(origin, D, F - S - R);
    rayStart.AddScaled(origin, D, F - S);

    if (central) {
        const bool hit = ProcessSupportCast(Segment(sphereStart, D, T), true, reportSoft, false, config, ownMask,
                                            ownSurface, contacts, count, extra, &needMore);
        if (m_nBipedFlags & kSphereCastBackupActive) {
            if (!hit) {
                // The sphere lost the ground as well, so the biped returns to rays from the next
                // step on.
                SetBipedFlag(false, kSphereCastBackupActive);
            } else if (m_fBackupRetryTimer <= 0.0f) {
                // Back to rays once a ray sees the surface the sphere stands on.
                const mVec3 up = contacts[*count - 1].normal * -1.0f;
                if (RayCastNormalMatches(Segment(rayStart, D, T), up, ownMask))
                    SetBipedFlag(false, kSphereCastBackupActive);
                else
                    m_fBackupRetryTimer = kBackupRetryTime;
            }
        }
        // The sphere's answer stands unless it met ground that cannot support the biped; in that
        // case the rays get their chance too.
        if (!needMore) return *count > 0;
    }

    const bool rayHit = ProcessSupportCast(Segment(rayStart, D, T), false, false, false, config, ownMask, ownSurface,
                                           contacts, count, extra, &needMore);
    // Needs a true miss: if the sphere has already run and met unsupportable ground, needMore is
    // set and it is not cast a second time.
    if (!rayHit && !needMore && onGround && config->UsesSphereCastBackup()) {
        // The ray slipped past an edge the body still stands on: the sphere holds it.
        SetBipedFlag(true, kSphereCastBackupActive);
        // Gives the sphere some time before a ray is tried again, so the biped does not switch to
        // and fro at an edge.
        m_fBackupRetryTimer = kBackupRetryTime;
        ProcessSupportCast(Segment(sphereStart, D, T), true, reportSoft, false, config, ownMask, ownSurface, contacts,
                           count, extra, &needMore);
        return *count > 0;
    }

    if (multi && !config->IsSphereCastBiped()) {
        // The outer rays line up with the wanted motion in the horizontal plane. When none is
        // wanted, the last direction is kept.
        if (m_desiredVelocity.x != 0.0f || m_desiredVelocity.y != 0.0f) {
            m_forward.Set(m_desiredVelocity.x, m_desiredVelocity.y, 0.0f);
            m_forward.Normalize();
        }
        // One ray ahead and one behind, each at the radius; together with the centre ray they add
        // up to three solid contacts.
        for (const float side : {R, -R}) {
            mVec3 start;
            start.AddScaled(rayStart, m_forward, side);
            ProcessSupportCast(Segment(start, D, T), false, false, false, config, ownMask, ownSurface, contacts,
                               count, extra, &needMore);
        }
    }
    return *count > 0;
}

bool eSimulatedBipedController::ProcessSupportCast(const mRay& ray, bool sphere, bool reportSoft, bool,
                                                   const eSimulatedBipedControllerConfig* config,
                                                   cHandleT<eCollisionMask> ownMask, eSurfacePropertyHandle ownSurface,
                                                   eSimBipedContact* contacts, int* count, float extra,
                                                   bool* needMore) {
    // Returns true for a solid hit with room to store it. Soft hits are appended without counting
    // as one, so the count can be above 0 after a false.
    if (*count >= kMaxCastContacts) return false;
    eSimulatedState* state = GetState(0);
    if (!state || !state->body) return false;
    const unsigned int options = reportSoft ? 0u : static_cast<unsigned int>(kCollideIgnoreSoft);
    const eDynamicGeom* root = GetModel() ? GetModel()->GetRoot() : nullptr;

    eRayHit hit;
    eRaySoftHitCollector soft;
    bool found;
    if (sphere) {
        eSphereCollisionIterator cast(&m_castBoxBody, options, ray, config->GetCastRadius(), &hit, &soft);
        // The biped's own model is left out, since the cast starts inside its body.
        if (root) cast.AddIgnoreGeom(root);
        cast.Traverse();
        found = cast.Found();
    } else {
        eRayCollisionIterator cast(&m_castBoxBody, options, ray, &hit, &soft);
        if (root) cast.AddIgnoreGeom(root);
        cast.Traverse();
        found = cast.Found();
    }

    const int ownBits = static_cast<int>(state->body->GetIgnoreMask());
    for (int i = 0; i < soft.GetNumHits() && *count < kMaxCastContacts; ++i)
        FillContactFromRayHit(soft.GetHit(i), config, ownBits, ownMask, ownSurface, sphere, extra,
                              &contacts[(*count)++]);
    if (!found || *count >= kMaxCastContacts) return false;

    // The slot is filled in place and the count raised at the end, after its supportability is
    // known.
    eSimBipedContact* contact = &contacts[*count];
    FillContactFromRayHit(hit, config, ownBits, ownMask, ownSurface, sphere, extra, contact);
    ComputeContactSupportability(contact, 1);
    // Raised but not lowered here, so one unsupportable hit stays remembered through the remaining
    // casts of the step.
    if (!(contact->flags & (eSimBipedContact::kSupportable | eSimBipedContact::kWallWalk))) *needMore = true;
    ++*count;
    return true;
}

void eSimulatedBipedController::FillContactFromRayHit(const eRayHit& hit,
                                                      const eSimulatedBipedControllerConfig* config, int ownBits,
                                                      cHandleT<eCollisionMask> ownMask,
                                                      eSurfacePropertyHandle ownSurface, bool sphere, float extra,
                                                      eSimBipedContact* out) {
    const float R = config->GetCastRadius();
    *out = eSimBipedContact();
    out->point = hit.position;
    // A sphere's hit gives its centre, so the point moves back by the radius to reach the surface.
    if (sphere) out->point.AddScaled(hit.normal, -R);
    // Turned to point from the biped into the ground; the rows and the mirrored contact flip it
    // again.
    out->normal = hit.normal * -1.0f;
    // Positive when the foot is nearer to the ground than the cast distance, negative when
    // farther. With a cast distance of 0.5 and a start 0.1 up, a hit at 0.4 means the foot is 0.3
    // above ground, so the depth is 0.2; a hit at 0.8 gives -0.2.
    out->depth =
        config->GetCastDistance() - (hit.distance - (extra + std::max(config->IsMultiCastBiped() ? R : 0.0f, 0.1f)));

    // Only a moving geom lends its body; static ground stays the world.
    eRigidBodyState* body = nullptr;
    if (hit.geom && (hit.geom->GetGeomFlags() & eGeom::kDynamic)) {
        if (const eDynamicModel* model = dcast<const eDynamicModel*>(hit.geom)) {
            const eRigidBodyState* collider = nullptr;
            // The model may have several colliders, so the index from the hit picks the body. If
            // the lookup fails the contact has no body and is treated like static ground.
            if (model->GetCollisionInfoFromIndex(hit.colliderIndex, &collider))
                body = const_cast<eRigidBodyState*>(collider);
        }
    }

    const eCollisionMask* hitMask = hit.mask.Get();
    const eCollisionMask* own = ownMask.Get();
    // Bit 0x1 means the biped ignores what it hit, bit 0x2 that the hit body ignores the biped.
    // Static ground has no body, so it cannot set the second.
    uint8_t ignore = 0;
    if (hitMask && (static_cast<unsigned int>(ownBits) & hitMask->GetCollisionBits())) ignore |= 0x1;
    if (own && body && (body->GetIgnoreMask() & own->GetCollisionBits())) ignore |= 0x2;

    // Filled as listed this step, so that its supportability can be read at once.
    uint16_t flags = eSimBipedContact::kLive | eSimBipedContact::kRefreshed | eSimBipedContact::kCast |
                     eSimBipedContact::kRayHit;
    if (IsSoftSurface(hit.surface)) flags |= eSimBipedContact::kSoft;
    out->flags = flags;
    out->geom = hit.geom;
    out->body = body;
    out->ignoreBits = ignore;
    out->surface = ownSurface;
    out->otherSurface = hit.surface;
    out->mask = ownMask;
    out->otherMask = hit.mask;
    out->numRows = 0;
}

// Tells whether a ray sees ground facing nearly the same way as the given outward normal. A miss
// counts as no match, which keeps the sphere in charge.
bool eSimulatedBipedController::RayCastNormalMatches(const mRay& ray, const mVec3& normal, cHandleT<eCollisionMask>) {
    eRayHit hit;
    eRayCollisionIterator cast(&m_castBoxBody, kCollideIgnoreSoft, ray, &hit, nullptr);
    if (const eDynamicGeom* root = GetModel() ? GetModel()->GetRoot() : nullptr) cast.AddIgnoreGeom(root);
    cast.Traverse();
    return cast.Found() && hit.normal.Dot(normal) > kBackupNormalDot;
}

// --- Contacts from the casts --------------------------------------------------------------------

void eSimulatedBipedController::MirrorCastContact(const eSimBipedContact& contact) {
    eRigidBodyState* other = contact.body;
    eSimulatedState* state = GetState(0);
    // Static ground has no body and ends here. A moving one gets the contact if it asks to be told
    // and has a simulated controller.
    if (!other || !state || !other->DoesNotifyControllerOnContact()) return;
    eSimulatedController* controller = dcast<eSimulatedController*>(other->GetController());
    if (!controller) return;
    // The other body is woken before the contact is added, so that a sleeping one can respond to
    // the biped.
    controller->SetSleepState(false, false);
    // The two ignore bits trade places because the contact is now seen from the other side: 0x1
    // becomes 0x2, and 0x3 stays 0x3.
    const uint8_t swapped =
        static_cast<uint8_t>(((contact.ignoreBits & 0x1) << 1) | ((contact.ignoreBits & 0x2) >> 1));
    // The normal, surfaces, masks and bodies are swapped in the same way, while point and depth
    // are the same from both sides.
    controller->AddContact(contact.point, contact.normal * -1.0f, 0.0f, contact.depth, 0.0f, GetModel(),
                           contact.otherSurface, contact.surface, contact.otherMask, contact.mask, other, state->body,
                           nullptr, 0, (contact.flags & eSimBipedContact::kSoft) != 0, swapped);
}

void eSimulatedBipedController::GenerateExtraContacts(float dt) {
    // Cleared first, so that each early return leaves the step marked as having no cast contacts.
    SetBipedFlag(false, kHasCastContacts);
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    if (!config) return;
    // Clamping starts at the moment the ground is lost: the biped still counts as on the ground,
    // no contact is coming, and nothing moves it upward. It has to be decided before the casts,
    // whose reach and shape depend on it.
    if (config->IsClamped() && !IsUpMotionEnabled() && !IsClamping() && (m_nBipedFlags & kOnGround) &&
        !WillHaveGroundContact())
        SetBipedFlag(true, kClamping);
    if ((!config->IsCastBiped() && !IsClamping()) || !BipedState()) return;

    eSimBipedContact contacts[kMaxCastContacts];
    int count = 0;
    if (!GetCastContacts(dt, contacts, &count, 0.0f, false)) return;
    SetBipedFlag(true, kHasCastContacts);
    for (int i = 0; i < count; ++i) {
        AddCastContact(contacts[i]);
        MirrorCastContact(contacts[i]);
    }
}

// --- Rows ---------------------------------------------------------------------------------------

void eSimulatedBipedController::AddCastConstraints(eConstraintSolver* solver, float dt) {
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    eSimulatedState* state = BipedState();
    if (!config || !state || !solver) return;
    eRigidBodyState* body = state->body;
    const float rate = config->GetUnembedRate();
    // A rate of 1 or more removes the depth in one step; below that the solver is told that the
    // correction is gradual.
    const bool slow = rate < 1.0f;
    const mVec3 up = m_rotationDown * -1.0f;

    if (m_nBipedFlags & kOnGround) {
        eSimBipedContact& ground = m_groundContact;
        // A ground contact that did not come from a cast gets no rows here, and a soft one holds
        // nothing up.
        if (!ground.CheckFlags(eSimBipedContact::kCast) || (ground.flags & eSimBipedContact::kSoft)) return;
        // Several rays at several heights: the body settles on their mean, so that
        // one high hit does not lift it.
        float depth = ground.depth;
        if (m_contacts.GetCount() > 1) {
            float sum = 0.0f;
            int n = 0;
            for (const eSimBipedContact* c = m_contacts.GetFirst(); c; c = c->next) {
                if (!c->CheckFlags(eSimBipedContact::kCast)) continue;
                // Hits on ground that cannot support the biped stay out of the mean. If none
                // qualify, the ground contact's own depth is kept.
                if (!(c->flags & (eSimBipedContact::kSupportable | eSimBipedContact::kWallWalk))) continue;
                sum += c->depth;
                ++n;
            }
            if (n > 0) depth = sum / static_cast<float>(n);
        }
        // Being too low is corrected at the unembed rate, being too high in full: with a rate of
        // 0.25 a depth of 0.2 becomes 0.05, while -0.2 stays -0.2.
        const float unembed = depth < 0.0f ? depth : depth * rate;
        eRigidBodyState* groundBody = ground.body;
        const mVec3 n = ground.normal * -1.0f;
        // Negative depth means the ground has dropped away, and a clamped biped is pulled down to
        // it. It does not clamp while it is moved upward or when the ground is a simulated body.
        if (config->IsClamped() && depth < 0.0f && !IsUpMotionEnabled() && !(groundBody && groundBody->IsSimulated())) {
            solver->AddBipedClampConstraint(body, groundBody, n, ground.point, ground.point, 2);
            solver->AddUnembedConstraint(body, groundBody, up, ground.point, ground.point, dt, depth, 2, true, slow,
                                         unembed);
        } else if (depth > 0.0f) {
            // Two separate jobs: this row stops motion into the surface along its normal, and the
            // next raises the biped along its own up axis, so a slope does not push it sideways.
            // At a depth of 0, or a negative one without clamping, there are no rows.
            solver->AddNonPenetrationConstraint(body, groundBody, 0.0f, n, ground.point, ground.point, dt, nullptr,
                                                ground.ignoreBits, false);
            solver->AddUnembedConstraint(body, groundBody, up, ground.point, ground.point, dt, depth,
                                         ground.ignoreBits, false, slow, unembed);
        }
        return;
    }

    // Without ground to stand on, the cast contacts are handled one by one and not by their mean,
    // each with its own pair of rows.
    for (eSimBipedContact* c = m_contacts.GetFirst(); c; c = c->next) {
        if (!c->CheckFlags(eSimBipedContact::kCast)) continue;
        if (c->flags & (eSimBipedContact::kSoft | eSimBipedContact::kBelowFoot)) continue;
        const mVec3 n = c->normal * -1.0f;
        eSolverRow* row = solver->AddNonPenetrationConstraint(body, c->body, 0.0f, n, c->point, c->point, dt, nullptr,
                                                              c->ignoreBits, false);
        solver->AddUnembedConstraint(body, c->body, up, c->point, c->point, dt, c->depth, c->ignoreBits, false, slow,
                                     c->depth * rate);
        // The contact remembers its non-penetration row; the count stays 0 if the solver gave
        // none, so the null is not taken for a row.
        c->rows[0] = row;
        c->numRows = row ? 1 : 0;
    }
}

// --- The continuous ground check ----------------------------------------------------------------

void eSimulatedBipedController::CheckContinuousCollision(float dt) {
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    eSimulatedState* state = BipedState();
    // Meant for a falling biped: one that already touches the ground is held by its ordinary
    // contacts.
    if (config && state && config->ChecksContinuousGround() && config->IsCastBiped() &&
        !(m_nBipedFlags & kTouchingGround)) {
        eRigidBodyState* body = state->body;
        const mVec3 move = body->GetIntegratedLocalToWorld().position - body->GetLocalToWorld().position;
        // Just the part of the motion along the biped's down axis counts, so sideways or upward
        // movement starts no cast.
        const float fall = move.Dot(m_rotationDown);
        if (fall > 0.0f) {
            eSimBipedContact contacts[kMaxCastContacts];
            int count = 0;
            // The casts start higher by the distance fallen, which puts their start above ground
            // the foot has passed through in this step.
            GetCastContacts(dt, contacts, &count, fall, true);
            float sum = 0.0f;
            int solid = 0;
            int deepest = -1;
            for (int i = 0; i < count; ++i) {
                if (contacts[i].flags & eSimBipedContact::kSoft) continue;
                sum += contacts[i].depth;
                ++solid;
                // The deepest hit becomes the stored contact, while the mean decides how far the
                // body is moved.
                if (deepest < 0 || contacts[i].depth > contacts[deepest].depth) deepest = i;
            }
            // Soft hits alone hold nothing up.
            if (solid > 0) {
                const float mean = sum / static_cast<float>(solid);
                // The body is not raised by more than it fell, and a small gap of depth is left so
                // that it still meets the ground. With a mean depth of 0.5, a fall of 0.3 and a
                // gap of 0.01, the push is 0.29.
                const float push = std::max(std::min(mean, fall) - kContinuousGroundGap, 0.0f);
                if (push > 0.0f) {
                    m_groundContact = contacts[deepest];
                    m_groundContact.next = nullptr;
                    SetBipedFlag(true, kContinuousGroundHit);
                    mVec3 position = body->GetIntegratedLocalToWorld().position;
                    position.AddScaled(m_rotationDown, -push);
                    body->SetIntegratedPosition(position);
                    // The body has moved up, so the stored depth shrinks by the same amount to
                    // match the new position.
                    m_groundContact.depth -= push;
                }
            }
        }
    }

    // The base check forgets continuous hits first; this step's ground hit is the
    // next step's contact, so it outlives that.
    const bool held = (m_nBipedFlags & kContinuousGroundHit) != 0;
    // Saved along with the flag, since the base call can clear it, and the contact needs its geom
    // when it is used.
    const eGeom* heldGeom = m_groundContact.geom;
    eSimulatedController::CheckContinuousCollision(dt);
    if (held) {
        SetBipedFlag(true, kContinuousGroundHit);
        m_groundContact.geom = heldGeom;
    }
    // Done last, so the cast box follows the position after both the push and the base check.
    PlaceCastBoxBody();
}

void eSimulatedBipedController::GenerateContinuousContacts(eConstraintSolver* solver, float dt) {
    eSimulatedController::GenerateContinuousContacts(solver, dt);
    if (!(m_nBipedFlags & kContinuousGroundHit)) return;
    // Cleared before the state is checked, so a stored hit is used up once even if the biped
    // cannot take it.
    SetBipedFlag(false, kContinuousGroundHit);
    if (!BipedState()) return;
    SetBipedFlag(true, kHasCastContacts);
    eSimBipedContact contact = m_groundContact;
    contact.next = nullptr;
    contact.numRows = 0;
    // The flags are rebuilt from scratch: those worked out when the hit was found belong to the
    // earlier step, and softness is read again from the surface.
    uint16_t flags = eSimBipedContact::kCast | eSimBipedContact::kRayHit;
    if (IsSoftSurface(contact.otherSurface)) flags |= eSimBipedContact::kSoft;
    contact.flags = flags;
    // From here the stored hit goes the way of a fresh cast contact, to the biped first and then
    // to the body it stands on.
    AddCastContact(contact);
    MirrorCastContact(contact);
}
