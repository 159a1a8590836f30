// Triggers: placed volumes that run script events as entities enter, stay and leave.
// The trigger decides who can find its volume (filter kind and entity) and which of
// its events run (its category list and its live state); entities find it when they
// move, and re-query it when it is switched on or off.
#pragma once
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "entity/gcEntityTemplate.h"
#include "scene/eVolume.h"
#include "script/gcEvent.h"

class eWorld;
class gcEntity;

class gcTrigger : public cObject {
    cDECLARE_TYPE(gcTrigger)

    static constexpr int kCurrentVersion = 5;
    // Who can find the trigger once it is switched on.
    enum gcFilterKind : int {
        kFilterNobody = 1,  // no entity query
        kFilterEntity = 2,  // every entity, or only the filter entity when it resolves
        kFilterPlayer = 4,  // player-controlled entities only
    };
    // The events as entities' queries number them.
    enum gcTriggerEvent : int { kEventExit = 0, kEventEnter = 1, kEventInside = 2 };

    explicit gcTrigger(cBase* owner);
    // The volume leaves its room or world first.
    ~gcTrigger() override;

    // Versions 3 to 5.
    bool Read(cFile& file, cMemPool* pool) override;
    // The object part, events, categories, spare words, data state, filter and the
    // volume's placement, shape and filter; not the live state.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // Switches the live state: on places the volume and sets its filter by the filter
    // kind, off takes it out of its room or world; then every active entity re-queries
    // the trigger. Nothing when it already is so.
    void Activate(bool activate);
    bool IsActive() const { return (m_volume.GetVolumeFlags() & eVolume::kActive) != 0; }
    // Places the volume in the world at its own frame when it lies in another one.
    void AddToWorld(eWorld* world);

    // Runs one event for an entity that found the volume: the exit event whether the
    // trigger is on or not, the others only while it is on; each only for an entity
    // of one of the categories, when there are any.
    void RunEvent(gcTriggerEvent event, gcEntity* entity);

    // The second spare word: bits scripts test to switch groups of triggers at once.
    unsigned int GetGroupBits() const { return m_nSpare2; }
    void SetGroupBits(unsigned int bits) { m_nSpare2 = bits; }
    unsigned int GetSpareWord1() const { return m_nSpare1; }
    bool IsInitiallyActive() const { return m_bInitiallyActive; }
    int GetFilterKind() const { return m_nFilterKind; }
    void SetFilterKind(int kind) { m_nFilterKind = kind; }
    void SetFilterEntity(const gcEntity* entity);
    gcEvent& GetEvent(gcTriggerEvent event) {
        return event == kEventEnter ? m_enterEvent : event == kEventInside ? m_insideEvent : m_exitEvent;
    }
    cArray<gcEnumEntryPair>& GetCategories() { return m_categories; }
    const eVolume& GetVolume() const { return m_volume; }
    eVolume& GetVolume() { return m_volume; }

private:
    gcEvent m_enterEvent;
    gcEvent m_insideEvent;
    gcEvent m_exitEvent;
    cArray<gcEnumEntryPair> m_categories;
    unsigned int m_nSpare1 = 0xFFFFFFFFu;
    unsigned int m_nSpare2 = 0;
    bool m_bInitiallyActive = true;
    int m_nFilterKind = kFilterPlayer;
    cHandleT<gcEntity> m_filterEntity;
    eVolume m_volume;
};

class gcTriggerGroup : public cGroupT<gcTrigger> {
    cDECLARE_TYPE(gcTriggerGroup)
    explicit gcTriggerGroup(cBase* owner) : cGroupT<gcTrigger>(owner) {}
};
