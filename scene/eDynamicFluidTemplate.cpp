// Dynamic fluid templates: registration, their block and copies.
#include "scene/eDynamicFluidTemplate.h"

#include "core/cReadBlock.h"
#include "scene/eDynamicFluid.h"

// Loads and copies the box size, density and drag from which eDynamicFluid::Reset builds its
// volume, and names eDynamicFluid as the instance type for this data.
cDEFINE_TYPE(eDynamicFluidTemplate, eDynamicGeomTemplate, 600, "Dynamic Fluid Template", nullptr, nullptr, 4, 0);

eDynamicFluidTemplate::eDynamicFluidTemplate(cBase* owner) : eDynamicGeomTemplate(owner) {}

eDynamicFluidTemplate::~eDynamicFluidTemplate() {}

bool eDynamicFluidTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eDynamicGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Stored order is width, length, height, unlike the members' declaration order; swapping reads
    // would trade length for height.
    block.Read(m_fWidth);
    block.Read(m_fLength);
    block.Read(m_fHeight);
    block.Read(m_fDensity);
    block.Read(m_fDrag);
    // Damage is checked once, after all five reads, so a false result says nothing about which
    // values were read.
    return !block.IsDamaged();
}

void eDynamicFluidTemplate::AssignCopy(const cBase* source) {
    const eDynamicFluidTemplate* s = dcast<const eDynamicFluidTemplate*>(source);
    // A null source, one of another type or this object itself changes nothing.
    if (!s || s == this) return;
    eGeomTemplate::operator=(*s);
    m_fWidth = s->m_fWidth;
    m_fHeight = s->m_fHeight;
    m_fLength = s->m_fLength;
    m_fDensity = s->m_fDensity;
    m_fDrag = s->m_fDrag;
}

const cType* eDynamicFluidTemplate::GetInstanceType() const { return eDynamicFluid::Type(); }
