// Contacts from two support features: the table of contact functions, polygon and
// disc clipping, and the step that turns their point pairs into contacts.
#include <emmintrin.h>

#include <cstdint>
#include <utility>

#include "collision/eCollision.h"
#include "collision/eCollisionSupport.h"
#include "collision/eScratchArray.h"
#include "collision/eVectorLanes.h"
#include "math/mLine.h"

namespace {

using Feature = eCollisionSupport;

constexpr float kParallelEdges = 0.01745f;
constexpr float kSnap = 0.0001f;

struct Plane {
    mVec3 normal;
    float offset;

    void Project(const mVec3& x, mVec3* out) const { out->AddScaled(x, normal, -(normal.Dot(x) - offset)); }
};

// The plane through the feature's first three vertices, right-handed.
Plane PlaneOf(const Feature& f) {
    Plane p;
    p.normal.MakeNormal(f.GetVertex(0), f.GetVertex(1), f.GetVertex(2));
    p.offset = p.normal.Dot(f.GetVertex(0));
    return p;
}

// PlaneOf on whole vectors for the clip, each lane doing MakeNormal's subtractions,
// Cross and Normalize and the offset's Dot in their order (the fourth lanes cleared
// first, so nothing carried there can trap). Kept out of line: inlined, it crowds the
// clip's registers and costs more than the call.
[[gnu::noinline]] Plane PlaneOfLanes(const Feature& f) {
    const lanes::Lanes a = lanes::LoadXyz(f.GetVertex(0));
    const lanes::Lanes b = lanes::LoadXyz(f.GetVertex(1));
    const lanes::Lanes c = lanes::LoadXyz(f.GetVertex(2));
    lanes::Lanes n = lanes::Cross(_mm_sub_ps(b, a), _mm_sub_ps(c, b));
    const float l2 = lanes::Dot(n, n);
    // A zero normal stays as it is, as Normalize leaves it.
    if (l2 != 0.0f) n = _mm_mul_ps(n, _mm_set1_ps(1.0f / mSqrt(l2)));
    Plane p;
    p.normal = lanes::ToVec3(n);
    p.offset = lanes::Dot(n, a);
    return p;
}

// The disc's plane: its frame's third row through its centre.
Plane DiscPlane(const Feature& disc) {
    Plane p;
    p.normal = disc.discFrame.basis.Z;
    p.offset = p.normal.Dot(disc.discFrame.position);
    return p;
}

eContactResult& Entry(eContactResult* out, int i, const mVec3& a, const mVec3& b) {
    eContactResult& r = out[i];
    r.pointA = a;
    r.pointB = b;
    r.dropped = false;
    return r;
}

void ExchangePoints(eContactResult* out, int n) {
    for (int i = 0; i < n; ++i) std::swap(out[i].pointA, out[i].pointB);
}

// Clip's working entry: a point of the incident polygon and where it came from.
struct ClipEntry {
    mVec3 point;
    eContactFeature feature;
    bool dropped;
};

}  // namespace

eCollision::ContactFunc eCollision::s_contactFunc[5][5];

void eCollision::InitContactFunctions() {
    for (auto& row : s_contactFunc)
        for (ContactFunc& f : row) f = nullptr;
    s_contactFunc[Feature::kPoint][Feature::kPoint] = GetPointPointContacts;
    s_contactFunc[Feature::kPoint][Feature::kEdge] = GetPointEdgeContacts;
    s_contactFunc[Feature::kPoint][Feature::kTriangle] = GetPointTriContacts;
    s_contactFunc[Feature::kPoint][Feature::kFace] = GetPointFaceContacts;
    s_contactFunc[Feature::kPoint][Feature::kDisc] = GetPointCircleContacts;
    s_contactFunc[Feature::kEdge][Feature::kEdge] = GetEdgeEdgeContacts;
    s_contactFunc[Feature::kEdge][Feature::kTriangle] = GetEdgeTriContacts;
    s_contactFunc[Feature::kEdge][Feature::kFace] = GetEdgeFaceContacts;
    s_contactFunc[Feature::kEdge][Feature::kDisc] = GetEdgeCircleContacts;
    s_contactFunc[Feature::kTriangle][Feature::kTriangle] = GetTriTriContacts;
    s_contactFunc[Feature::kTriangle][Feature::kFace] = GetTriFaceContacts;
    s_contactFunc[Feature::kTriangle][Feature::kDisc] = GetTriCircleContacts;
    s_contactFunc[Feature::kFace][Feature::kFace] = GetFaceFaceContacts;
    s_contactFunc[Feature::kFace][Feature::kDisc] = GetFaceCircleContacts;
    s_contactFunc[Feature::kDisc][Feature::kDisc] = GetCircleCircleContacts;
}

