// Host-side controls of the vertex part of the graphics-library stand-in: the
// vertex description, formats and arrays it was given, and the geometry it decoded
// from display lists and immediate primitives. Engine code never includes this.
//
// A display list or immediate primitive it cannot decode whole (an unknown command
// byte, a count running past the end, a direct attribute whose format slot has
// none, an indexed one without an array, too few or too many immediate writes) is
// refused as a whole and counted; nothing of it is drawn. So is a primitive with a
// float that is not a number, infinite, or 2^32 or more in size.
#pragma once
#include <vector>

#include "sdk/gx.h"
#include "sdk/gx_vertex.h"

namespace host {

// One attribute format of one vertex-format slot.
struct GXAttrFormat {
    bool set = false;  // GXSetVtxAttrFmt was called for it
    GXCompCnt count = GX_POS_XY;
    GXCompType type = GX_U8;
    u8 frac = 0;
};

GXAttrType GXVtxDescOf(GXAttr attr);
GXAttrFormat GXVtxAttrFmtOf(GXVtxFmt format, GXAttr attr);
const void* GXArrayBaseOf(GXAttr attr);
u8 GXArrayStrideOf(GXAttr attr);

// A vertex as the graphics processor received it: fixed-point values scaled by their
// fraction bits, colours widened to 8 bits a channel, indexed values fetched from
// their arrays. Attributes the vertex does not carry stay zero; a two-component
// position has z = 0, a colour without alpha has alpha 255.
struct GXDecodedVertex {
    u8 matrixIndex = 0;          // position-and-normal matrix index
    u8 texMatrixIndex[8] = {};
    f32 position[3] = {};
    f32 normal[3] = {};
    GXColor color[2] = {};
    f32 texCoord[8][2] = {};
    u16 index[GX_VA_MAX_ATTR] = {};  // the index read, for indexed attributes
};

struct GXDecodedPrimitive {
    GXPrimitive primitive = GX_QUADS;
    u8 format = 0;
    bool immediate = false;  // from GXBegin/GXEnd rather than a display list
    std::vector<GXDecodedVertex> vertices;
};

// The primitives decoded since the last call, in order. Capture keeps at most
// kMaxCapturedVertices vertices; later primitives are still counted.
constexpr u32 kMaxCapturedVertices = 1u << 16;
std::vector<GXDecodedPrimitive> TakeGXPrimitives();
bool GXCaptureOverflowed();
// Capture can be switched off (benchmarks); counting goes on.
void SetGXPrimitiveCapture(bool on);

// Counts since the last ResetGXVertex.
u32 GXPrimitivesDrawn();
u32 GXPrimitivesDrawn(GXPrimitive kind);
u32 GXVerticesDrawn();
u32 GXDisplayListCalls();
u32 GXImmediatePrimitives();   // GXEnd calls that closed a primitive, drawn or refused
u32 GXRefusedGeometry();       // display lists and immediate primitives refused, stray writes

// Back to power-on: empty description, no formats or arrays, counts and capture clear.
void ResetGXVertex();

}  // namespace host
