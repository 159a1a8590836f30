// Fonts: registration.
#include "render/eFont.h"

cDEFINE_TYPE(eFont, cObject, 64, "Font", "Fonts", "fnt", 0, cType::kExternal | 0x4u);

eFont::~eFont() {}
