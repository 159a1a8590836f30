// Jitter spheres: a body that keeps turning back, or crawls, inside a small sphere
// that follows it counts toward sleep; one that leaves the sphere or moves on
// steadily starts again.
#include "physics/eJitterSphere.h"

#include <cstring>

eJitterSphere::eJitterSphere(float radius, int threshold)
    : m_sphere(mVec3(0.0f, 0.0f, 0.0f), radius),
      m_prevPosition(0.0f, 0.0f, 0.0f),
      m_prevDisplacement(0.0f, 0.0f, 0.0f),
      m_nThreshold(threshold) {}

// The move and the count touch nothing of each other: the count's steps go after the
// move's in the order a single update takes them.
inline __attribute__((always_inline)) eJitterSphere::eMove eJitterSphere::Move(const mVec3& position, float speed) {
    const mVec3 displacement = position - m_prevPosition;
    eMove move;
    move.reversal = displacement.Dot(m_prevDisplacement) < 0.0f || speed < kReversalSpeed;
    m_prevDisplacement = displacement;

    const mVec3 centre = m_sphere.GetCenter();
    move.inside = centre.DistanceSquared(position) <= m_sphere.GetRadiusSquared();
    if (move.inside) {
        m_sphere.SetCenter(centre + (position - centre) * kPull);
    } else {
        // Drawn after the body: it ends on the sphere's inner shell, toward the old centre.
        mVec3 back = centre - position;
        back.Normalize();
        m_sphere.SetCenter(position + back * (kFollow * m_sphere.GetRadius()));
    }
    m_prevPosition = position;
    return move;
}

inline __attribute__((always_inline)) void eJitterSphere::Count(const eMove& move, float speed) {
    if (move.reversal) {
        m_nGrace = kGrace;
    } else if (speed > kResetSpeed) {
        m_nCounter = 0;
        m_nGrace = kGrace;
    } else if (m_nGrace > 0 && --m_nGrace == 0) {
        m_nCounter = 0;
    }
    if (!move.inside)
        m_nCounter = 0;
    else if (move.reversal && m_nCounter < m_nThreshold)
        ++m_nCounter;
}

void eJitterSphere::UpdateAtSpeed(const mVec3& position, float speed) { Count(Move(position, speed), speed); }

inline __attribute__((always_inline)) bool eJitterSphere::FollowsLike(const eJitterSphere& other) const {
    return std::memcmp(&m_sphere, &other.m_sphere, sizeof m_sphere) == 0 &&
           std::memcmp(&m_prevPosition.x, &other.m_prevPosition.x, 3 * sizeof(float)) == 0 &&
           std::memcmp(&m_prevDisplacement.x, &other.m_prevDisplacement.x, 3 * sizeof(float)) == 0;
}

void eJitterSphere::UpdateBoth(eJitterSphere& first, eJitterSphere& second, const mVec3& position, float speed) {
    if (!second.FollowsLike(first)) {
        first.UpdateAtSpeed(position, speed);
        second.UpdateAtSpeed(position, speed);
        return;
    }
    const eMove move = first.Move(position, speed);
    first.Count(move, speed);
    second.m_sphere = first.m_sphere;
    second.m_prevPosition = first.m_prevPosition;
    second.m_prevDisplacement = first.m_prevDisplacement;
    second.Count(move, speed);
}

void eJitterSphere::Reset() {
    m_nCounter = 0;
    m_nGrace = kGrace;
}

void eJitterSphere::Relax(int n) { m_nCounter = m_nCounter - n > 0 ? m_nCounter - n : 0; }
