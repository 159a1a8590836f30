// Per-vertex lighting channels and texture-coordinate generation of the
// graphics-processor stand-in.
#pragma once
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"

namespace gxsw {

// The two channel colours of a vertex (0..255 a component; channels past numChans
// are zero). Position and normal are in view space. A channel is its material
// colour, or, when enabled, the material times the clamped sum of the ambient and
// each masked light's colour weighted by the diffuse term.
void LightVertex(const host::GXPixelState& p, int numChans, const float pos[3], const float nrm[3],
                 const GXColor vertex[2], float out[2][4]);

// The matrix a coordinate generation names; null for the identity or an id that
// names no matrix (the input passes).
const host::GXMatrixSlot* TexGenMatrix(const host::GXPixelState& p, u32 id);

// Coordinate n of a vertex: a 2x4 matrix over (s, t, 1, 1) of a texture coordinate
// or (x, y, z, 1) of the normal as given.
void GenerateTexCoord(const host::GXPixelState& p, int n, const host::GXDecodedVertex& v, bool perVertexMatrix,
                      float out[2]);

}  // namespace gxsw
