// Interface properties: a value of a template instance that scripts and an
// enclosing template reach by name. The base holds the name; the kinds say what
// the name stands for.
#pragma once
#include "core/cBase.h"
#include "core/cEnumeration.h"
#include "core/cSubHandle.h"

class gcUITemplateInstance;

class gcUIProperty : public cBase {
    cDECLARE_TYPE(gcUIProperty)

    using Name = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

    explicit gcUIProperty(cBase* owner) : cBase(owner) {}
    // Version 1 only: the name pair.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The initializer class that gives this property its value.
    virtual const cType* GetInitializerType() const = 0;

    Name m_name;
};
