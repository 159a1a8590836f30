// A surface a simulated controller's body touches, followed from step to step in
// the controller's contact ring and classified once a step for the events it makes.
#pragma once
#include <cstdint>

#include "core/cHandle.h"
#include "math/mVec.h"
#include "physics/ePhysics.h"

class eCollisionMask;
class eRigidBodyState;
struct eSolverRow;

struct alignas(16) eSimulatedContact {
    enum eFlags : uint16_t {
        kAlive = 0x1,
        kAnalyzed = 0x4,
        kSoft = 0x8,
        kImpactThisStep = 0x10,
        kStarted = 0x20,  // a start event was queued
        kEnded = 0x40,
        kCreatedThisStep = 0x200,
        kSeenThisStep = 0x400,
    };
    // A contact seen this many steps in a row starts reporting.
    static constexpr int kAgeToReport = 4;
    static constexpr int kMaxAge = 1000;
    // Analyses a new kind must persist before it replaces a started one.
    static constexpr int kKindChangesToSwitch = 4;
    // Unseen steps after which a started contact ends.
    static constexpr int kUnseenToEnd = 6;

    // From the physics pool; null when it is full.
    static eSimulatedContact* New();
    static void Delete(eSimulatedContact* contact);

    bool CheckFlags(uint16_t mask) const { return (flags & mask) == mask; }
    void SetFlagsOnOff(uint16_t on, uint16_t off) { flags = static_cast<uint16_t>((flags & ~off) | on); }
    bool IsAlive() const { return CheckFlags(kAlive); }
    // Impacts and soft contacts report once, in the step they happen.
    bool IsOneShot() const { return kind == eContactEvent::kImpact || kind == eContactEvent::kSoft; }

    // Kind and speeds, then impulse and load; marks it analysed.
    void Analyze(float dt);
    void ComputeVelocitiesAndType();
    void ComputeImpulse(float dt);
    // Takes in another contact of the same step, geom, surfaces and kind.
    void MergeContact(const eSimulatedContact& other);
    // One step older when seen in this step, one more unseen step otherwise.
    void AgeUp();

    mVec3 position{0.0f, 0.0f, 0.0f};  // midway between the two contact points
    mVec3 normal{0.0f, 0.0f, 0.0f};    // from the other body towards this one
    float headOnFactor = 0.0f;
    float approachSpeed = 0.0f;
    const eGeom* otherGeom = nullptr;
    eSurfacePropertyHandle surface;
    eSurfacePropertyHandle otherSurface;
    cHandleT<eCollisionMask> mask;
    cHandleT<eCollisionMask> otherMask;
    eRigidBodyState* body = nullptr;
    eRigidBodyState* otherBody = nullptr;  // may be null
    eSolverRow* rows = nullptr;            // this step's
    int numRows = 0;
    int32_t kind = 0;
    int32_t previousKind = eContactEvent::kKindNone;
    float rollingSpeed = 0.0f;  // degrees per second
    float slidingSpeed = 0.0f;
    float impulse = 0.0f;
    float load = 0.0f;
    uint16_t age = 0;
    uint16_t kindChanges = 0;
    uint16_t unseen = 0;
    uint16_t flags = 0;
    eSimulatedContact* next = nullptr;
    eSimulatedContact* prev = nullptr;
};
