// A simulated controller's contacts: the ring of surfaces its bodies touch, built up
// from what the collision pairs report, classified once a step, and turned into
// start, update, end and one-shot events for game code.
#include <cmath>
#include <new>

#include "collision/eCollisionMask.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/ePhysicsController.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedContact.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "physics/eDynamicModel.h"

namespace {

// Upper bound on one controller's ring. Once it is reached AddContact drops new touches, while a
// touch that matches a contact already held still refreshes it.
constexpr int kMaxContacts = 1024;
// Approach speeds from this on are impacts; relative normal speeds inside it let a
// contact slide or roll.
constexpr float kImpactSpeed = 0.05f;
constexpr float kSlidingSpeed = 0.2f;
constexpr float kRollingSpeed = 5.0f;  // degrees per second
// At or below this inverse mass a body counts as immovable and its load stays 0.
constexpr float kTinyInvMass = 1e-5f;
constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979f;

// A null body, or one without a controller, counts as standing still, so a contact with the fixed
// world needs no case of its own.
mVec3 PointVelocity(const eRigidBodyState* body, const mVec3& point) {
    mVec3 v(0.0f, 0.0f, 0.0f);
    if (body && body->GetController()) body->GetController()->GetVelocity(body->GetSubObjectIndex(), point, &v);
    return v;
}

mVec3 AngularVelocity(const eRigidBodyState* body) {
    mVec3 v(0.0f, 0.0f, 0.0f), w(0.0f, 0.0f, 0.0f);
    if (body && body->GetController()) body->GetController()->GetVelocity(body->GetSubObjectIndex(), &v, &w);
    return w;
}

// The ring is circular with no null end, so walks are bounded by a count. A new contact goes
// second and the first stays put: adding A, B, C gives A, C, B, so ring order is not order of
// arrival.
void LinkAfterFirst(eSimulatedContact*& first, eSimulatedContact* c) {
    if (!first) {
        c->next = c->prev = c;
        first = c;
        return;
    }
    c->prev = first;
    c->next = first->next;
    first->next->prev = c;
    first->next = c;
}

// Moves the first pointer on when that contact leaves, and sets it to null with the last one. The
// links are cleared, so a walk must save next beforehand. Freeing the record is left to the
// caller.
void Unlink(eSimulatedContact*& first, eSimulatedContact* c) {
    if (c->next == c) {
        first = nullptr;
    } else {
        c->prev->next = c->next;
        c->next->prev = c->prev;
        if (first == c) first = c->next;
    }
    c->next = c->prev = nullptr;
}

bool SameSurfaces(const eSimulatedContact& a, const eSimulatedContact& b) {
    return a.otherGeom == b.otherGeom && a.surface == b.surface && a.otherSurface == b.otherSurface;
}

}  // namespace

// --- The contact record --------------------------------------------------------------------------

eSimulatedContact* eSimulatedContact::New() {
    // Null when the pool gives no memory. The record is built in place in pool memory, so it must
    // go back through Delete, not a plain delete expression.
    void* p = cMemPool::AllocFrom(&ePhysics::s_physicsPool, sizeof(eSimulatedContact), alignof(eSimulatedContact),
                                  "eSimulatedContact", 0);
    return p ? ::new (p) eSimulatedContact() : nullptr;
}

void eSimulatedContact::Delete(eSimulatedContact* contact) {
    if (!contact) return;
    contact->~eSimulatedContact();
    cMemPool::FreeToOwner(contact);
}

// Runs once per sighting: kAnalyzed holds until AddContact sees the touch again and clears it. A
// contact missed this step therefore keeps its last kind and does not read its old solver rows
// again.
void eSimulatedContact::Analyze(float dt) {
    ComputeVelocitiesAndType();
    ComputeImpulse(dt);
    SetFlagsOnOff(kAnalyzed, 0);
}

