// Rest detection for one body: a small sphere that follows the body's centre of mass
// and counts how often the body turns back inside it. A body that keeps turning back
// in a small space is only jittering and may sleep.
#pragma once
#include "math/mSphere.h"
#include "math/mVec.h"

class eJitterSphere {
public:
    // Faster than this without turning back clears the count at once.
    static constexpr float kResetSpeed = 0.3f;
    // Slower than this counts as turning back.
    static constexpr float kReversalSpeed = 0.1f;
    // Updates without a reversal before the count clears.
    static constexpr int kGrace = 30;
    // Inside, the centre moves this part of the way toward the body.
    static constexpr float kPull = 0.05f;
    // Outside, the centre follows until the body is this part of the radius away.
    static constexpr float kFollow = 0.8f;

    eJitterSphere(float radius, int threshold);

    void Update(const mVec3& position, const mVec3& velocity) { UpdateAtSpeed(position, velocity.Length()); }
    // Update with the velocity's length already known (a body's spheres share it).
    void UpdateAtSpeed(const mVec3& position, float speed);
    // Both spheres of a body, at one position and speed. Two spheres of one radius that
    // have followed the same positions move alike (only their counts differ): the second
    // then takes the first's move rather than working it out again, and counts its own.
    static void UpdateBoth(eJitterSphere& first, eJitterSphere& second, const mVec3& position, float speed);
    bool IsJittering() const { return m_nCounter >= m_nThreshold; }
    // Count 0, full grace.
    void Reset();
    // Takes n from the count, not below 0.
    void Relax(int n);

    const mSphere& GetSphere() const { return m_sphere; }
    int GetThreshold() const { return m_nThreshold; }
    int GetCounter() const { return m_nCounter; }
    int GetGrace() const { return m_nGrace; }

private:
    // What a move tells the count.
    struct eMove {
        bool reversal;
        bool inside;
    };
    // The sphere, the previous position and displacement follow the position.
    eMove Move(const mVec3& position, float speed);
    // The count and the grace after a move.
    void Count(const eMove& move, float speed);
    // Whether this sphere's radius, centre, previous position and displacement are the
    // other's, to the bit.
    bool FollowsLike(const eJitterSphere& other) const;

    mSphere m_sphere;
    mVec3 m_prevPosition;
    mVec3 m_prevDisplacement;
    int m_nThreshold;
    int m_nCounter = 0;
    int m_nGrace = kGrace;
};
