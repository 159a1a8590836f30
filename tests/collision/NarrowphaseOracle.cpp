// The reference library fed with supports of its own, worked out from each shape's
// definition, so a wrong engine support shows as a disagreement.
#include "tests/collision/NarrowphaseOracle.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <vector>

namespace coltest {

namespace {

// The reference divides by zero on flat simplices and carries on: its calls run
// without the tests' floating-point traps.
class NoTraps {
public:
    NoTraps() : m_saved(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }
    ~NoTraps() {
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(m_saved);
    }

private:
    int m_saved;
};

void Support(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out) {
    const CcdObject* o = static_cast<const CcdObject*>(obj);
    mVec3 d(float(dir->v[0]), float(dir->v[1]), float(dir->v[2]));
    d.Normalize();
    mVec3 p = OracleSupport(*o->shape, d);
    p.AddScaled(d, o->margin);
    out->v[0] = p.x;
    out->v[1] = p.y;
    out->v[2] = p.z;
}

double Sign(double v) { return v >= 0.0 ? 1.0 : -1.0; }

}  // namespace

mVec3 OracleSupport(const PlacedShape& s, const mVec3& dir) {
    const mBasis& m = s.frame.basis;
    const mVec3* rows[3] = {&m.X, &m.Y, &m.Z};
    // The direction in the shape's frame, and the farthest point there.
    double l[3], p[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k)
        l[k] = double(dir.x) * rows[k]->x + double(dir.y) * rows[k]->y + double(dir.z) * rows[k]->z;
    const double len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    auto ball = [&](double r) {
        if (len > 0.0)
            for (int k = 0; k < 3; ++k) p[k] += r * l[k] / len;
    };
    switch (s.kind) {
        case ShapeKind::Box: {
            const mVec3& e = s.box.GetHalfExtents();
            for (int k = 0; k < 3; ++k) p[k] = Sign(l[k]) * e[k];
            break;
        }
        case ShapeKind::Sphere:
            ball(s.sphere.GetRadius());
            break;
        case ShapeKind::Capsule:
            // A segment along Z with a radius round it.
            p[2] = Sign(l[2]) * s.capsule.GetHalfLength();
            ball(s.capsule.GetRadius());
            break;
        case ShapeKind::Cylinder: {
            // The cap facing dir, and on its rim the point along dir's part across Z.
            const double across = std::sqrt(l[0] * l[0] + l[1] * l[1]);
            if (across > 0.0) {
                p[0] = s.cylinder.GetRadius() * l[0] / across;
                p[1] = s.cylinder.GetRadius() * l[1] / across;
            }
            p[2] = Sign(l[2]) * s.cylinder.GetHalfHeight();
            break;
        }
        case ShapeKind::Hull: {
            double best = -1e300;
            for (int i = 0; i < s.numCorners; ++i) {
                const mVec3& c = s.corners[i];
                const double d = c.x * l[0] + c.y * l[1] + c.z * l[2];
                if (d > best) {
                    best = d;
                    p[0] = c.x;
                    p[1] = c.y;
                    p[2] = c.z;
                }
            }
            break;
        }
    }
    const mVec3& o = s.frame.position;
    double w[3] = {o.x, o.y, o.z};
    for (int k = 0; k < 3; ++k) {
        w[0] += p[k] * rows[k]->x;
        w[1] += p[k] * rows[k]->y;
        w[2] += p[k] * rows[k]->z;
    }
    return mVec3(float(w[0]), float(w[1]), float(w[2]));
}

namespace {

void Centre(const void* obj, ccd_vec3_t* out) {
    const mVec3& p = static_cast<const CcdObject*>(obj)->shape->frame.position;
    out->v[0] = p.x;
    out->v[1] = p.y;
    out->v[2] = p.z;
}

}  // namespace

ccd_t CcdSetup() {
    ccd_t ccd;
    CCD_INIT(&ccd);
    ccd.support1 = Support;
    ccd.support2 = Support;
    ccd.center1 = Centre;
    ccd.center2 = Centre;
    ccd.max_iterations = 100;
    ccd.epa_tolerance = 1e-4;
    return ccd;
}

namespace {

void MakeShape(std::mt19937& rng, ShapeKind kind, PlacedShape* s) {
    s->kind = kind;
    s->box.SetHalfExtents(mVec3(Uniform(rng, 0.2f, 1.5f), Uniform(rng, 0.2f, 1.5f), Uniform(rng, 0.2f, 1.5f)));
    s->sphere.SetRadius(Uniform(rng, 0.2f, 1.5f));
    s->capsule.SetRadius(Uniform(rng, 0.2f, 1.0f));
    s->capsule.SetHalfLength(Uniform(rng, 0.2f, 1.5f));
    s->frame.basis.SetHPR(Uniform(rng, -180.0f, 180.0f), Uniform(rng, -90.0f, 90.0f), Uniform(rng, -180.0f, 180.0f));
    s->frame.position.Zero();
    // Drawn only for a cylinder, so the pairs of the other kinds stay as they were.
    if (kind == ShapeKind::Cylinder) s->cylinder.SetSize(Uniform(rng, 0.2f, 1.5f), Uniform(rng, 0.2f, 1.5f));
}

}  // namespace

bool MakePrism(eConvexHullShape* hull, int n, const float* angles, float radius, float halfHeight, mVec3* corners) {
    mVec3 vertices[12];
    unsigned char edges[2 * 18], indices[6 * 4 + 2 * 6], sizes[8];
    int e = 0, k = 0, f = 0;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        vertices[i].Set(radius * std::cos(angles[i]), radius * std::sin(angles[i]), halfHeight);
        vertices[n + i].Set(vertices[i].x, vertices[i].y, -halfHeight);
        for (int v : {i, j, n + i, n + j, i, n + i}) edges[e++] = static_cast<unsigned char>(v);
        // Side i, anticlockwise from outside.
        for (int v : {i, n + i, n + j, j}) indices[k++] = static_cast<unsigned char>(v);
        sizes[f++] = 4;
    }
    for (int i = 0; i < n; ++i) indices[k++] = static_cast<unsigned char>(i);
    for (int i = 2 * n - 1; i >= n; --i) indices[k++] = static_cast<unsigned char>(i);
    sizes[f++] = static_cast<unsigned char>(n);
    sizes[f++] = static_cast<unsigned char>(n);
    if (corners)
        for (int i = 0; i < 2 * n; ++i) corners[i] = vertices[i];
    return hull->MakeShape(2 * n, 3 * n, k, f, vertices, edges, indices, sizes);
}

