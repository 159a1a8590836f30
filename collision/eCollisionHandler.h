// The base of the collision handlers that move volumes through the collision world:
// what to skip (static or dynamic objects, ignored geoms) and the cull bins that
// say what lies near the move.
#pragma once
#include "collision/eCollisionIterator.h"

struct mCapsule;
struct mOCS;
struct mSphere;
class eCollisionInfo;

class eCollisionHandler : public eCollisionIgnore {
public:
    enum eFlags : unsigned int {
        kSkipStatic = 0x1,
        kSkipDynamic = 0x2,
        // Slide along what is met, pass after pass, until the move is used up.
        kSlidePasses = 0x100,
    };

    virtual ~eCollisionHandler() = default;

    // A capsule as a row of equal spheres along its core: at least two (both at one
    // centre for a capsule of length 0), about one per 0.6 diameters of the capsule's
    // whole length, at most `max`.
    static void ConfigureMultiSpheres(const mCapsule& capsule, int* count, mSphere* spheres, int max);

    // Moves the volume; true when it met a hard contact.
    virtual bool Run() = 0;
    // Gathers what the piece offers the volume.
    virtual void ProcessCollision(const eCollisionInfo& info) = 0;
    // The object whose pieces come next lies at this frame.
    virtual void SetLocalToWorld(const mOCS& frame) = 0;

    // One pass over the cull bins: the static pieces, then the dynamic ones not
    // ignored, each object's frame set once before its pieces. Nothing without bins.
    void ProcessAllCollisions();

    void SetFlags(unsigned int flags) { m_nFlags = flags; }
    unsigned int GetFlags() const { return m_nFlags; }
    void SetCullBins(const eCollisionCullBins* bins) { m_pCullBins = bins; }
    // A listed dynamic geom, or any below it, is passed by.
    void ClearIgnoreGeoms() { m_nIgnoreGeoms = 0; }

protected:
    unsigned int m_nFlags = 0;
    const eCollisionCullBins* m_pCullBins = nullptr;
};
