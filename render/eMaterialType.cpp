// Material types: registration, reading and copying.
#include "render/eMaterialType.h"

#include "core/cBlockReaders.h"
#include "render/eRendererConfig.h"

// Loads and copies material types, keeping their pass switches in step with the renderer
// configuration. Read accepts four stored layouts and ends in Reset, which sizes the switch array
// to the configuration's number of render passes, whatever count the data held.
cDEFINE_TYPE(eMaterialType, cObject, 2348584472u, "Material Type", "MaterialTypes", "mtp", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eMaterialTypeGroup, cGroup, 3537769432u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eMaterialType::Type()));

eMaterialType::eMaterialType(cBase* owner) : cObject(owner) {}

eMaterialType::~eMaterialType() {}

void eMaterialType::AssignCopy(const cBase* source) {
    if (const eMaterialType* other = dcast<const eMaterialType*>(source)) {
        cObject::operator=(*other);
        m_passSwitches = other->m_passSwitches;
        m_nValue = other->m_nValue;
        m_bFlag = other->m_bFlag;
    }
}

bool eMaterialType::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 4);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 4 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_passSwitches);
    // Below version 3 the member keeps its earlier value, which is 3 in a new object.
    if (version >= 3) block.Read(m_nValue);
    // These values are read only to move past them; otherwise the flag that follows would be taken
    // from the wrong position.
    if (version == 2 || version == 3) {
        bool dropped[3];
        unsigned short droppedWords[2];
        block.Read(3, dropped);
        block.Read(2, droppedWords);
    }
    if (version >= 2) block.Read(m_bFlag);
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

void eMaterialType::Reset(cMemPool*, bool) { m_passSwitches.SetSize(eRendererConfig::GetNumRenderPasses(), false); }
