// Triggers: registration, copying and switching on and off.
#include "game/gcTrigger.h"

#include "entity/gcEntity.h"

// No factory until the block is read: data naming the class is stepped over.
cDEFINE_TYPE_NO_FACTORY(gcTrigger, cObject, 155, "Trigger", "Triggers", "trg", 16, 0);
cDEFINE_TYPE(gcTriggerGroup, cGroup, 156, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcTrigger::Type()));

void gcTrigger::AssignCopy(const cBase* source) {
    const gcTrigger* other = dcast<const gcTrigger*>(source);
    if (!other) return;
    cObject::operator=(*other);
    m_nGroupBits = other->m_nGroupBits;
    m_nFilterKind = other->m_nFilterKind;
    m_filterEntity = other->m_filterEntity;
    // The shape and filter travel; the copy's own place in a world does not.
    m_volume.SetKind(other->m_volume.GetKind());
    m_volume.SetRadius(other->m_volume.GetRadius());
    m_volume.SetSize(other->m_volume.GetSize());
    m_volume.SetFilter(other->m_volume.GetFilterMask(), other->m_volume.GetFilterObject());
}

void gcTrigger::SetFilterEntity(const gcEntity* entity) { m_filterEntity = cHandleT<gcEntity>(entity); }

void gcTrigger::Activate(bool activate) {
    if (activate == IsActive()) return;
    if (!activate) {
        m_volume.SetVolumeFlagsOnOff(0, eVolume::kActive);
        return;
    }
    m_volume.SetVolumeFlagsOnOff(eVolume::kActive, 0);
    switch (m_nFilterKind) {
        case kFilterNobody: m_volume.SetFilter(kFilterNobody, nullptr); break;
        case kFilterEntity: m_volume.SetFilter(kFilterEntity, m_filterEntity.Get()); break;
        case kFilterPlayer: m_volume.SetFilter(kFilterPlayer, nullptr); break;
        default: break;
    }
}
