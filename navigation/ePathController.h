// The state of one follower on a path: each step it re-fits itself to the
// follower's position near its last distance and places a lead point ahead of it
// for the controller to steer toward.
#pragma once
#include "core/cHandle.h"
#include "navigation/ePath.h"

class cInStream;
class cOutStream;
class cTimeValue;

class ePathController {
public:
    // A channel the path does not have, or a path without points, makes Reset and
    // Snap do nothing and Update report arrival.
    void Reset(ePath* path, int channel, int biasChannel, const mVec3& position, float startFraction,
               float targetFraction, bool findClosest, bool use3D);
    void Snap(const mVec3& position, bool use3D);
    // True when the follower has arrived, or has no usable path.
    bool Update(const cTimeValue& elapsed, float speed, const mVec3& position, float leadTime, bool use3D, bool loop,
                float tolerance);
    void CalcLead(ePath* path, float leadDistance, float distanceSquared, bool loop);

    // The handle; with a path, the channels, the bias and the three distances as
    // fractions of the channel's length. Reading rejects channels the path lacks.
    void Write(cOutStream& stream) const;
    bool Read(cInStream& stream);

    cHandleT<ePath> path;
    int channel = 0;
    int biasChannel = 0;
    float bias = 0.0f;
    float lead = 0.0f;
    float target = 0.0f;
    float current = 0.0f;

private:
    // The path when it resolves, has points and holds both channels.
    ePath* GetUsablePath() const;
};
