// Position initializers: registration, blocks and the draws that place each
// particle. Every draw is from the internal random stream, in the order given, so a
// seeded run places the same particles.
#include "effects/eParticlePositionInitializers.h"

#include "math/mBlockForms.h"
#include "math/mMath.h"

// Places newborn particles in one of five shapes around the emitter. Read fills a shape's fields
// from a file block, AssignCopy takes them from another object of the same kind, and Initialize
// uses them to write the position of count particles from first on, touching no other particle
// field. The update info, template and matrix go unused, so the results stay relative to the
// emitter's origin. The objects keep nothing between calls; what the calls share is the random
// stream, so a changed number or order of draws moves each particle placed later.
cDEFINE_TYPE(eBoxPositionInitializer, eParticlePositionInitializer, 0x83420201u, "Box Position Initializer", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(eLinePositionInitializer, eParticlePositionInitializer, 0x83420202u, "Line Position Initializer",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eSpherePositionInitializer, eParticlePositionInitializer, 0x83420203u, "Sphere Position Initializer",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eCirclePositionInitializer, eParticlePositionInitializer, 0x83420204u, "Circle Position Initializer",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eBoxEdgePositionInitializer, eParticlePositionInitializer, 0x83420205u,
             "Box Edge Position Initializer", nullptr, nullptr, 4, 0);

namespace {

// Half an edge, signed by a draw: + when it is at least one half.
float SignedHalf(float edge) { return mIRand() >= 0.5f ? edge * 0.5f : -(edge * 0.5f); }

}  // namespace

// --- Box -----------------------------------------------------------------------------------------

bool eBoxPositionInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticlePositionInitializer>(*this, file, pool, [this](cReadBlock& b) { b.Read(vSize); });
}

// A source of another kind makes dcast yield null, and the size then stays as it was.
void eBoxPositionInitializer::AssignCopy(const cBase* source) {
    if (const eBoxPositionInitializer* s = dcast<const eBoxPositionInitializer*>(source)) vSize = s->vSize;
}

void eBoxPositionInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                         const eParticleSystemTemplate*, const mOCS&) {
    // Three draws per particle, taken in separate statements because C++ leaves the evaluation
    // order of call arguments open; folding them into Set could swap the axes of a seeded run.
    for (int i = 0; i < count; ++i) {
        // The stored edge is a full length, so half of it is the reach either side of the centre:
        // an edge of 4 and a draw of -0.5 give x = -1.
        const float x = vSize.x / 2.0f * mIRandTol();
        const float y = vSize.y / 2.0f * mIRandTol();
        const float z = vSize.z / 2.0f * mIRandTol();
        first[i].position.Set(x, y, z);
    }
}

// --- Line ----------------------------------------------------------------------------------------

bool eLinePositionInitializer::Read(cFile& file, cMemPool* pool) {
    // The fields carry no names here, so the order of these reads has to match the order in the
    // block.
    return eReadParticleKind<eParticlePositionInitializer>(*this, file, pool, [this](cReadBlock& b) {
        b.Read(fLength);
        b.Read(fHeading);
        b.Read(fPitch);
    });
}

void eLinePositionInitializer::AssignCopy(const cBase* source) {
    if (const eLinePositionInitializer* s = dcast<const eLinePositionInitializer*>(source)) {
        fLength = s->fLength;
        fHeading = s->fHeading;
        fPitch = s->fPitch;
    }
}

void eLinePositionInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                          const eParticleSystemTemplate*, const mOCS&) {
    // The direction depends on the fields alone, so it is worked out once and shared by the whole
    // run without using up a draw.
    mVec3 dir;
    dir.SetHP(fHeading, fPitch);
    // One draw per particle picks the share of the length: with a length of 10, a draw of 0.25
    // lands 2.5 units from the emitter.
    for (int i = 0; i < count; ++i) first[i].position = dir * mIRand() * fLength;
}

// --- Sphere --------------------------------------------------------------------------------------

