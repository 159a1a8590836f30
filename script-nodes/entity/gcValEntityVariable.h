// The values over an entity's data-defined state: its named float variables (and a
// few entity facts under further kinds), count-down timers and time-since stamps, the
// tests for their sets, and the constants and initial variables of its template.
#pragma once
#include "core/cEnumeration.h"
#include "core/cHandle.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredTyped.h"
#include "entity/gcDesiredEntityTemplate.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcExpression.h"

class gcValEntityVariable : public gcLValue {
    cDECLARE_TYPE(gcValEntityVariable)

    enum gcKind : int {
        kVariable = 0,
        kPlayerControlled = 1,
        kMaterialSet = 2,
        kCollisionMaskSet = 3,
        kSurfaceSet = 4,
        kAnimationPosition = 5,
        kParentPlayerControlled = 6,
        kPlayerIndex = 7,
        kParentPlayerIndex = 8,
        kMarkedForDestroy = 9,
        kParentNode = 10,
    };

    explicit gcValEntityVariable(cBase* owner) : gcLValue(owner), m_entity(this), m_variable(this) {}
    // Versions 2 and 3; version 3 adds the kind.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    // Kind 0, and kinds 2 to 4 on an entity controlled here; every other kind is read only.
    void Set(float value) override;

    gcDesiredEntity m_entity;
    gcDesiredEnumerationEntry m_variable;
    int m_nKind = kVariable;
};

// The shape four of the nodes share: an entity selector and an enumeration entry, in
// a block of version 2 only.
template <typename Base>
class gcValEntityEntry : public Base {
public:
    explicit gcValEntityEntry(cBase* owner) : Base(owner), m_entity(this), m_entry(this) {}
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcDesiredEntity m_entity;
    gcDesiredEnumerationEntry m_entry;

protected:
    template <typename Node>
    static bool ReadEntry(Node& node, cFile& file, cMemPool* pool) {
        return gcReadNode<Base>(node, file, pool, 2, 2, [&](cReadBlock&, unsigned int) {
            node.m_entity.Read(file, pool);
            node.m_entry.Read(file, pool);
            return true;
        });
    }
    void AssignEntry(const cBase* source);
};

// The remaining time of a count-down timer, in seconds.
class gcValEntityTimer : public gcValEntityEntry<gcLValue> {
    cDECLARE_TYPE(gcValEntityTimer)

    explicit gcValEntityTimer(cBase* owner) : gcValEntityEntry(owner) {}
    bool Read(cFile& file, cMemPool* pool) override { return ReadEntry(*this, file, pool); }
    void AssignCopy(const cBase* source) override { AssignEntry(source); }
    float Evaluate() const override;
    // Only on an entity controlled here; a positive time below one tick still starts it.
    void Set(float seconds) override;
};

// Seconds since the stamp was set.
class gcValEntityTimeSince : public gcValEntityEntry<gcLValue> {
    cDECLARE_TYPE(gcValEntityTimeSince)

    explicit gcValEntityTimeSince(cBase* owner) : gcValEntityEntry(owner) {}
    bool Read(cFile& file, cMemPool* pool) override { return ReadEntry(*this, file, pool); }
    void AssignCopy(const cBase* source) override { AssignEntry(source); }
    float Evaluate() const override;
    // Stamps "now minus the time", only on an entity controlled here.
    void Set(float seconds) override;
};

class gcValEntityHasVariables : public gcValue {
    cDECLARE_TYPE(gcValEntityHasVariables)

    explicit gcValEntityHasVariables(cBase* owner) : gcValue(owner), m_entity(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    cHandleT<cEnumeration> m_set;
};

// Whether the entity's template lists the enumeration of the selected entry as a
// timer set (or, below, a time-since set); the entry itself is not looked at.
class gcValEntityHasTimer : public gcValEntityEntry<gcValue> {
    cDECLARE_TYPE(gcValEntityHasTimer)

    explicit gcValEntityHasTimer(cBase* owner) : gcValEntityEntry(owner) {}
    bool Read(cFile& file, cMemPool* pool) override { return ReadEntry(*this, file, pool); }
    void AssignCopy(const cBase* source) override { AssignEntry(source); }
    float Evaluate() const override;
};

class gcValEntityHasTimeSince : public gcValEntityEntry<gcValue> {
    cDECLARE_TYPE(gcValEntityHasTimeSince)

    explicit gcValEntityHasTimeSince(cBase* owner) : gcValEntityEntry(owner) {}
    bool Read(cFile& file, cMemPool* pool) override { return ReadEntry(*this, file, pool); }
    void AssignCopy(const cBase* source) override { AssignEntry(source); }
    float Evaluate() const override;
};

class gcValEntityTemplateVariable : public gcValue {
    cDECLARE_TYPE(gcValEntityTemplateVariable)

    explicit gcValEntityTemplateVariable(cBase* owner) : gcValue(owner), m_template(this), m_variable(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntityTemplate m_template;
    gcDesiredEnumerationEntry m_variable;
};

class gcValEntityConstant : public gcValue {
    cDECLARE_TYPE(gcValEntityConstant)

    explicit gcValEntityConstant(cBase* owner) : gcValue(owner), m_template(this), m_constant(this) {}
    // Versions 2 and 3; version 2 names an entity, whose template is then meant.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntityTemplate m_template;
    gcDesiredEnumerationEntry m_constant;
};

class gcValEntityHasConstants : public gcValue {
    cDECLARE_TYPE(gcValEntityHasConstants)

    explicit gcValEntityHasConstants(cBase* owner) : gcValue(owner), m_template(this) {}
    // Versions 1 and 2; version 1 names an entity, whose template is then meant.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntityTemplate m_template;
    cHandleT<cEnumeration> m_set;
};