// Fills the table before anything can collide.
static struct eContactFuncInit {
    eContactFuncInit() { eCollision::InitContactFunctions(); }
} s_contactFuncInit;

void eCollision::GenerateContacts(const eCollisionSupport& a, const eCollisionSupport& b, eCollisionContactInfo* info,
                                  const mVec3& normal, bool transform, const mOCS& frame) {
    // A feature a shape never filled (or of no known type) makes nothing.
    auto usable = [](const Feature& f) {
        return f.type >= Feature::kPoint && f.type <= Feature::kDisc && (f.type == Feature::kDisc || f.numIds > 0);
    };
    if (!usable(a) || !usable(b)) return;

    eScratchArray<eContactResult, kMaxResults> results;
    int n;
    bool exchanged = false;
    if (ContactFunc f = s_contactFunc[a.type][b.type]) {
        n = f(a, b, results);
    } else {
        exchanged = true;
        n = s_contactFunc[b.type][a.type](b, a, results);
    }

    mVec3 worldNormal = normal;
    if (transform) worldNormal.Xform(normal, frame.basis);
    // Each contact is made in its place in the info; once the info is full the rest
    // would be dropped.
    for (int i = 0; i < n; ++i) {
        eCollisionContact* c = info->NewContact();
        if (!c) break;
        eContactResult& r = results[i];
        if (transform) {
            r.pointA.Xform(r.pointA, frame);
            r.pointB.Xform(r.pointB, frame);
        }
        c->normal = worldNormal;
        c->pointA = exchanged ? r.pointB : r.pointA;
        c->pointB = exchanged ? r.pointA : r.pointB;
        c->depth = worldNormal.Dot(c->pointA - c->pointB);
        c->feature = r.feature;
    }
}

// --- Point features ---------------------------------------------------------------------

int eCollision::GetPointPointContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    Entry(out, 0, a.GetVertex(0), b.GetVertex(0))
        .feature.Set(Feature::kPoint, a.ids[0], 0, Feature::kPoint, b.ids[0], 0);
    return 1;
}

int eCollision::GetPointEdgeContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    if (b.edgeMask == 0) return 0;
    mVec3 q;
    mLine::FindClosestPointOnSegment(b.GetVertex(0), b.GetVertex(1), a.GetVertex(0), &q);
    Entry(out, 0, a.GetVertex(0), q).feature.Set(Feature::kPoint, a.ids[0], 0, Feature::kEdge, b.ids[0], b.ids[1]);
    return 1;
}

static int PointOnPlane(const Feature& a, const Feature& b, const Plane& plane, eContactResult* out) {
    mVec3 q;
    plane.Project(a.GetVertex(0), &q);
    Entry(out, 0, a.GetVertex(0), q).feature.Set(Feature::kPoint, a.ids[0], 0, b.type, b.faceId, 0);
    return 1;
}

int eCollision::GetPointTriContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    return PointOnPlane(a, b, PlaneOf(b), out);
}

int eCollision::GetPointFaceContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    return PointOnPlane(a, b, PlaneOf(b), out);
}

int eCollision::GetPointCircleContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    return PointOnPlane(a, b, DiscPlane(b), out);
}

// --- Edge features ----------------------------------------------------------------------

