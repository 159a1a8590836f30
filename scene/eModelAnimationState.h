// The run-time records a dynamic model keeps for playback: one controller per layer,
// the ring of states it cross-fades, the states of its blend-node weights and the
// index from an animation's blend node to one of those weights.
#pragma once
#include <cstddef>

#include "core/cArray.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"

class cMemPool;
class eAnimation;
class eModelAnimationState;

// Which blend-node weight of the model drives one blend node of an animation: the
// configuration's place among the template's and the entry's place in it.
struct eModelBlendNodeIndex {
    static constexpr unsigned char kNone = 0xFF;

    unsigned char configIndex = kNone;
    unsigned char entryIndex = kNone;

    bool IsValid() const { return configIndex != kNone || entryIndex != kNone; }
};

// One blend-node weight of a model, moving towards its target at its rate (per tick).
struct eModelBlendNodeState {
    float currentWeight = 0.0f;
    float targetWeight = 0.0f;
    float rate = 0.0f;
};

// One layer of playback: the newest state of its ring, the layer's weight and the
// rate it fades at (per tick), and a counter of successful plays (wraps at 256).
struct eModelAnimationController {
    eModelAnimationState* pNewest = nullptr;
    float weight = 0.0f;
    float rate = 0.0f;
    unsigned char playCounter = 0;

    bool IsEnabled() const { return rate > 0.0f; }
};

// One play of an animation on a controller. States of a controller form a ring
// through their older and newer links; the controller points at the newest.
class eModelAnimationState {
public:
    enum eFlags : unsigned char {
        kStarted = 0x1,           // its start events were applied
        kEndEventsApplied = 0x2,  // its end events were applied
        kStopped = 0x4,           // stopped, interrupted or completed
    };

    eModelAnimationState() = default;
    eModelAnimationState(const eModelAnimationState&) = delete;
    eModelAnimationState& operator=(const eModelAnimationState&) = delete;
    ~eModelAnimationState() = default;

    // States come from a pool ("Animation" for every play); null when it has no
    // room, and the new-expression then constructs nothing. Delete gives the
    // memory back to the pool that holds it.
    static void* operator new(std::size_t size, cMemPool* pool, const char* file, int line) noexcept;
    static void operator delete(void* p);
    static void operator delete(void* p, cMemPool*, const char*, int);

    bool GetFlag(unsigned char mask) const { return (flags & mask) != 0; }

    cHandleT<eAnimation> animation;
    eModelAnimationState* pOlder = nullptr;
    eModelAnimationState* pNewer = nullptr;
    float weight = 0.0f;
    float rate = 0.0f;
    float position = 0.0f;  // the phase through the animation, 0 to 1
    cTimeValue stateTime;   // the end margin the evaluation is given
    cArray<eModelBlendNodeIndex> blendNodeIndices;  // one per blend node of the animation
    unsigned char flags = 0;
};