void eSimulatedContact::ComputeVelocitiesAndType() {
    rollingSpeed = 0.0f;
    slidingSpeed = 0.0f;
    if (CheckFlags(kSoft)) {
        kind = eContactEvent::kSoft;
        return;
    }
    // Both velocities are taken at the same point, so u is how this body moves against the other
    // there.
    const mVec3 u = PointVelocity(body, position) - PointVelocity(otherBody, position);
    const float un = u.Dot(normal);
    // The reported approach speed decides the impact, but the present normal speed may still
    // change the kind below. With approach 2.0, normal speed now 0.01 and sliding at 0.3, the kind
    // ends as kSliding while kImpactThisStep remembers the hit.
    if (approachSpeed >= kImpactSpeed) {
        kind = eContactEvent::kImpact;
        SetFlagsOnOff(kImpactThisStep, 0);
    } else {
        kind = eContactEvent::kTouching;
        SetFlagsOnOff(0, kImpactThisStep);
    }
    if (un > -kImpactSpeed && un < kImpactSpeed) {
        slidingSpeed = (u - normal * un).Length();
        const mVec3 w = AngularVelocity(body) - AngularVelocity(otherBody);
        // Spin about the normal is taken out, since a body twisting on the spot does not roll. A
        // remaining 0.1 rad/s is about 5.7 degrees per second, enough for rolling, unless the
        // sliding test, which comes first, has already won.
        rollingSpeed = (w - normal * w.Dot(normal)).Length() * kRadiansToDegrees;
        if (slidingSpeed >= kSlidingSpeed)
            kind = eContactEvent::kSliding;
        else if (rollingSpeed >= kRollingSpeed)
            kind = eContactEvent::kRolling;
        else
            kind = eContactEvent::kTouching;
    }
}

void eSimulatedContact::ComputeImpulse(float dt) {
    impulse = 0.0f;
    if (CheckFlags(kSoft) || !rows || numRows <= 0) {
        load = 0.0f;
        return;
    }
    for (int i = 0; i < numRows; ++i) impulse += rows[i].GetAccumulatedImpulse();
    float invMass = 0.0f;
    mVec3 invInertia(0.0f, 0.0f, 0.0f);
    if (body && body->GetController())
        body->GetController()->GetInvMass(body->GetSubObjectIndex(), &invMass, &invInertia, mVec3(1.0f, 1.0f, 1.0f));
    const ePhysics* physics = ePhysics::Get();
    const float weightTime = dt * (physics ? physics->GetGravity() : 0.0f);
    // A script may set the gravity to 0: there is no weight to measure the force by.
    load = invMass > kTinyInvMass && weightTime != 0.0f ? impulse * invMass / weightTime : 0.0f;
}

// Impulse and load add up because the pieces share the force, and the fastest approach wins.
// Position and speeds are halved pair by pair, so later pieces weigh more: 0, 4 and 6 merged in
// turn give 2, then 4, not the mean.
void eSimulatedContact::MergeContact(const eSimulatedContact& other) {
    SetFlagsOnOff(other.flags & kImpactThisStep, 0);
    if (other.approachSpeed > approachSpeed) approachSpeed = other.approachSpeed;
    rollingSpeed = (rollingSpeed + other.rollingSpeed) * 0.5f;
    slidingSpeed = (slidingSpeed + other.slidingSpeed) * 0.5f;
    impulse += other.impulse;
    load += other.load;
    position = (position + other.position) * 0.5f;
}

// Age counts the steps in which the touch was seen and stops at kMaxAge; unseen counts the misses
// since the last sighting.
void eSimulatedContact::AgeUp() {
    if (flags & (kCreatedThisStep | kSeenThisStep)) {
        unseen = 0;
        if (age < kMaxAge) ++age;
    } else {
        ++unseen;
    }
}

