// Render passes: named assets whose position in the renderer configuration's pass
// list is the pass index that materials, material types and info groups use.
#pragma once
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cObject.h"

class eRenderPass : public cObject {
    cDECLARE_TYPE(eRenderPass)

    static constexpr int kNumSwitches = 10;

    explicit eRenderPass(cBase* owner);
    ~eRenderPass() override;
    void AssignCopy(const cBase* source) override;

    // Versions 1 and 2: the cObject block, then from version 2 the switches.
    bool Read(cFile& file, cMemPool* pool) override;
    // Ten switches; a pass not numbered yet takes the index of the pass with its
    // GUID in the configuration's list.
    void Reset(cMemPool* pool, bool) override;

    // The position in the configuration's pass list; -1 for a pass in no list.
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int index) { m_nIndex = index; }
    const cArray<bool>& GetSwitches() const { return m_switches; }

private:
    cArray<bool> m_switches;  // kept for the data
    int m_nIndex = -1;
};

class eRenderPassGroup : public cGroupT<eRenderPass> {
    cDECLARE_TYPE(eRenderPassGroup)

    explicit eRenderPassGroup(cBase* owner) : cGroupT<eRenderPass>(owner) {}
};
