// Combiner stages of the graphics-processor stand-in, in the console's integer
// arithmetic: each stage computes d +/- ((256 - c') a + c' b + 128) / 256 on 8-bit
// a, b, c (c' = c + c / 128, so that 255 weighs as a whole) and a signed 11-bit d,
// then scales by 1 or 2 and clamps to 0..255 or keeps 11 signed bits. A stage is
// compiled once a draw into the slots its inputs read, so a pixel runs it without
// looking at the state.
#include <emmintrin.h>

#include <cstring>

#include "sdk/gx/pipeline.h"

namespace gxsw {

namespace {

// Fixed fractions of the konst selections, on the 0..255 scale (1 stands for 255).
u8 Fraction(u32 sel) {
    static const u8 k[8] = {255, 224, 192, 160, 128, 96, 64, 32};
    return k[sel & 7];
}

void SelectKonst(const host::GXPixelState& p, const host::GXTevStageState& t, u8 out[4]) {
    const u32 cs = t.kColorSel;
    if (cs <= GX_TEV_KCSEL_1_8) {
        out[0] = out[1] = out[2] = Fraction(cs);
    } else if (cs >= GX_TEV_KCSEL_K0 && cs <= GX_TEV_KCSEL_K3) {
        const GXColor& k = p.kColor[cs - GX_TEV_KCSEL_K0];
        out[0] = k.r, out[1] = k.g, out[2] = k.b;
    } else {
        // One channel of one register, spread: 0x10 + 4 x channel + register.
        const u32 n = cs - GX_TEV_KCSEL_K0_R;
        const GXColor& k = p.kColor[n & 3];
        const u8 v = (&k.r)[n >> 2];
        out[0] = out[1] = out[2] = v;
    }
    const u32 as = t.kAlphaSel;
    if (as <= GX_TEV_KASEL_1_8) {
        out[3] = Fraction(as);
    } else {
        const u32 n = as - GX_TEV_KASEL_K0_R;
        out[3] = (&p.kColor[n & 3].r)[n >> 2];
    }
}

int ChannelOf(GXChannelID id, int numChans) {
    int c = -1;
    switch (id) {
        case GX_COLOR0A0: c = 0; break;
        case GX_COLOR1A1: c = 1; break;
        case GX_COLOR_ZERO:
        case GX_COLOR_NULL: return -1;
        default: Unsupported("bump alpha as a stage's colour channel", id);
    }
    return c < numChans ? c : -1;
}

// The slots a colour input reads for red, green and blue; the alpha inputs spread
// one slot over all three.
void ColorSlots(GXTevColorArg arg, u8 out[3]) {
    int base = kSlotZero;
    bool spread = true;
    switch (arg) {
        case GX_CC_CPREV: base = kSlotPrev, spread = false; break;
        case GX_CC_APREV: base = kSlotPrev + 3; break;
        case GX_CC_C0: base = kSlotPrev + 4, spread = false; break;
        case GX_CC_A0: base = kSlotPrev + 7; break;
        case GX_CC_C1: base = kSlotPrev + 8, spread = false; break;
        case GX_CC_A1: base = kSlotPrev + 11; break;
        case GX_CC_C2: base = kSlotPrev + 12, spread = false; break;
        case GX_CC_A2: base = kSlotPrev + 15; break;
        case GX_CC_TEXC: base = kSlotTex, spread = false; break;
        case GX_CC_TEXA: base = kSlotTex + 3; break;
        case GX_CC_RASC: base = kSlotRas, spread = false; break;
        case GX_CC_RASA: base = kSlotRas + 3; break;
        case GX_CC_ONE: base = kSlotOne; break;
        case GX_CC_HALF: base = kSlotHalf; break;
        case GX_CC_KONST: base = kSlotKonst, spread = false; break;
        default: break;
    }
    for (int i = 0; i < 3; ++i) out[i] = static_cast<u8>(spread ? base : base + i);
}

u8 AlphaSlot(GXTevAlphaArg arg) {
    switch (arg) {
        case GX_CA_APREV: return kSlotPrev + 3;
        case GX_CA_A0: return kSlotPrev + 7;
        case GX_CA_A1: return kSlotPrev + 11;
        case GX_CA_A2: return kSlotPrev + 15;
        case GX_CA_TEXA: return kSlotTex + 3;
        case GX_CA_RASA: return kSlotRas + 3;
        case GX_CA_KONST: return kSlotKonst + 3;
        default: return kSlotZero;
    }
}

// One input, or output, component over the pixels of a batch.
using Lane = s16[kBatchPixels];

const Lane kZeroes = {};
Lane kOnes, kHalves;
const bool kFilled = [] {
    for (int k = 0; k < kBatchPixels; ++k) kOnes[k] = 255, kHalves[k] = 128;
    return true;
}();

// d +/- lerp(a, b, c), scaled and clamped, for n pixels. The weighted sum of a
// and b is at most 255 x 256 + 128, so everything fits 16 bits.
inline void Run(const s16* __restrict a, const s16* __restrict b, const s16* __restrict c,
                         const s16* __restrict d, s16* __restrict out, int n, bool sub, int shift, bool clamp) {
    const s16 negate = sub ? -1 : 0, twice = shift ? -1 : 0;
    const s16 lo = clamp ? 0 : -1024, hi = clamp ? 255 : 1023;
    // Whole runs of 16 (n is a multiple of 16): one fixed-length vector loop each.
    for (int k0 = 0; k0 < n; k0 += 16) {
        for (int k = k0; k < k0 + 16; ++k) {
            const u16 a8 = static_cast<u16>(a[k] & 255), b8 = static_cast<u16>(b[k] & 255);
            const u16 c8 = static_cast<u16>(c[k] & 255);
            const u16 cw = static_cast<u16>(c8 + (c8 >> 7));
            const u16 sum = static_cast<u16>(static_cast<u16>(a8 * static_cast<u16>(256 - cw)) +
                                             static_cast<u16>(b8 * cw) + 128);
            const s16 lerp = static_cast<s16>(sum >> 8);
            s16 v = static_cast<s16>(d[k] + static_cast<s16>((lerp ^ negate) - negate));
            v = static_cast<s16>(v + (v & twice));
            v = v < lo ? lo : v;
            v = v > hi ? hi : v;
            out[k] = v;
        }
    }
}

}  // namespace

void CompileStage(const host::GXPixelState& p, const host::GXTevStageState& t, int numChans, TevStage& out) {
    if (t.colorBias != GX_TB_ZERO || t.alphaBias != GX_TB_ZERO) Unsupported("combiner bias", t.colorBias);
    if (t.colorScale > GX_CS_SCALE_2 || t.alphaScale > GX_CS_SCALE_2) Unsupported("combiner scale 4 or 1/2", t.colorScale);
    for (int k = 0; k < 4; ++k) {
        ColorSlots(t.colorIn[k], out.colorIn[k]);
        out.alphaIn[k] = AlphaSlot(t.alphaIn[k]);
    }
    out.colorOut = static_cast<u8>(kSlotPrev + 4 * (t.colorOut & 3));
    out.alphaOut = static_cast<u8>(kSlotPrev + 4 * (t.alphaOut & 3) + 3);
    out.colorSub = t.colorOp == GX_TEV_SUB;
    out.alphaSub = t.alphaOp == GX_TEV_SUB;
    out.colorShift = t.colorScale == GX_CS_SCALE_2 ? 1 : 0;
    out.alphaShift = t.alphaScale == GX_CS_SCALE_2 ? 1 : 0;
    out.colorClamp = t.colorClamp;
    out.alphaClamp = t.alphaClamp;
    out.channel = static_cast<s8>(ChannelOf(t.channel, numChans));
    SelectKonst(p, t, out.konst);
    out.readsKonst = false;
    for (int k = 0; k < 4; ++k) {
        out.readsKonst = out.readsKonst || (out.alphaIn[k] >= kSlotKonst && out.alphaIn[k] < kSlotKonst + 4);
        for (int i = 0; i < 3; ++i)
            out.readsKonst = out.readsKonst || (out.colorIn[k][i] >= kSlotKonst && out.colorIn[k][i] < kSlotKonst + 4);
    }
    // d + lerp(0, b, c) = (b c' + 128) / 256 with d and a zero, added and not
    // scaled: always within 0..255, so the clamp has nothing to do.
    out.product = !out.colorSub && !out.alphaSub && out.colorShift == 0 && out.alphaShift == 0 &&
                  out.alphaIn[0] == kSlotZero && out.alphaIn[3] == kSlotZero;
    for (int i = 0; i < 3; ++i)
        out.product = out.product && out.colorIn[0][i] == kSlotZero && out.colorIn[3][i] == kSlotZero;
    for (int k = 0; k < 4; ++k) {
        out.rasSwap[k] = static_cast<u8>(p.swapTable[t.rasSwap][k] & 3);
        out.texSwap[k] = static_cast<u8>(p.swapTable[t.texSwap][k] & 3);
    }
}

u16 RegistersRead(const TevStage* stages, int count) {
    // Without a stage the output is the previous register as it starts.
    u32 read = count == 0 ? 0xF : 0, written = 0;
    auto use = [&](u8 slot) {
        if (slot < kSlotTex && !(written >> slot & 1)) read |= 1u << slot;
    };
    for (int n = 0; n < count; ++n) {
        const TevStage& st = stages[n];
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < 3; ++i) use(st.colorIn[k][i]);
            use(st.alphaIn[k]);
        }
        written |= 7u << st.colorOut | 1u << st.alphaOut;
    }
    return static_cast<u16>(read);
}

