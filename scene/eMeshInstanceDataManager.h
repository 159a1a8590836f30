// A level's baked lighting: per-instance records and the image-based-lighting
// probe tree that the world samples.
#pragma once
#include "core/cFactory.h"

class eIBLProbeTree;

class eMeshInstanceDataManager : public cFactory {
    cDECLARE_TYPE(eMeshInstanceDataManager)

    explicit eMeshInstanceDataManager(cBase* owner);
    // Deletes the probe tree.
    ~eMeshInstanceDataManager() override;
    void AssignCopy(const cBase* source) override;

    eIBLProbeTree* GetIBLProbeTree() const { return m_pProbeTree; }
    // The manager owns the tree it is given.
    void SetIBLProbeTree(eIBLProbeTree* tree);

private:
    eIBLProbeTree* m_pProbeTree = nullptr;
};
