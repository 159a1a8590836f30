// The base of the collision handlers that move volumes through the collision world.
#pragma once

struct mCapsule;
struct mSphere;

class eCollisionHandler {
public:
    // A capsule as a row of equal spheres along its core: at least two (both at one
    // centre for a capsule of length 0), about one per 0.6 diameters of the capsule's
    // whole length, at most `max`.
    static void ConfigureMultiSpheres(const mCapsule& capsule, int* count, mSphere* spheres, int max);
};
