// Graphics library of the console SDK, vertex part: the vertex description, the
// attribute formats of the eight vertex-format slots, attribute arrays, display-list
// calls and immediate-mode primitives (GXBegin, the vertex writes, GXEnd).
#pragma once
#include "sdk/types.h"

// Vertex attributes, in the order their values follow each other inside a vertex.
enum GXAttr {
    GX_VA_PNMTXIDX = 0,     // position-and-normal matrix index (one byte, direct)
    GX_VA_TEX0MTXIDX = 1,   // texture matrix indices of coordinates 0 to 7 (one byte each)
    GX_VA_TEX1MTXIDX = 2,
    GX_VA_TEX2MTXIDX = 3,
    GX_VA_TEX3MTXIDX = 4,
    GX_VA_TEX4MTXIDX = 5,
    GX_VA_TEX5MTXIDX = 6,
    GX_VA_TEX6MTXIDX = 7,
    GX_VA_TEX7MTXIDX = 8,
    GX_VA_POS = 9,
    GX_VA_NRM = 10,
    GX_VA_CLR0 = 11,
    GX_VA_CLR1 = 12,
    GX_VA_TEX0 = 13,
    GX_VA_TEX1 = 14,
    GX_VA_TEX2 = 15,
    GX_VA_TEX3 = 16,
    GX_VA_TEX4 = 17,
    GX_VA_TEX5 = 18,
    GX_VA_TEX6 = 19,
    GX_VA_TEX7 = 20,
    GX_VA_MAX_ATTR = 21,
    GX_VA_NULL = 0xff,
};

// How an attribute reaches the graphics processor: not at all, its values in the
// command stream, or an 8- or 16-bit index into the attribute's array.
enum GXAttrType {
    GX_NONE = 0,
    GX_DIRECT = 1,
    GX_INDEX8 = 2,
    GX_INDEX16 = 3,
};

// Number of components; the meaning depends on the attribute.
enum GXCompCnt {
    GX_POS_XY = 0,
    GX_POS_XYZ = 1,
    GX_NRM_XYZ = 0,
    GX_NRM_NBT = 1,   // normal, binormal and tangent
    GX_CLR_RGB = 0,
    GX_CLR_RGBA = 1,
    GX_TEX_S = 0,
    GX_TEX_ST = 1,
};

// Component type. Positions, normals and texture coordinates use the scalar
// types; colours use the packed colour types (same field, other meaning).
enum GXCompType {
    GX_U8 = 0,
    GX_S8 = 1,
    GX_U16 = 2,
    GX_S16 = 3,
    GX_F32 = 4,

    GX_RGB565 = 0,   // 2 bytes
    GX_RGB8 = 1,     // 3 bytes
    GX_RGBX8 = 2,    // 4 bytes, the last ignored
    GX_RGBA4 = 3,    // 2 bytes
    GX_RGBA6 = 4,    // 3 bytes, four 6-bit channels
    GX_RGBA8 = 5,    // 4 bytes
};

// The eight vertex-format slots.
enum GXVtxFmt {
    GX_VTXFMT0 = 0,
    GX_VTXFMT1 = 1,
    GX_VTXFMT2 = 2,
    GX_VTXFMT3 = 3,
    GX_VTXFMT4 = 4,
    GX_VTXFMT5 = 5,
    GX_VTXFMT6 = 6,
    GX_VTXFMT7 = 7,
    GX_MAX_VTXFMT = 8,
};

// Primitive codes as they appear in the command stream; the low three bits of the
// command byte carry the vertex-format slot.
enum GXPrimitive {
    GX_QUADS = 0x80,
    GX_TRIANGLES = 0x90,
    GX_TRIANGLESTRIP = 0x98,
    GX_TRIANGLEFAN = 0xA0,
    GX_LINES = 0xA8,
    GX_LINESTRIP = 0xB0,
    GX_POINTS = 0xB8,
};

// Command bytes of a display list other than primitives.
constexpr u8 GX_NOP = 0x00;