int eCollision::GetEdgeEdgeContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    if (a.edgeMask == 0 || b.edgeMask == 0) return 0;
    const mVec3& a0 = a.GetVertex(0);
    const mVec3& a1 = a.GetVertex(1);
    const mVec3& b0 = b.GetVertex(0);
    const mVec3& b1 = b.GetVertex(1);
    mVec3 dA = a1 - a0;
    const mVec3 dB = b1 - b0;
    mVec3 m;
    m.Cross(dA, dB);
    m.Cross(m, dB);
    const float md = m.Dot(dA);

    int n = 0;
    auto add = [&](const mVec3& p) {
        mVec3 q;
        mLine::FindClosestPointOnSegment(b0, b1, p, &q);
        Entry(out, n++, p, q).feature.Set(Feature::kEdge, a.ids[0], a.ids[1], Feature::kEdge, b.ids[0], b.ids[1]);
    };
    if (mAbs(md) > kParallelEdges) {
        const float t = mMax(0.0f, mMin(1.0f, (m.Dot(b0) - m.Dot(a0)) / md));
        mVec3 p = a0 + dA * t, q;
        // When B's nearest point is one of its ends, the point on A facing it moves
        // too: take A's nearest point to that end, so both points are the closest
        // pair of the two segments.
        const float u = mLine::FindClosestPointOnSegment(b0, b1, p, &q);
        if (u <= 0.0f || u >= 1.0f) mLine::FindClosestPointOnSegment(a0, a1, q, &p);
        Entry(out, n++, p, q).feature.Set(Feature::kEdge, a.ids[0], a.ids[1], Feature::kEdge, b.ids[0], b.ids[1]);
        return n;
    }

    // Parallel: the overlap of the two intervals on A's line, or the gap between them.
    dA.Normalize();
    float sA0 = 0.0f, sA1 = dA.Dot(a1 - a0);
    float sB0 = dA.Dot(b0 - a0), sB1 = dA.Dot(b1 - a0);
    if (sA1 < sA0) std::swap(sA0, sA1);
    if (sB1 < sB0) std::swap(sB0, sB1);
    // The first case that holds: the gap between disjoint intervals, or the overlap.
    const struct {
        bool holds;
        float s, e;
    } cases[] = {
        {sA1 < sB0, sA1, sB0},
        {sB1 < sA0, sB1, sA0},
        {sA0 <= sB0 && sB0 <= sA1 && sA1 <= sB1, sB0, sA1},
        {sB0 <= sA0 && sA0 <= sB1 && sB1 <= sA1, sA0, sB1},
        {sB0 <= sA0 && sA0 <= sA1 && sA1 <= sB1, sA0, sA1},
        {sA0 <= sB0 && sB0 <= sB1 && sB1 <= sA1, sB0, sB1},
    };
    for (const auto& c : cases) {
        if (!c.holds) continue;
        add(a0 + dA * c.s);
        add(a0 + dA * c.e);
        return n;
    }
    return 0;
}

int eCollision::GetEdgeTriContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    if (a.edgeMask == 0) return 0;
    const int n = Clip(b, a, out, b.edgeMask);
    ExchangePoints(out, n);
    return n;
}

int eCollision::GetEdgeFaceContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    if (a.edgeMask == 0) return 0;
    const int n = Clip(b, a, out, ~0u);
    ExchangePoints(out, n);
    return n;
}

int eCollision::GetEdgeCircleContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    if (a.edgeMask == 0) return 0;
    const mVec3& e0 = a.GetVertex(0);
    const mVec3& e1 = a.GetVertex(1);
    mVec3 u = e1 - e0;
    const float len = u.Normalize();
    float t0, t1;
    if (!IntersectCylinder(b.discFrame.basis.Z, b.discFrame.position, b.discRadius, e0, u, &t0, &t1)) return 0;

    const Plane plane = DiscPlane(b);
    int n = 0;
    auto add = [&](const mVec3& p) -> eContactFeature& {
        mVec3 q;
        plane.Project(p, &q);
        return Entry(out, n++, p, q).feature;
    };
    if (t0 == t1 && t0 >= 0.0f && t1 <= len) {
        add(e0 + u * t0).Set(Feature::kPoint, a.ids[0], a.ids[1], Feature::kDisc, b.faceId, 0);
        return n;
    }
    if (t0 <= 0.0f)
        add(e0).Set(Feature::kEdge, a.ids[0], a.ids[1], Feature::kDisc, b.faceId, 0);
    else
        add(e0 + u * t0).Set(Feature::kEdge, a.ids[0], a.ids[1], Feature::kEdge, b.faceId, 0);
    if (t1 >= len)
        add(e1).Set(Feature::kEdge, a.ids[0], a.ids[1], Feature::kDisc, b.faceId, 0);
    else
        add(e0 + u * t1).Set(Feature::kEdge, a.ids[0], a.ids[1], Feature::kEdge, b.faceId, 1);
    return n;
}

// --- Polygons and discs -----------------------------------------------------------------

int eCollision::GetTriTriContacts(const eCollisionSupport&, const eCollisionSupport&, eContactResult*) { return 0; }

int eCollision::GetTriFaceContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    return Clip(a, b, out, a.edgeMask);
}