namespace {

// One contact's step: its one-shot report, its impact, the start, update or end its
// kind and age call for; then one step older.
void AnalyzeLife(ePhysics* physics, const eGeom* model, eSimulatedContact* c, int32_t reported) {
    using C = eSimulatedContact;
    const bool created = c->CheckFlags(C::kCreatedThisStep);
    // A one-shot contact lives for one step: kEnded makes AnalyzeReportedContacts drop it right
    // after this call, whether or not its kind is reported.
    if (created && c->IsOneShot()) {
        if (c->kind & reported) physics->AddContactEvent(eContactEvent::kStartAndEnd, model, *c);
        c->SetFlagsOnOff(C::kEnded, 0);
        return;
    }
    if ((reported & eContactEvent::kImpact) && c->CheckFlags(C::kImpactThisStep)) {
        // The impact reports on its own, as a copy, and leaves the contact's life alone.
        c->SetFlagsOnOff(0, C::kImpactThisStep);
        // The flag is cleared before copying, so neither record still carries it. Only the copy's
        // kind changes, and the contact keeps the one it was classified with.
        C impact = *c;
        impact.kind = eContactEvent::kImpact;
        impact.SetFlagsOnOff(0, C::kStarted);
        physics->AddContactEvent(eContactEvent::kStartAndEnd, model, impact);
    } else {
        const bool started = c->CheckFlags(C::kStarted);
        int type = eContactEvent::kNone;
        // Nothing is reported in the step of creation; a start has to wait for a later sighting.
        if (created) {
        } else if (c->CheckFlags(C::kSeenThisStep)) {
            if (c->age >= C::kAgeToReport) type = started ? eContactEvent::kUpdate : eContactEvent::kStart;
            if (c->previousKind == eContactEvent::kKindNone || c->previousKind == c->kind) {
                c->kindChanges = 0;
            } else if (c->kind == eContactEvent::kTouching) {
                // A fall back to plain touching closes the reported life. Without kAlive the test
                // below sends nothing more, and the ring drops the contact.
                if (started) physics->AddContactEvent(eContactEvent::kEnd, model, *c);
                c->SetFlagsOnOff(0, C::kAlive);
            } else if (c->kindChanges < C::kKindChangesToSwitch) {
                // A new kind must last before it replaces the one reported.
                c->kind = c->previousKind;
                ++c->kindChanges;
            } else if (started) {
                physics->AddContactEvent(eContactEvent::kEnd, model, *c);
                // The end of the old kind has just gone out, so the contact is reopened and its
                // start follows below under the new kind.
                c->SetFlagsOnOff(0, C::kStarted | C::kEnded);
                type = eContactEvent::kStart;
            }
        } else if (c->kind == eContactEvent::kTouching) {
            // A plain touch is dropped at its first missed step, with no event; the other kinds
            // are given kUnseenToEnd misses first.
            c->SetFlagsOnOff(0, C::kAlive);
        } else if (c->unseen >= C::kUnseenToEnd) {
            // Only a contact whose start went out owes an end. One that had not started vanishes
            // silently.
            if (started)
                type = eContactEvent::kEnd;
            else
                c->SetFlagsOnOff(0, C::kAlive);
        }
        if (!c->IsOneShot() && c->IsAlive() && type != eContactEvent::kNone && (c->kind & reported))
            physics->AddContactEvent(static_cast<eContactEvent::eContactEventType>(type), model, *c);
    }
    // Must come before the flags are cleared, because AgeUp reads them. Clearing them then lets
    // FindMatchingContact claim the contact in the next step.
    c->AgeUp();
    c->SetFlagsOnOff(0, C::kCreatedThisStep | C::kSeenThisStep);
}

}  // namespace

// --- The controller's ring -----------------------------------------------------------------------

eSimulatedContact* eSimulatedController::FindMatchingContact(const eGeom* other, const eSurfacePropertyHandle& surface,
                                                             const eSurfacePropertyHandle& otherSurface) const {
    // Contacts already created or seen this step are passed over, so each old contact is claimed
    // once. If two pieces touch the same geom with the same surfaces, the first takes the old
    // record and the second gets a new one.
    eSimulatedContact* c = m_pFirstContact;
    for (int i = 0; c && i < m_nContacts; ++i, c = c->next) {
        if (!c->IsAlive() || (c->flags & (eSimulatedContact::kCreatedThisStep | eSimulatedContact::kSeenThisStep)))
            continue;
        if (c->otherGeom == other && c->surface == surface && c->otherSurface == otherSurface) return c;
    }
    return nullptr;
}

void eSimulatedController::AddContact(const mVec3& position, const mVec3& normal, float approachSpeed, float,
                                      float headOnFactor, const eGeom* other, const eSurfacePropertyHandle& surface,
                                      const eSurfacePropertyHandle& otherSurface, const cHandleT<eCollisionMask>& mask,
                                      const cHandleT<eCollisionMask>& otherMask, eRigidBodyState* body,
                                      eRigidBodyState* otherBody, eSolverRow* firstRow, int rowCount, bool soft,
                                      uint8_t) {
    if (IsSleeping()) return;
    // Without the other side's mask, or with no bit shared with the report mask, the touch leaves
    // no record.
    const eCollisionMask* om = otherMask.Get();
    if (!om || (om->GetCollisionBits() & GetContactReportMask()) == 0) return;

    eSimulatedContact* c = FindMatchingContact(other, surface, otherSurface);
    if (c) {
        // Clearing kAnalyzed has the refreshed data classified again at the next analysis.
        c->SetFlagsOnOff(eSimulatedContact::kSeenThisStep, eSimulatedContact::kAnalyzed);
    } else {
        // A full ring or an empty pool loses the touch without notice to the caller.
        if (m_nContacts >= kMaxContacts || !(c = eSimulatedContact::New())) return;
        c->previousKind = eContactEvent::kKindNone;
        c->flags = eSimulatedContact::kAlive | eSimulatedContact::kCreatedThisStep |
                   (soft ? eSimulatedContact::kSoft : 0);
        LinkAfterFirst(m_pFirstContact, c);
        ++m_nContacts;
    }
    c->position = position;
    c->normal = normal;
    c->approachSpeed = approachSpeed;
    c->headOnFactor = headOnFactor;
    c->otherGeom = other;
    c->surface = surface;
    c->otherSurface = otherSurface;
    c->mask = mask;
    c->otherMask = otherMask;
    c->body = body;
    c->otherBody = otherBody;
    // The rows are borrowed from the solver: the contact reads them in Analyze and does not free
    // them.
    c->rows = firstRow;
    c->numRows = rowCount;
}