namespace {

void MakeRandomHull(std::mt19937& rng, PlacedShape* s) {
    const int n = 3 + static_cast<int>(rng() % 4);
    float angles[6];
    const float step = 2.0f * 3.14159265f / float(n);
    for (int i = 0; i < n; ++i) angles[i] = step * (float(i) + Uniform(rng, -0.3f, 0.3f));
    MakePrism(&s->hull, n, angles, Uniform(rng, 0.3f, 1.2f), Uniform(rng, 0.2f, 1.2f), s->corners);
    s->numCorners = 2 * n;
}

}  // namespace

const eShape* PlacedShape::Get() const {
    switch (kind) {
        case ShapeKind::Box:
            return &box;
        case ShapeKind::Capsule:
            return &capsule;
        case ShapeKind::Hull:
            return &hull;
        case ShapeKind::Cylinder:
            return &cylinder;
        default:
            return &sphere;
    }
}

float PlacedShape::Reach() const {
    switch (kind) {
        case ShapeKind::Box:
            return box.GetHalfExtents().Length();
        case ShapeKind::Capsule:
            return capsule.GetRadius() + capsule.GetHalfLength();
        case ShapeKind::Hull:
            return hull.GetBoundingRadius();
        case ShapeKind::Cylinder:
            return std::sqrt(cylinder.GetRadius() * cylinder.GetRadius() +
                             cylinder.GetHalfHeight() * cylinder.GetHalfHeight());
        default:
            return sphere.GetRadius();
    }
}

void MakeRandomPair(std::mt19937& rng, ShapeKind kindA, ShapeKind kindB, PlacedShape* a, PlacedShape* b) {
    MakeShape(rng, kindA, a);
    if (kindA == ShapeKind::Hull) MakeRandomHull(rng, a);
    MakeShape(rng, kindB, b);
    if (kindB == ShapeKind::Hull) MakeRandomHull(rng, b);
    mVec3 dir(Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1));
    if (dir.Normalize() == 0.0f) dir = mVec3::XAxis();
    const float reach = a->Reach() + b->Reach();
    float distance = Uniform(rng, 0.0f, reach);
    // Spheres overlap by at most the smaller radius, or are as far apart.
    if (kindA == ShapeKind::Sphere && kindB == ShapeKind::Sphere) {
        const float smaller = mMin(a->sphere.GetRadius(), b->sphere.GetRadius());
        distance = Uniform(rng, reach - smaller, reach + smaller);
    }
    b->frame.position.Scale(dir, distance);
    a->frame.position.Set(Uniform(rng, -3, 3), Uniform(rng, -3, 3), Uniform(rng, -3, 3));
    b->frame.position.Add(a->frame.position);
}

