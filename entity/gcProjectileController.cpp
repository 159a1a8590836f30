// The projectile controller: a frame's flight as up to four sweeps, each hit told to
// the entity's state machine (which may bounce, stop, snap or destroy it), then the
// attractor's pull and the turn with the flight.
#include "entity/gcProjectileController.h"

#include <cmath>

#include "collision/eRayCast.h"
#include "collision/eShape.h"
#include "core/cRandom.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcReplicationVisitor.h"
#include "physics/eRigidBodyState.h"
#include "physics/eDynamicModel.h"

// Flies a projectile by sweeping a ray or sphere along each frame's path and letting the entity
// react to what is hit. Move derives a velocity, sweeps, sends a message per hit, then bounces or
// passes on with the rest of the path, and finally stores position, rotation and velocity. The
// template supplies the tuning and flags; the controller carries flight distance and the last
// entity hit from frame to frame. The message is a turning point: its handler may change the
// bounce, speed, attachment or controller, so those are read again after it.
cDEFINE_TYPE(gcProjectileController, gcEntityController, 242, "Projectile Controller", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(gcProjectileControllerTemplate, gcEntityControllerTemplate, 241, "Projectile Controller Template",
             nullptr, nullptr, 4, 0);

namespace {

// The sweep of one frame: its ignore list grows as the projectile passes through models.
struct ProjectileSweep {
    const eDynamicGeom* ignore[eSweptTest::kMaxIgnoreGeoms] = {};
    int ignored = 0;
    bool sphere = false;
    float radius = 0.0f;
    unsigned int mask = 0;
    bool ignoreSoft = true;
    bool backfaces = false;

    // Null is accepted, so a missing model needs no test at the call. Once the list is full,
    // further models are dropped and can still be hit.
    void Ignore(const eDynamicGeom* g) {
        if (g && ignored < eSweptTest::kMaxIgnoreGeoms) ignore[ignored++] = g;
    }
    // Serves both cast types, which share the same setters. The hit is written only when true is
    // returned.
    template <typename Cast>
    bool Run(Cast& cast, eRayHit* hit) const {
        for (int i = 0; i < ignored; ++i) cast.AddIgnoreGeom(ignore[i]);
        cast.SetIgnoreSoft(ignoreSoft);
        cast.SetCheckBackfaces(backfaces);
        if (!cast.Intersect()) return false;
        *hit = cast.GetHit();
        return true;
    }
    bool Intersect(const mVec3& start, const mVec3& end, eRayHit* hit) const {
        if (sphere) {
            eSphereCast cast(start, end, radius, mask, 0);
            return Run(cast, hit);
        }
        eRayCast cast(start, end, mask, 0, false);
        return Run(cast, hit);
    }
};

const eDynamicGeom* RootOf(gcEntity* e) { return e ? e->GetModel().GetRoot() : nullptr; }

// A zero vector comes back unchanged instead of dividing by zero, so callers can still recognise
// it by its length.
mVec3 Normalized(const mVec3& v) {
    const float l = v.Length();
    return l > 0.0f ? v * (1.0f / l) : v;
}

}  // namespace

// --- Template ----------------------------------------------------------------------------------

bool gcProjectileControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 14);
    const unsigned int v = block.GetVersion();
    if (v < 10 || v > 14 || !gcEntityControllerTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nCollisionMask);
    // The stored mask is read to keep the position in the block, then replaced: up to version 11 a
    // projectile collides with every layer.
    if (v <= 11) m_nCollisionMask = 0xFFFFFFFFu;
    block.Read(m_nFlags);
    block.Read(m_fGravityFactor);
    block.Read(m_fBounceFactor);
    block.Read(m_fAttractionRate);
    block.Read(m_fAttractionMagnitude);
    block.Read(m_fSphereRadius);
    // Versions 11 to 13 store the soft switch as a field of its own. It is folded into the flags,
    // so Move has one place to look; false leaves a flag that is already set.
    if (v >= 11 && v <= 13) {
        bool soft = false;
        block.Read(soft);
        if (soft) m_nFlags |= kHitSoft;
    }
    if (v >= 13) m_surface.Read(block);
    return !block.IsDamaged();
}

void gcProjectileControllerTemplate::AssignCopy(const cBase* source) {
    gcEntityControllerTemplate::AssignCopy(source);
    const gcProjectileControllerTemplate* o = dcast<const gcProjectileControllerTemplate*>(source);
    if (!o) return;
    m_nFlags = o->m_nFlags;
    m_fGravityFactor = o->m_fGravityFactor;
    m_fBounceFactor = o->m_fBounceFactor;
    m_fAttractionRate = o->m_fAttractionRate;
    m_fAttractionMagnitude = o->m_fAttractionMagnitude;
    m_fSphereRadius = o->m_fSphereRadius;
    m_nCollisionMask = o->m_nCollisionMask;
    m_surface = o->m_surface;
}