int eCollision::GetFaceFaceContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    return Clip(a, b, out, ~0u);
}

int eCollision::GetTriCircleContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    return ClipCircle(a, b, out, a.edgeMask);
}

int eCollision::GetFaceCircleContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    return ClipCircle(a, b, out, ~0u);
}

int eCollision::GetCircleCircleContacts(const eCollisionSupport& a, const eCollisionSupport& b, eContactResult* out) {
    const mBasis& fa = a.discFrame.basis;
    const mBasis& fb = b.discFrame.basis;
    const mVec3& cA = a.discFrame.position;
    const mVec3& cB = b.discFrame.position;
    const float rA = a.discRadius;
    const float rB = b.discRadius;
    // The centres' offset within A's plane: coaxial discs are concentric there.
    mVec3 u = cB - cA;
    u.AddScaled(fa.Z, -fa.Z.Dot(u));
    const float d = u.Normalize();

    const Plane planeA = DiscPlane(a);
    const Plane planeB = DiscPlane(b);
    mVec3 pa[4], pb[4];
    int typeA = a.type, typeB = b.type;
    if (rA + d <= rB) {
        pa[0].AddScaled(cA, fa.Y, rA);
        pa[1].AddScaled(cA, fa.Y, -rA);
        pa[2].AddScaled(cA, fa.X, rA);
        pa[3].AddScaled(cA, fa.X, -rA);
        for (int i = 0; i < 4; ++i) planeB.Project(pa[i], &pb[i]);
    } else if (rB + d < rA) {
        pb[0].AddScaled(cB, fb.Y, rB);
        pb[1].AddScaled(cB, fb.Y, -rB);
        pb[2].AddScaled(cB, fb.X, rB);
        pb[3].AddScaled(cB, fb.X, -rB);
        for (int i = 0; i < 4; ++i) planeA.Project(pb[i], &pa[i]);
    } else if (d > rA + rB || d < mAbs(rA - rB)) {
        return 0;
    } else {
        // The rims cross: the two points on the centre line and the two crossings.
        const float along = (rA * rA - rB * rB + d * d) / (2.0f * d);
        const float h = mSqrt(mMax(0.0f, rA * rA - along * along));
        mVec3 m, v;
        m.AddScaled(cA, u, along);
        v.Cross(fa.Z, u);
        pa[0].AddScaled(cA, u, rA);
        pa[1].AddScaled(cB, u, -rB);
        pa[2].AddScaled(m, v, h);
        pa[3].AddScaled(m, v, -h);
        for (int i = 0; i < 4; ++i) planeB.Project(pa[i], &pb[i]);
        typeA = typeB = Feature::kEdge;
    }
    for (int i = 0; i < 4; ++i) Entry(out, i, pa[i], pb[i]).feature.Set(typeA, a.faceId, i, typeB, b.faceId, i);
    return 4;
}

