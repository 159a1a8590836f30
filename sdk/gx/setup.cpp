// Reads the graphics state into the per-draw set-up of the pixel side, and stops
// with a named panic on features the stand-in does not draw.
#include <cmath>

#include "sdk/gx/efb.h"
#include "sdk/gx/pipeline.h"
#include "sdk/os.h"

namespace gxsw {

namespace {

// Gathers the current graphics state into one DrawSetup for a draw, from viewport and scissor
// through the combiner stages and their textures to depth, alpha, blend and fog. Checks run along
// the way, and a feature that cannot be drawn ends in Unsupported, which panics, so the code after
// a check relies on the supported case. Order matters: the scissor depends on the viewport test,
// the stages on the channel and generator counts, and the early depth test on the depth texture
// mode.
int FactorOf(GXBlendFactor f) {
    switch (f) {
        case GX_BL_ZERO:
        case GX_BL_ONE:
        case GX_BL_SRCALPHA:
        case GX_BL_INVSRCALPHA: return f;
        default: Unsupported("blend factor", f);
    }
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

void Unsupported(const char* what, long value) {
    OSPanic(__FILE__, __LINE__, "GX stand-in: drawing with %s (%ld) is not supported\n", what, value);
    // OSPanic must not return: past this point the behaviour is undefined.
    __builtin_unreachable();
}

void BuildSetup(DrawSetup& s) {
    static u32 serial = 0;
    // Counted up before use, so the first set-up gets 1 and 0 stays free until the counter wraps.
    s.serial = ++serial;
    const host::GXPixelState& p = host::GXPixel();
    const host::GXSettings& g = host::GXState();

    s.format = g.pixelFormat;
    RequireDrawableFormat("drawing");

    // Viewport and the guard band that keeps every visible pixel: at least 4096 pixels
    // around the viewport, wherever the scissor lets pixels through.
    for (int i = 0; i < 6; ++i) s.viewport[i] = g.viewport[i];
    // One bad viewport value clears this: not finite, beyond a million, or a width or height under
    // 1/16, which also keeps the divisions below away from zero. Negative sizes pass.
    bool usable = true;
    for (float v : s.viewport) usable = usable && Finite(v) && std::fabs(v) <= 1.0e6f;
    usable = usable && std::fabs(s.viewport[2]) >= 1.0f / 16 && std::fabs(s.viewport[3]) >= 1.0f / 16;
    // For a width of 640 this is 13.8; half the width, 320, times 13.8 is 4416, or 4096 pixels
    // beyond the edge.
    s.guardX = usable ? 1.0f + 8192.0f / std::fabs(s.viewport[2]) : 0.0f;
    s.guardY = usable ? 1.0f + 8192.0f / std::fabs(s.viewport[3]) : 0.0f;
    s.cull = p.cullMode;
    s.numChans = p.numChans;
    s.numTexGens = p.numTexGens;

    // Scissor in screen pixels, limited to what lands in the frame buffer.
    const int ox = g.scissorBoxOffset[0], oy = g.scissorBoxOffset[1];
    s.offsetX = ox;
    s.offsetY = oy;
    long x0 = g.scissor[0], y0 = g.scissor[1];
    // Far edges are exclusive and taken before the near ones move: left 4, width 20 and offset 10
    // give 10 to 24, not 10 to 30.
    long x1 = x0 + static_cast<long>(g.scissor[2]), y1 = y0 + static_cast<long>(g.scissor[3]);
    if (x0 < ox) x0 = ox;
    if (y0 < oy) y0 = oy;
    if (x1 > ox + static_cast<long>(kEfbWidth)) x1 = ox + static_cast<long>(kEfbWidth);
    if (y1 > oy + static_cast<long>(kEfbHeight)) y1 = oy + static_cast<long>(kEfbHeight);
    // An unusable viewport draws nothing: the scissor is made empty.
    if (!usable) x1 = x0, y1 = y0;
    s.scissor[0] = static_cast<int>(x0);
    s.scissor[1] = static_cast<int>(y0);
    // A scissor wholly outside the frame buffer becomes empty, never negative in size.
    s.scissor[2] = static_cast<int>(x1 > x0 ? x1 : x0);
    s.scissor[3] = static_cast<int>(y1 > y0 ? y1 : y0);

    // Channels: only what is drawn.
    for (int c = 0; c < s.numChans; ++c) {
        // Part c is the channel's colour, c + 2 its alpha.
        for (int part : {c, c + 2}) {
            const host::GXChannelState& ch = p.chan[part];
            // Settings of an unlit part have no effect, so leftovers there must not panic.
            if (!ch.enable || ch.lightMask == 0) continue;
            if (ch.diffuseFn == GX_DF_SIGN) Unsupported("sign diffuse lighting", ch.diffuseFn);
            if (ch.attnFn != GX_AF_NONE) Unsupported("light attenuation", ch.attnFn);
        }
    }
    for (int i = 0; i < s.numTexGens; ++i) {
        const host::GXTexGenState& t = p.texGen[i];
        if (t.func != GX_TG_MTX2x4) Unsupported("texture coordinate generation other than 2x4", t.func);
        if (t.src != GX_TG_NRM && (t.src < GX_TG_TEX0 || t.src > GX_TG_TEX7))
            Unsupported("texture coordinate generation source", t.src);
        if (t.normalize || t.postMtx != GX_PTIDENTITY) Unsupported("post-transform texture matrix", t.postMtx);
    }

    // Combiner: the stages compiled, their textures held until drawn.
    s.numStages = p.numTevStages;
    s.needsTexture = false;
    s.texCoords = s.lodCoords = 0;
    for (int i = 0; i < kSlots; ++i) s.tevStart[i] = 0;
    for (int r = 0; r < 4; ++r) {
        const GXColorS10& c = p.tevReg[r];
        s16* reg = s.tevStart + kSlotPrev + 4 * r;
        reg[0] = c.r, reg[1] = c.g, reg[2] = c.b, reg[3] = c.a;
    }
    s.tevStart[kSlotOne] = 255;
    s.tevStart[kSlotHalf] = 128;
    // Runs over all stages, not just those in use, so that textures held from an earlier draw are
    // let go.
    for (int i = 0; i < GX_MAX_TEVSTAGE; ++i) {
        StageTexture& tex = s.texture[i];
        tex.decoded.reset();
        tex.coord = -1;
        if (i >= s.numStages) continue;
        const host::GXTevStageState& t = p.tev[i];
        CompileStage(p, t, s.numChans, s.tev[i]);
        const u32 map = t.map;
        // The map's range is tested before it indexes texMap. A stage that fails here is still
        // compiled; Combine feeds its texture inputs zeroes.
        if ((map & GX_TEX_DISABLE) || map >= GX_MAX_TEXMAP || t.coord >= GX_MAX_TEXCOORD || !p.texMap[map].loaded ||
            t.coord >= static_cast<u32>(s.numTexGens))
            continue;
        tex.obj = p.texMap[map].obj;
        tex.coord = static_cast<int>(t.coord);
        tex.decoded = Acquire(tex.obj);
        if (!tex.decoded) continue;
        s.needsTexture = true;
        tex.lodMatters = LodMatters(*tex.decoded, tex.obj);
        // One bit per coordinate: coordinate 2 sets 4, and stages sharing it set the same bit.
        s.texCoords = static_cast<u8>(s.texCoords | 1u << t.coord);
        if (tex.lodMatters) s.lodCoords = static_cast<u8>(s.lodCoords | 1u << t.coord);
    }
    // Needs the compiled stages. Combine loads starting values only for the components marked
    // here.
    s.tevRegsRead = RegistersRead(s.tev, s.numStages);
    s.texelTimesColour = false;
    if (s.numStages == 1 && s.tev[0].product && s.texture[0].decoded && s.tev[0].channel >= 0 &&
        p.zTexOp == GX_ZT_DISABLE) {
        const TevStage& st = s.tev[0];
        // The product flag already proves a and d zero. The texel must be b and the colour c, as
        // the rounding is not symmetric: b 100 with c 200 gives 79, the reverse 78.
        bool plain = st.alphaIn[1] == kSlotTex + 3 && st.alphaIn[2] == kSlotRas + 3 && st.texSwap[3] == 3;
        for (int i = 0; i < 3; ++i)
            plain = plain && st.colorIn[1][i] == kSlotTex + i && st.colorIn[2][i] == kSlotRas + i && st.texSwap[i] == i;
        s.texelTimesColour = plain;
    }

    // Pixel operations.
    s.zCompare = p.zCompare;
    s.zUpdate = p.zUpdate;
    s.zFunc = p.zFunc;
    s.zTexOp = p.zTexOp;
    if (s.zTexOp != GX_ZT_DISABLE && p.zTexFormat != GX_TF_Z24X8) Unsupported("depth texture format", p.zTexFormat);
    s.zTexBias = p.zTexBias;
    // A depth texture changes depth after texturing, so the test waits for it.
    s.zEarly = p.zCompBeforeTex && s.zTexOp == GX_ZT_DISABLE;
    s.alphaComp[0] = p.alphaComp0;
    s.alphaComp[1] = p.alphaComp1;
    s.alphaRef[0] = p.alphaRef0;
    s.alphaRef[1] = p.alphaRef1;
    s.alphaOp = p.alphaOp;
    // Two passing tests under XOR would reject the pixel, so only AND and OR qualify.
    s.alphaAlways = (p.alphaComp0 == GX_ALWAYS && p.alphaComp1 == GX_ALWAYS &&
                     (p.alphaOp == GX_AOP_AND || p.alphaOp == GX_AOP_OR));
    s.blend = p.blendType;
    if (s.blend == GX_BM_LOGIC) Unsupported("logic operation blending", p.logicOp);
    // One and zero simply replace the destination. The state's factors are looked at only when
    // blending, so an unsupported one left over in another mode does not panic.
    s.srcFactor = GX_BL_ONE;
    s.dstFactor = GX_BL_ZERO;
    if (s.blend == GX_BM_BLEND) {
        s.srcFactor = FactorOf(p.blendSrc);
        s.dstFactor = FactorOf(p.blendDst);
    }
    s.colorUpdate = p.colorUpdate;
    s.alphaUpdate = p.alphaUpdate;
    s.dstAlpha = p.dstAlphaEnable;
    s.dstAlphaValue = p.dstAlpha;

    s.fog = 0;
    switch (p.fogType) {
        case GX_FOG_NONE: break;
        case GX_FOG_PERSP_LIN: s.fog = 1; break;
        case GX_FOG_ORTHO_LIN: s.fog = 2; break;
        default: Unsupported("exponential fog", p.fogType);
    }
    s.fogStart = p.fogStart;
    s.fogEnd = p.fogEnd;
    s.fogNear = p.fogNear;
    s.fogFar = p.fogFar;
    // A camera whose near plane is not before its far one has no fog to give.
    if (!(Finite(s.fogStart) && Finite(s.fogEnd) && Finite(s.fogNear) && Finite(s.fogFar)) ||
        !(s.fogNear < s.fogFar))
        s.fog = 0;
    s.fogColor[0] = p.fogColor.r;
    s.fogColor[1] = p.fogColor.g;
    s.fogColor[2] = p.fogColor.b;
}

}  // namespace gxsw