bool CcdIntersect(const PlacedShape& a, const PlacedShape& b, float margin) {
    const NoTraps noTraps;
    const ccd_t ccd = CcdSetup();
    const CcdObject oa{&a, margin}, ob{&b, margin};
    return ccdGJKIntersect(&oa, &ob, &ccd) != 0;
}

static bool Penetration(int (*fn)(const void*, const void*, const ccd_t*, ccd_real_t*, ccd_vec3_t*, ccd_vec3_t*),
                        const PlacedShape& a, const PlacedShape& b, float* depth, mVec3* dir) {
    const NoTraps noTraps;
    const ccd_t ccd = CcdSetup();
    const CcdObject oa{&a, 0.0f}, ob{&b, 0.0f};
    ccd_real_t d;
    ccd_vec3_t v, pos;
    if (fn(&oa, &ob, &ccd, &d, &v, &pos) != 0) return false;
    *depth = float(d);
    dir->Set(float(v.v[0]), float(v.v[1]), float(v.v[2]));
    return true;
}

bool CcdPenetration(const PlacedShape& a, const PlacedShape& b, float* depth, mVec3* dir) {
    return Penetration(ccdGJKPenetration, a, b, depth, dir);
}

bool CcdMPRPenetration(const PlacedShape& a, const PlacedShape& b, float* depth, mVec3* dir) {
    return Penetration(ccdMPRPenetration, a, b, depth, dir);
}

bool CcdNearTouching(const PlacedShape& a, const PlacedShape& b, float tol) {
    return CcdIntersect(a, b, 0.5f * tol) != CcdIntersect(a, b, -0.5f * tol);
}

namespace {

// A shape as a core and a radius: a box core is itself with radius 0.
struct Core {
    const PlacedShape* shape;
    mVec3 p0, p1;  // a point or a segment (world)
    float radius;
};

Core CoreOf(const PlacedShape& s) {
    Core c{&s, s.frame.position, s.frame.position, 0.0f};
    if (s.kind == ShapeKind::Sphere) {
        c.radius = s.sphere.GetRadius();
    } else if (s.kind == ShapeKind::Capsule) {
        c.radius = s.capsule.GetRadius();
        c.p0.AddScaled(s.frame.position, s.frame.basis.Z, s.capsule.GetHalfLength());
        c.p1.AddScaled(s.frame.position, s.frame.basis.Z, -s.capsule.GetHalfLength());
    }
    return c;
}

// The point of a box (about its frame) nearest x, in world space.
mVec3 BoxClosest(const PlacedShape& box, const mVec3& x) {
    mVec3 local, q;
    local.XformInv(x, box.frame);
    const mVec3& e = box.box.GetHalfExtents();
    q.Clamp(local, -e, e);
    mVec3 world;
    world.Xform(q, box.frame);
    return world;
}

mVec3 SegmentClosest(const mVec3& a, const mVec3& b, const mVec3& x) {
    const mVec3 d = b - a;
    const float l2 = d.LengthSquared();
    const float t = l2 > 0.0f ? std::fmax(0.0f, std::fmin(1.0f, (x - a).Dot(d) / l2)) : 0.0f;
    return a + d * t;
}

// The closest points of two cores, by golden-section search along the first one's
// segment (the distance to a convex core is convex along it); on each step the
// second core's closest point to the first's.
void CoreClosest(const Core& a, const Core& b, mVec3* pa, mVec3* pb) {
    auto onB = [&](const mVec3& x) {
        return b.shape->kind == ShapeKind::Box ? BoxClosest(*b.shape, x) : SegmentClosest(b.p0, b.p1, x);
    };
    auto at = [&](double t) { return a.p0 + (a.p1 - a.p0) * float(t); };
    auto dist = [&](double t) {
        const mVec3 x = at(t);
        return (onB(x) - x).LengthSquared();
    };
    double lo = 0.0, hi = 1.0;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    for (int i = 0; i < 60; ++i) {
        const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
        if (dist(m1) < dist(m2))
            hi = m2;
        else
            lo = m1;
    }
    *pa = at(0.5 * (lo + hi));
    *pb = onB(*pa);
    // A box's closest point may pull the segment's back: settle once more.
    *pa = SegmentClosest(a.p0, a.p1, *pb);
}

float BoxBoxDepth(const PlacedShape& a, const PlacedShape& b, mVec3* normal) {
    const mVec3* ra[3] = {&a.frame.basis.X, &a.frame.basis.Y, &a.frame.basis.Z};
    const mVec3* rb[3] = {&b.frame.basis.X, &b.frame.basis.Y, &b.frame.basis.Z};
    mVec3 axes[15];
    int n = 0;
    for (const mVec3* r : ra) axes[n++] = *r;
    for (const mVec3* r : rb) axes[n++] = *r;
    for (const mVec3* x : ra)
        for (const mVec3* y : rb) {
            axes[n].Cross(*x, *y);
            if (axes[n].Normalize() > 1e-3f) ++n;
        }
    float least = 1e30f;
    for (int k = 0; k < n; ++k) {
        float a0, a1, b0, b1;
        a.box.GetProjectedMinMax(axes[k], a.frame, &a0, &a1);
        b.box.GetProjectedMinMax(axes[k], b.frame, &b0, &b1);
        const float o = std::fmin(a1 - b0, b1 - a0);
        if (o < least) {
            least = o;
            *normal = a1 - b0 < b1 - a0 ? axes[k] : -axes[k];
        }
    }
    return least;
}

}  // namespace