void gcProjectileControllerTemplate::VisitReferences(unsigned int mask, cBase* from,
                                                     void (*callback)(cBase*, cBase*, void*), void* user,
                                                     unsigned int options) {
    gcEntityControllerTemplate::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_surface.GetHandle(), mask, this, callback, user, options);
}

// --- Controller --------------------------------------------------------------------------------

bool gcProjectileController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcEntityController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcProjectileController::AssignCopy(const cBase* source) {
    const gcProjectileController* o = dcast<const gcProjectileController*>(source);
    if (!o) return;
    gcEntityController::AssignCopy(source);
    m_replicationGroup = o->m_replicationGroup;
    m_lastHitEntity = o->m_lastHitEntity;
    m_bBouncing = o->m_bBouncing;
    m_bHitBackface = o->m_bHitBackface;
    m_nIgnoreCount = o->m_nIgnoreCount;
    m_bSnappedDuringHit = o->m_bSnappedDuringHit;
    m_fFlightDistance = o->m_fFlightDistance;
}

// Sends only what the next sweep needs to continue, and only with the full state. The read order
// has to match the write order: last hit entity, then flight distance.
void gcProjectileController::Replicate(gcReplicationVisitor* visitor) {
    if (!visitor->IsFullState()) return;
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_replicationGroup, 1);
        if (!out) return;
        out->Write(m_lastHitEntity);
        out->Write(m_fFlightDistance, true);
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_replicationGroup);
    if (!in) return;
    // Values go into locals first, so a short message or an unsound number changes neither field.
    // EndRead follows in both cases.
    cHandleT<gcEntity> last;
    float flight = 0.0f;
    in->Read(last);
    in->Read(flight, true);
    if (!in->IsUnderflow() && AreSoundNumbers(&flight, 1)) {
        m_lastHitEntity = last;
        m_fFlightDistance = flight;
    }
    visitor->EndRead();
}

