// Material types: the kind of drawing a material belongs to. A view's info groups
// are keyed by the GUID of their render bin's material type.
#pragma once
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cObject.h"

class eMaterialType : public cObject {
    cDECLARE_TYPE(eMaterialType)

    explicit eMaterialType(cBase* owner);
    ~eMaterialType() override;
    void AssignCopy(const cBase* source) override;

    // Versions 1 to 4: the cObject block, the pass switches, from version 3 the
    // value, versions 2 and 3 five dropped values, from version 2 the flag.
    bool Read(cFile& file, cMemPool* pool) override;
    // One pass switch per render pass of the configuration.
    void Reset(cMemPool* pool, bool) override;

    const cArray<bool>& GetPassSwitches() const { return m_passSwitches; }
    // What the draw context records when it starts drawing a list.
    int GetValue() const { return m_nValue; }

private:
    cArray<bool> m_passSwitches;
    int m_nValue = 3;
    bool m_bFlag = false;  // kept for the data
};

class eMaterialTypeGroup : public cGroupT<eMaterialType> {
    cDECLARE_TYPE(eMaterialTypeGroup)

    explicit eMaterialTypeGroup(cBase* owner) : cGroupT<eMaterialType>(owner) {}
};
