// Sub-geometry configs by kind of geom: registration, blocks and the controller
// class of each.
#include "entity/gcSubGeomConfigs.h"

#include "core/cBlockReaders.h"
#include "core/cEnumeration.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "collision/eSurfaceProperty.h"
#include "entity/gcSubGeomControllers.h"
#include "script/gcEventContext.h"

// Describes the kinds of sub-geometry an entity can carry: how each config is read from its file
// block and matched to a controller class. Every Read here opens its block through
// OpenGeomConfigBlock, which checks the version and reads the base part, and then takes its own
// fields in file order. GetControllerType answers with a type and creates nothing. The curve
// config also holds references, which it passes on to visitors.
cDEFINE_TYPE(gcDynamicModelConfig, gcEntityGeomConfig, 225, "Model", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcParticleSystemConfig, gcEntityGeomConfig, 496755960u, "Particle System", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcLightConfig, gcEntityGeomConfig, 670, "Light", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcGeomTrailConfig, gcEntityGeomConfig, 597, "GeomTrail", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcGeomCurveConfig, gcEntityGeomConfig, 470, "Geom Curve", nullptr, nullptr, 4, 0);

namespace {

// Opens a config block of versions lo..hi holding the base config's block; false
// (block skipped) outside the window or when the base block fails.
bool OpenGeomConfigBlock(cReadBlock& block, unsigned int lo, unsigned int hi, cFile& file, cMemPool* pool,
                         gcEntityGeomConfig* config) {
    const unsigned int v = block.GetVersion();
    // The call names the base class so that it is not virtual; a plain Read would come back to the
    // derived config's Read and recurse. The version is tested first, so a block outside the
    // window is skipped with the config untouched.
    if (v < lo || v > hi || !config->gcEntityGeomConfig::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return true;
}

}  // namespace

bool gcDynamicModelConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenGeomConfigBlock(block, 1, 1, file, pool, this)) return false;
    return !block.IsDamaged();
}

const cType* gcDynamicModelConfig::GetControllerType() const { return gcDynamicModelController::Type(); }

bool gcParticleSystemConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!OpenGeomConfigBlock(block, 1, 2, file, pool, this)) return false;
    block.Read(m_fParticleScale);
    block.Read(m_fInheritVelocityPercent);
    // Version 1 blocks end before the mode, so it keeps the value it had.
    if (block.GetVersion() >= 2) block.Read(m_nInheritVelocityMode);
    return !block.IsDamaged();
}

void gcParticleSystemConfig::AssignCopy(const cBase* source) {
    // The base part is copied before the cast is tested, so a source of another kind can still
    // pass on what the base class shares.
    gcEntityGeomConfig::AssignCopy(source);
    if (const gcParticleSystemConfig* o = dcast<const gcParticleSystemConfig*>(source)) {
        m_fParticleScale = o->m_fParticleScale;
        m_nInheritVelocityMode = o->m_nInheritVelocityMode;
        m_fInheritVelocityPercent = o->m_fInheritVelocityPercent;
    }
}

const cType* gcParticleSystemConfig::GetControllerType() const { return gcParticleSystemController::Type(); }

bool gcLightConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 6);
    if (!OpenGeomConfigBlock(block, 1, 6, file, pool, this)) return false;
    // Up to version 5 the block goes on with an integer and two floats that the config no longer
    // keeps. They are read only so that damage in them is still noticed.
    if (block.GetVersion() <= 5) {
        unsigned int dropped = 0;
        float droppedValues[2] = {0.0f, 0.0f};
        block.Read(dropped);
        block.Read(2, droppedValues);
    }
    // Taken before Skip, so the answer speaks for the reads alone.
    const bool damaged = block.IsDamaged();
    block.Skip();
    return !damaged;
}

const cType* gcLightConfig::GetControllerType() const { return gcLightController::Type(); }

bool gcGeomTrailConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenGeomConfigBlock(block, 1, 1, file, pool, this)) return false;
    return !block.IsDamaged();
}

const cType* gcGeomTrailConfig::GetControllerType() const { return gcGeomTrailController::Type(); }

gcGeomCurveConfig::gcGeomCurveConfig(cBase* owner)
    : gcEntityGeomConfig(owner), m_onCollide(this, "OnCollide"), m_collideEventParams(this) {
    m_bControllable = true;
}

gcGeomCurveConfig::~gcGeomCurveConfig() {}

bool gcGeomCurveConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 5);
    // Versions below 4 are refused, not converted.
    if (!OpenGeomConfigBlock(block, 4, 5, file, pool, this)) return false;
    block.Read(m_bRayCast);
    block.Read(m_nRaySegments);
    block.Read(m_onCollide);
    m_collideEventParams.Read(block);
    block.Read(m_nHitMask);
    // Version 4 has a flag and a name entry where version 5 has the surface property. Both must be
    // read to reach the ignore list behind them; m_surfaceProperty then stays as it was.
    if (block.GetVersion() == 4) {
        bool dropped = false;
        gcNameEntry droppedEntry;
        block.Read(dropped);
        droppedEntry.Read(block);
    } else {
        m_surfaceProperty.Read(block);
    }
    block.Read(m_ignoreEntities);
    return !block.IsDamaged();
}

void gcGeomCurveConfig::AssignCopy(const cBase* source) {
    gcEntityGeomConfig::AssignCopy(source);
    const gcGeomCurveConfig* o = dcast<const gcGeomCurveConfig*>(source);
    // From here on a field added to Read needs a line as well, or copies will lack it.
    if (!o) return;
    m_bRayCast = o->m_bRayCast;
    m_nRaySegments = o->m_nRaySegments;
    m_onCollide = o->m_onCollide;
    m_collideEventParams = o->m_collideEventParams;
    m_nHitMask = o->m_nHitMask;
    m_surfaceProperty = o->m_surfaceProperty;
    m_ignoreEntities = o->m_ignoreEntities;
}

void gcGeomCurveConfig::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                        void* user, unsigned int options) {
    // The base class gets the caller's from, while the references below name this config as the
    // one that holds them. A new reference member must be added here, or visitors will not see it.
    gcEntityGeomConfig::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_onCollide, mask, this, callback, user, options);
    cVisitReference(m_collideEventParams.Get(), mask, this, callback, user, options);
    cVisitReference(m_surfaceProperty.GetHandle(), mask, this, callback, user, options);
    for (int i = 0; i < m_ignoreEntities.GetSize(); ++i)
        m_ignoreEntities[i].VisitReferences(mask, this, callback, user, options);
}

const cType* gcGeomCurveConfig::GetControllerType() const { return gcGeomCurveController::Type(); }
