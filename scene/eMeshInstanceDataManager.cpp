// Baked lighting records and their manager: blocks, lookups by instance and mesh,
// and the shared colour records.
#include "scene/eMeshInstanceDataManager.h"

#include "core/cBlockReaders.h"
#include "core/cDynamicMemAllocator.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "render/eIBLProbeTree.h"
#include "scene/eMesh.h"

// Keeps the baked vertex colours of placed instances and hands them out through sub-handles. The
// manager's Read loads the records and numbers each by its place; GetInstanceData then searches
// them by instance and mesh id, and GetSubObject turns the resulting sub-handle back into a
// record. Copies of a record hold the same colour block, whose holder count decides when it is
// freed.
cDEFINE_TYPE(eMeshInstanceData, cBase, 758, "Mesh Instance Data", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eMeshInstanceDataManager, cFactory, 757, "Lighting", "InstanceData", "light", 4, cType::kExternal);
cDEFINE_TYPE(eMeshInstanceDataManagerGroup, cGroup, 759, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eMeshInstanceDataManager::Type()));

bool ePlatformUsesLightmaps(unsigned int platform) {
    switch (platform) {
        case 0:
        case 1:
        case 2:
        case 7:
        case 8:
        case 9: return true;
        default: return false;
    }
}

// --- eMeshInstanceData ---------------------------------------------------------------------------

eMeshInstanceData::eMeshInstanceData(cBase* owner) : cBase(owner) {}

eMeshInstanceData::~eMeshInstanceData() { PlatformFree(); }

eMeshInstanceData& eMeshInstanceData::operator=(const eMeshInstanceData& source) {
    if (&source == this) return *this;
    m_instanceGUID = source.m_instanceGUID;
    m_secondGUID = source.m_secondGUID;
    m_nSpare = source.m_nSpare;
    m_nMeshId = source.m_nMeshId;
    // The new claim is taken before the old one is dropped, so the count cannot touch zero in
    // between. When both records already share one block, it goes from 2 to 3 and back to 2.
    eMeshInstanceColours* colours = eHoldShared(source.m_pColours);
    PlatformFree();
    m_pColours = colours;
    m_meshGUID = source.m_meshGUID;
    m_subHandle = source.m_subHandle;
    return *this;
}

void eMeshInstanceData::AssignCopy(const cBase* source) {
    if (const eMeshInstanceData* data = dcast<const eMeshInstanceData*>(source)) *this = *data;
}

// The release also clears the pointer, so calling this again does nothing. The block itself
// survives while another record holds it.
void eMeshInstanceData::PlatformFree() { eReleaseShared(m_pColours); }