// The values as bytes, clamped to 0..255 (the saturation of SSE2's pack), n a
// multiple of 4.
[[gnu::always_inline]] inline void ToBytes(const s16* v, int n, u8* out) {
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
    }
    for (; k < n; k += 4) {
        const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + k));
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(four, four));
        std::memcpy(out + k, &bytes, 4);
    }
}

// A product stage's output bytes, (b c' + 128) / 256, for n pixels.
[[gnu::always_inline]] inline void Product(const s16* __restrict b, const s16* __restrict c, int n, u8* __restrict out) {
    for (int k = 0; k < n; ++k) {
        const u16 b8 = static_cast<u16>(b[k] & 255), c8 = static_cast<u16>(c[k] & 255);
        const u16 cw = static_cast<u16>(c8 + (c8 >> 7));
        out[k] = static_cast<u8>(static_cast<u16>(static_cast<u16>(b8 * cw) + 128) >> 8);
    }
}

GXSW_PIXEL_LOOP void Combine(const DrawSetup& s, const Pixels& px, const StageTexels* tex, u8 out[4][kBatchPixels]) {
    // Worked in runs of 16 pixels; the lanes past the batch's pixels carry values
    // nobody reads.
    static_assert(kBatchPixels % 16 == 0);
    const int n = (4 * px.quads + 15) & ~15;
    // The registers' components, and a spare that a stage writes before it takes
    // the place of the component it replaces.
    Lane store[17], konst[4];
    s16* reg[16];
    const s16* slot[kSlots];
    for (int at = 0; at < 16; ++at) {
        reg[at] = store[at];
        slot[at] = reg[at];
        if (!(s.tevRegsRead >> at & 1)) continue;
        for (int k = 0; k < n; ++k) reg[at][k] = s.tevStart[at];
    }
    s16* spare = store[16];
    for (int i = kSlotZero; i < kSlots; ++i) slot[i] = kZeroes;
    slot[kSlotOne] = kOnes;
    slot[kSlotHalf] = kHalves;
    for (int i = 0; i < 4; ++i) slot[kSlotKonst + i] = konst[i];
    int colorOut = kSlotPrev, alphaOut = kSlotPrev + 3;
    auto replace = [&](int at) {
        s16* made = spare;
        spare = reg[at];
        reg[at] = made;
        slot[at] = made;
    };
    auto inputs = [&](int stage) {
        const TevStage& st = s.tev[stage];
        const bool textured = static_cast<bool>(s.texture[stage].decoded);
        for (int i = 0; i < 4; ++i) {
            // Swaps choose which component array an input reads.
            slot[kSlotRas + i] = st.channel >= 0 ? px.ras[st.channel][st.rasSwap[i]] : kZeroes;
            slot[kSlotTex + i] = textured ? tex[stage][st.texSwap[i]] : kZeroes;
            if (st.readsKonst)
                for (int k = 0; k < n; ++k) konst[i][k] = st.konst[i];
        }
    };
    // A last stage that is a plain product (the usual texture-times-colour) gives
    // the output bytes at once.
    const int last = s.numStages - 1;
    const bool product = last >= 0 && s.tev[last].product;
    for (int stage = 0; stage < (product ? last : s.numStages); ++stage) {
        const TevStage& st = s.tev[stage];
        inputs(stage);
        // Colour components read their own component or an alpha, never another
        // colour component, and alpha reads only alphas: each can be stored as it
        // is made.
        for (int i = 0; i < 3; ++i) {
            Run(slot[st.colorIn[0][i]], slot[st.colorIn[1][i]], slot[st.colorIn[2][i]], slot[st.colorIn[3][i]], spare,
                n, st.colorSub, st.colorShift, st.colorClamp);
            replace(st.colorOut - kSlotPrev + i);
        }
        const u8* in = st.alphaIn;
        Run(slot[in[0]], slot[in[1]], slot[in[2]], slot[in[3]], spare, n, st.alphaSub, st.alphaShift, st.alphaClamp);
        replace(st.alphaOut - kSlotPrev);
        colorOut = st.colorOut;
        alphaOut = st.alphaOut;
    }
    if (product) {
        const TevStage& st = s.tev[last];
        inputs(last);
        for (int i = 0; i < 3; ++i) Product(slot[st.colorIn[1][i]], slot[st.colorIn[2][i]], 4 * px.quads, out[i]);
        Product(slot[st.alphaIn[1]], slot[st.alphaIn[2]], 4 * px.quads, out[3]);
        return;
    }
    for (int i = 0; i < 4; ++i) ToBytes(slot[i < 3 ? colorOut + i : alphaOut], 4 * px.quads, out[i]);
}

}  // namespace gxsw
