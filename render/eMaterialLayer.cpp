// Material layers: registration, reading and copying.
#include "render/eMaterialLayer.h"

#include "core/cBlockReaders.h"

// Holds a draw priority and a render state, and loads, copies and resets the two together. Reading
// fills the priority first and the state after it, and later queries look at the state's override
// bits as well as its flags.
cDEFINE_TYPE(eMaterialLayer, cObject, 622, "Material Layer", "MaterialLayers", "mly", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eMaterialLayerGroup, cGroup, 623, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eMaterialLayer::Type()));

eMaterialLayer::eMaterialLayer(cBase* owner) : cObject(owner), m_renderState(this) {}

eMaterialLayer::~eMaterialLayer() {}

void eMaterialLayer::AssignCopy(const cBase* source) {
    if (const eMaterialLayer* other = dcast<const eMaterialLayer*>(source)) {
        if (other == this) return;
        cObject::operator=(*other);
        m_nPriority = other->m_nPriority;
        m_renderState = other->m_renderState;
    }
}

bool eMaterialLayer::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 5);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 5 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nPriority);
    // Versions 2 to 4 store these fields after the priority. They are read to move past them and
    // then dropped: version 2 has no flag, version 3 has one and version 4 has two.
    if (version >= 2 && version <= 4) {
        unsigned int word = 0;
        int values[3] = {};
        block.Read(word);
        block.Read(3, values);
        bool dropped = false;
        if (version >= 3) block.Read(dropped);
        if (version == 4) block.Read(dropped);
    }
    if (version >= 5) m_renderState.Read(block);
    return !block.IsDamaged();
}

void eMaterialLayer::Reset(cMemPool* pool, bool flag) {
    if (eMaterialRenderState* state = m_renderState.Get()) state->Reset(pool, flag);
}

bool eMaterialLayer::IsAlphaBlendForced() const {
    const eMaterialRenderState* state = m_renderState.Get();
    // Both bits are needed: the flag without its override bit gives false, as does a layer without
    // a state.
    return state && state->Overrides(eMaterialRenderState::kOverrideForceBlend) &&
           state->HasFlag(eMaterialRenderState::kForceAlphaBlend);
}
