// Triggers: placed volumes that run script events as entities enter, stay and leave.
// Registered here with their groups so that data sets hold them and selectors find
// them; scripts switch them on and off and pick groups of them by their group bits.
// The block, the events and the entity re-query come with the trigger's data.
#pragma once
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "scene/eVolume.h"

class gcEntity;

class gcTrigger : public cObject {
    cDECLARE_TYPE(gcTrigger)

    // Who can find the trigger once it is switched on.
    enum gcFilterKind : int {
        kFilterNobody = 1,  // no entity query
        kFilterEntity = 2,  // every entity, or only the filter entity when it resolves
        kFilterPlayer = 4,  // player-controlled entities only
    };

    explicit gcTrigger(cBase* owner) : cObject(owner), m_volume(this) {}
    // The object part, the group bits, the filter and the volume's shape.
    void AssignCopy(const cBase* source) override;

    // Switches the live state: on places the volume and sets its filter by the filter
    // kind, off takes it out of its room or world. Nothing when it already is so.
    void Activate(bool activate);
    bool IsActive() const { return (m_volume.GetVolumeFlags() & eVolume::kActive) != 0; }

    // Bits that scripts test to switch groups of triggers at once.
    unsigned int GetGroupBits() const { return m_nGroupBits; }
    void SetGroupBits(unsigned int bits) { m_nGroupBits = bits; }
    int GetFilterKind() const { return m_nFilterKind; }
    void SetFilterKind(int kind) { m_nFilterKind = kind; }
    void SetFilterEntity(const gcEntity* entity);
    const eVolume& GetVolume() const { return m_volume; }
    eVolume& GetVolume() { return m_volume; }

private:
    eVolume m_volume;
    cHandleT<gcEntity> m_filterEntity;
    int m_nFilterKind = kFilterPlayer;
    unsigned int m_nGroupBits = 0;
};

class gcTriggerGroup : public cGroupT<gcTrigger> {
    cDECLARE_TYPE(gcTriggerGroup)
    explicit gcTriggerGroup(cBase* owner) : cGroupT<gcTrigger>(owner) {}
};
