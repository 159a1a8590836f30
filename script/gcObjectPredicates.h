// Questions about selected objects (found at all, has a relationship, has a
// category, the same as another) and the two relationship actions (bind an object,
// run a body once per object of a relationship set). Any selector class serves.
#pragma once
#include "core/cBasePtr.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredObject.h"
#include "script/gcExpression.h"

// 1.0 when the selector finds an object.
class gcValObjectIsValid : public gcValue {
    cDECLARE_TYPE(gcValObjectIsValid)

    explicit gcValObjectIsValid(cBase* owner) : gcValue(owner), m_object(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBasePtrT<gcDesiredObject> m_object;
};

// 1.0 when the selected object has the relationship set of the entry's enumeration
// (exact: and the entry's slot holds an object).
class gcValObjectHasRelation : public gcValue {
    cDECLARE_TYPE(gcValObjectHasRelation)

    explicit gcValObjectHasRelation(cBase* owner) : gcValue(owner), m_object(this), m_relationship(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBasePtrT<gcDesiredObject> m_object;
    gcDesiredEnumerationEntry m_relationship;
    bool m_bExact = false;
};

// 1.0 when the selected object's template lists the category.
class gcValObjectHasCategory : public gcValue {
    cDECLARE_TYPE(gcValObjectHasCategory)

    explicit gcValObjectHasCategory(cBase* owner) : gcValue(owner), m_object(this), m_category(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBasePtrT<gcDesiredObject> m_object;
    gcDesiredEnumerationEntry m_category;
};

// 1.0 when both selectors find the same object (nothing and nothing included).
class gcValObjectCompare : public gcValue {
    cDECLARE_TYPE(gcValObjectCompare)

    explicit gcValObjectCompare(cBase* owner) : gcValue(owner), m_first(this), m_second(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBasePtrT<gcDesiredObject> m_first;
    cBasePtrT<gcDesiredObject> m_second;
};

// Binds the selected data object to the relationship (anything else unbinds it).
class gcDoSetObjectRelationship : public gcAction {
    cDECLARE_TYPE(gcDoSetObjectRelationship)

    explicit gcDoSetObjectRelationship(cBase* owner) : gcAction(owner), m_relationship(this), m_object(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBasePtrT<gcObjectRelationship> m_relationship;
    cBasePtrT<gcDesiredObject> m_object;
};

// Runs the body once per object of the selected object's relationship set, in slot
// order, each as the loop object; the objects are gathered before the first pass.
class gcDoObjectForEachRelationship : public gcAction {
    cDECLARE_TYPE(gcDoObjectForEachRelationship)

    // Objects gathered per evaluation; a larger set is cut here.
    static constexpr int kMaxObjects = 512;

    explicit gcDoObjectForEachRelationship(cBase* owner)
        : gcAction(owner), m_object(this), m_set(this), m_body(this) {}
    // Versions 1 and 2; version 1 names the set by a bare enumeration record.
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBasePtrT<gcDesiredObject> m_object;
    gcDesiredEnumerationEntry m_set;
    gcExpressionList m_body;
};
