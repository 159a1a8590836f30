// Actions that build and walk the entity hierarchy and the game's entity sets:
// attaching and detaching, finding or looping over attached entities, and looping
// over a set of entities with a filter and a range test.
#pragma once
#include "core/cArray.h"
#include "core/cName.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredTyped.h"
#include "entity/gcDesiredEntityTemplate.h"
#include "script/gcEvent.h"
#include "script/gcExpression.h"

// Attaches an entity to a parent's node (operations 0, 2 and 3) or detaches it (1),
// with an optional throw.
class gcDoEntityAttach : public gcAction {
    cDECLARE_TYPE(gcDoEntityAttach)

    enum gcOperation : int { kAttach = 0, kDetach = 1, kAttachInPlace = 2, kAttachAtEvent = 3 };

    explicit gcDoEntityAttach(cBase* owner)
        : gcAction(owner), m_entity(this), m_parent(this), m_nodeIndex(this), m_detachSpeed(this),
          m_detachHeading(this), m_detachPitch(this), m_detachRoll(this) {}
    // Versions 5 and 6 (6 adds the three detach angles).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // The node name the action looks up on the parent: "%s%i" with an index, the
    // template's attach node for an empty name, else the name.
    void GetAttachNode(const gcEntity* entity, cName* out) const;

    int m_nOperation = kAttach;
    gcDesiredEntity m_entity;
    gcDesiredEntity m_parent;
    cName m_nodeName;
    gcDesiredValue m_nodeIndex;
    gcDesiredValue m_detachSpeed;
    gcDesiredValue m_detachHeading;
    gcDesiredValue m_detachPitch;
    gcDesiredValue m_detachRoll;

private:
    float Detach(gcEntity* entity) const;
};

// The walk over an entity's children or siblings with activity, category and
// template filters; each derived action decides what a candidate does.
class gcDoEntityFindAttachedBase : public gcAction {
    cDECLARE_TYPE(gcDoEntityFindAttachedBase)

    // Candidates gathered before the first one is handed on.
    static constexpr int kMaxAttached = 32;
    enum gcStartKind : int { kChildren = 0, kSiblings = 1 };
    enum gcCategoryMode : int { kAnyCategory = 0, kAllCategories = 1, kSameTemplate = 2, kNoCategoryTest = 3 };
    enum gcActivity : int { kActiveOnly = 0, kInactiveOnly = 1, kAnyActivity = 2 };

    explicit gcDoEntityFindAttachedBase(cBase* owner) : gcAction(owner), m_entity(this, 1), m_template(this) {}
    // Version 2 exactly: the action header, then the walk's fields.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // One candidate of the walk; false ends it.
    virtual bool Iterate(gcEvent::gcLoop& loop, gcEntity* candidate, gcEntity* start) const = 0;

    // The kept entities of the ring that begins at `start`, in ring order, at most
    // `capacity` of them.
    int BuildAttachedList(gcEntity* start, gcEntity** out, int capacity) const;
    // Resolves the start and hands each listed entity to the virtual Iterate.
    void Iterate(gcEvent::gcLoop& loop) const;

    int m_nStartKind = kChildren;
    gcDesiredEntity m_entity;
    int m_nCategoryMode = kNoCategoryTest;
    int m_nActivity = kAnyActivity;
    int m_nDirection = 0;
    gcDesiredEntityTemplate m_template;
    cArray<gcEnumEntryPair> m_categories;

protected:
    void AssignBase(const gcDoEntityFindAttachedBase& other);
};

// Stores the first match in a temp object slot: 0.0 when it stored one, 1.0 when
// nothing matched.
class gcDoEntityFindAttached : public gcDoEntityFindAttachedBase {
    cDECLARE_TYPE(gcDoEntityFindAttached)

    explicit gcDoEntityFindAttached(cBase* owner) : gcDoEntityFindAttachedBase(owner) {}
    // Version 1 exactly: the base block, then the slot.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    float Evaluate() const override;
    bool Iterate(gcEvent::gcLoop& loop, gcEntity* candidate, gcEntity* start) const override;
    using gcDoEntityFindAttachedBase::Iterate;

    int m_nTempObject = gcEventStackData::kTempObject0;
};

// Runs the body for each match; the last body's value.
class gcDoEntityForEachAttached : public gcDoEntityFindAttachedBase {
    cDECLARE_TYPE(gcDoEntityForEachAttached)

    explicit gcDoEntityForEachAttached(cBase* owner) : gcDoEntityFindAttachedBase(owner), m_body(this) {}
    // Version 1 exactly: the base block, then the body.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    bool Iterate(gcEvent::gcLoop& loop, gcEntity* candidate, gcEntity* start) const override;
    using gcDoEntityFindAttachedBase::Iterate;

    gcExpressionList m_body;
};

// Runs the body for each entity of a set that passes the filter and the range test.
class gcDoEntityForEach : public gcAction {
    cDECLARE_TYPE(gcDoEntityForEach)

    enum gcFilter : int {
        kAnyCategory = 0,
        kAllCategories = 1,
        kSameTemplate = 2,
        kGroupMask = 5,
        kGroupBit = 6,
    };
    enum gcSet : int {
        kActive = 0,
        kDragSelection = 1,
        kAll = 2,
        kPlayers = 3,
        kActivePlayers = 4,
        kLocalPlayers = 5,
    };

    explicit gcDoEntityForEach(cBase* owner)
        : gcAction(owner), m_template(this), m_body(this), m_bitNumber(this), m_centre(this, 0), m_radius(this) {}
    // Versions 4 to 9.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // Range test, filter, then one pass; whether the loop goes on. A null centre
    // means no range test.
    bool EvaluateEntity(gcEvent::gcLoop& loop, gcEntity* entity, const gcEntity* centre, float radiusSq) const;
    bool PassesFilter(const gcEntity* entity) const;

    int m_nFilter = kAnyCategory;
    int m_nSet = kActive;
    gcDesiredEntityTemplate m_template;
    gcExpressionList m_body;
    cArray<gcEnumEntryPair> m_categories;
    unsigned int m_nMask = 0xFFFFFFFFu;
    gcDesiredValue m_bitNumber;
    gcDesiredEntity m_centre;
    gcDesiredValue m_radius;
};
