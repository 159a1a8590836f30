// The slide solver: pushes along the contact normals found by driving one violated
// contact at a time to zero, with the clamped set solved by Gaussian elimination.
#include "collision/eContactForceSolver.h"

#include <cfloat>

#include "collision/eContactCollector.h"
#include "math/mMath.h"

namespace {

// Removes from a velocity the motion into a set of contact normals. ComputeForces fills the shared
// arrays a (normal velocities) and A (dots between normals), then hands each violated contact to
// DriveToZero, which repeats three steps: FDirection picks a push direction, MaxStep finds how far
// it may go, and f and a advance by that much. C marks contacts held at zero velocity and NC those
// released from it. The other methods rely on the arrays set up by ComputeForces, so it has to run
// first.
constexpr int kPasses = 16;
constexpr int kIterations = 21;
// A contact moving into its surface faster than this is violated.
constexpr float kViolated = -1e-5f;
// A step this long means the clamped set cannot hold the contact.
constexpr float kMaxStepLength = 1e8f;
constexpr float kPivotTolerance = 1e-5f;

}  // namespace

void eContactForceSolver::ComputeForces(mVec3* v, const eContact* contacts, int n) {
    failed = false;
    if (n <= 0) return;
    if (n > kMaxContacts) n = kMaxContacts;
    if (n == 1) {
        // One surface: whatever its sign, the normal part goes.
        const mVec3& normal = contacts[0].normal;
        // A normal part of -3 adds 3 along the normal and one of +3 takes 3 away, so motion off a
        // lone surface is dropped too.
        v->AddScaled(normal, -v->Dot(normal));
        return;
    }
    for (int i = 0; i < n; ++i) {
        f[i] = 0.0f;
        C[i] = NC[i] = false;
        // A push f[j] along normal j changes a[i] by A[i][j] * f[j], so the solve works on a and A
        // and leaves v alone until the end.
        a[i] = contacts[i].normal.Dot(*v);
        for (int j = 0; j < n; ++j) A[i][j] = contacts[i].normal.Dot(contacts[j].normal);
    }
    // Driving one contact can push another that is in neither set back below the limit, so the
    // scan repeats until a whole pass finds nothing to drive.
    for (int pass = 0; pass < kPasses && !failed; ++pass) {
        bool drove = false;
        for (int i = 0; i < n && !failed; ++i) {
            if (!(a[i] < kViolated)) continue;
            DriveToZero(i, n);
            drove = true;
        }
        if (!drove) break;
    }
    if (failed) {
        v->Zero();
        return;
    }
    for (int i = 0; i < n; ++i) v->AddScaled(contacts[i].normal, f[i]);
}

bool eContactForceSolver::DriveToZero(int d, int n) {
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        const bool solved = FDirection(d, n);
        for (int j = 0; j < n; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < n; ++k) sum += A[j][k] * df[k];
            da[j] = sum;
        }
        float s;
        int j;
        MaxStep(d, &s, &j, n);
        // No limit, or a huge step, leaves the loop and ends in failure.
        if (j == -1 || s > kMaxStepLength) break;
        for (int k = 0; k < n; ++k) {
            f[k] += s * df[k];
            a[k] += s * da[k];
        }
        // The contact that stopped the step changes sets: a held one whose push fell to zero is
        // released, a released one whose velocity fell to zero is held again. One in neither set
        // is d itself, now at zero.
        if (C[j]) {
            C[j] = false;
            NC[j] = true;
        } else if (NC[j]) {
            NC[j] = false;
            C[j] = true;
        } else {
            C[d] = true;
            return !failed;
        }
        if (!solved) break;
    }
    failed = true;
    return false;
}

bool eContactForceSolver::FDirection(int d, int n) {
    for (int i = 0; i < n; ++i) df[i] = 0.0f;
    df[d] = 1.0f;
    int clamped[kMaxContacts];
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (C[i]) clamped[k++] = i;
    if (k == 0) return true;
    // Elimination overwrites its matrix, so it gets a copy and A stays whole for later steps. With
    // one held contact and A = 0.5 between it and d, x is -0.5 and its velocity change is 0.5 -
    // 0.5 = 0.
    float M[kMaxContacts][kMaxContacts];
    float b[kMaxContacts];
    float x[kMaxContacts];
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c) M[r][c] = A[clamped[r]][clamped[c]];
        b[r] = -A[clamped[r]][d];
    }
    if (!GaussianElimination(M, x, b, k)) {
        failed = true;
        return false;
    }
    for (int r = 0; r < k; ++r) df[clamped[r]] = x[r];
    return true;
}

void eContactForceSolver::MaxStep(int d, float* step, int* index, int n) {
    float s = FLT_MAX;
    int j = -1;
    if (da[d] > 0.0f) {
        s = -a[d] / da[d];
        j = d;
    }
    // With a[d] = -2 and da[d] = 1 the step is 2, but a held contact with f = 0.5 and df = -1 cuts
    // it to 0.5, since its push may not turn negative.
    for (int i = 0; i < n; ++i) {
        if (!C[i] || !(df[i] < 0.0f)) continue;
        const float t = -f[i] / df[i];
        if (t < s) {
            s = t;
            j = i;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (!NC[i] || !(da[i] < 0.0f)) continue;
        const float t = -a[i] / da[i];
        if (t < s) {
            s = t;
            j = i;
        }
    }
    *step = s;
    *index = j;
}

bool eContactForceSolver::GaussianElimination(float A[][kMaxContacts], float* x, float* b, int size) {
    float scale[kMaxContacts];
    for (int i = 0; i < size; ++i) {
        float largest = 0.0f;
        for (int j = 0; j < size; ++j) largest = mMax(largest, mAbs(A[i][j]));
        if (largest == 0.0f) return false;
        scale[i] = largest;
    }
    for (int c = 0; c < size; ++c) {
        int pivot = -1;
        float best = 0.0f;
        for (int r = c; r < size; ++r) {
            const float ratio = mAbs(A[r][c]) / scale[r];
            if (ratio > best) {
                best = ratio;
                pivot = r;
            }
        }
        // Two held contacts with the same normal give equal rows; the second becomes zero after
        // elimination and is refused here.
        if (pivot < 0 || mAbs(A[pivot][c]) <= kPivotTolerance) return false;
        if (pivot != c) {
            for (int j = 0; j < size; ++j) {
                const float t = A[c][j];
                A[c][j] = A[pivot][j];
                A[pivot][j] = t;
            }
            const float tb = b[c];
            b[c] = b[pivot];
            b[pivot] = tb;
            const float ts = scale[c];
            scale[c] = scale[pivot];
            scale[pivot] = ts;
        }
        for (int r = c + 1; r < size; ++r) {
            const float m = A[r][c] / A[c][c];
            if (m == 0.0f) continue;
            for (int j = c; j < size; ++j) A[r][j] -= m * A[c][j];
            b[r] -= m * b[c];
        }
    }
    for (int i = size - 1; i >= 0; --i) {
        if (A[i][i] == 0.0f) return false;
        float sum = b[i];
        for (int j = i + 1; j < size; ++j) sum -= A[i][j] * x[j];
        x[i] = sum / A[i][i];
    }
    return true;
}
