// Graphics-library stand-in, vertex part: keeps the vertex description, the eight
// attribute formats and the arrays, decodes the geometry of display lists and
// immediate primitives (so that tests can see what a frame drew) and hands it to
// the rasteriser in sdk/gx/.
#include "sdk/gx_vertex.h"

#include <cstring>
#include <new>

#include "sdk/gx/bands.h"
#include "sdk/gx/pipeline.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "sdk/os.h"

namespace gxsw {
constinit ImmediateWrites g_immediate;
}  // namespace gxsw

namespace {

constexpr int kNumAttrs = GX_VA_MAX_ATTR;
constexpr int kNumFormats = GX_MAX_VTXFMT;
constexpr int kNumKinds = 7;

struct VertexStandIn {
    u8 desc[kNumAttrs] = {};
    host::GXAttrFormat formats[kNumFormats][kNumAttrs] = {};
    const u8* arrays[kNumAttrs] = {};
    u8 strides[kNumAttrs] = {};

    u32 primitives = 0;
    u32 primitivesByKind[kNumKinds] = {};
    u32 vertices = 0;
    u32 listCalls = 0;
    u32 immediateCount = 0;
    u32 refused = 0;

    bool capture = true;
    bool captureOverflowed = false;
    u32 capturedVertices = 0;
    std::vector<host::GXDecodedPrimitive> captured;

    // A float of the primitive being decoded was not a number, infinite or too
    // large to compute with.
    bool badFloat = false;
    // The primitive's distinct vertices, in the order first met, and the slot of
    // each vertex of it among them.
    std::vector<host::GXDecodedVertex> decoded;
    std::vector<u32> slotOf;
    std::vector<u32> recent;  // the vertex last seen at each hash of its bytes
    // Vertices of four to eight bytes: the bytes last seen at each hash, and their slot.
    std::vector<u64> recentKey;
    std::vector<u16> recentSlot;

    // The immediate primitive being written.
    bool open = false;
    bool broken = false;  // refused already: bad layout or too many writes
    GXPrimitive openPrimitive = GX_QUADS;
    u8 openFormat = 0;
    u16 openCount = 0;
    u32 openVertexSize = 0;
    u32 expected = 0;
    // Grown to the primitive's bytes and a value more, never shrunk. The writes
    // fill it through gxsw::g_immediate (room and end, set by GXBegin).
    std::vector<u8> written;
    // Of the writes that found no room: those made while a primitive was open
    // (they refuse it, not themselves), and the count when the open one began.
    u32 refusedInPrimitives = 0;
    u32 refusedAtBegin = 0;
};

// Constant-initialised, so no call pays for a first-use check and any static
// object of another unit may draw before this unit's initialisers ran.
constinit VertexStandIn s_vertex;
VertexStandIn& V() { return s_vertex; }
gxsw::ImmediateWrites& W() { return gxsw::g_immediate; }

bool IsMatrixIndex(int attr) { return attr >= GX_VA_PNMTXIDX && attr <= GX_VA_TEX7MTXIDX; }
bool IsColor(int attr) { return attr == GX_VA_CLR0 || attr == GX_VA_CLR1; }

// The command byte's primitive bits, or -1 when they name none.
int KindOf(u8 code) {
    switch (code) {
        case GX_QUADS: return 0;
        case GX_TRIANGLES: return 1;
        case GX_TRIANGLESTRIP: return 2;
        case GX_TRIANGLEFAN: return 3;
        case GX_LINES: return 4;
        case GX_LINESTRIP: return 5;
        case GX_POINTS: return 6;
        default: return -1;
    }
}

u32 ScalarSize(int type) {
    switch (type) {
        case GX_U8:
        case GX_S8: return 1;
        case GX_U16:
        case GX_S16: return 2;
        case GX_F32: return 4;
        default: return 0;
    }
}

u32 ColorSize(int type) {
    static const u32 sizes[] = {2, 3, 4, 2, 3, 4};
    return type >= 0 && type < 6 ? sizes[type] : 0;
}

u32 Components(int attr, GXCompCnt count) {
    if (attr == GX_VA_POS) return count == GX_POS_XYZ ? 3 : 2;
    if (attr == GX_VA_NRM) return count == GX_NRM_NBT ? 9 : 3;
    return count == GX_TEX_ST ? 2 : 1;
}

// Bytes of one value of the attribute in its format; 0 when the format is unusable.
u32 ValueSize(int attr, const host::GXAttrFormat& f) {
    if (!f.set) return 0;
    if (IsColor(attr)) return ColorSize(f.type);
    return Components(attr, f.count) * ScalarSize(f.type);
}

// Bytes of one vertex in the format slot under the current description; 0 when the
// description cannot be decoded in that slot.
u32 VertexSize(u8 format) {
    const VertexStandIn& v = V();
    u32 size = 0;
    for (int a = 0; a < kNumAttrs; ++a) {
        switch (v.desc[a]) {
            case GX_NONE: break;
            case GX_DIRECT:
                if (IsMatrixIndex(a)) {
                    size += 1;
                } else {
                    const u32 n = ValueSize(a, v.formats[format][a]);
                    if (!n) return 0;
                    size += n;
                }
                break;
            case GX_INDEX8:
            case GX_INDEX16:
                // Matrix indices travel only directly; an index needs an array and
                // a format to read the element with.
                if (IsMatrixIndex(a) || !v.arrays[a] || !ValueSize(a, v.formats[format][a])) return 0;
                size += v.desc[a] == GX_INDEX8 ? 1 : 2;
                break;
            default: return 0;
        }
    }
    return size;
}

// Big-endian values as one load and a byte swap each.
u16 Read16(const u8* p) {
    u16 x;
    std::memcpy(&x, p, sizeof x);
    return __builtin_bswap16(x);
}
u32 Read24(const u8* p) { return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2]; }
u32 Read32(const u8* p) {
    u32 x;
    std::memcpy(&x, p, sizeof x);
    return __builtin_bswap32(x);
}

