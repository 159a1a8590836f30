// Skins: the appearance and physical variants of a dynamic model, as lists of
// material sets, collision-mask sets and surface-property sets picked by index.
#pragma once
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"

class eCollisionMaskSet;
class eMaterialSet;
class eSurfacePropertySet;

class eSkin : public cObject {
    cDECLARE_TYPE(eSkin)

    explicit eSkin(cBase* owner) : cObject(owner) {}
    ~eSkin() override;

    // Versions 1 and 2: the object block, the material sets and the collision-mask
    // sets; version 2 adds the surface-property sets (a version-1 skin has none).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The object part, then every set of the three lists.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    const cArray<cHandleT<eMaterialSet>>& GetMaterialSets() const { return m_materialSets; }
    const cArray<cHandleT<eCollisionMaskSet>>& GetCollisionMaskSets() const { return m_maskSets; }
    const cArray<cHandleT<eSurfacePropertySet>>& GetSurfacePropertySets() const { return m_surfaceSets; }
    // Entry i of a list; null outside it or when it does not resolve.
    eMaterialSet* GetMaterialSet(int i) const;
    eCollisionMaskSet* GetCollisionMaskSet(int i) const;
    eSurfacePropertySet* GetSurfacePropertySet(int i) const;

private:
    cArray<cHandleT<eMaterialSet>> m_materialSets;
    cArray<cHandleT<eCollisionMaskSet>> m_maskSets;
    cArray<cHandleT<eSurfacePropertySet>> m_surfaceSets;
};

class eSkinGroup : public cGroupT<eSkin> {
    cDECLARE_TYPE(eSkinGroup)

    explicit eSkinGroup(cBase* owner) : cGroupT<eSkin>(owner) {}
    static bool IsManagedTypeExternalStatic() { return eSkin::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return eSkin::Type()->CanAutoCreateGroup(); }
};
