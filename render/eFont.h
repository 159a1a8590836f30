// Fonts: glyph pages for text. References name them; their data comes with the text
// printer.
#pragma once
#include "core/cObject.h"

class eFont : public cObject {
    cDECLARE_TYPE(eFont)

    explicit eFont(cBase* owner) : cObject(owner) {}
    ~eFont() override;
};
