// The run-time side of a look-at record of a dynamic mesh: the target the model
// turns a node toward, the filtered angles and the fade in and out.
#pragma once
#include <cstdint>

#include "core/cTimeValue.h"
#include "math/mVec.h"

class eDynamicMesh;
class eDynamicModelLookAtTemplate;
struct eAnimationClipKey;
struct mOCS;

class eModelLookAtController {
public:
    enum eFlags : uint16_t {
        kEnabled = 0x1,          // fading toward the look-at
        kActive = 0x2,           // runs at all
        kPoint = 0x4,            // the target is a world position, not angles
        kWorldSpace = 0x8,       // angles are taken in world space
        kLocalVelocityValid = 0x10,
    };

    eModelLookAtController() { Clear(); }

    bool IsActive() const { return (flags & kActive) != 0; }
    bool IsEnabled() const { return (flags & kEnabled) != 0; }
    bool IsLookAtPoint() const { return (flags & kPoint) != 0; }
    bool IsWorldSpaceEnabled() const { return (flags & kWorldSpace) != 0; }
    void LookAtPoint(bool on) { flags = static_cast<uint16_t>(on ? flags | kPoint : flags & ~kPoint); }

    // One update of the mesh look-at record `index`: the node's world transform
    // goes into the transforms, whose entry for the node's parent must be final.
    // Snap jumps to the target instead of chasing it.
    void LookAt(mOCS* transforms, const eAnimationClipKey* keys, cTimeValue dt, const eDynamicModelLookAtTemplate* t,
                int index, const eDynamicMesh* mesh, bool snap);

    // The model's reset: the five vectors and the flags go; the fade is kept.
    void ResetState() {
        target.Zero();
        angles.Zero();
        velocity.Zero();
        localAngles.Zero();
        localVelocity.Zero();
        flags = 0;
    }

    mVec3 target;         // heading, pitch, roll; a world position in point mode
    mVec3 angles;         // filtered heading, pitch, roll
    mVec3 velocity;       // degrees per second
    mVec3 localAngles;    // relative to the parent, after limits
    mVec3 localVelocity;  // degrees per second
    uint16_t flags;
    int16_t blendCount;   // elapsed ticks of the fade
    cTimeValue blendTime;  // ticks of a whole fade

private:
    void Clear() {
        ResetState();
        blendCount = 0;
        blendTime = cTimeValue(0);
    }
};
