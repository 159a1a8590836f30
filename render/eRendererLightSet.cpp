// Renderer light sets: registration, reading, copies and reference visiting, and
// the draw context's light-material getters that pick from them.
#include "render/eRendererLightSet.h"

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"

cDEFINE_TYPE(eRendererLightSet, cObject, 1350466978u, "Renderer Light Set", "RendererLightSet", "rls", 4,
             cType::kExternal | 0x4u);
// The group's flags are worked out from the light set's type, so this definition follows that one.
cDEFINE_TYPE(eRendererLightSetGroup, cGroup, 554838715u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eRendererLightSet::Type()));

eRendererLightSet::eRendererLightSet(cBase* owner) : cObject(owner) {}

eRendererLightSet::~eRendererLightSet() {}

// A null source or one of another type leaves the set unchanged.
void eRendererLightSet::AssignCopy(const cBase* source) {
    if (const eRendererLightSet* other = dcast<const eRendererLightSet*>(source)) {
        cObject::operator=(*other);
        for (int i = 0; i < kNumSlots; ++i) m_materials[i] = other->m_materials[i];
    }
}

void eRendererLightSet::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                        void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (const cHandleT<eMaterial>& m : m_materials) cVisitReference(m, mask, this, callback, user, options);
}

// The result is a reference, so a slot out of range needs an empty handle that outlives the call,
// which the static one provides.
const cHandleT<eMaterial>& eRendererLightSet::GetMaterial(int slot) const {
    static const cHandleT<eMaterial> none;
    return slot >= 0 && slot < kNumSlots ? m_materials[slot] : none;
}

// A slot out of range is ignored, matching GetMaterial, which gives an empty handle for it.
void eRendererLightSet::SetMaterial(int slot, cHandleT<eMaterial> material) {
    if (slot >= 0 && slot < kNumSlots) m_materials[slot] = material;
}

// Materials are read in runs of neighbouring slots, so the slot numbering is tied to the file's
// order within each run. Slots a version lacks keep what they held: a version 3 file brings the
// alternative sun material, but neither the type-4 sun's parts nor the ambient occluder.
bool eRendererLightSet::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 5);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 5 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // No bounds are checked here, so first + count must stay within the slots. Damage is tested
    // once, after the last run.
    auto run = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) block.Read(m_materials[i]);
    };
    // One run covers the plain variants and the textured ones, which relies on the two groups of
    // slots being adjacent.
    run(kOmni, 2 * kNumVariants);
    if (version >= 5) run(kAmbientOccluder, 1);
    run(kReserved, 1);
    run(kSurface, 2 * kNumVariants);
    // Versions 1 and 2 carry six references here that no slot keeps. They are consumed so that the
    // spot materials start at the right place.
    if (version <= 2)
        for (int i = 0; i < 6 && !block.IsDamaged(); ++i) cHandle::SkipRead(block, pool);
    run(kSpotOmniA, 6);
    run(kSpot, kNumVariants);
    run(kDirectional, kNumVariants);
    run(kSun, 3);
    if (version >= 2) run(kSunAlternative, 1);
    if (version >= 4) run(kSun4, kNumSun4Parts);
    run(kLightMask, 1);
    run(kSunMask, 1);
    run(kReserved2, 1);
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

// --- The draw context's getters ------------------------------------------------------------------

namespace {

// The slot's material in the light set of the renderer of the view being drawn;
// null without a configuration, a view or a light set.
cHandleT<eMaterial> Pick(const eDrawContext& dc, int slot) {
    // Slots are computed by the getters below, and GetMaterial checks the upper bound.
    if (!eRendererConfig::s_pRendererConfig || slot < 0) return cHandleT<eMaterial>();
    const eRenderer* renderer = dc.GetCurrentRenderer();
    const eRendererLightSet* set = renderer ? renderer->GetLightSet().Get() : nullptr;
    if (!set) return cHandleT<eMaterial>();
    // The handle is made from the resolved material, so a slot whose material does not resolve
    // gives an empty handle.
    return cHandleT<eMaterial>(set->GetMaterial(slot).Get());
}

// The getters test the variant before adding it to a base slot, because a variant too large would
// land in the next group and pick a material of another light kind.
bool IsVariant(int v) { return v >= 0 && v < eRendererLightSet::kNumVariants; }

}  // namespace

cHandleT<eMaterial> eDrawContext::GetOmniLightMtl(int v, bool textured) const {
    if (!IsVariant(v)) return cHandleT<eMaterial>();
    return Pick(*this, (textured ? eRendererLightSet::kOmniTextured : eRendererLightSet::kOmni) + v);
}

cHandleT<eMaterial> eDrawContext::GetSurfaceLightMtl(int v, bool textured) const {
    if (!IsVariant(v)) return cHandleT<eMaterial>();
    return Pick(*this, (textured ? eRendererLightSet::kSurfaceTextured : eRendererLightSet::kSurface) + v);
}

cHandleT<eMaterial> eDrawContext::GetSpotOmniLightMtl(int v, int j) const {
    // Second index 0 picks the first material of a variant, anything but 1 the other.
    if (j == 1) return cHandleT<eMaterial>();
    // The slots A to F follow the file, not the variants, so these tables do the mapping. Variant
    // 1 gives B for j = 0 and C for j = 2; variant 2 gives E and F. Both have three entries, so
    // kNumVariants must not grow beyond 3 without them.
    static constexpr int kFirst[3] = {eRendererLightSet::kSpotOmniA, eRendererLightSet::kSpotOmniB,
                                      eRendererLightSet::kSpotOmniE};
    static constexpr int kOther[3] = {eRendererLightSet::kSpotOmniD, eRendererLightSet::kSpotOmniC,
                                      eRendererLightSet::kSpotOmniF};
    if (!IsVariant(v)) return cHandleT<eMaterial>();
    return Pick(*this, j == 0 ? kFirst[v] : kOther[v]);
}

cHandleT<eMaterial> eDrawContext::GetSpotLightMtl(int v) const {
    return IsVariant(v) ? Pick(*this, eRendererLightSet::kSpot + v) : cHandleT<eMaterial>();
}

cHandleT<eMaterial> eDrawContext::GetDirLightMtl(int v) const {
    return IsVariant(v) ? Pick(*this, eRendererLightSet::kDirectional + v) : cHandleT<eMaterial>();
}

// Types 1 to 3 have one material each and ignore the part: type 2 picks kSun + 1. Any other type,
// apart from 4, gives an empty handle.
cHandleT<eMaterial> eDrawContext::GetSunLightMtl(eEnvironment::eSunType type, int part) const {
    if (type >= 1 && type <= 3) return Pick(*this, eRendererLightSet::kSun + (type - 1));
    // A type-4 sun draws eight parts; a part outside them has no material.
    if (type == 4 && part >= 0 && part < eRendererLightSet::kNumSun4Parts)
        return Pick(*this, eRendererLightSet::kSun4 + part);
    return cHandleT<eMaterial>();
}

// The slot is filled from version 5 files on, so a set read from an older file may have no
// material here.
cHandleT<eMaterial> eDrawContext::GetAmbientOccluderLightMtl() const {
    return Pick(*this, eRendererLightSet::kAmbientOccluder);
}