// Floats from a list or an array may be anything after a bit flip: the exponent is
// looked at before the value is ever computed with. Beyond 2^32 a coordinate is
// damage, and products of it could overflow.
constexpr u32 kMaxExponent = 127 + 32;

f32 ReadFloat(const u8* p) {
    const u32 bits = Read32(p);
    if (((bits >> 23) & 0xFF) >= kMaxExponent) {
        V().badFloat = true;
        return 0.0f;
    }
    f32 value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

f32 ReadScalar(const u8* p, int type, u8 frac) {
    if (type == GX_F32) return ReadFloat(p);
    s32 raw = 0;
    switch (type) {
        case GX_U8: raw = p[0]; break;
        case GX_S8: raw = static_cast<s8>(p[0]); break;
        case GX_U16: raw = Read16(p); break;
        default: raw = static_cast<s16>(Read16(p)); break;
    }
    return static_cast<f32>(raw) / static_cast<f32>(1u << frac);
}

u8 Widen4(u32 x) { return static_cast<u8>(x * 17); }
u8 Widen5(u32 x) { return static_cast<u8>(x << 3 | x >> 2); }
u8 Widen6(u32 x) { return static_cast<u8>(x << 2 | x >> 4); }

GXColor ReadColor(const u8* p, int type) {
    switch (type) {
        case GX_RGB565: {
            const u32 c = Read16(p);
            return {Widen5(c >> 11 & 31), Widen6(c >> 5 & 63), Widen5(c & 31), 255};
        }
        case GX_RGB8:
        case GX_RGBX8: return {p[0], p[1], p[2], 255};
        case GX_RGBA4: {
            const u32 c = Read16(p);
            return {Widen4(c >> 12), Widen4(c >> 8 & 15), Widen4(c >> 4 & 15), Widen4(c & 15)};
        }
        case GX_RGBA6: {
            const u32 c = Read24(p);
            return {Widen6(c >> 18 & 63), Widen6(c >> 12 & 63), Widen6(c >> 6 & 63), Widen6(c & 63)};
        }
        default: return {p[0], p[1], p[2], p[3]};
    }
}

// How a primitive's vertices are read: the attributes the description sends, in
// order, each with what its format and array say, worked out once a primitive so
// that each vertex visits only those.
struct ReadStep {
    enum Kind : u8 { kMatrix, kPosition, kNormal, kTexCoord, kColor };
    Kind kind;
    u8 attr;
    u8 how;    // GX_DIRECT, GX_INDEX8 or GX_INDEX16
    u8 bytes;  // of the vertex
    u8 type, frac;
    u8 count, step;  // components read, and bytes of each
    const u8* array;
    u32 stride;
};

struct ReadPlan {
    ReadStep steps[kNumAttrs];
    int count = 0;
};

// The plan of a vertex laid out as VertexSize(format) promised.
void PlanVertex(u8 format, ReadPlan& plan) {
    const VertexStandIn& v = V();
    plan.count = 0;
    for (int a = 0; a < kNumAttrs; ++a) {
        const u8 type = v.desc[a];
        if (type == GX_NONE) continue;
        ReadStep& st = plan.steps[plan.count++];
        st = ReadStep{};
        st.attr = static_cast<u8>(a);
        st.how = type;
        if (IsMatrixIndex(a)) {
            st.kind = ReadStep::kMatrix;
            st.bytes = 1;
            continue;
        }
        const host::GXAttrFormat& f = v.formats[format][a];
        st.bytes = static_cast<u8>(type == GX_DIRECT ? ValueSize(a, f) : type == GX_INDEX8 ? 1 : 2);
        st.type = static_cast<u8>(f.type);
        st.frac = f.frac;
        st.step = static_cast<u8>(ScalarSize(f.type));
        st.array = v.arrays[a];
        st.stride = v.strides[a];
        if (IsColor(a)) {
            st.kind = ReadStep::kColor;
        } else if (a == GX_VA_POS) {
            st.kind = ReadStep::kPosition;
            st.count = static_cast<u8>(Components(a, f.count));
        } else if (a == GX_VA_NRM) {
            st.kind = ReadStep::kNormal;
            st.count = 3;
        } else {
            st.kind = ReadStep::kTexCoord;
            st.count = static_cast<u8>(Components(a, f.count));
        }
    }
}

// Decodes one vertex by its plan.
void ReadVertex(const ReadPlan& plan, const u8* p, host::GXDecodedVertex& out) {
    for (int k = 0; k < plan.count; ++k) {
        const ReadStep& st = plan.steps[k];
        if (st.kind == ReadStep::kMatrix) {
            if (st.attr == GX_VA_PNMTXIDX)
                out.matrixIndex = *p;
            else
                out.texMatrixIndex[st.attr - GX_VA_TEX0MTXIDX] = *p;
            p += 1;
            continue;
        }
        const u8* value = p;
        if (st.how != GX_DIRECT) {
            const u16 index = st.how == GX_INDEX8 ? *p : Read16(p);
            out.index[st.attr] = index;
            value = st.array + static_cast<u32>(index) * st.stride;
        }
        p += st.bytes;
        f32* dst;
        switch (st.kind) {
            case ReadStep::kColor: out.color[st.attr - GX_VA_CLR0] = ReadColor(value, st.type); continue;
            case ReadStep::kPosition: dst = out.position; break;
            case ReadStep::kNormal: dst = out.normal; break;
            default: dst = out.texCoord[st.attr - GX_VA_TEX0]; break;
        }
        // Floats, what meshes mostly send, without a look at the type per value.
        if (st.type == GX_F32) {
            for (u32 i = 0; i < st.count; ++i) dst[i] = ReadFloat(value + 4 * i);
        } else {
            for (u32 i = 0; i < st.count; ++i) dst[i] = ReadScalar(value + i * st.step, st.type, st.frac);
        }
    }
}

constexpr u32 kLongPrimitive = 256;
const host::GXDecodedVertex kBlankVertex{};

// A primitive whose bytes are known to be complete: decoded, refused (and counted)
// when a float of it is unusable, else captured and drawn.
void Draw(u8 code, u8 format, const u8* data, u32 count, u32 vertexSize, bool immediate) {
    VertexStandIn& v = V();
    // Kept at the largest count yet; each vertex decoded is cleared first. The
    // distinct vertices lie together, so that a mesh's transform reads (and its
    // set-up finds) them in a few cache lines rather than one a reference.
    // The drawing threads take what is queued while a long primitive is decoded.
    if (count >= kLongPrimitive) gxsw::StartDrawing();
    if (v.decoded.size() < count) v.decoded.resize(count);
    if (v.slotOf.size() < count) v.slotOf.resize(count);
    u32 distinct = 0;
    v.badFloat = false;
    // An indexed mesh names each corner several times: a vertex whose bytes repeat
    // one met before in the primitive is the same vertex, decoded and transformed once.
    u32 slots = 8;
    while (slots < 2 * count && slots < 4096) slots *= 2;
    ReadPlan plan;
    PlanVertex(format, plan);
    auto decode = [&](u32 i, const u8* bytes) {
        const u32 slot = distinct++;
        v.slotOf[i] = slot;
        // Copied from a blank one rather than value-initialised: that is a string
        // instruction whose start costs more than the rest of the vertex here.
        std::memcpy(&v.decoded[slot], &kBlankVertex, sizeof kBlankVertex);
        ReadVertex(plan, bytes, v.decoded[slot]);
    };
    if (vertexSize >= 4 && vertexSize <= 8) {
        // A vertex of four to eight bytes (an index or a few) is one 64-bit key: its
        // first four bytes and its last four, which together cover it. The table
        // keeps the key with the slot (plus one; zero is empty, and a primitive has
        // fewer than 2^16 vertices), so a repeat is known without a look back.
        if (v.recentKey.size() < slots) v.recentKey.resize(slots);
        v.recentSlot.assign(slots, 0);
        const u8* bytes = data;
        for (u32 i = 0; i < count; ++i, bytes += vertexSize) {
            u32 first, last;
            std::memcpy(&first, bytes, 4);
            std::memcpy(&last, bytes + vertexSize - 4, 4);
            const u64 key = u64{first} | u64{last} << 32;
            const u32 at = static_cast<u32>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
            if (v.recentSlot[at] != 0 && v.recentKey[at] == key) {
                v.slotOf[i] = v.recentSlot[at] - 1u;
                continue;
            }
            v.recentKey[at] = key;
            v.recentSlot[at] = static_cast<u16>(distinct + 1);
            decode(i, bytes);
        }
    } else {
        v.recent.assign(slots, ~0u);
        for (u32 i = 0; i < count; ++i) {
            const u8* bytes = data + i * vertexSize;
            // Four bytes a step; the last steps' high bits are folded down, as the
            // table looks at the low ones.
            u32 k = 0, hash = 2166136261u;
            for (; k + 4 <= vertexSize; k += 4) {
                u32 word;
                std::memcpy(&word, bytes + k, 4);
                hash = (hash ^ word) * 0x9E3779B1u;
            }
            for (; k < vertexSize; ++k) hash = (hash ^ bytes[k]) * 16777619u;
            hash ^= hash >> 15;
            hash *= 0x2C1B3C6Du;
            hash ^= hash >> 12;
            u32& seen = v.recent[hash & (slots - 1)];
            if (seen != ~0u && std::memcmp(data + seen * vertexSize, bytes, vertexSize) == 0) {
                v.slotOf[i] = v.slotOf[seen];
                continue;
            }
            seen = i;
            decode(i, bytes);
        }
    }
    if (v.badFloat) {
        ++v.refused;
        return;
    }
    ++v.primitives;
    ++v.primitivesByKind[KindOf(code)];
    v.vertices += count;
    if (v.capture) {
        if (v.capturedVertices + count > host::kMaxCapturedVertices) {
            v.captureOverflowed = true;
        } else {
            host::GXDecodedPrimitive prim;
            prim.primitive = static_cast<GXPrimitive>(code);
            prim.format = format;
            prim.immediate = immediate;
            prim.vertices.resize(count);
            for (u32 i = 0; i < count; ++i) prim.vertices[i] = v.decoded[v.slotOf[i]];
            v.capturedVertices += count;
            v.captured.push_back(std::move(prim));
        }
    }
    gxsw::DrawPrimitive(static_cast<GXPrimitive>(code), v.decoded.data(), v.slotOf.data(), count, distinct);
}

// Walks a list's commands; with `draw` false only checks that every one is whole.
bool RunList(const u8* list, u32 size, bool draw) {
    u32 at = 0;
    while (at < size) {
        const u8 command = list[at];
        if (command == GX_NOP) {
            ++at;
            continue;
        }
        const u8 code = command & 0xF8;
        const u8 format = command & 7;
        if (KindOf(code) < 0 || size - at < 3) return false;
        const u32 count = Read16(list + at + 1);
        const u32 vertexSize = VertexSize(format);
        if (!vertexSize) return false;
        at += 3;
        if (count > (size - at) / vertexSize) return false;
        if (draw) Draw(code, format, list + at, count, vertexSize, false);
        at += count * vertexSize;
    }
    return true;
}

void CheckAttr(const char* call, GXAttr attr) {
    if (attr < 0 || attr >= GX_VA_MAX_ATTR) OSPanic(__FILE__, __LINE__, "%s: no attribute %d\n", call, attr);
}

// The most bytes one write call carries.
constexpr u32 kMaxValue = 12;

// Appends an immediate value's n bytes (big-endian, as the FIFO carries them).
// The buffer has room for a whole value past the primitive's end, so every value
// goes in as one copy of a fixed size; what follows its n bytes is not kept. A
// value with no room is counted as the index writes count one.
void Put(const u8 (&bytes)[kMaxValue], u32 n) {
    gxsw::ImmediateWrites& w = W();
    if (n > w.room) {
        ++w.refused;
        w.room = 0;
        return;
    }
    std::memcpy(w.end - w.room, bytes, kMaxValue);
    w.room -= n;
}

// One write call's value, big-endian, handed over whole so that a stray call counts once.
struct Value {
    u8 bytes[kMaxValue] = {};
    u32 n = 0;
    Value& U8(u8 x) {
        bytes[n++] = x;
        return *this;
    }
    Value& U16(u16 x) { return U8(static_cast<u8>(x >> 8)).U8(static_cast<u8>(x)); }
    Value& U32(u32 x) { return U16(static_cast<u16>(x >> 16)).U16(static_cast<u16>(x)); }
    Value& F32(f32 x) {
        u32 bits;
        std::memcpy(&bits, &x, sizeof bits);
        return U32(bits);
    }
    void Send() const { Put(bytes, n); }
};

}  // namespace

