// Triggers: the data block, copies, switching on and off, and the events entities'
// queries run.
#include "game/gcTrigger.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"

// Ties a volume to enter, inside and exit events. Activate switches the volume's active flag,
// hands it the filter and then informs the entities; RunEvent checks the entity against the
// category list before applying the event. World and placement are held by the volume, so
// AddToWorld works through it.
cDEFINE_TYPE(gcTrigger, cObject, 155, "Trigger", "Triggers", "trg", 16, 0);
cDEFINE_TYPE(gcTriggerGroup, cGroup, 156, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcTrigger::Type()));

gcTrigger::gcTrigger(cBase* owner)
    : cObject(owner),
      m_enterEvent(this, "OnEnter"),
      m_insideEvent(this, "OnInside"),
      m_exitEvent(this, "OnExit"),
      m_volume(this) {}

// The volume's own destructor takes it out of its room or world.
gcTrigger::~gcTrigger() {}

bool gcTrigger::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kCurrentVersion);
    const unsigned int version = block.GetVersion();
    if (version < 3 || version > kCurrentVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_bInitiallyActive);
    block.Read(m_enterEvent);
    block.Read(m_insideEvent);
    block.Read(m_exitEvent);
    // The volume reads from the file itself, so its failure is turned into block damage for the
    // one test at the end to catch.
    if (!block.IsDamaged() && !m_volume.Read(file, pool)) block.MarkDamaged();
    block.Read(m_nFilterKind);
    m_filterEntity.Read(block);
    int count = 0;
    if (block.ReadCount(count, 8)) {
        // If the array cannot be sized, the block counts as damaged and no entry is read.
        if (!m_categories.SetSize(count, gcEnumEntryPair()))
            block.MarkDamaged();
        else
            for (int i = 0; i < count && !block.IsDamaged(); ++i) m_categories[i].Read(block);
    }
    // Version 4 added the first of these and version 5 the second. A version 3 block leaves both
    // as they were.
    if (version >= 4) block.Read(m_nSpare1);
    if (version >= 5) block.Read(m_nSpare2);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcTrigger::AssignCopy(const cBase* source) {
    const gcTrigger* other = dcast<const gcTrigger*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_enterEvent = other->m_enterEvent;
    m_insideEvent = other->m_insideEvent;
    m_exitEvent = other->m_exitEvent;
    m_categories = other->m_categories;
    m_nSpare1 = other->m_nSpare1;
    m_nSpare2 = other->m_nSpare2;
    m_bInitiallyActive = other->m_bInitiallyActive;
    m_nFilterKind = other->m_nFilterKind;
    m_filterEntity = other->m_filterEntity;
    // The placement, shape and filter travel; the copy's own place in a world does not.
    m_volume.SetKind(other->m_volume.GetKind());
    m_volume.SetRadius(other->m_volume.GetRadius());
    m_volume.SetSize(other->m_volume.GetSize());
    m_volume.SetFilter(other->m_volume.GetFilterMask(), other->m_volume.GetFilterObject());
    m_volume.SetLocalToWorld(other->m_volume.GetLocalToWorld());
}

void gcTrigger::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_enterEvent, mask, this, callback, user, options);
    cVisitReference(&m_insideEvent, mask, this, callback, user, options);
    cVisitReference(&m_exitEvent, mask, this, callback, user, options);
    for (int i = 0; i < m_categories.GetSize(); ++i)
        cVisitReference(m_categories[i].GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_filterEntity, mask, this, callback, user, options);
}

// Only stored here. The volume receives it in Activate, so a trigger already active must be
// switched off and on before a new entity takes effect.
void gcTrigger::SetFilterEntity(const gcEntity* entity) { m_filterEntity = cHandleT<gcEntity>(entity); }

void gcTrigger::AddToWorld(eWorld* world) {
    if (m_volume.GetWorld() == world) return;
    m_volume.SetWorld(world);
    // The transform keeps its value; it is set again for the setter's own work now that the world
    // has changed.
    m_volume.SetLocalToWorld(m_volume.GetLocalToWorld());
}

void gcTrigger::Activate(bool activate) {
    // Asking for the present state does nothing, so entities are not told twice.
    if (activate == IsActive()) return;
    if (activate) {
        m_volume.SetVolumeFlagsOnOff(eVolume::kActive, 0);
        // The filter is passed on only when switching on. A kind outside these three leaves the
        // volume's filter as it was.
        switch (m_nFilterKind) {
            case kFilterNobody: m_volume.SetFilter(kFilterNobody, nullptr); break;
            case kFilterEntity: m_volume.SetFilter(kFilterEntity, m_filterEntity.Get()); break;
            case kFilterPlayer: m_volume.SetFilter(kFilterPlayer, nullptr); break;
            default: break;
        }
    } else {
        m_volume.SetVolumeFlagsOnOff(0, eVolume::kActive);
    }
    // Comes after the flag has changed, so entities that ask the volume see the new state.
    gcEntity::HandleTriggerActivation(this, activate);
}

void gcTrigger::RunEvent(gcTriggerEvent event, gcEntity* entity) {
    // Exit events pass even when the trigger is off, so an entity still inside when it is switched
    // off can get its "OnExit".
    if (event != kEventExit && !IsActive()) return;
    // An empty list lets every entity through; otherwise one shared category is enough, and the
    // entity must not be null. The size test also keeps the first element from being addressed in
    // an empty array.
    if (m_categories.GetSize() > 0 && !entity->HasAnyCategory(m_categories.GetSize(), &m_categories[0])) return;
    GetEvent(event).Apply(gcEventParams(entity, this, nullptr), gcEventStackData());
}