namespace {

// The point of triangle a, b, c nearest p, by the triangle's Voronoi regions.
mVec3 ClosestOnTriangle(const mVec3& p, const mVec3& a, const mVec3& b, const mVec3& c) {
    const mVec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const mVec3 bp = p - b;
    const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const mVec3 cp = p - c;
    const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The exact depth and normal (sphere to hull, world) of a sphere overlapping a
// hull: from outside, the radius less the distance to the nearest point of the
// faces; from inside, the radius plus the distance to the nearest face plane.
float SphereHullDepth(const PlacedShape& sphere, const PlacedShape& hull, mVec3* normal) {
    const eConvexHullShape& h = hull.hull;
    mVec3 c;
    c.XformInv(sphere.frame.position, hull.frame);
    float nearest = FLT_MAX, inside = FLT_MAX;
    mVec3 local;
    for (int f = 0; f < h.GetFaceCount(); ++f) {
        const eConvexHullShape::ePolyFace& face = h.GetFace(f);
        mVec3 n;
        h.GetLocalFaceNormal(face.normalIndex, &n);
        if (face.reversed) n.Negate();
        const mVec3& v0 = h.GetVertex(h.GetIndex(face.first));
        const float below = -n.Dot(c - v0);
        if (below < inside) {
            inside = below;
            if (below >= 0) local = -n;
        }
        for (int j = 0; j + 2 < face.vertexCount; ++j) {
            const mVec3 q = ClosestOnTriangle(c, v0, h.GetVertex(h.GetIndex(face.first + j + 1)),
                                              h.GetVertex(h.GetIndex(face.first + j + 2)));
            nearest = std::fmin(nearest, q.Distance(c));
            if (inside < 0 && q.Distance(c) == nearest) local = (q - c) * (1.0f / nearest);
        }
    }
    normal->Xform(local, hull.frame.basis);
    return sphere.sphere.GetRadius() + (inside >= 0 ? inside : -nearest);
}

// The exact depth and normal (sphere to cylinder, world) of a sphere overlapping a
// cylinder: from outside, the radius less the distance to the nearest point of
// the solid; from inside, the radius plus the distance to the nearer of the side
// and the cap the centre is closest to.
float SphereCylinderDepth(const PlacedShape& sphere, const PlacedShape& cylinder, mVec3* normal) {
    const float r = cylinder.cylinder.GetRadius(), h = cylinder.cylinder.GetHalfHeight();
    mVec3 c;
    c.XformInv(sphere.frame.position, cylinder.frame);
    const float across = std::sqrt(c.x * c.x + c.y * c.y);
    mVec3 radial = across > 0.0f ? mVec3(c.x / across, c.y / across, 0.0f) : mVec3(1, 0, 0);
    mVec3 local;
    float depth;
    if (across <= r && std::fabs(c.z) <= h) {
        const float side = r - across, cap = h - std::fabs(c.z);
        if (side < cap) {
            local = -radial;
            depth = sphere.sphere.GetRadius() + side;
        } else {
            local = mVec3(0, 0, c.z < 0.0f ? 1.0f : -1.0f);
            depth = sphere.sphere.GetRadius() + cap;
        }
    } else {
        const mVec3 q = radial * std::fmin(across, r) + mVec3(0, 0, std::fmax(-h, std::fmin(h, c.z)));
        local = q - c;
        depth = sphere.sphere.GetRadius() - local.Normalize();
    }
    normal->Xform(local, cylinder.frame.basis);
    return depth;
}

// A polyhedron's face normals and edge directions in the world: a box's rows serve
// as both.
void WorldAxes(const PlacedShape& s, std::vector<mVec3>* faces, std::vector<mVec3>* edges) {
    const mBasis& m = s.frame.basis;
    if (s.kind == ShapeKind::Box) {
        for (const mVec3* r : {&m.X, &m.Y, &m.Z}) {
            faces->push_back(*r);
            edges->push_back(*r);
        }
        return;
    }
    mVec3 v;
    for (int i = 0; i < s.hull.GetFaceNormalCount(); ++i) {
        s.hull.GetFaceNormal(i, s.frame, &v);
        faces->push_back(v);
    }
    for (int i = 0; i < s.hull.GetEdgeNormalCount(); ++i) {
        s.hull.GetEdgeNormal(i, s.frame, &v);
        edges->push_back(v);
    }
}

// The exact depth and normal (A to B) of two overlapping polyhedra: the least
// overlap of their point supports over every face normal and every cross product
// of two edge directions, the normal towards the side of that overlap.
float PolyhedronDepth(const PlacedShape& a, const PlacedShape& b, mVec3* normal) {
    std::vector<mVec3> axes, edgesA, edgesB;
    WorldAxes(a, &axes, &edgesA);
    WorldAxes(b, &axes, &edgesB);
    for (const mVec3& ea : edgesA)
        for (const mVec3& eb : edgesB) {
            mVec3 c;
            c.Cross(ea, eb);
            if (c.Normalize() > 1e-6f) axes.push_back(c);
        }
    float best = FLT_MAX;
    for (const mVec3& u : axes) {
        const float maxA = OracleSupport(a, u).Dot(u);
        const float minA = OracleSupport(a, -u).Dot(u);
        const float maxB = OracleSupport(b, u).Dot(u);
        const float minB = OracleSupport(b, -u).Dot(u);
        if (maxA - minB < best) {
            best = maxA - minB;
            *normal = u;
        }
        if (maxB - minA < best) {
            best = maxB - minA;
            *normal = -u;
        }
    }
    return best;
}

}  // namespace

bool ExactDepth(const PlacedShape& a, const PlacedShape& b, float* depth, mVec3* normal) {
    if (a.kind == ShapeKind::Cylinder || b.kind == ShapeKind::Cylinder) {
        if (a.kind == ShapeKind::Sphere) {
            *depth = SphereCylinderDepth(a, b, normal);
        } else if (b.kind == ShapeKind::Sphere) {
            *depth = SphereCylinderDepth(b, a, normal);
            normal->Negate();
        } else {
            return false;
        }
        return *depth > 0.0f;
    }
    if (a.kind == ShapeKind::Hull || b.kind == ShapeKind::Hull) {
        if (a.kind == ShapeKind::Capsule || b.kind == ShapeKind::Capsule) return false;
        if (a.kind == ShapeKind::Sphere) {
            *depth = SphereHullDepth(a, b, normal);
        } else if (b.kind == ShapeKind::Sphere) {
            *depth = SphereHullDepth(b, a, normal);
            normal->Negate();
        } else {
            *depth = PolyhedronDepth(a, b, normal);
        }
        return *depth > 0.0f;
    }
    if (a.kind == ShapeKind::Box && b.kind == ShapeKind::Box) {
        *depth = BoxBoxDepth(a, b, normal);
        return *depth > 0.0f;
    }
    // The box second, so the search runs along the other core.
    const bool swapped = a.kind == ShapeKind::Box;
    const Core ca = CoreOf(swapped ? b : a), cb = CoreOf(swapped ? a : b);
    mVec3 pa, pb;
    CoreClosest(ca, cb, &pa, &pb);
    mVec3 d = pb - pa;
    const float dist = d.Normalize();
    if (dist < 1e-3f) {
        // A sphere centre inside a box: out through the nearest face.
        if (cb.shape->kind != ShapeKind::Box || ca.shape->kind != ShapeKind::Sphere) return false;
        mVec3 local;
        local.XformInv(ca.p0, cb.shape->frame);
        const mVec3& e = cb.shape->box.GetHalfExtents();
        const mVec3* rows[3] = {&cb.shape->frame.basis.X, &cb.shape->frame.basis.Y, &cb.shape->frame.basis.Z};
        float least = 1e30f;
        for (int k = 0; k < 3; ++k) {
            const float gap = e[k] - std::fabs(local[k]);
            if (gap < least) {
                least = gap;
                d = *rows[k] * (local[k] < 0.0f ? 1.0f : -1.0f);  // from the sphere towards the box's inside
            }
        }
        *depth = ca.radius + least;
    } else {
        *depth = ca.radius + cb.radius - dist;
    }
    *normal = swapped ? -d : d;
    return *depth > 0.0f;
}

}  // namespace coltest
