// The lighting manager's ownership of its probe tree.
#include "scene/eMeshInstanceDataManager.h"

#include "render/eIBLProbeTree.h"

// Not creatable from data until lighting files are read.
cDEFINE_TYPE(eMeshInstanceDataManager, cFactory, 757, "Lighting", "InstanceData", "light", 0, cType::kExternal);

eMeshInstanceDataManager::eMeshInstanceDataManager(cBase* owner) : cFactory(owner) {}

eMeshInstanceDataManager::~eMeshInstanceDataManager() { delete m_pProbeTree; }

void eMeshInstanceDataManager::AssignCopy(const cBase* source) {
    if (!dcast<const eMeshInstanceDataManager*>(source)) return;
}

void eMeshInstanceDataManager::SetIBLProbeTree(eIBLProbeTree* tree) {
    if (tree == m_pProbeTree) return;
    delete m_pProbeTree;
    m_pProbeTree = tree;
}