bool eSpherePositionInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticlePositionInitializer>(*this, file, pool, [this](cReadBlock& b) { b.Read(fRadius); });
}

void eSpherePositionInitializer::AssignCopy(const cBase* source) {
    if (const eSpherePositionInitializer* s = dcast<const eSpherePositionInitializer*>(source)) fRadius = s->fRadius;
}

void eSpherePositionInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                            const eParticleSystemTemplate*, const mOCS&) {
    // Four draws per particle: three for the direction and one for the distance along it.
    for (int i = 0; i < count; ++i) {
        // The first draw is z, the third x.
        const float z = mIRandTol();
        const float y = mIRandTol();
        const float x = mIRandTol();
        mVec3 v(x, y, z);
        v.Normalize();
        // The vector is of unit length here, so this puts it on the sphere's surface and the next
        // draw pulls it inwards. With a radius of 2, a last draw of -0.5 ends 1 unit from the
        // centre, on the far side. Distance grows in step with the draw, so particles crowd
        // towards the centre instead of filling the volume evenly.
        v.Scale(fRadius);
        v.Scale(mIRandTol());
        first[i].position = v;
    }
}

// --- Circle --------------------------------------------------------------------------------------

bool eCirclePositionInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticlePositionInitializer>(*this, file, pool, [this](cReadBlock& b) { b.Read(fRadius); });
}

void eCirclePositionInitializer::AssignCopy(const cBase* source) {
    if (const eCirclePositionInitializer* s = dcast<const eCirclePositionInitializer*>(source)) fRadius = s->fRadius;
}

void eCirclePositionInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                            const eParticleSystemTemplate*, const mOCS&) {
    // Four draws per particle, two for the direction and two for the signs, with z fixed at zero.
    for (int i = 0; i < count; ++i) {
        // The first draw is y, the second x; then one sign each, x first.
        const float wy = mIRandTol();
        const float wx = mIRandTol();
        mVec3 w(wx, wy, 0.0f);
        w.Normalize();
        w.Scale(fRadius);
        // Mirroring an axis does not change the length, so the point stays on the circle. With w =
        // (3, 4, 0), sign draws of 0.2 and 0.7 give (-3, 4). Dropping the signs would still give
        // points on the circle but would shift the random stream for what follows.
        const float x = mIRand() >= 0.5f ? w.x : -w.x;
        const float y = mIRand() >= 0.5f ? w.y : -w.y;
        first[i].position.Set(x, y, 0.0f);
    }
}

// --- Box edge ------------------------------------------------------------------------------------

bool eBoxEdgePositionInitializer::Read(cFile& file, cMemPool* pool) {
    return eReadParticleKind<eParticlePositionInitializer>(*this, file, pool, [this](cReadBlock& b) { b.Read(vSize); });
}

void eBoxEdgePositionInitializer::AssignCopy(const cBase* source) {
    if (const eBoxEdgePositionInitializer* s = dcast<const eBoxEdgePositionInitializer*>(source)) vSize = s->vSize;
}

void eBoxEdgePositionInitializer::Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo*,
                                             const eParticleSystemTemplate*, const mOCS&) {
    // Five draws per particle: three corner signs, the axis, then the place along the edge.
    for (int i = 0; i < count; ++i) {
        mVec3 corner;
        corner.x = SignedHalf(vSize.x);
        corner.y = SignedHalf(vSize.y);
        corner.z = SignedHalf(vSize.z);
        // Both ends of the range count, giving 0, 1 or 2 for x, y or z. The pick does not weigh
        // edge lengths, so a short edge is chosen as readily as a long one.
        const int axis = mIRandIntRange(0, 2);
        // Replacing one coordinate of the corner while the other two stay at half an edge keeps
        // the point on an edge. For a size of (2, 4, 6), corner (1, -2, 3), axis 1 and a draw of
        // 0.5, y becomes 1 and the point is (1, 1, 3).
        corner[axis] = vSize[axis] / 2.0f * mIRandTol();
        first[i].position.Set(corner.x, corner.y, corner.z);
    }
}
