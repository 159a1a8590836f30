// The reference library fed with the engine shapes' own point supports.
#include "tests/collision/NarrowphaseOracle.h"

#include <ccd/ccd.h>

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

struct CcdObject {
    const PlacedShape* shape;
    float margin;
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

ccd_t Setup() {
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
        case ShapeKind::Box: return &box;
        case ShapeKind::Capsule: return &capsule;
        default: return &sphere;
    }
}

float PlacedShape::Reach() const {
    switch (kind) {
        case ShapeKind::Box: return box.GetHalfExtents().Length();
        case ShapeKind::Capsule: return capsule.GetRadius() + capsule.GetHalfLength();
        default: return sphere.GetRadius();
    }
}

void MakeRandomPair(std::mt19937& rng, ShapeKind kindA, ShapeKind kindB, PlacedShape* a, PlacedShape* b) {
    MakeShape(rng, kindA, a);
    MakeShape(rng, kindB, b);
    mVec3 dir(Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1));
    if (dir.Normalize() == 0.0f) dir = mVec3::XAxis();
    const float reach = a->Reach() + b->Reach();
    b->frame.position.Scale(dir, Uniform(rng, 0.0f, reach));
    a->frame.position.Set(Uniform(rng, -3, 3), Uniform(rng, -3, 3), Uniform(rng, -3, 3));
    b->frame.position.Add(a->frame.position);
}

bool CcdIntersect(const PlacedShape& a, const PlacedShape& b, float margin) {
    const NoTraps noTraps;
    const ccd_t ccd = Setup();
    const CcdObject oa{&a, margin}, ob{&b, margin};
    return ccdGJKIntersect(&oa, &ob, &ccd) != 0;
}

static bool Penetration(int (*fn)(const void*, const void*, const ccd_t*, ccd_real_t*, ccd_vec3_t*, ccd_vec3_t*),
                        const PlacedShape& a, const PlacedShape& b, float* depth, mVec3* dir) {
    const NoTraps noTraps;
    const ccd_t ccd = Setup();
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

}  // namespace coltest
