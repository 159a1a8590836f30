// Matrix helpers of the console SDK: 3x4 and 4x4 matrices in the graphics library's
// column form (a point is transformed as M x (x, y, z, 1)).
#pragma once
#include "sdk/types.h"

typedef f32 Mtx[3][4];
typedef f32 Mtx44[4][4];

void MTXIdentity(Mtx m);
void MTXCopy(const Mtx src, Mtx dst);
// Orthographic projection: the box [l, r] x [b, t] x [-n, -f] to x, y in [-1, 1]
// and depth in [-1, 0] (the graphics processor's clip range).
void C_MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);
inline void MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) { C_MTXOrtho(m, t, b, l, r, n, f); }
// Perspective projection of the view volume whose near plane (at distance n, looking
// down -z) spans [l, r] x [b, t] and whose far plane lies at f: x and y to [-1, 1]
// after the divide, depth from -1 at the near plane to 0 at the far plane.
void C_MTXFrustum(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);
