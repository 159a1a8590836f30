// One contact of a biped with what it stands on or pushes against; the biped keeps
// a list of them and reports them to game code as biped contact events.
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
        kGround = 0x10,  // the chosen ground contact
    };
    static constexpr int kMaxRows = 4;

    bool CheckFlags(uint16_t bits) const { return (flags & bits) == bits; }
    void SetFlagsOnOff(uint16_t on, uint16_t off) { flags = static_cast<uint16_t>((flags & ~off) | on); }

    mVec3 point{0.0f, 0.0f, 0.0f};
    mVec3 normal{0.0f, 0.0f, 0.0f};  // from the biped into the other object
    float depth = 0.0f;
    eSurfacePropertyHandle surface;
    eSurfacePropertyHandle otherSurface;
    cHandleT<eCollisionMask> mask;
    cHandleT<eCollisionMask> otherMask;
    const eGeom* geom = nullptr;
    eRigidBodyState* body = nullptr;  // null for static geometry
    uint16_t flags = 0;
    uint8_t ignoreBits = 0;
    eSolverRow* rows[kMaxRows] = {nullptr, nullptr, nullptr, nullptr};
    int32_t numRows = 0;
    eSimBipedContact* next = nullptr;
};
