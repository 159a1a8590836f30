// One contact of a biped with what it stands on or pushes against; the biped keeps
// a list of them (recycled by matching from step to step) and reports them to game
// code as biped contact events.
#pragma once
#include <cstdint>

#include "core/cHandle.h"
#include "math/mVec.h"
#include "scene/eGeom.h"

class eCollisionMask;
class eRigidBodyState;
struct eSolverRow;

struct eSimBipedContact {
    enum eFlags : uint16_t {
        kLive = 0x1,
        kRefreshed = 0x2,     // met again in this step
        kCast = 0x4,          // made by a support cast
        kRayHit = 0x8,        // made from a ray or sphere hit
        kGround = 0x10,       // the chosen ground contact
        kSoft = 0x20,         // reported, no solver rows, never support
        kSupportable = 0x40,  // ground the biped can stand on
        kWallWalk = 0x80,     // a surface a wall walker can walk on
        kSlide = 0x100,       // too steep: the biped slides down it
        kInClamp = 0x200,     // within the clamp distance below the foot
        kBelowFoot = 0x400,   // below the cast's foot level
    };
    static constexpr int kMaxRows = 4;

    bool CheckFlags(uint16_t bits) const { return (flags & bits) == bits; }
    void SetFlagsOnOff(uint16_t on, uint16_t off) { flags = static_cast<uint16_t>((flags & ~off) | on); }
    // Below the foot level and outside the clamp distance: such a cast contact neither
    // supports nor is reported.
    bool IsBelowFootOutsideClamp() const { return (flags & (kBelowFoot | kInClamp)) == kBelowFoot; }
    // The other surface's own velocity for the reversed normal, in the other body's
    // frame when the geom moves with a body; zero without a property.
    void GetSurfaceVelocity(mVec3* out) const;

    mVec3 point{0.0f, 0.0f, 0.0f};
    mVec3 normal{0.0f, 0.0f, 0.0f};  // from the biped into the other object
    float depth = 0.0f;              // for cast contacts: how far the surface lies above the foot
    eSurfacePropertyHandle surface;
    eSurfacePropertyHandle otherSurface;
    cHandleT<eCollisionMask> mask;
    cHandleT<eCollisionMask> otherMask;
    const eGeom* geom = nullptr;
    eRigidBodyState* body = nullptr;  // null for static geometry
    uint16_t flags = 0;
    uint8_t ignoreBits = 0;  // bit 0: the biped ignores the other; bit 1: the other ignores the biped
    eSolverRow* rows[kMaxRows] = {nullptr, nullptr, nullptr, nullptr};
    int32_t numRows = 0;
    eSimBipedContact* next = nullptr;
};

// The biped's contacts, newest first; each one lives in the physics pool.
class eSimBipedContactList {
public:
    eSimBipedContactList() = default;
    eSimBipedContactList(const eSimBipedContactList&) = delete;
    eSimBipedContactList& operator=(const eSimBipedContactList&) = delete;
    ~eSimBipedContactList() { Clear(true); }

    eSimBipedContact* GetFirst() const { return m_pFirst; }
    int GetCount() const { return m_nCount; }
    // A new contact in the physics pool, copied from the given one and pushed at the
    // head; null (and nothing listed) when the pool refuses.
    eSimBipedContact* Push(const eSimBipedContact& contact);
    // Deletes every contact.
    void Clear(bool);
    // Deletes every contact that is not both live and refreshed.
    void Cleanup();
    // Every contact forgets its solver rows.
    void InvalidateSolverRows();

private:
    eSimBipedContact* m_pFirst = nullptr;
    int m_nCount = 0;
};
