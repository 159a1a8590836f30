// Material types: registration and copying.
#include "render/eMaterialType.h"

cDEFINE_TYPE(eMaterialType, cObject, 2348584472u, "Material Type", "MaterialTypes", "mtp", 4, cType::kExternal | 0x4u);

eMaterialType::eMaterialType(cBase* owner) : cObject(owner) {}

eMaterialType::~eMaterialType() {}

void eMaterialType::AssignCopy(const cBase* source) {
    if (const eMaterialType* other = dcast<const eMaterialType*>(source)) cObject::operator=(*other);
}