// --- Vertex description and formats ---------------------------------------------------

void GXClearVtxDesc() { std::memset(V().desc, GX_NONE, sizeof V().desc); }

void GXSetVtxDesc(GXAttr attr, GXAttrType type) {
    CheckAttr("GXSetVtxDesc", attr);
    if (type < GX_NONE || type > GX_INDEX16) OSPanic(__FILE__, __LINE__, "GXSetVtxDesc: attribute type %d\n", type);
    V().desc[attr] = static_cast<u8>(type);
}

void GXSetVtxAttrFmt(GXVtxFmt format, GXAttr attr, GXCompCnt count, GXCompType type, u8 frac) {
    CheckAttr("GXSetVtxAttrFmt", attr);
    if (format < 0 || format >= GX_MAX_VTXFMT)
        OSPanic(__FILE__, __LINE__, "GXSetVtxAttrFmt: no vertex format %d\n", format);
    const bool typeOk = IsColor(attr) ? ColorSize(type) != 0 : ScalarSize(type) != 0;
    if (IsMatrixIndex(attr) || !typeOk || count < 0 || count > 1 || frac > 31)
        OSPanic(__FILE__, __LINE__, "GXSetVtxAttrFmt: attribute %d count %d type %d frac %u\n", attr, count, type,
                frac);
    host::GXAttrFormat& f = V().formats[format][attr];
    f.set = true;
    f.count = count;
    f.type = type;
    f.frac = frac;
}

