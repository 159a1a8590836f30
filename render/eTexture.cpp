// Textures: the root's registration, and copies of texture maps.
#include "render/eTexture.h"

cDEFINE_TYPE(eTexture, cObject, 10, "Texture", "Textures", "txr", 0, cType::kExternal | 0x4u);

cDEFINE_TYPE(eTextureMap, eTexture, 12, "Texture Map", nullptr, nullptr, 4, 0);

eTexture::~eTexture() {}

void eTextureMap::AssignCopy(const cBase* source) {
    if (const eTextureMap* other = dcast<const eTextureMap*>(source)) {
        cObject::operator=(*other);
        Set(other->m_pColour, other->m_pAlpha, other->m_nFormat);
    }
}