void gcProjectileController::Move(cTimeValue dt) {
    if (static_cast<int>(dt) <= 0) return;
    gcEntityController::Move(dt);
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    const gcProjectileControllerTemplate* t = dcast<const gcProjectileControllerTemplate*>(GetTemplate());
    if (!s || !t) return;

    // 1-2. The velocity of this frame.
    const float sec = dt.GetSeconds();
    gcEntity* parent = e->GetAttachParent();
    const gcEntityControllerCommonState* ps = parent ? parent->GetCommonControllerState() : nullptr;
    // An attached projectile sweeps along its parent's velocity, since it is the parent that
    // carries it.
    mVec3 v = ps ? ps->velocity : s->velocity;
    float speed = v.Length();
    // Steering replaces the direction and keeps the speed.
    if (t->GetFlag(gcProjectileControllerTemplate::kSteered)) {
        mVec3 dir;
        dir.SetHP(s->desiredMotionDir[0], s->desiredMotionDir[1]);
        v = dir * speed;
    }
    const bool gravity = t->m_fGravityFactor > 0.0f;
    if (gravity) {
        float g[3];
        gcEntityHooks::Gravity(g);
        // Gravity adds its acceleration times factor times seconds: 10 downward with factor 0.5
        // over 0.02 seconds adds 0.1 downward. The speed has to be measured again, as it also
        // scales the direction below.
        v += mVec3(g[0], g[1], g[2]) * (t->m_fGravityFactor * sec);
        speed = v.Length();
    }
    // At rest (also under a map without gravity) nothing moves: there is no direction.
    if (speed <= kRest) return;

    // 3-4. Where the sweep runs.
    mOCS transform = e->GetLocalToWorld();
    const mVec3 p0 = transform.position;
    mVec3 d = v * (1.0f / speed);
    // The steering direction takes over the bend gravity has just made. Otherwise the next frame
    // would restore the old direction and lose it.
    if (t->GetFlag(gcProjectileControllerTemplate::kSteered) && gravity) {
        s->desiredMotionDir[0] = d.GetH();
        s->desiredMotionDir[1] = d.GetP();
    }
    // A negative flight distance moves the start of the sweep ahead. At -0.5 with 2 units to fly,
    // the sweep starts 0.5 along the path and covers 1.5; subtracting c then adds 2 in all, so the
    // flight distance becomes 1.5.
    float c = mMin(m_fFlightDistance, 0.0f);
    mVec3 start = p0 - d * c;
    mVec3 end = p0 + v * sec;
    float remaining = (end - start).Length();
    d = Normalized(end - start);

    // 5. The sweep and what it ignores.
    ProjectileSweep sweep;
    sweep.sphere = t->GetFlag(gcProjectileControllerTemplate::kSphere);
    sweep.radius = t->m_fSphereRadius;
    sweep.mask = t->m_nCollisionMask;
    sweep.ignoreSoft = !t->GetFlag(gcProjectileControllerTemplate::kHitSoft);
    sweep.backfaces = m_bHitBackface;
    sweep.Ignore(RootOf(e));
    if (!t->GetFlag(gcProjectileControllerTemplate::kHitOriginator)) {
        gcEntity* originator = e->GetSpawner();
        sweep.Ignore(RootOf(originator ? originator : e));
    }
    // The entity passed last stays ignored for kIgnoreFrames frames, so that one passage is not
    // reported frame after frame. If that were 3, counts 0, 1 and 2 would ignore it and the next
    // frame would forget it. When back faces are hit it is forgotten at once, so that leaving it
    // can be reported.
    if (gcEntity* last = m_lastHitEntity.Get()) {
        if (m_bHitBackface || m_nIgnoreCount >= kIgnoreFrames) {
            m_lastHitEntity = cHandleT<gcEntity>();
            m_nIgnoreCount = 0;
        } else {
            sweep.Ignore(RootOf(last));
            ++m_nIgnoreCount;
        }
    }

    // 6. Up to four passes.
    mVec3 final = end;
    // A pass with next to no path or speed left is not run. A speed set to 0 inside the loop is
    // thus also the way to end it.
    for (int pass = 0; pass < kMaxPasses && remaining > kRest && speed > kRest; ++pass) {
        const float length = (end - start).Length();
        const mVec3 sweepDir = Normalized(end - start);
        eRayHit hit;
        const bool found = sweep.Intersect(start, end, &hit);
        m_fFlightDistance += (found ? hit.distance : length) - c;
        if (!found || t->GetFlag(gcProjectileControllerTemplate::kIgnoreHits)) {
            final = end;
            break;
        }
        const mVec3 n = hit.normal;
        // A sphere's hit distance is how far its centre travels, so the contact point lies one
        // radius back along the normal: centre at height 0.2 over a floor with radius 0.2 gives
        // height 0.
        const mVec3 centre = start + sweepDir * hit.distance;
        mOCS frame = mOCS::Identity();
        frame.position = sweep.sphere ? centre - n * sweep.radius : hit.position;
        frame.basis.SetDir(n);
        cBase* owner = hit.geom ? hit.geom->GetOwner() : nullptr;
        gcEntity* hitEntity = dcast<gcEntity*>(owner);
        // Both stay -1 in the message unless the hit names a collider of an entity's model.
        int sub = -1, node = -1;
        const eDynamicModel* model = hitEntity ? dcast<const eDynamicModel*>(hit.geom) : nullptr;
        if (model && model->GetNumColliderStates() > 0 && hit.colliderIndex >= 0) {
            const eRigidBodyState* body = nullptr;
            if (model->GetCollisionInfoFromIndex(hit.colliderIndex, &body) && body) {
                sub = hit.colliderIndex;
                node = body->GetShape() ? body->GetShape()->GetNodeIndex() : -1;
            }
        }
        const float dot = d.Dot(n);
        // A back face never bounces; nor does a surface that says so.
        const eSurfaceProperty* surface = hit.surface.GetSubObject(0);
        // Set before the message and read after it, so a handler that changes it has the last
        // word.
        m_bBouncing = dot <= 0.0f && !(surface && surface->GetSurfaceFlag(0x1));

        cEnumeration::Pair e1, e2;
        eSurfacePropertyTable::GetPairProperties(t->m_surface, hit.surface, &e1, &e2);
        // The distance sent runs from the previous hit, because it is set to 0 after each message.
        gcEventStackData data(m_fFlightDistance, dot, static_cast<float>(sub), static_cast<float>(node), e1, e2);
        gcEventParams params(e, owner, &frame);
        // Cleared just before sending, so a set flag can only come from this hit. In that case
        // Move leaves at once and does not overwrite the placement or velocity.
        m_bSnappedDuringHit = false;
        e->Send(static_cast<gcStateMessages::gcSystemMessage>(kHitMessage), params, data);
        if (m_bSnappedDuringHit) return;
        m_fFlightDistance = 0.0f;
        if (e->IsAttached()) return;
        // The handler may have changed the velocity. Only its length is taken; the direction stays
        // with d.
        speed = s->velocity.Length();

        if (m_bBouncing) {
            // After a bounce the same entity may be hit again, so it is not remembered.
            m_lastHitEntity = cHandleT<gcEntity>();
            m_nIgnoreCount = 0;
            remaining -= hit.distance;
            final = sweep.sphere ? centre : hit.position + n * 0.001f;
            // The bounce factor shortens the rest of the path as well as the speed: 10 units with
            // a hit at 4 leave 6, and a factor of 0.5 makes that 3.
            speed *= t->m_fBounceFactor;
            remaining *= t->m_fBounceFactor;
            // Without gravity a crawling projectile is put to rest. With gravity it keeps its
            // small speed, though the passes end for this frame.
            if (!gravity && speed <= kRest) speed = 0.0f;
            if (e->IsMarkedForDestroy()) speed = 0.0f;
            // Mirrors the direction at the surface: (0.6, -0.8, 0) against the normal (0, 1, 0)
            // has dot -0.8 and becomes (0.6, 0.8, 0).
            d = d - n * (2.0f * dot);
            // The small step along the new direction keeps the next sweep from starting on the
            // surface it has just left.
            start = (sweep.sphere ? centre : hit.position) + d * 1e-5f;
            end = start + d * remaining;
        } else {
            if (hitEntity) {
                m_lastHitEntity = cHandleT<gcEntity>(hitEntity);
                m_nIgnoreCount = 0;
            }
            const eDynamicGeom* passed = dcast<const eDynamicModel*>(hit.geom);
            if (passed || !sweep.sphere) {
                // Through the model (or past the surface) toward the same end.
                if (passed) sweep.Ignore(passed);
                start = start + sweepDir * mMin(hit.distance + 0.001f, length);
            } else {
                // At contact the centre is one radius from the surface, and along a slanted path
                // it takes radius / k to reach it: radius 0.2 at k = 0.5 needs 0.4. The extra
                // 0.005 puts the centre beyond, and length keeps it from overshooting the end. A
                // path parallel to the surface never reaches it, so the division is avoided.
                const float k = mAbs(n.Dot(sweepDir));
                if (k <= 0.0f) {
                    final = end;
                    break;
                }
                start = start + sweepDir * mMin(hit.distance + sweep.radius / k + 0.005f, length);
            }
            final = start;
            if (e->IsMarkedForDestroy()) speed = 0.0f;
            remaining = (end - start).Length();
        }
        // The handler may have given the entity another controller; then no further hits are
        // reported from here.
        if (e->GetPrimaryController() != this) break;
        c = 0.0f;
    }

    // 7. Riding on a parent, the projectile reports hits but does not move itself.
    if (e->IsAttached()) return;

    // 8. The attractor's pull.
    if (gcEntity* a = s->attractor.Get()) {
        mOCS at;
        if (s->attractorNode < 0) at = a->GetLocalToWorld();
        else a->GetModel().GetSubObjectToWorld(s->attractorNode, &at);
        mVec3 r;
        r.XformInv(final - at.position, at.basis);
        // On the attractor itself there is no direction to push in.
        if (r.LengthSquared() > 0.0f) {
            // The random share makes the strength vary between 0 and half the magnitude: magnitude
            // 8 with u = 0.25 gives 0.5 * 8 * 0.75 = 3. The stretch along z applies in the
            // attractor's own axes, hence the way there and back.
            const float u = static_cast<float>(cIRand() & 0xFFFFFu) / 1048575.0f;
            r = Normalized(r) * (0.5f * t->m_fAttractionMagnitude * (1.0f - u));
            r.z *= 1.5f;
            mVec3 world;
            world.Xform(r, at.basis);
            const mVec3 pulled = v + world * (t->m_fAttractionRate * sec);
            // Only rotation and stored velocity feel this; the position reached in this frame is
            // already settled.
            speed = pulled.Length();
            d = Normalized(pulled);
        }
    }

    // 9. Rotation.
    mVec3 hpr;
    transform.basis.GetHPR(&hpr);
    if (t->GetFlag(gcProjectileControllerTemplate::kTurnWithFlight)) {
        HandleHPRChange(&hpr, dt, 2);
        // Heading and pitch follow the flight, while the third angle keeps what HandleHPRChange
        // gave it. Without a direction all three keep it.
        if (d.LengthSquared() > 0.0f) {
            hpr.x = d.GetH();
            hpr.y = d.GetP();
        }
    } else {
        HandleHPRChange(&hpr, dt, -1);
    }
    transform.basis.SetHPR(hpr);

    // 10. Place it.
    transform.position = (final - p0).Length() <= kRest ? p0 : final;
    ApplyMovement(dt, &transform);
    // The next frame starts from this velocity, with bounces and losses included; a speed of 0
    // from above leaves the projectile at rest.
    s->velocity = d * speed;
}
