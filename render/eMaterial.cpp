// Materials: registration and copying.
#include "render/eMaterial.h"

cDEFINE_TYPE(eMaterial, cObject, 16, "Material", "Materials", "mtl", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eMaterialGroup, cGroup, 17, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eMaterial::Type()));

eMaterial::eMaterial(cBase* owner) : cObject(owner) {}

eMaterial::~eMaterial() {}

void eMaterial::AssignCopy(const cBase* source) {
    if (const eMaterial* other = dcast<const eMaterial*>(source)) cObject::operator=(*other);
}