void GXSetArray(GXAttr attr, const void* base, u8 stride) {
    CheckAttr("GXSetArray", attr);
    V().arrays[attr] = static_cast<const u8*>(base);
    V().strides[attr] = stride;
}

// --- Display lists --------------------------------------------------------------------

void GXCallDisplayList(const void* list, u32 size) {
    VertexStandIn& v = V();
    ++v.listCalls;
    const u8* bytes = static_cast<const u8*>(list);
    // The whole list is checked before anything of it is drawn.
    if (!list || reinterpret_cast<uintptr_t>(list) % 32 != 0 || size == 0 || size % 32 != 0 ||
        !RunList(bytes, size, false)) {
        ++v.refused;
        return;
    }
    RunList(bytes, size, true);
}

// --- Immediate mode -------------------------------------------------------------------

void GXBegin(GXPrimitive primitive, GXVtxFmt format, u16 count) {
    if (KindOf(static_cast<u8>(primitive)) < 0 || static_cast<int>(primitive) > 0xFF)
        OSPanic(__FILE__, __LINE__, "GXBegin: no primitive 0x%x\n", primitive);
    if (format < 0 || format >= GX_MAX_VTXFMT) OSPanic(__FILE__, __LINE__, "GXBegin: no vertex format %d\n", format);
    VertexStandIn& v = V();
    gxsw::ImmediateWrites& w = W();
    // A primitive left open is refused: its vertices never reached an end (and
    // its writes that found no room are its own).
    if (v.open) {
        ++v.immediateCount;
        ++v.refused;
        v.refusedInPrimitives += w.refused - v.refusedAtBegin;
    }
    v.open = true;
    v.refusedAtBegin = w.refused;
    v.openPrimitive = primitive;
    v.openFormat = static_cast<u8>(format);
    v.openCount = count;
    v.openVertexSize = VertexSize(static_cast<u8>(format));
    v.broken = v.openVertexSize == 0;
    v.expected = v.openVertexSize * count;
    if (v.written.size() < v.expected + kMaxValue) v.written.resize(v.expected + kMaxValue);
    w.room = v.broken ? 0 : v.expected;
    w.end = v.written.data() + v.expected;
}

