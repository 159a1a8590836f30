// Smoothed camera values: a current value chasing a target with bounded acceleration,
// deceleration and speed, for one float, 3- and 4-vectors and heading/pitch/roll.
// The camera reaches them as gcCamera::gcScalarMotion and so on.
#pragma once
#include "core/cTimeValue.h"
#include "math/mVec.h"

class cInStream;
class cOutStream;

class gcMotionLimits {
public:
    gcMotionLimits() = default;
    gcMotionLimits(float accelTime, float decelTime, float maxSpeed)
        : m_fAccelTime(accelTime), m_fDecelTime(decelTime), m_fMaxSpeed(maxSpeed) {}
    gcMotionLimits(const gcMotionLimits&) = default;
    gcMotionLimits& operator=(const gcMotionLimits&) = default;

    void Write(cOutStream& out) const;
    void Read(cInStream& in);
    // Every value neither infinite nor NaN, judged by its bits (a read may hold any).
    bool IsFinite() const;

    float m_fAccelTime = 0.0f;   // seconds from rest to the maximum speed
    float m_fDecelTime = 0.0f;   // seconds from the maximum speed to rest
    float m_fMaxSpeed = 100000.0f;  // units a second; 0 or less holds the value still
};

class gcScalarMotion {
public:
    // A zero time jumps there and holds still; a timed one sets the speed that gets
    // there in about that time, blending on from the present motion.
    void Set(float value, cTimeValue time);
    void Update(float dt, float inverseDt, bool clampVelocity);
    void Write(cOutStream& out) const;
    void Read(cInStream& in);
    bool IsFinite() const;

    float m_fCurrent = 0.0f;
    float m_fTarget = 0.0f;
    float m_fVelocity = 0.0f;
    gcMotionLimits m_limits;
};

// Positions and colours without alpha. The chase runs in a frame along the way to
// the target, so a sideways velocity is braked while the value closes in.
class gcXYZMotion {
public:
    void Set(const mVec3& value, cTimeValue time);
    void Update(float dt, float inverseDt, bool clampVelocity);
    void Write(cOutStream& out) const;
    void Read(cInStream& in);
    bool IsFinite() const;

    mVec3 m_current = mVec3(0.0f);
    mVec3 m_target = mVec3(0.0f);
    mVec3 m_velocity = mVec3(0.0f);
    gcMotionLimits m_limits;
};

// Colours with alpha: each component chases on its own.
class gcXYZWMotion {
public:
    gcXYZWMotion() = default;
    gcXYZWMotion(const gcXYZWMotion&) = default;
    gcXYZWMotion& operator=(const gcXYZWMotion&) = default;

    void Set(const mVec4& value, cTimeValue time);
    void Update(float dt, float inverseDt, bool clampVelocity);
    void Write(cOutStream& out) const;
    void Read(cInStream& in);
    bool IsFinite() const;

    mVec4 m_current = mVec4(0.0f);
    mVec4 m_target = mVec4(0.0f);
    mVec4 m_velocity = mVec4(0.0f);
    gcMotionLimits m_limits;
};

// Heading, pitch and roll in degrees, each turning the short way round, the pitch
// kept within the camera's limits. Owners set target and limits directly.
class gcHPRMotion {
public:
    void Update(float dt, float inverseDt, bool clampVelocity);
    void Write(cOutStream& out) const;
    void Read(cInStream& in);
    bool IsFinite() const;

    mVec3 m_current = mVec3(0.0f);
    mVec3 m_target = mVec3(0.0f);
    mVec3 m_velocity = mVec3(0.0f);  // degrees a second
    gcMotionLimits m_limits;
};
