// Material render states: reading, the override groups and what a state answers.
#include "render/eMaterialRenderState.h"

#include "core/cBlockReaders.h"
#include "render/eMaterial.h"

// Loads a render state and fills it in from the template. Read takes the stored fields and then
// calls Reset, which gets the template's state from GetControllingRenderState and passes each
// group not marked in m_nOverrides to CopyGroup. The merged values land in the same fields, so
// GetPixelFormat and HasFlag see inherited settings without consulting the template again.
cDEFINE_TYPE(eMaterialRenderState, cBase, 532653206u, "MaterialRenderState", nullptr, nullptr, 4, 0);

eMaterialRenderState::~eMaterialRenderState() {}

// Copies the values as they stand and does not call Reset, so groups the source took from its own
// template remain until Reset runs under this owner.
void eMaterialRenderState::AssignCopy(const cBase* source) {
    const eMaterialRenderState* o = dcast<const eMaterialRenderState*>(source);
    if (!o || o == this) return;
    m_nBlendMode = o->m_nBlendMode;
    m_nCullMode = o->m_nCullMode;
    m_nDepthFunc = o->m_nDepthFunc;
    m_nOverrides = o->m_nOverrides;
    m_nCullFlags = o->m_nCullFlags;
    m_nFlags = o->m_nFlags;
    m_nAlphaRef = o->m_nAlphaRef;
}

bool eMaterialRenderState::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    block.ReadEnum(m_nBlendMode);
    block.ReadEnum(m_nCullMode);
    block.Read(m_nDepthFunc);
    block.Read(m_nOverrides);
    block.Read(m_nCullFlags);
    block.Read(m_nFlags);
    block.Read(m_nAlphaRef);
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

void eMaterialRenderState::CopyGroup(unsigned int bit, const eMaterialRenderState& from) {
    // Replaces only the masked bits, because several groups share m_nFlags: with 0x0011 here,
    // 0x0002 in the other state and mask 0x0002, the result is 0x0013.
    auto flags = [&](unsigned int mask) {
        m_nFlags = static_cast<unsigned short>((m_nFlags & ~mask) | (from.m_nFlags & mask));
    };
    switch (bit) {
        case kOverrideAlphaTest:
            flags(kAlphaTest);
            m_nAlphaRef = from.m_nAlphaRef;
            break;
        case kOverrideDepth:
            flags(kDepthWriteOff);
            m_nDepthFunc = from.m_nDepthFunc;
            break;
        case kOverrideFog: flags(kBinFilterA | kFogOff); break;
        case kOverrideWrites: flags(kColorWriteOff | kAlphaWriteOff); break;
        case kOverrideForceBlend: flags(kForceAlphaBlend); break;
        case kOverrideBlend: m_nBlendMode = from.m_nBlendMode; break;
        case kOverrideCull:
            flags(kBinFilterB);
            m_nCullMode = from.m_nCullMode;
            break;
        case kOverrideCullFlags: m_nCullFlags = from.m_nCullFlags; break;
        default: break;
    }
}

// m_nOverrides is left alone, so a repeated call picks up later changes in the template. With
// m_nOverrides at 0x20 only the blend mode stays; the other seven groups are overwritten and their
// previous values are lost.
void eMaterialRenderState::Reset(cMemPool*, bool) {
    const eMaterialRenderState* controlling = GetControllingRenderState();
    if (!controlling) return;
    for (int i = 0; i < kNumOverrideGroups; ++i) {
        const unsigned int bit = 1u << i;
        if (!Overrides(bit)) CopyGroup(bit, *controlling);
    }
}

int eMaterialRenderState::GetPixelFormat() const {
    if (HasFlag(kAlphaTest)) return 2;
    return m_nCullMode == kCullNone ? 1 : 0;
}

bool eMaterialRenderState::IsOwnerTemplate() const { return !dcast<const eMaterial*>(GetOwner()); }

const eMaterialRenderState* eMaterialRenderState::GetControllingRenderState() const {
    const eMaterial* material = dcast<const eMaterial*>(GetOwner());
    const eMaterialTemplate* tmpl = material ? material->GetTemplate() : nullptr;
    return tmpl ? tmpl->GetRenderState() : nullptr;
}
