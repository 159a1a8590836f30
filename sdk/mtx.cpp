// Matrix helpers: identity, copy and the orthographic and perspective projections.
#include "sdk/mtx.h"

#include <cstring>

// Each builder clears the whole matrix and then sets its nonzero terms, so the target's earlier
// contents never matter.
void MTXIdentity(Mtx m) {
    memset(m, 0, sizeof(Mtx));
    m[0][0] = m[1][1] = m[2][2] = 1.0f;
}

void MTXCopy(const Mtx src, Mtx dst) {
    if (src != dst) memmove(dst, src, sizeof(Mtx));
}

void C_MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) {
    memset(m, 0, sizeof(Mtx44));
    // Opposite planes must differ, or these divide by zero.
    const f32 w = 1.0f / (r - l), h = 1.0f / (t - b), d = 1.0f / (f - n);
    m[0][0] = 2.0f * w;
    m[0][3] = -(r + l) * w;
    m[1][1] = 2.0f * h;
    m[1][3] = -(t + b) * h;
    m[2][2] = -d;
    // At z = -n depth is (n - f) * d = -1; at z = -f it is 0.
    m[2][3] = -f * d;
    m[3][3] = 1.0f;
}

void C_MTXFrustum(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) {
    memset(m, 0, sizeof(Mtx44));
    const f32 w = 1.0f / (r - l), h = 1.0f / (t - b), d = 1.0f / (f - n);
    m[0][0] = 2.0f * n * w;
    m[0][2] = (r + l) * w;
    m[1][1] = 2.0f * n * h;
    m[1][2] = (t + b) * h;
    m[2][2] = -n * d;
    m[2][3] = -(f * n) * d;
    // Makes w equal -z, the distance the divide uses.
    m[3][2] = -1.0f;
}
