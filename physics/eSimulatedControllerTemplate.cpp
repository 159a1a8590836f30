// Simulated and vehicle controller templates and configs: registrations, the
// rigid-body blocks, and copies.
#include "physics/eSimulatedControllerTemplate.h"

#include "core/cReadBlock.h"
#include "physics/eControllerBlocks.h"
#include "physics/eSimulatedController.h"

// Registers the rigid-body and vehicle controller types and loads the rigid-body template and
// config from versioned blocks. Both loaders check the version, let the base class read its part
// first, then take their own fields in stored order. A version out of range or a failed base read
// skips the block and returns false. Older templates carry one gravity scale, which is handed down
// to their configs after the base read.
cDEFINE_TYPE(eSimulatedControllerTemplate, ePhysicsControllerTemplate, 561, "Rigid Body Controller Template", nullptr,
             nullptr, 4, 4);
cDEFINE_TYPE(eSimulatedControllerConfig, ePhysicsControllerConfig, 575, "Rigid Body Controller Config", nullptr,
             nullptr, 4, 4);
cDEFINE_TYPE_NO_FACTORY(eVehicleControllerTemplate, eSimulatedControllerTemplate, 3857041822u,
                        "Vehicle Controller Template", nullptr, nullptr, 0, 0);
cDEFINE_TYPE_NO_FACTORY(eVehicleControllerConfig, eSimulatedControllerConfig, 3229947624u, "Vehicle Controller Config",
                        nullptr, nullptr, 0, 0);

// --- Simulated ------------------------------------------------------------------------------------

eSimulatedControllerConfig::~eSimulatedControllerConfig() {}
void eSimulatedControllerConfig::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eSimulatedControllerConfig::Copy(cMemPool* pool, cBase* owner) const {
    return CopyOf(this, pool, owner);
}

bool eSimulatedControllerConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 12);
    const unsigned int version = block.GetVersion();
    // The version test comes first, so the base class reads nothing from a block of unknown
    // layout.
    if (version < 9 || version > 12 || !ePhysicsControllerConfig::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nOptions);
    if (version >= 10) block.Read(m_nReportOptions);
    // Older data weighted inertia the other way.
    if (version < 11) m_nOptions &= ~static_cast<unsigned int>(kQuarterInertia);
    // Before version 12 the scale keeps its present value, 1 in a new config, unless an older
    // template sets it afterwards.
    if (version >= 12) block.Read(m_fGravityScale);
    return !block.IsDamaged();
}

eSimulatedControllerTemplate::~eSimulatedControllerTemplate() {}
void eSimulatedControllerTemplate::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eSimulatedControllerTemplate::Copy(cMemPool* pool, cBase* owner) const {
    return CopyOf(this, pool, owner);
}
const cType* eSimulatedControllerTemplate::GetInstanceType() const { return eSimulatedController::Type(); }

const eSimulatedControllerConfig* eSimulatedControllerTemplate::GetSimulatedConfig(int i) const {
    // Null also comes back for a valid index whose config is of another kind, so callers must test
    // the result.
    return i >= 0 && i < GetNumConfigs() ? dcast<const eSimulatedControllerConfig*>(GetConfig(i)) : nullptr;
}

void eSimulatedControllerTemplate::SetConfigsGravityScale(float scale) {
    for (int i = 0; i < GetNumConfigs(); ++i)
        if (eSimulatedControllerConfig* config = dcast<eSimulatedControllerConfig*>(GetConfig(i)))
            config->SetGravityScale(scale);
}

bool eSimulatedControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 9);
    const unsigned int version = block.GetVersion();
    if (version < 2 || version > 9) {
        block.Skip();
        return false;
    }
    float gravityScale = 1.0f;
    if (version >= 7) {
        if (!ePhysicsControllerTemplate::Read(file, pool)) {
            block.Skip();
            return false;
        }
        // Version 7 holds only the scale, version 8 the scale and then the threshold, version 9
        // only the threshold. From 9 on, the configs keep the scales they already have.
        if (version <= 8) {
            block.Read(gravityScale);
            SetConfigsGravityScale(gravityScale);
        }
        if (version >= 8) block.Read(m_fWakeUpThreshold);
        return !block.IsDamaged();
    }
    bool ok = false;
    {
        // The braces end the inner block's life before the outer block is skipped or tested for
        // damage.
        cReadBlock inner(file, 6);
        // Any inner version but 6 stops here, before the base class reads.
        ok = inner.GetVersion() == 6 && ePhysicsControllerTemplate::Read(file, pool);
        if (ok) {
            inner.Read(gravityScale);
            SetConfigsGravityScale(gravityScale);
            ok = !inner.IsDamaged();
        } else {
            inner.Skip();
        }
    }
    if (!ok) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

eVehicleControllerConfig::~eVehicleControllerConfig() {}
eVehicleControllerTemplate::~eVehicleControllerTemplate() {}
