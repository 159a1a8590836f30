// Material layers: registration and copying.
#include "render/eMaterialLayer.h"

cDEFINE_TYPE(eMaterialLayer, cObject, 622, "Material Layer", "MaterialLayers", "mly", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eMaterialLayerGroup, cGroup, 623, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eMaterialLayer::Type()));

eMaterialLayer::eMaterialLayer(cBase* owner) : cObject(owner) {}

eMaterialLayer::~eMaterialLayer() {}

void eMaterialLayer::AssignCopy(const cBase* source) {
    if (const eMaterialLayer* other = dcast<const eMaterialLayer*>(source)) {
        cObject::operator=(*other);
        m_nPriority = other->m_nPriority;
    }
}
