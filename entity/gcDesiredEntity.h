// The entity selector: an entity by primary code (participants, players, the map's
// manager entity, temp objects, a named entity), up to two hierarchy steps, and an
// optional relationship of the result to follow.
#pragma once
#include "core/cHandle.h"
#include "entity/gcEntity.h"
#include "script/gcDesiredObjectT.h"

class gcDesiredEntityHelper {
public:
    enum gcPrimary : signed char {
        kNone = 0,
        kParticipant1 = 1,  // to 4
        kPlayer0 = 5,       // to 8
        kNamed = 9,
        kLoopObject = 10,
        kTempObject0 = 11,
        kTempObject1 = 12,
        kPlayerByLocal0 = 13,  // to 15
        kTempObject2 = 16,     // to 18
        kPlayerByLocal3 = 19,  // and 20
        kManager = 21,
    };
    enum gcRelationship : signed char { kNoStep = 0, kAttachParent = 1, kSpawner = 2 };

    // The entity of the primary code, then the steps (a zero first step ends it).
    gcEntity* Get(bool validate) const;
    // One step; any other code leaves the entity as it is.
    static gcEntity* GetRelative(int step, gcEntity* entity, bool validate);
    // Every entity passes.
    static gcEntity* Validate(gcEntity* entity) { return entity; }
    // The nested block (version not tested): s8 primary, first and second step, the
    // named entity's handle record.
    bool Read(cReadBlock& outer);
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) const;

    signed char m_primary = kParticipant1;
    signed char m_first = kNoStep;
    signed char m_second = kNoStep;
    cHandleT<gcEntity> m_named;

private:
    gcEntity* GetPrimary() const;
};

class gcDesiredEntity : public gcDesiredObjectT<gcDesiredEntity, gcDesiredEntityHelper, gcEntity> {
    cDECLARE_TYPE(gcDesiredEntity)

    explicit gcDesiredEntity(cBase* owner) : gcDesiredObjectT(owner), m_follow(this) {}
    gcDesiredEntity(cBase* owner, int primary) : gcDesiredEntity(owner) {
        m_selection.m_primary = static_cast<signed char>(primary);
    }
    gcDesiredEntity& operator=(const gcDesiredEntity& other);
    void AssignCopy(const cBase* source) override;
    // Version 3 exactly: the base block, the selection block, the relationship to follow.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcEntity* Get(bool validate) const;
    // Get, then null unless this machine controls the entity.
    gcEntity* GetLocalOnly(bool validate) const;

    bool HasRelationship(const gcEnumEntryPair& entry, bool exact) const override;
    bool HasCategory(const gcEnumEntryPair& category) const override;
    int GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const override;

    gcDesiredEnumerationEntry m_follow;
};
