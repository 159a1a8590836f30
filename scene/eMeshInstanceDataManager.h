// A level's baked lighting: one record of vertex colours per placed instance and
// mesh, found by the instance's GUID and the mesh id, and the image-based-lighting
// probe tree that the world samples.
#pragma once
#include <cstdint>

#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cFactory.h"
#include "core/cGroup.h"
#include "core/cSubHandle.h"
#include "scene/eMeshShared.h"

class eIBLProbeTree;
class eMeshInstanceData;
class eMeshInstanceDataManager;

// Whether a platform (by id) bakes its lighting into lightmaps instead.
bool ePlatformUsesLightmaps(unsigned int platform);

using eMeshInstanceDataHandle = cHandlePairT<eMeshInstanceDataManager, cSubHandleT<eMeshInstanceData>>;

// The colours of one record: one per vertex of the mesh's rigid or static geometry,
// and one per skin vertex; in the video pool.
struct eMeshInstanceColours : eSharedRecord {
    cArray<uint16_t> rigid;
    cArray<uint16_t> skinned;
};

class eMeshInstanceData : public cBase {
    cDECLARE_TYPE(eMeshInstanceData)

    static constexpr unsigned int kVersion = 6;
    // The colour a draw takes when no record colours it.
    static constexpr uint16_t kConstantColour = 0x8410;

    explicit eMeshInstanceData(cBase* owner);
    ~eMeshInstanceData() override;
    // Every field; the colours are shared.
    eMeshInstanceData& operator=(const eMeshInstanceData& source);

    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The platform block: whether colours follow, then the two colour arrays.
    bool PlatformRead(cFile& file, cMemPool* pool);
    void PlatformFree();

    const cGUID& GetInstanceGUID() const { return m_instanceGUID; }
    void SetInstanceGUID(const cGUID& guid) { m_instanceGUID = guid; }
    const cGUID& GetSecondGUID() const { return m_secondGUID; }
    unsigned int GetSpare() const { return m_nSpare; }
    unsigned int GetMeshId() const { return m_nMeshId; }
    void SetMeshId(unsigned int id) { m_nMeshId = id; }
    const cGUID& GetMeshGUID() const { return m_meshGUID; }
    const eMeshInstanceColours* GetColours() const { return m_pColours; }
    // The colours from `first` on when the record holds at least `count` from there;
    // else null (a short record would be read past its end).
    const uint16_t* GetRigidColours(int first, int count) const;
    const uint16_t* GetSkinnedColours(int first, int count) const;
    cSubHandleT<eMeshInstanceData> GetSubHandle() const { return m_subHandle; }
    void SetSubHandle(cSubHandleT<eMeshInstanceData> handle) { m_subHandle = handle; }

private:
    cGUID m_instanceGUID;
    cGUID m_secondGUID;
    unsigned int m_nSpare = 0;
    unsigned int m_nMeshId = 0xABCD1234u;
    eMeshInstanceColours* m_pColours = nullptr;
    cGUID m_meshGUID;
    cSubHandleT<eMeshInstanceData> m_subHandle;
};

class eMeshInstanceDataManager : public cFactory {
    cDECLARE_TYPE(eMeshInstanceDataManager)

    static constexpr unsigned int kVersion = 5;

    explicit eMeshInstanceDataManager(cBase* owner);
    // Deletes the probe tree and the records.
    ~eMeshInstanceDataManager() override;
    // From another manager only: its records, copied.
    void AssignCopy(const cBase* source) override;
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The first record, in order, of the instance and mesh; an empty sub-handle with
    // this manager when none is.
    eMeshInstanceDataHandle GetInstanceData(const cGUID& instance, unsigned int meshId) const;
    // The record `offset` places after the one the sub-handle names, but only while
    // that one still carries exactly this sub-handle.
    eMeshInstanceData* GetSubObject(cSubHandleT<eMeshInstanceData> sub, int offset) const;
    bool IsValid(cSubHandleT<eMeshInstanceData> sub, int offset) const { return GetSubObject(sub, offset) != nullptr; }

    int GetNumRecords() const { return m_records.GetSize(); }
    eMeshInstanceData* GetRecord(int i) const { return i >= 0 && i < m_records.GetSize() ? m_records.Get(i) : nullptr; }
    // Appends a record and gives it its sub-handle; its index.
    int AddRecord(eMeshInstanceData* record);
    // Deletes the record at i; later records keep their sub-handles.
    void RemoveRecord(int i) { m_records.RemoveAt(i); }

    eIBLProbeTree* GetIBLProbeTree() const { return m_pProbeTree; }
    // The manager owns the tree it is given.
    void SetIBLProbeTree(eIBLProbeTree* tree);

private:
    cBaseArrayT<eMeshInstanceData> m_records;
    eIBLProbeTree* m_pProbeTree = nullptr;
};

class eMeshInstanceDataManagerGroup : public cGroupT<eMeshInstanceDataManager> {
    cDECLARE_TYPE(eMeshInstanceDataManagerGroup)

    explicit eMeshInstanceDataManagerGroup(cBase* owner);
    ~eMeshInstanceDataManagerGroup() override;
};
