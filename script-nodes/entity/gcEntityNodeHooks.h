// What the entity script nodes need of the network game above them, installed by
// that layer at start-up. Nothing is sent while it is not installed.
#pragma once
#include "core/cTimeValue.h"
#include "math/mOCS.h"

class gcEntity;

// A move of an entity another machine controls, for its owner to perform: a snap to
// a transform, or a lerp (plain or smooth) that tracks a node of a target entity.
struct gcEntityMoveRequest {
    enum gcKind : int { kSnap = 0, kLerp = 1, kSmoothLerp = 2 };
    int kind = kSnap;
    gcEntity* entity = nullptr;
    mOCS transform = mOCS::Identity();
    const gcEntity* target = nullptr;
    short node = 0;
    cTimeValue time;
    float rates[3] = {0.0f, 0.0f, 0.0f};
    // In the order the move message carries them.
    bool lerpFlags[3] = {false, false, false};
    bool snap = false;
};

struct gcEntityNodeHooks {
    // Sends the move through the entity's delivery to the machine that controls it.
    static void (*s_sendMoveTo)(const gcEntityMoveRequest& request);
};