int eCollision::Clip(const eCollisionSupport& reference, const eCollisionSupport& incident, eContactResult* out,
                     unsigned int mask) {
    eScratchArray<ClipEntry, kMaxResults> first, second;
    ClipEntry* cur = first;
    ClipEntry* next = second;
    int count = mMin(incident.numIds, kMaxResults);
    const unsigned short start = eContactFeature::Pack(reference.type, reference.faceId, 0);
    for (int j = 0; j < count; ++j) {
        cur[j].point = incident.GetVertex(j);
        eContactFeature& f = cur[j].feature;
        f.featureA = start;
        f.featureB = eContactFeature::Pack(Feature::kPoint, incident.ids[j], 0);
        f.subObject = 0;
        f.mesh = 0;
        cur[j].dropped = false;
    }
    // An incident id at a list position; positions past its polygon name vertex 0.
    auto incidentId = [&](int pos) { return pos < incident.numIds ? incident.ids[pos] : 0; };

    const Plane plane = PlaneOfLanes(reference);
    const int sides = reference.numIds;
    // The reference's corners and the next one around each, four at a time turned on
    // their side (past the last corner, corner 0 fills the lanes), so that each lane
    // makes one side's plane with the scalar Cross of (corner - next) and the normal
    // and its Dot with the corner, in their order. The corners serve the naming at
    // the end as well.
    const int groups = (sides + 3) / 4;
    alignas(16) float cornerX[eCollisionSupport::kMaxPoints], cornerY[eCollisionSupport::kMaxPoints],
        cornerZ[eCollisionSupport::kMaxPoints];
    alignas(16) float sideX[eCollisionSupport::kMaxPoints], sideY[eCollisionSupport::kMaxPoints],
        sideZ[eCollisionSupport::kMaxPoints], sideOffset[eCollisionSupport::kMaxPoints];
    {
        const __m128 nx = _mm_set1_ps(plane.normal.x), ny = _mm_set1_ps(plane.normal.y),
                     nz = _mm_set1_ps(plane.normal.z);
        auto corner = [&](int k) { return _mm_load_ps(&reference.GetVertex(k < sides ? k : 0).x); };
        for (int k = 0; k < groups * 4; k += 4) {
            __m128 px = corner(k), py = corner(k + 1), pz = corner(k + 2), pw = corner(k + 3);
            _MM_TRANSPOSE4_PS(px, py, pz, pw);
            __m128 qx = corner(k + 1 < sides ? k + 1 : 0), qy = corner(k + 2 < sides ? k + 2 : 0),
                   qz = corner(k + 3 < sides ? k + 3 : 0), qw = corner(k + 4 < sides ? k + 4 : 0);
            _MM_TRANSPOSE4_PS(qx, qy, qz, qw);
            const __m128 dx = _mm_sub_ps(px, qx), dy = _mm_sub_ps(py, qy), dz = _mm_sub_ps(pz, qz);
            const __m128 sx = _mm_sub_ps(_mm_mul_ps(dy, nz), _mm_mul_ps(dz, ny));
            const __m128 sy = _mm_sub_ps(_mm_mul_ps(dz, nx), _mm_mul_ps(dx, nz));
            const __m128 sz = _mm_sub_ps(_mm_mul_ps(dx, ny), _mm_mul_ps(dy, nx));
            _mm_store_ps(cornerX + k, px);
            _mm_store_ps(cornerY + k, py);
            _mm_store_ps(cornerZ + k, pz);
            _mm_store_ps(sideX + k, sx);
            _mm_store_ps(sideY + k, sy);
            _mm_store_ps(sideZ + k, sz);
            _mm_store_ps(sideOffset + k,
                         _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, px), _mm_mul_ps(sy, py)), _mm_mul_ps(sz, pz)));
        }
    }
    for (int i = 0; i < sides && count > 0; ++i) {
        // The next index around without a division: a remainder costs more than the rest.
        const int i1 = i + 1 == sides ? 0 : i + 1;
        const mVec3 s(sideX[i], sideY[i], sideZ[i]);
        const float offset = sideOffset[i];
        const bool inactive = ((mask >> i) & 1u) == 0;

        // Each point's distance is taken once, four points to the lanes: the points
        // turned on their side so that each lane does mVec3::Dot's products and sums
        // in its order (their fourth components land in a row never used). A side
        // with every point inside keeps them all as they are, and one with every
        // point outside keeps none: no crossing either way, so the copy is spared.
        // Bit j: point j's distance is >= 0, < 0, > 0; and s . point j, kept for the
        // crossings.
        uint64_t inside = 0, outside = 0, ahead = 0;
        alignas(16) float dots[kMaxResults];
        int j = 0;
        {
            const __m128 sx = _mm_set1_ps(s.x), sy = _mm_set1_ps(s.y), sz = _mm_set1_ps(s.z);
            const __m128 off = _mm_set1_ps(offset), zero = _mm_setzero_ps();
            for (; j + 4 <= count; j += 4) {
                __m128 px = _mm_load_ps(&cur[j].point.x), py = _mm_load_ps(&cur[j + 1].point.x);
                __m128 pz = _mm_load_ps(&cur[j + 2].point.x), pw = _mm_load_ps(&cur[j + 3].point.x);
                _MM_TRANSPOSE4_PS(px, py, pz, pw);
                const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, px), _mm_mul_ps(sy, py)), _mm_mul_ps(sz, pz));
                _mm_store_ps(dots + j, dot);
                const __m128 d = _mm_sub_ps(dot, off);
                inside |= uint64_t(_mm_movemask_ps(_mm_cmpge_ps(d, zero))) << j;
                outside |= uint64_t(_mm_movemask_ps(_mm_cmplt_ps(d, zero))) << j;
                ahead |= uint64_t(_mm_movemask_ps(_mm_cmpgt_ps(d, zero))) << j;
            }
        }
        for (; j < count; ++j) {
            dots[j] = s.Dot(cur[j].point);
            const float d = dots[j] - offset;
            inside |= uint64_t(d >= 0.0f) << j;
            outside |= uint64_t(d < 0.0f) << j;
            ahead |= uint64_t(d > 0.0f) << j;
        }
        const uint64_t all = (uint64_t(1) << count) - 1;
        if (inside == all) continue;
        if (outside == all) return 0;
        // An edge from point j to the next around crosses the side where one end is
        // strictly ahead and the other strictly behind; the walk visits only the
        // points that are kept or start a crossing, in order.
        const int last = count - 1;
        const uint64_t nextOutside = (outside >> 1) | ((outside & 1) << last);
        const uint64_t nextAhead = (ahead >> 1) | ((ahead & 1) << last);
        const uint64_t crossing = (ahead & nextOutside) | (outside & nextAhead);
        const unsigned short edgeA = eContactFeature::Pack(Feature::kEdge, reference.ids[i], reference.ids[i1]);
        const __m128 side = _mm_setr_ps(s.x, s.y, s.z, 0.0f);
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        int kept = 0;
        for (uint64_t visit = inside | crossing; visit != 0 && kept < kMaxResults; visit &= visit - 1) {
            j = __builtin_ctzll(visit);
            if ((inside >> j) & 1) next[kept++] = cur[j];
            if (kept < kMaxResults && ((crossing >> j) & 1)) {
                // The crossing on whole vectors: each lane does the scalar code's
                // subtraction, Dot and AddScaled, the fourth lanes cleared first so
                // that nothing carried there can trap (the point's fourth lane ends 0).
                const int jn = j == last ? 0 : j + 1;
                const __m128 x = _mm_and_ps(_mm_load_ps(&cur[j].point.x), xyz);
                const __m128 step = _mm_sub_ps(_mm_and_ps(_mm_load_ps(&cur[jn].point.x), xyz), x);
                const float t = (offset - dots[j]) / lanes::Dot(side, step);
                ClipEntry& c = next[kept++];
                _mm_store_ps(&c.point.x, _mm_add_ps(x, _mm_mul_ps(step, _mm_set1_ps(t))));
                c.feature.featureA = edgeA;
                c.feature.featureB = eContactFeature::Pack(Feature::kEdge, incidentId(j), incidentId(jn));
                c.feature.subObject = 0;
                c.feature.mesh = 0;
                c.dropped = inactive;
            }
        }
        ClipEntry* t = cur;
        cur = next;
        next = t;
        count = kept;
    }
    if (count == 0) return 0;

    // Each point laid onto the plane on whole vectors, each lane doing Plane::Project's
    // Dot and AddScaled (the fourth lanes cleared, so the laid point's fourth lane ends
    // 0). A point on one of the reference's corners is named after the corner (the
    // last that matches): with the corners on their side, a point meets four corners
    // in one compare per component; the lanes past the last corner are masked off.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 snap = _mm_set1_ps(kSnap);
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 normal = _mm_and_ps(_mm_load_ps(&plane.normal.x), xyz);
    int n = 0;
    for (int j = 0; j < count; ++j) {
        if (cur[j].dropped) continue;
        eContactResult& r = out[n++];
        r.pointB = cur[j].point;
        const __m128 b = _mm_and_ps(_mm_load_ps(&r.pointB.x), xyz);
        const float along = -(lanes::Dot(normal, b) - plane.offset);
        const __m128 a = _mm_add_ps(b, _mm_mul_ps(normal, _mm_set1_ps(along)));
        _mm_store_ps(&r.pointA.x, a);
        r.feature = cur[j].feature;
        r.dropped = false;
        const __m128 ax = _mm_shuffle_ps(a, a, 0x00), ay = _mm_shuffle_ps(a, a, 0x55), az = _mm_shuffle_ps(a, a, 0xaa);
        for (int g = groups - 1; g >= 0; --g) {
            auto near = [&](__m128 p, const float* c) {
                return _mm_cmple_ps(_mm_and_ps(_mm_sub_ps(p, _mm_load_ps(c + 4 * g)), absMask), snap);
            };
            int hits = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(near(ax, cornerX), near(ay, cornerY)), near(az, cornerZ)));
            const int live = sides - 4 * g;
            if (live < 4) hits &= (1 << live) - 1;
            if (hits) {
                const int k = 4 * g + 31 - __builtin_clz(static_cast<unsigned int>(hits));
                r.feature.Set(Feature::kPoint, reference.ids[k], 0, Feature::kFace, incident.faceId, 0);
                break;
            }
        }
    }
    return n;
}

