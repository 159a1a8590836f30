// Static model templates: the static mesh a placed static model draws, with the sets
// that name its materials, collision masks and surfaces.
#pragma once
#include "core/cHandle.h"
#include "render/eMaterial.h"
#include "scene/eGeomTemplate.h"
#include "scene/eMesh.h"

class eStaticModelTemplate : public eStaticGeomTemplate {
    cDECLARE_TYPE(eStaticModelTemplate)

    static constexpr unsigned int kVersion = 11;
    // The types of the collision subsystem's sets.
    static constexpr unsigned int kCollisionMaskSetTypeId = 59;
    static constexpr unsigned int kSurfacePropertySetTypeId = 1380315105u;

    explicit eStaticModelTemplate(cBase* owner);
    ~eStaticModelTemplate() override;
    // The static geom template's fields, the four handles and the bool.
    eStaticModelTemplate& operator=(const eStaticModelTemplate& source);

    // Versions 6 to 11, then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool*, bool) override {}
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    eMesh* GetMesh() const { return m_mesh.Get(); }
    void SetMesh(const eMesh* mesh) { m_mesh = cHandleT<eMesh>(mesh); }
    eMaterialSet* GetMaterialSet() const { return m_materialSet.Get(); }
    void SetMaterialSet(const eMaterialSet* set) { m_materialSet = cHandleT<eMaterialSet>(set); }
    // The collision sets, each of its own type or null.
    cObject* GetSurfacePropertySet() const { return m_surfaceSet.Get(); }
    void SetSurfacePropertySet(const cObject* set) { m_surfaceSet = cHandle(set); }
    cObject* GetCollisionMaskSet() const { return m_maskSet.Get(); }
    void SetCollisionMaskSet(const cObject* set) { m_maskSet = cHandle(set); }
    // Decals read the flag as "no decals".
    bool GetFlag() const { return m_bFlag; }
    void SetFlag(bool on) { m_bFlag = on; }

private:
    // A handle to an object of a class of a higher subsystem, checked by type id.
    struct eSetHandle : cHandle {
        eSetHandle& operator=(const cHandle& h) {
            cHandle::operator=(h);
            return *this;
        }
        void Read(cReadBlock& block, cMemPool* pool, unsigned int typeId) {
            ReadOfType(block, pool, cType::GetTypeFromId(typeId));
        }
    };

    cHandleT<eMesh> m_mesh;
    cHandleT<eMaterialSet> m_materialSet;
    eSetHandle m_surfaceSet;
    eSetHandle m_maskSet;
    bool m_bFlag = false;
};
