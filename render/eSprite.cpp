// Sprites: registration.
#include "render/eSprite.h"

cDEFINE_TYPE(eSprite, cObject, 76, "Sprite", "Sprites", "spr", 0, cType::kExternal | 0x4u);

eSprite::~eSprite() {}
