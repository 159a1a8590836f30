// Turns the rest of a swept volume's motion into a slide: the motion gets
// non-negative pushes along the contact normals until it moves into none of them,
// by driving one violated contact at a time to zero (a small linear
// complementarity problem on the contact normals).
#pragma once
#include "math/mVec.h"

struct eContact;

class eContactForceSolver {
public:
    static constexpr int kMaxContacts = 32;

    // v becomes the slide velocity along the n contacts (at most 32 used); a solve
    // that fails gives zero, so the volume stops.
    void ComputeForces(mVec3* v, const eContact* contacts, int n);

    // The internal steps, for the n contacts set up by ComputeForces.
    // Drives contact d's normal velocity to zero; false (and failed set) when it
    // cannot.
    bool DriveToZero(int d, int n);
    // The change of the multipliers for a unit push along contact d that keeps the
    // clamped contacts at zero normal velocity.
    bool FDirection(int d, int n);
    // The largest step along the direction that keeps every constraint valid, and
    // the contact that limits it (-1 when none does).
    void MaxStep(int d, float* step, int* index, int n);
    // Gaussian elimination with scaled partial pivoting on the size x size system
    // A x = b (A and b are worked on in place). False for a zero row, a column
    // without a usable pivot, or a zero diagonal in back substitution.
    static bool GaussianElimination(float A[][kMaxContacts], float* x, float* b, int size);

    bool HasFailed() const { return failed; }

    float f[kMaxContacts];
    float df[kMaxContacts];
    float A[kMaxContacts][kMaxContacts];
    float a[kMaxContacts];
    float da[kMaxContacts];
    bool C[kMaxContacts];
    bool NC[kMaxContacts];
    bool failed = false;
};
