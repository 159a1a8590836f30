// A material's render state as the renderer hands it to the graphics layer; for now
// the blend modes the layer applies.
#pragma once

class eMaterialRenderState {
public:
    enum eBlendMode : int {
        kBlendOpaque = 0,
        kBlendAlpha = 1,
        kBlendAdditive = 2,
        kBlendSubtractive = 3,
    };
};
