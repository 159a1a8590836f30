// Sprites: flat images drawn on the screen or as decals, the root of the sprite kinds.
// References name them; the kinds come with sprite drawing.
#pragma once
#include "core/cObject.h"

class eSprite : public cObject {
    cDECLARE_TYPE(eSprite)

    explicit eSprite(cBase* owner) : cObject(owner) {}
    ~eSprite() override;
};
