// Property initializers: a property's name in an embedded template and one value
// for it, applied to the template instance a template widget embeds.
#pragma once
#include "core/cBase.h"
#include "core/cEnumeration.h"
#include "core/cSubHandle.h"

class gcUITemplateInstance;

class gcUIPropertyInitializer : public cBase {
    cDECLARE_TYPE(gcUIPropertyInitializer)

    using Name = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

    explicit gcUIPropertyInitializer(cBase* owner) : cBase(owner) {}
    // Version 1 only: the name pair.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The value in and out, as the kind's type; then the value given to the named
    // property of the instance's template, without notification.
    virtual void Set(const void* value) = 0;
    virtual void Get(void* value) const = 0;
    virtual void Set(gcUITemplateInstance* instance) const = 0;

    Name m_name;
};
