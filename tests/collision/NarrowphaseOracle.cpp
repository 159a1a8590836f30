// The reference library fed with the engine shapes' own point supports.
#include "tests/collision/NarrowphaseOracle.h"

#include <cfenv>
#include <cmath>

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
    mVec3 p;
    o->shape->Get()->GetSupport(d, o->shape->frame, &p);
    p.AddScaled(d, o->margin);
    out->v[0] = p.x;
    out->v[1] = p.y;
    out->v[2] = p.z;
}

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

float Uniform(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

void MakeShape(std::mt19937& rng, ShapeKind kind, PlacedShape* s) {
    s->kind = kind;
    s->box.SetHalfExtents(mVec3(Uniform(rng, 0.2f, 1.5f), Uniform(rng, 0.2f, 1.5f), Uniform(rng, 0.2f, 1.5f)));
    s->sphere.SetRadius(Uniform(rng, 0.2f, 1.5f));
    s->capsule.SetRadius(Uniform(rng, 0.2f, 1.0f));
    s->capsule.SetHalfLength(Uniform(rng, 0.2f, 1.5f));
    s->frame.basis.SetHPR(Uniform(rng, -180.0f, 180.0f), Uniform(rng, -90.0f, 90.0f), Uniform(rng, -180.0f, 180.0f));
    s->frame.position.Zero();
}

}  // namespace

const eShape* PlacedShape::Get() const {
    switch (kind) {
        case ShapeKind::Box:
            return &box;
        case ShapeKind::Capsule:
            return &capsule;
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
        default:
            return sphere.GetRadius();
    }
}

void MakeRandomPair(std::mt19937& rng, ShapeKind kindA, ShapeKind kindB, PlacedShape* a, PlacedShape* b) {
    MakeShape(rng, kindA, a);
    MakeShape(rng, kindB, b);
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

bool ExactDepth(const PlacedShape& a, const PlacedShape& b, float* depth, mVec3* normal) {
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
