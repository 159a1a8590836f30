// Skins: their block, copies and references.
#include "collision/eSkin.h"

#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "render/eMaterial.h"

// Loads, copies and walks a skin's three independent lists of handles, and answers index lookups
// into them. Each operation handles the base object's part first and the lists after it. Nothing
// compares the lists' lengths, so an index that finds an entry in one may give null in another.
cDEFINE_TYPE(eSkin, cObject, 69, "Skin", "Skins", "skn", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eSkinGroup, cGroup, 70, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eSkin::Type()));

namespace {

template <typename T>
T* Entry(const cArray<cHandleT<T>>& list, int i) {
    // The range test runs before the list is touched: with 3 entries, -1 and 3 both give null.
    return i >= 0 && i < list.GetSize() ? list[i].Get() : nullptr;
}

template <typename T>
void VisitAll(const cArray<cHandleT<T>>& list, unsigned int mask, cBase* from, cVisitCallback callback, void* user,
              unsigned int options) {
    for (int i = 0; i < list.GetSize(); ++i) cVisitReference(list[i], mask, from, callback, user, options);
}

}  // namespace

eSkin::~eSkin() {}

bool eSkin::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !cObject::Read(file, pool)) {
        // Skipping moves past a refused block; the three lists keep what they held.
        block.Skip();
        return false;
    }
    block.Read(m_materialSets);
    block.Read(m_maskSets);
    // Clearing matters when a skin is read again: surface sets from earlier contents must not
    // survive a version-1 block.
    if (version >= 2)
        block.Read(m_surfaceSets);
    else
        m_surfaceSets.RemoveAll();
    return !block.IsDamaged();
}

void eSkin::AssignCopy(const cBase* source) {
    const eSkin* other = dcast<const eSkin*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_materialSets = other->m_materialSets;
    m_maskSets = other->m_maskSets;
    m_surfaceSets = other->m_surfaceSets;
}

void eSkin::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                            unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // The skin names itself as the referrer of its sets, while the base part above passes on the
    // caller's.
    VisitAll(m_materialSets, mask, this, callback, user, options);
    VisitAll(m_maskSets, mask, this, callback, user, options);
    VisitAll(m_surfaceSets, mask, this, callback, user, options);
}

eMaterialSet* eSkin::GetMaterialSet(int i) const { return Entry(m_materialSets, i); }
eCollisionMaskSet* eSkin::GetCollisionMaskSet(int i) const { return Entry(m_maskSets, i); }
eSurfacePropertySet* eSkin::GetSurfacePropertySet(int i) const { return Entry(m_surfaceSets, i); }
