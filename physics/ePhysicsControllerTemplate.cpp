// Physics controller templates and configs: registrations, blocks and copies of the
// bases and of the keyframed kind.
#include "physics/ePhysicsControllerTemplate.h"

#include <cstring>

#include "core/cReadBlock.h"
#include "physics/eControllerBlocks.h"

// Registers the template and config types, reads them from versioned blocks and copies them. The
// bases do the real work: a config holds a name, a template its configs and three masks. The
// keyframed classes add no data, so their reads and copies rest on the base versions, and the
// template adds the type of controller to make.
cDEFINE_TYPE(ePhysicsControllerTemplate, cBase, 559, "PhysicsControllerTemplate", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(ePhysicsControllerConfig, cBase, 573, "ePhysicsControllerConfig", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eKeyframedControllerTemplate, ePhysicsControllerTemplate, 569, "KeyframedControllerTemplate", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(eKeyframedControllerConfig, ePhysicsControllerConfig, 613, "KeyframedControllerConfig", nullptr, nullptr,
             4, 0);

// --- ePhysicsControllerConfig ---------------------------------------------------------------------

ePhysicsControllerConfig::~ePhysicsControllerConfig() {}

ePhysicsControllerConfig& ePhysicsControllerConfig::operator=(const ePhysicsControllerConfig& source) {
    m_name = source.m_name;
    return *this;
}

bool ePhysicsControllerConfig::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    m_name.Read(block);
    return !block.IsDamaged();
}

void ePhysicsControllerConfig::GetName(char* out) const {
    // Copies one byte past the length so the terminator comes along: a four-character name writes
    // five bytes. The caller's buffer must have room for that; a null one is left alone.
    if (out) memcpy(out, m_name.Get(), static_cast<size_t>(m_name.GetLength()) + 1);
}

// --- ePhysicsControllerTemplate -------------------------------------------------------------------

ePhysicsControllerTemplate::~ePhysicsControllerTemplate() {}

ePhysicsControllerTemplate& ePhysicsControllerTemplate::operator=(const ePhysicsControllerTemplate& source) {
    m_configs = source.m_configs;
    m_nHitMask = source.m_nHitMask;
    m_nIgnoreMask = source.m_nIgnoreMask;
    m_nContactReportMask = source.m_nContactReportMask;
    return *this;
}

bool ePhysicsControllerTemplate::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 8);
    const unsigned int version = block.GetVersion();
    if (version < 3 || version > 8) {
        block.Skip();
        return false;
    }
    m_configs.Read(block);
    // Older layouts keep ints here that must be read past to reach the hit mask. Version 5 holds
    // configs, two dropped ints, then the hit mask; version 6 goes straight from configs to hit
    // mask. A mask the version lacks keeps its present value, on a new template 1, 0 and 0.
    int dropped = 0;
    if (version <= 5) block.Read(dropped);
    if (version >= 4 && version <= 5) block.Read(dropped);
    if (version >= 5) block.Read(m_nHitMask);
    if (version >= 7) block.Read(m_nIgnoreMask);
    if (version >= 8) block.Read(m_nContactReportMask);
    return !block.IsDamaged();
}

// --- Keyframed ------------------------------------------------------------------------------------

eKeyframedControllerConfig::~eKeyframedControllerConfig() {}

bool eKeyframedControllerConfig::Read(cFile& file, cMemPool* pool) {
    return ReadWrapped<ePhysicsControllerConfig>(this, file, pool);
}

void eKeyframedControllerConfig::AssignCopy(const cBase* source) {
    // A source of another type fails the cast and leaves this object unchanged.
    if (const eKeyframedControllerConfig* other = dcast<const eKeyframedControllerConfig*>(source)) *this = *other;
}

eKeyframedControllerTemplate::~eKeyframedControllerTemplate() {}

bool eKeyframedControllerTemplate::Read(cFile& file, cMemPool* pool) {
    return ReadWrapped<ePhysicsControllerTemplate>(this, file, pool);
}

void eKeyframedControllerTemplate::AssignCopy(const cBase* source) {
    if (const eKeyframedControllerTemplate* other = dcast<const eKeyframedControllerTemplate*>(source)) *this = *other;
}

// Looked up by id, so the controller class need not be included here; the factory copes with a
// null result.
const cType* eKeyframedControllerTemplate::GetInstanceType() const { return cType::GetTypeFromId(kInstanceTypeId); }