void eSimulatedController::RemoveContacts(eGeom* geom) {
    eDynamicModel* model = GetModel();
    // Null or the controller's own model clears the whole ring; another geom removes only the
    // contacts with it.
    const bool all = !geom || geom == static_cast<eGeom*>(model);
    ePhysics* physics = ePhysics::Get();
    eSimulatedContact* c = m_pFirstContact;
    for (int n = m_nContacts; c && n > 0; --n) {
        eSimulatedContact* next = c->next;
        if (all || c->otherGeom == geom) {
            // The end goes out while the record still exists, and only if a start is still open,
            // so game code can pair the two.
            if (physics && c->IsAlive() && c->CheckFlags(eSimulatedContact::kStarted) &&
                !c->CheckFlags(eSimulatedContact::kEnded))
                physics->AddContactEvent(eContactEvent::kEnd, model, *c);
            Unlink(m_pFirstContact, c);
            --m_nContacts;
            eSimulatedContact::Delete(c);
        }
        c = next;
    }
}

void eSimulatedController::AnalyzeReportedContacts(float dt) {
    ePhysics* physics = ePhysics::Get();
    const eSimulatedControllerConfig* config = GetCurrentConfig();
    if (!physics || !config) return;
    eDynamicModel* model = GetModel();
    // Kinds are bits, and no setting adds kTouching here.
    int32_t reported = 0;
    if (config->ReportSoftContacts()) reported |= eContactEvent::kSoft;
    if (config->ReportImpactingContacts()) reported |= eContactEvent::kImpact;
    if (config->ReportRollingContacts()) reported |= eContactEvent::kRolling;
    if (config->ReportSlidingContacts()) reported |= eContactEvent::kSliding;

    // Stays valid through the first two passes, which unlink nothing. The third visits each
    // original contact once, and the count ends it even when the ring empties.
    const int count = m_nContacts;
    eSimulatedContact* c = m_pFirstContact;
    for (int i = 0; c && i < count; ++i, c = c->next)
        if (!c->CheckFlags(eSimulatedContact::kAnalyzed)) c->Analyze(dt);

    // Pieces of one touch reported this step become one contact: the later takes in
    // the earlier.
    const uint16_t fresh = eSimulatedContact::kAlive | eSimulatedContact::kCreatedThisStep;
    c = m_pFirstContact;
    for (int i = 0; c && i < count; ++i, c = c->next) {
        if (!c->CheckFlags(fresh)) continue;
        eSimulatedContact* later = c->next;
        for (int j = i + 1; later && j < count; ++j, later = later->next) {
            if (!later->CheckFlags(fresh) || !SameSurfaces(*c, *later) || later->kind != c->kind) continue;
            // The survivor is compared again when its own turn comes, so three matching pieces
            // collapse in a chain: the first into the second, that into the third.
            later->MergeContact(*c);
            c->SetFlagsOnOff(0, eSimulatedContact::kAlive);
            break;
        }
    }

    c = m_pFirstContact;
    for (int i = 0; c && i < count; ++i) {
        eSimulatedContact* next = c->next;
        // Contacts merged away are no longer alive, so they skip their life step and leave without
        // an event.
        if (c->IsAlive()) AnalyzeLife(physics, model, c, reported);
        if (!c->IsAlive() || c->CheckFlags(eSimulatedContact::kEnded)) {
            Unlink(m_pFirstContact, c);
            --m_nContacts;
            eSimulatedContact::Delete(c);
        }
        c = next;
    }
}
