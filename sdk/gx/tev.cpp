// Combiner stages of the graphics-processor stand-in, in the console's integer
// arithmetic: each stage computes d +/- ((256 - c') a + c' b + 128) / 256 on 8-bit
// a, b, c (c' = c + c / 128, so that 255 weighs as a whole) and a signed 11-bit d,
// then scales by 1 or 2 and clamps to 0..255 or keeps 11 signed bits.
#include "sdk/gx/pipeline.h"

namespace gxsw {

namespace {

struct Inputs {
    s16 reg[4][4];   // previous, 0, 1, 2
    u8 ras[4];
    const u8* tex;
    const u8* konst;
};

s16 ColorArg(const Inputs& in, GXTevColorArg arg, int i) {
    switch (arg) {
        case GX_CC_CPREV: return in.reg[0][i];
        case GX_CC_APREV: return in.reg[0][3];
        case GX_CC_C0: return in.reg[1][i];
        case GX_CC_A0: return in.reg[1][3];
        case GX_CC_C1: return in.reg[2][i];
        case GX_CC_A1: return in.reg[2][3];
        case GX_CC_C2: return in.reg[3][i];
        case GX_CC_A2: return in.reg[3][3];
        case GX_CC_TEXC: return in.tex[i];
        case GX_CC_TEXA: return in.tex[3];
        case GX_CC_RASC: return in.ras[i];
        case GX_CC_RASA: return in.ras[3];
        case GX_CC_ONE: return 255;
        case GX_CC_HALF: return 128;
        case GX_CC_KONST: return in.konst[i];
        default: return 0;
    }
}

s16 AlphaArg(const Inputs& in, GXTevAlphaArg arg) {
    switch (arg) {
        case GX_CA_APREV: return in.reg[0][3];
        case GX_CA_A0: return in.reg[1][3];
        case GX_CA_A1: return in.reg[2][3];
        case GX_CA_A2: return in.reg[3][3];
        case GX_CA_TEXA: return in.tex[3];
        case GX_CA_RASA: return in.ras[3];
        case GX_CA_KONST: return in.konst[3];
        default: return 0;
    }
}

s16 Compute(s16 a, s16 b, s16 c, s16 d, bool sub, int shift, bool clamp) {
    const int a8 = a & 255, b8 = b & 255, c8 = c & 255;
    const int cw = c8 + (c8 >> 7);
    const int lerp = (a8 * (256 - cw) + b8 * cw + 128) >> 8;
    int v = (sub ? d - lerp : d + lerp) * (1 << shift);
    if (clamp)
        v = v < 0 ? 0 : v > 255 ? 255 : v;
    else
        v = v < -1024 ? -1024 : v > 1023 ? 1023 : v;
    return static_cast<s16>(v);
}

}  // namespace

void Combine(const DrawSetup& s, const Fragment& f, u8 out[4]) {
    Inputs in;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 4; ++i) in.reg[r][i] = s.reg[r][i];
    static const u8 kZero[4] = {0, 0, 0, 0};
    int colorOut = 0, alphaOut = 0;
    for (int n = 0; n < s.numStages; ++n) {
        const Stage& st = s.stage[n];
        const u8* ras = st.channel >= 0 ? f.ras[st.channel] : kZero;
        u8 tex[4];
        for (int i = 0; i < 4; ++i) {
            in.ras[i] = ras[st.rasSwap[i]];
            tex[i] = f.tex[n][st.texSwap[i]];
        }
        in.tex = st.tex ? tex : kZero;
        in.konst = st.konst;
        s16 c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = Compute(ColorArg(in, st.colorIn[0], i), ColorArg(in, st.colorIn[1], i), ColorArg(in, st.colorIn[2], i),
                           ColorArg(in, st.colorIn[3], i), st.colorSub, st.colorShift, st.colorClamp);
        const s16 a = Compute(AlphaArg(in, st.alphaIn[0]), AlphaArg(in, st.alphaIn[1]), AlphaArg(in, st.alphaIn[2]),
                              AlphaArg(in, st.alphaIn[3]), st.alphaSub, st.alphaShift, st.alphaClamp);
        for (int i = 0; i < 3; ++i) in.reg[st.colorOut][i] = c[i];
        in.reg[st.alphaOut][3] = a;
        colorOut = st.colorOut;
        alphaOut = st.alphaOut;
    }
    for (int i = 0; i < 3; ++i) {
        const s16 v = in.reg[colorOut][i];
        out[i] = static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    const s16 a = in.reg[alphaOut][3];
    out[3] = static_cast<u8>(a < 0 ? 0 : a > 255 ? 255 : a);
}

}  // namespace gxsw