void GXEnd() {
    VertexStandIn& v = V();
    if (!v.open) {
        ++v.refused;
        return;
    }
    gxsw::ImmediateWrites& w = W();
    v.open = false;
    ++v.immediateCount;
    // A write that found no room refuses the primitive, once.
    const u32 tooMany = w.refused - v.refusedAtBegin;
    v.refusedInPrimitives += tooMany;
    const bool whole = !v.broken && tooMany == 0 && w.room == 0;
    w.room = 0;
    if (!whole) {
        ++v.refused;
        return;
    }
    Draw(static_cast<u8>(v.openPrimitive), v.openFormat, v.written.data(), v.openCount, v.openVertexSize, true);
}

void GXMatrixIndex1x8(u8 index) { Value().U8(index).Send(); }
void GXPosition3f32(f32 x, f32 y, f32 z) { Value().F32(x).F32(y).F32(z).Send(); }
void GXPosition3s16(s16 x, s16 y, s16 z) {
    Value().U16(static_cast<u16>(x)).U16(static_cast<u16>(y)).U16(static_cast<u16>(z)).Send();
}
void GXPosition2f32(f32 x, f32 y) { Value().F32(x).F32(y).Send(); }
void GXPosition2s16(s16 x, s16 y) { Value().U16(static_cast<u16>(x)).U16(static_cast<u16>(y)).Send(); }
void GXNormal3f32(f32 x, f32 y, f32 z) { Value().F32(x).F32(y).F32(z).Send(); }
void GXNormal3s8(s8 x, s8 y, s8 z) {
    Value().U8(static_cast<u8>(x)).U8(static_cast<u8>(y)).U8(static_cast<u8>(z)).Send();
}
void GXColor4u8(u8 r, u8 g, u8 b, u8 a) { Value().U8(r).U8(g).U8(b).U8(a).Send(); }
void GXColor3u8(u8 r, u8 g, u8 b) { Value().U8(r).U8(g).U8(b).Send(); }
void GXColor1u32(u32 rgba) { Value().U32(rgba).Send(); }
void GXTexCoord2f32(f32 s, f32 t) { Value().F32(s).F32(t).Send(); }
void GXTexCoord2s16(s16 s, s16 t) { Value().U16(static_cast<u16>(s)).U16(static_cast<u16>(t)).Send(); }

