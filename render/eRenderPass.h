// Render passes: named assets whose position in the renderer configuration's pass
// list is the pass index that materials, material types and info groups use.
#pragma once
#include "core/cObject.h"

class eRenderPass : public cObject {
    cDECLARE_TYPE(eRenderPass)

    explicit eRenderPass(cBase* owner);
    ~eRenderPass() override;
    void AssignCopy(const cBase* source) override;

    // The position in the configuration's pass list; -1 for a pass in no list.
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int index) { m_nIndex = index; }

private:
    int m_nIndex = -1;
};