int eCollision::ClipCircle(const eCollisionSupport& polygon, const eCollisionSupport& disc, eContactResult* out,
                           unsigned int mask) {
    const mVec3& axis = disc.discFrame.basis.Z;
    const mVec3& centre = disc.discFrame.position;
    const float r = disc.discRadius;
    const float r2 = r * r;
    const Plane plane = PlaneOf(polygon);
    const int sides = mMin(polygon.numIds, eCollisionSupport::kMaxPoints);

    Plane sidePlanes[eCollisionSupport::kMaxPoints];
    int n = 0;
    auto add = [&](const mVec3& p) -> eContactFeature* {
        if (n >= kMaxResults) return nullptr;
        eContactResult& e = out[n++];
        e.pointB = p;
        e.dropped = false;
        return &e.feature;
    };
    auto withinRadius = [&](const mVec3& p) {
        const mVec3 q = centre + axis * axis.Dot(p - centre);
        return (p - q).LengthSquared() < r2;
    };

    for (int i = 0; i < sides; ++i) {
        const int i1 = (i + 1) % sides;
        const mVec3& p0 = polygon.GetVertex(i);
        const mVec3& p1 = polygon.GetVertex(i1);
        Plane& side = sidePlanes[i];
        side.normal.Cross(p1 - p0, plane.normal);
        side.normal.Normalize();
        side.offset = side.normal.Dot(p0);

        const bool in0 = withinRadius(p0);
        const bool in1 = withinRadius(p1);
        if (in0)
            if (eContactFeature* f = add(p0))
                f->Set(Feature::kDisc, disc.faceId, 0, Feature::kPoint, polygon.ids[i], 0);

        mVec3 u = p1 - p0;
        const float len = u.Normalize();
        float t0, t1;
        if (!IntersectCylinder(axis, centre, r, p0, u, &t0, &t1) || ((mask >> i) & 1u) == 0) continue;
        if (!in0 && !in1 && t0 >= 0.0f && t1 <= len) {
            if (eContactFeature* f = add(p0 + u * t0))
                f->Set(Feature::kEdge, disc.faceId, 0, Feature::kEdge, polygon.ids[i], polygon.ids[i1]);
            if (eContactFeature* f = add(p0 + u * t1))
                f->Set(Feature::kEdge, disc.faceId, 1, Feature::kEdge, polygon.ids[i], polygon.ids[i1]);
        } else if (in0 != in1) {
            if (eContactFeature* f = add(p0 + u * (in0 ? t1 : t0)))
                f->Set(Feature::kDisc, disc.faceId, 0, Feature::kEdge, polygon.ids[i], polygon.ids[i1]);
        }
    }

    const mBasis& b = disc.discFrame.basis;
    const mVec3 rim[4] = {centre + b.Y * r, centre - b.Y * r, centre + b.X * r, centre - b.X * r};
    for (int i = 0; i < 4; ++i) {
        bool inside = true;
        for (int k = 0; k < sides && inside; ++k)
            inside = sidePlanes[k].normal.Dot(rim[i]) - sidePlanes[k].offset <= 0.0f;
        if (inside)
            if (eContactFeature* f = add(rim[i]))
                f->Set(polygon.type, polygon.faceId, i, Feature::kDisc, disc.faceId, i);
    }

    for (int i = 0; i < n; ++i) plane.Project(out[i].pointB, &out[i].pointA);
    return n;
}

bool eCollision::IntersectCylinder(const mVec3& axis, const mVec3& centre, float radius, const mVec3& origin,
                                   const mVec3& dir, float* t0, float* t1) {
    const mVec3 w = origin - centre;
    mVec3 n;
    n.Cross(dir, axis);
    const float ln = n.Normalize();
    // Along the axis the line is either always or never inside: no crossing either way.
    if (ln == 0.0f) return false;
    const float dist = mAbs(w.Dot(n));
    if (dist > radius) return false;
    mVec3 wa;
    wa.Cross(w, axis);
    const float t = -wa.Dot(n) / ln;
    mVec3 v;
    v.Cross(n, axis);
    v.Normalize();
    const float s = mAbs(mSqrt(mMax(0.0f, radius * radius - dist * dist)) / dir.Dot(v));
    *t0 = t - s;
    *t1 = t + s;
    return true;
}