// --- Host controls --------------------------------------------------------------------

namespace host {

GXAttrType GXVtxDescOf(GXAttr attr) {
    CheckAttr("GXVtxDescOf", attr);
    return static_cast<GXAttrType>(V().desc[attr]);
}

GXAttrFormat GXVtxAttrFmtOf(GXVtxFmt format, GXAttr attr) {
    CheckAttr("GXVtxAttrFmtOf", attr);
    if (format < 0 || format >= GX_MAX_VTXFMT) return {};
    return V().formats[format][attr];
}

const void* GXArrayBaseOf(GXAttr attr) {
    CheckAttr("GXArrayBaseOf", attr);
    return V().arrays[attr];
}

u8 GXArrayStrideOf(GXAttr attr) {
    CheckAttr("GXArrayStrideOf", attr);
    return V().strides[attr];
}

std::vector<GXDecodedPrimitive> TakeGXPrimitives() {
    VertexStandIn& v = V();
    std::vector<GXDecodedPrimitive> out;
    out.swap(v.captured);
    v.capturedVertices = 0;
    v.captureOverflowed = false;
    return out;
}

bool GXCaptureOverflowed() { return V().captureOverflowed; }
void SetGXPrimitiveCapture(bool on) { V().capture = on; }

u32 GXPrimitivesDrawn() { return V().primitives; }
u32 GXPrimitivesDrawn(GXPrimitive kind) {
    const int k = KindOf(static_cast<u8>(kind));
    return k < 0 ? 0 : V().primitivesByKind[k];
}
u32 GXVerticesDrawn() { return V().vertices; }
u32 GXDisplayListCalls() { return V().listCalls; }
u32 GXImmediatePrimitives() { return V().immediateCount; }
u32 GXRefusedGeometry() {
    // Writes that found no room count one each where no primitive was open.
    const VertexStandIn& v = V();
    const u32 open = v.open ? W().refused - v.refusedAtBegin : 0;
    return v.refused + W().refused - v.refusedInPrimitives - open;
}

void ResetGXVertex() {
    VertexStandIn& v = V();
    v.~VertexStandIn();
    new (&v) VertexStandIn();
    W() = gxsw::ImmediateWrites{};
}

}  // namespace host