// Each field is read only from the version that introduced it; with an older file the field keeps
// the value it had before the call.
bool eMeshInstanceData::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 6) {
        block.Skip();
        return false;
    }
    block.Read(m_instanceGUID);
    if (version >= 2) block.Read(m_nMeshId);
    if (version >= 3) block.Read(m_secondGUID);
    if (version >= 5) block.Read(m_nSpare);
    // Versions 4 and 5 name the mesh by handle, so its GUID is taken from the resolved mesh, or is
    // a default one when the handle yields no mesh. Version 6 stores the GUID directly.
    if (version == 4 || version == 5) {
        cHandle mesh;
        mesh.Read(block, pool);
        const eMesh* m = dcast<const eMesh*>(mesh.Get());
        m_meshGUID = m ? m->GetGUID() : cGUID();
    }
    if (version >= 6) block.Read(m_meshGUID);
    // PlatformRead overwrites the colour pointer without releasing it, so a claim from an earlier
    // read has to be dropped first.
    PlatformFree();
    bool ok;
    {
        cMemBlockSuspend suspend(pool);
        ok = PlatformRead(file, pool);
    }
    if (!ok) {
        // A failed platform read can leave a partly filled colour block behind.
        PlatformFree();
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

const uint16_t* eMeshInstanceData::GetRigidColours(int first, int count) const {
    return m_pColours ? eArrayRange(m_pColours->rigid, first, count) : nullptr;
}

const uint16_t* eMeshInstanceData::GetSkinnedColours(int first, int count) const {
    return m_pColours ? eArrayRange(m_pColours->skinned, first, count) : nullptr;
}

// --- eMeshInstanceDataManager --------------------------------------------------------------------

eMeshInstanceDataManager::eMeshInstanceDataManager(cBase* owner) : cFactory(owner), m_records(this) {}

eMeshInstanceDataManager::~eMeshInstanceDataManager() {
    delete m_pProbeTree;
    m_records.RemoveAll();
}

void eMeshInstanceDataManager::AssignCopy(const cBase* source) {
    const eMeshInstanceDataManager* other = dcast<const eMeshInstanceDataManager*>(source);
    if (!other || other == this) return;
    m_records = other->m_records;
}

void eMeshInstanceDataManager::SetIBLProbeTree(eIBLProbeTree* tree) {
    // Setting the current tree again must change nothing, since the delete below would leave the
    // member pointing at freed memory.
    if (tree == m_pProbeTree) return;
    delete m_pProbeTree;
    m_pProbeTree = tree;
}

bool eMeshInstanceDataManager::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 5 || !cFactory::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The old records go before the version is examined, so a file of version 1 to 4 reads
    // successfully but leaves the manager without records.
    m_records.RemoveAll();
    if (version < 5) {
        block.Skip();
        return !block.IsDamaged();
    }
    m_records.Read(block);
    for (int i = 0; i < m_records.GetSize(); ++i) {
        // A slot may be empty; it still uses up its index, so later records are numbered by their
        // true place.
        if (eMeshInstanceData* record = m_records.Get(i)) {
            cSubHandleT<eMeshInstanceData> handle;
            handle.Create(i, false);
            record->SetSubHandle(handle);
        }
    }
    block.ReadBase(pool, this, m_pProbeTree);
    return !block.IsDamaged();
}

void eMeshInstanceDataManager::VisitReferences(unsigned int mask, cBase* from,
                                               void (*callback)(cBase*, cBase*, void*), void* user,
                                               unsigned int options) {
    cFactory::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_records.GetSize(); ++i) cVisitReference(m_records.Get(i), mask, this, callback, user, options);
    cVisitReference(m_pProbeTree, mask, this, callback, user, options);
}

// A null record is appended too and takes up an index, but there is nothing to give a sub-handle
// to.
int eMeshInstanceDataManager::AddRecord(eMeshInstanceData* record) {
    const int i = m_records.Add(record);
    if (record) {
        cSubHandleT<eMeshInstanceData> handle;
        handle.Create(i, false);
        record->SetSubHandle(handle);
    }
    return i;
}

// A linear search in which both the GUID and the mesh id must match, as one instance can have
// records for several meshes.
eMeshInstanceDataHandle eMeshInstanceDataManager::GetInstanceData(const cGUID& instance, unsigned int meshId) const {
    for (int i = 0; i < m_records.GetSize(); ++i) {
        const eMeshInstanceData* record = m_records.Get(i);
        if (record && record->GetInstanceGUID() == instance && record->GetMeshId() == meshId)
            return eMeshInstanceDataHandle(this, record->GetSubHandle());
    }
    return eMeshInstanceDataHandle(this, cSubHandleT<eMeshInstanceData>());
}

eMeshInstanceData* eMeshInstanceDataManager::GetSubObject(cSubHandleT<eMeshInstanceData> sub, int offset) const {
    if (offset < 0 || sub.IsNull()) return nullptr;
    const int base = sub.GetIndex();
    // The bound is tested on the final place: with 8 records, index 5 and offset 2 reach record 7,
    // while offset 3 gives null.
    if (base + offset >= m_records.GetSize()) return nullptr;
    const eMeshInstanceData* named = m_records.Get(base);
    // Only the named record is compared with the sub-handle. The one at the offset is returned as
    // it stands and may be null.
    if (!named || named->GetSubHandle() != sub) return nullptr;
    return m_records.Get(base + offset);
}

// --- eMeshInstanceDataManagerGroup ---------------------------------------------------------------

eMeshInstanceDataManagerGroup::eMeshInstanceDataManagerGroup(cBase* owner)
    : cGroupT<eMeshInstanceDataManager>(owner) {}

eMeshInstanceDataManagerGroup::~eMeshInstanceDataManagerGroup() {}
