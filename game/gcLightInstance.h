// Placed lights whose on/off state and parameters are kept with their region's
// saved state; older data blocks keep the light's fields in an earlier layout.
#pragma once
#include "effects/eLightInstance.h"
#include "entity/gcReplicationGroup.h"

class gcReplicationVisitor;

class gcLightInstance : public eLightInstance {
    cDECLARE_TYPE(gcLightInstance)

    static constexpr unsigned int kVersion = 13;
    // Fewest updates between two sends of the light's state.
    static constexpr int kReplicateInterval = 30;

    explicit gcLightInstance(cBase* owner) : eLightInstance(owner) {}
    // Version 13 holds the light instance's own block; versions 1 to 12 the same
    // fields in the older layout.
    bool Read(cFile& file, cMemPool* pool) override;
    // Always the full reset.
    void Reset(cMemPool* pool, bool) override { eLightInstance::Reset(pool, true); }
    void AssignCopy(const cBase* source) override;
    // One bit for on, then the light's own state.
    void Replicate(gcReplicationVisitor* visitor);
    gcReplicationGroup& GetReplicationGroup() { return m_replication; }

private:
    // The block of versions 1 to 12.
    void ReadOldLayout(cReadBlock& block, cFile& file, cMemPool* pool, unsigned int version);

    gcReplicationGroup m_replication;
};
