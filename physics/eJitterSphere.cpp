// Jitter spheres: a body that keeps turning back, or crawls, inside a small sphere
// that follows it counts toward sleep; one that leaves the sphere or moves on
// steadily starts again.
#include "physics/eJitterSphere.h"

eJitterSphere::eJitterSphere(float radius, int threshold)
    : m_sphere(mVec3(0.0f, 0.0f, 0.0f), radius),
      m_prevPosition(0.0f, 0.0f, 0.0f),
      m_prevDisplacement(0.0f, 0.0f, 0.0f),
      m_nThreshold(threshold) {}

void eJitterSphere::UpdateAtSpeed(const mVec3& position, float speed) {
    const mVec3 displacement = position - m_prevPosition;
    const bool reversal = displacement.Dot(m_prevDisplacement) < 0.0f || speed < kReversalSpeed;
    m_prevDisplacement = displacement;

    if (reversal) {
        m_nGrace = kGrace;
    } else if (speed > kResetSpeed) {
        m_nCounter = 0;
        m_nGrace = kGrace;
    } else if (m_nGrace > 0 && --m_nGrace == 0) {
        m_nCounter = 0;
    }

    const mVec3 centre = m_sphere.GetCenter();
    if (centre.DistanceSquared(position) <= m_sphere.GetRadiusSquared()) {
        if (reversal && m_nCounter < m_nThreshold) ++m_nCounter;
        m_sphere.SetCenter(centre + (position - centre) * kPull);
    } else {
        m_nCounter = 0;
        // Drawn after the body: it ends on the sphere's inner shell, toward the old centre.
        mVec3 back = centre - position;
        back.Normalize();
        m_sphere.SetCenter(position + back * (kFollow * m_sphere.GetRadius()));
    }
    m_prevPosition = position;
}

void eJitterSphere::Reset() {
    m_nCounter = 0;
    m_nGrace = kGrace;
}

void eJitterSphere::Relax(int n) { m_nCounter = m_nCounter - n > 0 ? m_nCounter - n : 0; }
