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
void MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);
