// Swept-volume handlers: gathering passes over the cull bins, moving the volume to
// its first hard contact and sliding it along what stopped it.
#include "collision/eSweptVolumeCollisionHandler.h"

#include "collision/eCollisionInfo.h"
#include "math/mOCS.h"
#include "scene/eGeom.h"

namespace {

// A move this short is used up.
constexpr float kDoneLength = 0.001f;

bool IsUsedUp(float length) { return mAbs(length) <= kDoneLength; }

}  // namespace

// --- The run ---------------------------------------------------------------------------------

void eSweptVolumeCollisionHandler::Gather() {
    // The collector needs this pass's move before the bins are walked. After the first sliding
    // pass that is the remainder ResolveCollision left, not the caller's original sweep.
    m_collector.SetMoveDir(m_worldSweep.dir, m_worldSweep.length);
    ProcessAllCollisions();
    const int hard = m_collector.GetNumContacts(eContactCollector::kHard);
    // The callback runs before ResolveCollision reads contact 0, and its contacts are mutable, so
    // changes it makes to them can alter how far the volume moves in this pass.
    if (m_pCallback && hard > 0)
        m_pCallback(&m_collector, m_pCallbackData, m_collector.GetMutableContacts(eContactCollector::kHard), hard);
}

bool eSweptVolumeCollisionHandler::Run() {
    m_collector.ClearAllContacts();
    if (m_nFlags & kSlidePasses) {
        for (int pass = 0; pass < kMaxSlidePasses; ++pass) {
            // Each pass must start with an empty hard list, because ResolveCollision takes any
            // hard contact it finds as a stop for the current move.
            SaveAndClearContacts();
            Gather();
            ResolveCollision(true);
            // Tested after resolving, so even a zero-length sweep is gathered once. A pass that
            // meets nothing travels its full length, leaves 0 and ends the loop here.
            if (IsUsedUp(m_worldSweep.length)) break;
        }
        RestoreSavedContacts();
    } else {
        Gather();
        ResolveCollision(false);
    }
    // Runs once, when the volume has made its last move and the hard contacts of earlier passes
    // are back.
    m_collector.VerifySoftContacts();
    const int soft = m_collector.GetNumContacts(eContactCollector::kSoft);
    if (m_pCallback && soft > 0)
        m_pCallback(nullptr, m_pCallbackData, m_collector.GetMutableContacts(eContactCollector::kSoft), soft);
    return m_bCollided;
}

void eSweptVolumeCollisionHandler::ResolveCollision(bool slide) {
    float t = m_worldSweep.length;
    if (m_collector.GetNumContacts(eContactCollector::kHard) > 0) {
        m_bCollided = true;
        // Only contact 0 is read, so the nearest hard contact has to come first. The minimum keeps
        // the volume within its move: for a length of 2, a contact at 0.5 gives t = 0.5, one at 3
        // gives t = 2.
        t = mMin(t, m_collector.GetContact(eContactCollector::kHard, 0).distance);
    }
    const mVec3 dir = m_worldSweep.dir;
    // The volume and the sweep's start advance by the same dir * t, so the next pass starts where
    // the volume stands.
    MoveVolume(dir * t);
    mVec3 start;
    start.AddScaled(m_worldSweep.start, dir, t);
    const float rest = m_worldSweep.length - t;
    m_worldSweep.Set(start, dir, rest);
    // Without slide the unused length stays in the sweep along the old direction, where callers
    // can read it through GetSweep.
    if (!slide || !m_bCollided || IsUsedUp(rest)) return;

    mVec3 v = dir * rest;
    m_collector.FindSlideVelocity(&v);
    const float length = v.Length();
    // Also guards the division below; the zero length then ends Run's loop.
    if (length == 0.0f) {
        // Stopped dead: the old direction stays for the callers.
        m_worldSweep.Set(start, dir, 0.0f);
        return;
    }
    // The slide's length becomes the next pass's move. If a rest of 1.5 turns into v = (0, 0,
    // 0.9), the sweep gets direction (0, 0, 1) and length 0.9.
    m_worldSweep.Set(start, v * (1.0f / length), length);
}

void eSweptVolumeCollisionHandler::SaveAndClearContacts() {
    m_collector.CopyContacts(eContactCollector::kSavedHard, eContactCollector::kHard);
    m_collector.ClearContacts(eContactCollector::kHard);
}

void eSweptVolumeCollisionHandler::RestoreSavedContacts() {
    m_collector.CopyContacts(eContactCollector::kHard, eContactCollector::kSavedHard);
    m_collector.ClearContacts(eContactCollector::kSavedHard);
}

void eSweptVolumeCollisionHandler::SetLocalToWorld(const mOCS& frame) {
    // XformInv copies the length unchanged, so object-space and world sweeps share one distance
    // scale. This must run for an object before ProcessCollision, which reads the local copies.
    m_localSweep.XformInv(m_worldSweep, frame);
    m_collector.SetLocalToWorld(frame);
}

// --- One sphere ------------------------------------------------------------------------------

void eSweptSphereCollisionHandler::ProcessCollision(const eCollisionInfo& info) {
    info.geom->GetSweptContacts(info, 1, &m_localSphere, &m_localSweep, &m_collector);
}

void eSweptSphereCollisionHandler::SetLocalToWorld(const mOCS& frame) {
    eSweptVolumeCollisionHandler::SetLocalToWorld(frame);
    m_localSphere.XformInv(m_worldSphere, frame);
}

// Only the world sphere moves; the local copy is out of date until the next SetLocalToWorld.
void eSweptSphereCollisionHandler::MoveVolume(const mVec3& delta) {
    m_worldSphere.SetCenter(m_worldSphere.GetCenter() + delta);
}

// --- A row of spheres ------------------------------------------------------------------------

void eSweptMultiSphereCollisionHandler::ProcessCollision(const eCollisionInfo& info) {
    info.geom->GetSweptContacts(info, m_nSpheres, m_localSpheres, m_localSweeps, &m_collector);
}

void eSweptMultiSphereCollisionHandler::SetLocalToWorld(const mOCS& frame) {
    // The base call comes first because the loop reads the direction and length it puts in
    // m_localSweep.
    eSweptVolumeCollisionHandler::SetLocalToWorld(frame);
    for (int i = 0; i < m_nSpheres; ++i) {
        m_localSpheres[i].XformInv(m_worldSpheres[i], frame);
        m_localSweeps[i].Set(m_localSpheres[i].GetCenter(), m_localSweep.dir, m_localSweep.length);
    }
}

// The spheres are split from the capsule only in Set, so both must shift by the same delta to stay
// together.
void eSweptMultiSphereCollisionHandler::MoveVolume(const mVec3& delta) {
    m_capsule.A.Add(delta);
    m_capsule.B.Add(delta);
    for (int i = 0; i < m_nSpheres; ++i) m_worldSpheres[i].SetCenter(m_worldSpheres[i].GetCenter() + delta);
}
