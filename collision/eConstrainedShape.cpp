// Constrained shapes: their stored index list and the answers of a shape that is
// never part of a collision.
#include "collision/eConstrainedShape.h"

#include "core/cBlockReaders.h"
#include "math/mBox.h"

// Provides a shape that takes up no room and answers casts, sweeps and pair tests with a miss, so
// that a collider slot can carry a list of mesh indices without taking part in collisions.
cDEFINE_TYPE(eConstrainedShape, eShape, 727, "ConstrainedShape", nullptr, nullptr, 16, 16);

bool eConstrainedShape::Read(cFile& file, cMemPool* pool) {
    return ReadShape(file, pool, [this](cReadBlock& block) { block.Read(m_meshIndices); });
}

void eConstrainedShape::AssignCopy(const cBase* source) {
    if (const eConstrainedShape* other = dcast<const eConstrainedShape*>(source)) *this = *other;
}

bool eConstrainedShape::CastRay(const mRay&, const eCollisionInfo&, mVec3*, mVec3*, float*) const { return false; }

bool eConstrainedShape::CastSphere(const mSphere&, const mCollideInfo&, const eCollisionInfo&, mVec3*, mVec3*,
                                   float*) const {
    return false;
}

bool eConstrainedShape::GetSweptContacts(int, const mSphere*, const mCollideInfo*, const eCollisionInfo&,
                                         eContactCollector*) const {
    return false;
}

bool eConstrainedShape::Collide(const eShape*, int, int, const mOCS&, const mOCS&, eCollisionContactInfo*) const {
    return false;
}

// Volume and centre stay as the caller set them, so the caller must give them values first, as
// eCompoundShape does.
void eConstrainedShape::GetVolumeUnderPlane(eDragAreaUtil*, const mPlane&, const mOCS&, float*, mVec3*) const {}

void eConstrainedShape::GetAABB(mBox* box, const mOCS&) const { box->SetEmpty(); }

// The shape projects as a single point, so the interval has no width: min equals max.
void eConstrainedShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    *min = *max = axis.Dot(frame.position);
}

void eConstrainedShape::ComputeMassProperties(float) { m_invInertia.Zero(); }

void eConstrainedShape::ComputeVolume() { m_fVolume = 0.0f; }

// The negative radius marks the sphere as empty; a radius of 0 would still be a point at the
// origin.
void eConstrainedShape::ComputeMinContainingSphere() {
    m_containingSphere = mSphere(mVec3(0.0f, 0.0f, 0.0f), -1.0f);
}

void eConstrainedShape::ComputeMaxContainedSphere() {
    m_containedSphere = mSphere(mVec3(0.0f, 0.0f, 0.0f), -1.0f);
}