// --- Vertex description and formats ---------------------------------------------------
// Sets every attribute of the vertex description to GX_NONE.
void GXClearVtxDesc();
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
// Component count, type and fraction bits (fixed-point types) of one attribute in
// one vertex-format slot.
void GXSetVtxAttrFmt(GXVtxFmt format, GXAttr attr, GXCompCnt count, GXCompType type, u8 frac);
// The array an indexed attribute reads from: element i starts at base + i * stride.
// The graphics processor knows no array lengths: an index is read wherever it
// points, so checking indices against their arrays stays the duty of the mesh
// readers that fill lists and arrays.
void GXSetArray(GXAttr attr, const void* base, u8 stride);

// --- Display lists --------------------------------------------------------------------
// Executes a list of command blocks in place. The list starts on a 32-byte boundary
// and its size is a multiple of 32.
void GXCallDisplayList(const void* list, u32 size);

// --- Immediate mode -------------------------------------------------------------------
// GXBegin opens a primitive of `count` vertices in a format slot; the vertices follow
// as attribute writes in description order; GXEnd closes it.
void GXBegin(GXPrimitive primitive, GXVtxFmt format, u16 count);
void GXEnd();

void GXMatrixIndex1x8(u8 index);
void GXPosition3f32(f32 x, f32 y, f32 z);
void GXPosition3s16(s16 x, s16 y, s16 z);
void GXPosition2f32(f32 x, f32 y);
void GXPosition2s16(s16 x, s16 y);
void GXNormal3f32(f32 x, f32 y, f32 z);
void GXNormal3s8(s8 x, s8 y, s8 z);
void GXColor4u8(u8 r, u8 g, u8 b, u8 a);
void GXColor3u8(u8 r, u8 g, u8 b);
// Red in the top byte down to alpha in the bottom byte.
void GXColor1u32(u32 rgba);
void GXTexCoord2f32(f32 s, f32 t);
void GXTexCoord2s16(s16 s, s16 t);

// --- Index writes ---------------------------------------------------------------------
// An indexed mesh sends an index or three a vertex: they are stored into the open
// primitive where they are called, as writes to the console's write pipe are,
// with no call and no count carried through memory from one to the next where
// the caller writes in a loop. sdk/gx_vertex.cpp keeps the state below.
namespace gxsw {

struct ImmediateWrites {
    u32 room = 0;       // bytes the open primitive still takes: 0 while none is open or once it is refused
    u8* end = nullptr;  // the end of the open primitive's bytes
    u32 refused = 0;    // writes that found no room, in a primitive or outside one
};
extern ImmediateWrites g_immediate;

// A 16-bit index as the primitive holds it, big-endian: a type of its own, so the
// store is known to leave the counts above alone.
struct [[gnu::packed]] StoredIndex16 {
    u16 bits;
};

template <typename T>
inline void WriteIndex(T index) {
    ImmediateWrites& w = g_immediate;
    if (sizeof(T) > w.room) {
        ++w.refused;
        w.room = 0;
        return;
    }
    u8* at = w.end - w.room;
    if constexpr (sizeof(T) == 2)
        reinterpret_cast<StoredIndex16*>(at)->bits = __builtin_bswap16(index);
    else
        *at = index;
    w.room -= sizeof(T);
}

}  // namespace gxsw

inline void GXPosition1x8(u8 index) { gxsw::WriteIndex(index); }
inline void GXPosition1x16(u16 index) { gxsw::WriteIndex(index); }
inline void GXNormal1x8(u8 index) { gxsw::WriteIndex(index); }
inline void GXNormal1x16(u16 index) { gxsw::WriteIndex(index); }
inline void GXColor1x8(u8 index) { gxsw::WriteIndex(index); }
inline void GXColor1x16(u16 index) { gxsw::WriteIndex(index); }
inline void GXTexCoord1x8(u8 index) { gxsw::WriteIndex(index); }
inline void GXTexCoord1x16(u16 index) { gxsw::WriteIndex(index); }
