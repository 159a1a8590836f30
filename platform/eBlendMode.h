// The ways a draw blends into the frame buffer: a material's render state names one,
// and the graphics layer sets it.
#pragma once

struct eBlendModes {
    // Any other value draws opaque.
    enum eBlendMode : int {
        kBlendOpaque = 0,
        kBlendAlpha = 1,
        kBlendAdditive = 2,
        kBlendSubtractive = 3,
    };
};
