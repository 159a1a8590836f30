// The render-state shadow on the console: every setter compares with the record of
// what the graphics processor was last told and only sends a command on a change;
// reset, save and restore; vertex formats, projections and transforms.
#include "platform/eVideoPlatform.h"

#include <initializer_list>

#include "platform/eVideo.h"
#include "platform/eVideoHooks.h"
#include "sdk/mtx.h"

// Constant-initialised (zero), so both exist before any static start-up uses them.
constinit eVideoPlatform::eRenderStateData eVideoPlatform::s_rstate{};
// Holds one saved record, so a second SaveState before RestoreState replaces the first; saves do
// not nest.
constinit eVideoPlatform::eRenderStateData eVideoPlatform::s_prevState{};
// Depth of the SetTextures calls now running, raised on entry and lowered on exit. A count rather
// than a flag keeps it above zero when one call runs inside another. ResetState and RestoreState
// read it to leave texture work alone in the meantime.
constinit int eVideoPlatform::s_nInsideApplyTex = 0;

namespace {

GXColor ToGX(const eColor& c) { return GXColor{c.r, c.g, c.b, c.a}; }

// Sends the command without touching the record; the caller stores the new state. With GX_BM_NONE
// the source pixel is written as it is, so the factors have no effect.
void NoBlending() { GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR); }

// Lighting off: the vertex colour times the material register, no lights.
void UnlitChannels() {
    // An enabled channel yields material times (ambient plus lights). With the vertex colour as
    // ambient and no light in the mask, that is vertex times material: a vertex value of 128 with
    // a material of 255 stays 128. Disabling the channel would give the material source alone.
    GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanCtrl(GX_ALPHA0, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumChans(1);
}

// A pixel passes when its alpha is at least ref: with ref 128, alpha 128 passes and 127 is
// dropped. The second comparison is GX_ALWAYS under AND, so it adds no condition.
void AlphaCompare(bool enable, unsigned char ref) {
    if (enable) {
        GXSetAlphaCompare(GX_GEQUAL, ref, GX_AOP_AND, GX_ALWAYS, 0);
        // The alpha test must run before depth is written.
        GXSetZCompLoc(GX_FALSE);
    } else {
        // With the test off no pixel is rejected by its alpha, so depth can be compared before
        // texturing and hidden pixels skip that work.
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetZCompLoc(GX_TRUE);
    }
}

// Goes by the flag passed in, not by s.fogEnabled or s.cameraFog, and leaves the record unchanged;
// the callers decide when fog applies and store that themselves.
void ApplyFog(const eVideoPlatform::eRenderStateData& s, bool on) {
    if (on)
        GXSetFog(GX_FOG_LIN, s.fogStart, s.fogEnd, s.fogNear, s.fogFar, ToGX(s.fogColor));
    else
        GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, ToGX(s.fogColor));
}

void LoadAmbientLight(const eColor& colour) {
    GXLightObj light;
    GXInitLightColor(&light, ToGX(colour));
    GXInitLightPos(&light, 0.0f, 0.0f, 0.0f);
    GXInitLightDir(&light, 0.0f, 0.0f, 0.0f);
    // Both coefficient sets are 1, 0, 0, so neither angle nor distance weakens the light.
    GXInitLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    GXLoadLightObjImm(&light, GX_LIGHT0);
}

// Reads the loaded projection back into the shadow.
void TakeProjection() { GXGetProjectionv(eVideoPlatform::s_rstate.projection); }

// Depth runs from 0 to 1. The projection is read back after loading because SetZBiasEnabled and
// SetZBiasDisabled work from the record's seven values, not from a matrix.
void LoadOrtho(float top, float bottom, float left, float right) {
    Mtx44 m;
    MTXOrtho(m, top, bottom, left, right, 0.0f, 1.0f);
    GXSetProjection(m, GX_ORTHOGRAPHIC);
    TakeProjection();
}

}  // namespace

// --- Reset, save, restore ----------------------------------------------------------------------

void eVideoPlatform::ResetState() {
    const GXRenderModeObj& mode = s_renderMode;
    GXSetDispCopySrc(0, 0, mode.fbWidth, mode.efbHeight);
    GXSetDispCopyGamma(GX_GM_1_0);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    SetCopyFilterNormal();
    // The second argument asks for half aspect when the external buffer has fewer lines than the
    // video output: 240 lines on 480 gives GX_TRUE, 480 on 480 gives GX_FALSE.
    GXSetFieldMode(mode.fieldRendering, mode.xfbHeight < mode.viHeight ? GX_TRUE : GX_FALSE);

    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    // Alpha from green: separate alpha textures keep their values there.
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_GREEN);
    // Texture alpha feeds all three colour channels here, while alpha still comes from green as in
    // table 1.
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_GREEN);

    // Clearing the record sends nothing to the hardware. The setters skip a value that equals the
    // record, so the code below mostly calls GX directly and fills in the matching field by hand;
    // going through the setters could leave old hardware state in place.
    s_rstate = eRenderStateData{};
    s_prevState = eRenderStateData{};

    eRenderStateData& s = s_rstate;
    // Every layer generates its coordinate from texture coordinate 0 until told otherwise.
    for (int i = 0; i < kNumStages; ++i) {
        s.texGenType[i] = GX_TG_MTX2x4;
        s.texGenSource[i] = GX_TG_TEX0;
        s.texGenMatrix[i] = GX_IDENTITY;
    }
    // A reset reached from inside a SetTextures call leaves out the coordinate generators, the
    // vertex description and the nested SetTextures at the end.
    const bool applying = s_nInsideApplyTex > 0;
    if (!applying) {
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
        GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
        GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
    }
    // That description is none of the table's: the next SetVertexFormat must send its own.
    s.vertexFormat = kVertexFormatUnknown;

    s.fogStart = 0.0f;
    s.fogEnd = 1000.0f;
    s.fogNear = 0.0f;
    s.fogFar = 1000.0f;
    s.fogColor = eColor(255, 255, 255, 255);
    // While cameraFog is false EnableFog returns at once, so it cannot turn fog on before SetFog
    // has recorded a camera that has it.
    s.cameraFog = false;
    s.fogEnabled = true;
    ApplyFog(s, false);

    s.alphaBlend = false;
    s.blendMode = eBlendModes::kBlendOpaque;
    NoBlending();
    s.zWrite = false;
    s.zTest = false;
    s.zFunc = GX_LEQUAL;
    GXSetZMode(GX_FALSE, GX_LEQUAL, GX_FALSE);
    s.alphaTest = false;
    s.alphaRef = 0;
    AlphaCompare(false, 0);
    s.cullMode = GX_CULL_NONE;
    GXSetCullMode(GX_CULL_NONE);

    const GXColor black = {0, 0, 0, 0};
    GXSetChanMatColor(GX_COLOR0A0, black);
    GXSetTevColor(GX_TEVREG0, black);
    GXSetTevColor(GX_TEVREG1, black);
    s.lighting = false;
    UnlitChannels();
    GXSetChanCtrl(GX_COLOR1A1, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    // Loaded from the record's own value, so a later SetAmbientColor with that same colour is
    // right to skip.
    LoadAmbientLight(s.ambientColor);
    s.colorWrite = true;
    s.alphaWrite = true;
    GXSetColorUpdate(GX_TRUE);
    GXSetAlphaUpdate(GX_TRUE);

    // These stages output zero with their texture lookup switched off, so nothing of an earlier
    // program is left in them.
    for (int i = 0; i < 4; ++i) {
        GXTevStageID stage = static_cast<GXTevStageID>(i);
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
        GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
        GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
        GXSetTevOrder(stage, GX_TEXCOORD0, GX_TEXMAP0 | GX_TEX_DISABLE, GX_COLOR_NULL);
    }
    GXSetNumChans(1);
    GXSetNumTexGens(0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    // A combiner stage gives d + (1 - c) * a + c * b for inputs listed as a, b, c, d. Here that is
    // register 0 times the vertex colour, and register 0 was set to zero above.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_C0, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_A0, GX_CA_RASA, GX_CA_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_1);

    // Last, so that the combiner is the no-texture program the cleared texture
    // cache describes: an untextured material after a reset is then right to skip.
    if (!applying) {
        SetTextures(nullptr, false);
        // SetTextures marks layers 1 and 2 as forgotten, so the entries are put back to null to
        // match the no-texture program just loaded.
        for (const eTexture*& t : s.stageTexture) t = nullptr;
    }
}

// Copies the record only and sends nothing. State changed by direct GX calls is not in the record,
// so RestoreState cannot bring it back.
void eVideoPlatform::SaveState() { s_prevState = s_rstate; }

// Goes back through the setters so that, for most state, only values differing from the current
// record are sent.
void eVideoPlatform::RestoreState(eDrawContext& dc) {
    const eRenderStateData saved = s_prevState;
    // If blending has to be turned on, this first sends the mode still on record; SetBlendMode
    // then replaces it with the saved one if the two differ.
    SetAlphaBlendEnable(saved.alphaBlend);
    SetBlendMode(saved.blendMode);
    SetVertexFormat(saved.vertexFormat);
    SetZMode(saved.zWrite, saved.zTest, saved.zFunc);
    SetMaterialColor(saved.materialColor);
    SetMaterialColor2(saved.materialColor2);
    SetAmbientColor(saved.ambientColor);
    SetAlphaRef(saved.alphaTest, saved.alphaRef);
    EnableLighting(saved.lighting);
    EnableColorWrite(saved.colorWrite);
    EnableAlphaWrite(saved.alphaWrite);
    SetCullMode(saved.cullMode, false);
    if (s_nInsideApplyTex <= 0) {
        // Must come before SetTextures: a changed generator marks its layer as forgotten, so the
        // comparison in SetTextures fails and the program is rebuilt with the new generator.
        for (int i = 0; i < kNumStages; ++i)
            SetTextureMatrixType(i, static_cast<GXTexGenType>(saved.texGenType[i]),
                                 static_cast<GXTexGenSrc>(saved.texGenSource[i]), GX_IDENTITY);
        SetTextures(dc, saved.stageTexture[0], saved.stageTexture[1], saved.stageTexture[2], saved.stageFlag);
    }
    GXSetProjectionv(saved.projection);
    // Copying the whole record last also brings back fields that no call above covers, such as the
    // view. The view reaches the hardware only with the next SetLocalToWorld.
    s_rstate = saved;
}

// --- Blending, depth, alpha test, masks, culling -------------------------------------------------

void eVideoPlatform::PickBlendMode(eBlendModes::eBlendMode mode) {
    switch (mode) {
        case eBlendModes::kBlendOpaque:
            GXSetBlendMode(GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
            break;
        case eBlendModes::kBlendAlpha:
            GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
            break;
        case eBlendModes::kBlendAdditive:
            // Source times its alpha, plus the destination: a source of 200 at alpha 128 over 50
            // gives about 150.
            GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_CLEAR);
            break;
        case eBlendModes::kBlendSubtractive:
            // GX_BM_SUBTRACT takes the source away from the destination, stops at zero and ignores
            // the factors: a source of 100 over 150 leaves 50.
            GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_SRCALPHA, GX_LO_CLEAR);
            break;
        default:
            NoBlending();
            break;
    }
}

void eVideoPlatform::SetAlphaBlendEnable(bool enable) {
    if (s_rstate.alphaBlend == enable) return;
    if (enable)
        PickBlendMode(s_rstate.blendMode);
    else
        NoBlending();
    s_rstate.alphaBlend = enable;
}

// The mode is recorded even while blending is off; SetAlphaBlendEnable picks it up from the record
// when blending is next enabled.
void eVideoPlatform::SetBlendMode(eBlendModes::eBlendMode mode) {
    if (s_rstate.blendMode == mode) return;
    if (s_rstate.alphaBlend)
        PickBlendMode(mode);
    else
        NoBlending();
    s_rstate.blendMode = mode;
}

void eVideoPlatform::SetZMode(bool write, bool test, GXCompare func) {
    eRenderStateData& s = s_rstate;
    if (s.zWrite == write && s.zTest == test && s.zFunc == func) return;
    GXSetZMode(test ? GX_TRUE : GX_FALSE, func, write ? GX_TRUE : GX_FALSE);
    s.zWrite = write;
    s.zTest = test;
    s.zFunc = func;
}

void eVideoPlatform::SetAlphaRef(bool enable, unsigned char ref) {
    eRenderStateData& s = s_rstate;
    if (s.alphaTest == enable && s.alphaRef == ref) return;
    AlphaCompare(enable, ref);
    s.alphaTest = enable;
    s.alphaRef = ref;
}

void eVideoPlatform::EnableColorWrite(bool enable) {
    if (s_rstate.colorWrite == enable) return;
    GXSetColorUpdate(enable ? GX_TRUE : GX_FALSE);
    s_rstate.colorWrite = enable;
}

void eVideoPlatform::EnableAlphaWrite(bool enable) {
    if (s_rstate.alphaWrite == enable) return;
    GXSetAlphaUpdate(enable ? GX_TRUE : GX_FALSE);
    s_rstate.alphaWrite = enable;
}

// Passing force sends the mode even when the record already holds it, for cases where the hardware
// may have been set without going through this method.
void eVideoPlatform::SetCullMode(GXCullMode mode, bool force) {
    if (s_rstate.cullMode == mode && !force) return;
    switch (mode) {
        case GX_CULL_NONE:
        case GX_CULL_FRONT:
        case GX_CULL_BACK: GXSetCullMode(mode); break;
        default: break;
    }
    s_rstate.cullMode = mode;
}

// --- Lighting, material colours, fog ---------------------------------------------------------------

void eVideoPlatform::EnableLighting(bool enable) {
    if (s_rstate.lighting == enable) return;
    if (enable) {
        // Ambient from the vertex colour, lit by the one directional light.
        GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT1, GX_DF_CLAMP, GX_AF_NONE);
        // Alpha has no light in its mask, so lighting changes colour only; alpha stays vertex
        // times material in both branches.
        GXSetChanCtrl(GX_ALPHA0, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetNumChans(1);
    } else {
        UnlitChannels();
    }
    s_rstate.lighting = enable;
}

void eVideoPlatform::SetDirectionalLight(const mVec3& direction, eColor colour) {
    // A point light far back along the direction stands in for a directional one.
    const mMatrix4& v = s_rstate.view;
    // Only the view's first three rows turn the direction; its translation row is left out because
    // a direction has no position. The negative factor puts the light opposite to where it shines:
    // with an identity view, direction (0, 0, -1) gives position (0, 0, 100000). The recorded view
    // must be current when this is called, and a later view change needs a new call.
    float p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = (direction.x * v.row[0][i] + direction.y * v.row[1][i] + direction.z * v.row[2][i]) * -100000.0f;
    GXLightObj light;
    GXInitLightColor(&light, ToGX(colour));
    GXInitLightPos(&light, p[0], p[1], p[2]);
    GXInitLightDir(&light, 0.0f, 0.0f, 0.0f);
    GXInitLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    GXLoadLightObjImm(&light, GX_LIGHT1);
}

void eVideoPlatform::SetAmbientColor(eColor colour) {
    if (s_rstate.ambientColor == colour) return;
    LoadAmbientLight(colour);
    s_rstate.ambientColor = colour;
}

void eVideoPlatform::SetMaterialColor(eColor colour) {
    if (s_rstate.materialColor == colour) return;
    GXSetChanMatColor(GX_COLOR0A0, ToGX(colour));
    s_rstate.materialColor = colour;
}

// Register 2 is what SetTevStages reads as C2 and A2, so this colour scales the layers that are
// added or subtracted.
void eVideoPlatform::SetMaterialColor2(eColor colour) {
    if (s_rstate.materialColor2 == colour) return;
    GXSetTevColor(GX_TEVREG2, ToGX(colour));
    s_rstate.materialColor2 = colour;
}

// Sends the fog on every call without comparing. If no hook is installed, the values already on
// record are used again.
void eVideoPlatform::SetFog(const eCamera& camera) {
    eRenderStateData& s = s_rstate;
    if (eVideoHooks::s_cameraFog) {
        eVideoHooks::eCameraFog fog;
        eVideoHooks::s_cameraFog(camera, &fog);
        s.fogStart = fog.start;
        s.fogEnd = fog.end;
        s.fogColor = fog.colour;
        s.fogNear = fog.nearZ;
        s.fogFar = fog.farZ;
        s.cameraFog = fog.enabled;
    }
    s.fogEnabled = true;
    ApplyFog(s, s.cameraFog);
}

void eVideoPlatform::EnableFog(bool enable) {
    eRenderStateData& s = s_rstate;
    // For a camera without fog the request is dropped and not remembered.
    if (!s.cameraFog || s.fogEnabled == enable) return;
    ApplyFog(s, enable);
    s.fogEnabled = enable;
}

// --- Depth bias ------------------------------------------------------------------------------------

void eVideoPlatform::SetZBiasEnabled(float a, float b, float c) {
    const float denominator = (b + c) * (a + b);
    // A degenerate range has no bias to give; leave the projection alone.
    if (denominator == 0.0f) return;
    // The recorded projection itself stays unbiased, so repeated calls replace the bias instead of
    // adding it up, and SetZBiasDisabled can reload the original. With a, b and c all 1 the
    // denominator is 4 and the bias -0.5, which halves the depth term v[5].
    const float bias = -2.0f * a * c / denominator;
    float v[7];
    for (int i = 0; i < 7; ++i) v[i] = s_rstate.projection[i];
    v[5] *= 1.0f + bias;
    GXSetProjectionv(v);
    s_rstate.zBiasActive = true;
}

void eVideoPlatform::SetZBiasDisabled() {
    if (!s_rstate.zBiasActive) return;
    GXSetProjectionv(s_rstate.projection);
    s_rstate.zBiasActive = false;
}

// --- Vertex formats ----------------------------------------------------------------------------------

void eVideoPlatform::SetVertexFormat(eVertexFormat format) {
    if (s_rstate.vertexFormat == format) return;
    // The old description has to go first, because an attribute left set would still be expected
    // in the vertex data, such as a normal carried over into a format that has none.
    GXClearVtxDesc();
    switch (format) {
        case kVertexIndexed:
        case kVertexIndexedNormal8:
            GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
            // The one-byte normal index makes a vertex 7 bytes long instead of 8, so the drawn
            // data must have been written for the same format.
            GXSetVtxDesc(GX_VA_NRM, format == kVertexIndexed ? GX_INDEX16 : GX_INDEX8);
            GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
            GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
            break;
        case kVertexDirect:
            GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
            GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
            GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
            break;
        case kVertexIndexedNoNormal:
            GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
            GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
            GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
            break;
        case kVertexDirectPosTex:
        case kVertexDirectPosTexF:
            // Both formats share this description, which says only where the data comes from.
            // Component types and scaling belong to the slots that ConfigureVertexFormats fills.
            GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
            GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
            break;
        default:
            // Not a format of the table: the description stays empty.
            break;
    }
    s_rstate.vertexFormat = format;
}

void eVideoPlatform::ConfigureVertexFormats() {
    for (GXVtxFmt slot : {GX_VTXFMT0, GX_VTXFMT1}) {
        GXSetVtxAttrFmt(slot, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
        // Six fraction bits: a stored 64 means 1.0.
        GXSetVtxAttrFmt(slot, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
        GXSetVtxAttrFmt(slot, GX_VA_CLR0, GX_CLR_RGB, GX_RGB565, 0);
        // Twelve fraction bits: 4096 means 1.0, so coordinates reach from -8 to just under 8.
        GXSetVtxAttrFmt(slot, GX_VA_TEX0, GX_TEX_ST, GX_S16, 12);
    }
    for (GXVtxFmt slot : {GX_VTXFMT2, GX_VTXFMT3}) {
        GXSetVtxAttrFmt(slot, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(slot, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(slot, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }
    // Four fraction bits: a stored 16 is one unit, while the texture coordinates of this slot are
    // whole numbers.
    GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_POS, GX_POS_XYZ, GX_S16, 4);
    GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

// --- Projections and transforms ------------------------------------------------------------------------

void eVideoPlatform::SetOrtho() {
    LoadOrtho(1.0f, -1.0f, -1.0f, 1.0f);
    // Set before SetLocalToWorld, which multiplies by the recorded view. This replaces the scene's
    // view, so a caller that goes on drawing in the world has to put it back.
    s_rstate.view = mMatrix4(CameraToAPI());
    SetLocalToWorld(mMatrix4::Identity(), mVec3(1.0f, 1.0f, 1.0f));
}

void eVideoPlatform::SetSystemOrtho(float scale) {
    int width = 0, height = 0;
    eVideo::GetBufferWidthHeight(&width, &height);
    // At 640 by 480 with scale 1 and a pixel aspect of 1, the half sizes are 320 and 240, so one
    // unit is one pixel and the origin lies in the centre. The recorded view is not changed.
    const float hw = 0.5f * static_cast<float>(width) * scale * eVideo::GetPixelAspect();
    const float hh = 0.5f * static_cast<float>(height) * scale;
    LoadOrtho(hh, -hh, -hw, hw);
}

void eVideoPlatform::SetLocalToWorld(const mMatrix4& localToWorld, const mVec3& scale) {
    float out[3][4];
    mMatrix4 mv;
    mv.Xform(localToWorld, s_rstate.view);
    OCSTo34Matrix(mv, out);
    if (scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f) {
        GXLoadPosMtxImm(out, GX_PNMTX0);
        GXLoadNrmMtxImm(out, GX_PNMTX0);
        return;
    }
    // Normals keep the unscaled rotation; positions take the scale.
    mMatrix4 scaled = localToWorld;
    // Scaling rows 0 to 2 stretches the object's own axes. Row 3, the translation, is untouched,
    // so the object is resized where it stands.
    scaled.row[0].Scale(scale.x);
    scaled.row[1].Scale(scale.y);
    scaled.row[2].Scale(scale.z);
    float pos[3][4];
    mMatrix4 smv;
    smv.Xform(scaled, s_rstate.view);
    OCSTo34Matrix(smv, pos);
    GXLoadPosMtxImm(pos, GX_PNMTX0);
    GXLoadNrmMtxImm(out, GX_PNMTX0);
}

// Transposes the matrix: the translation in row 3 becomes the last column, as GX expects, and the
// fourth component of each row is dropped.
void eVideoPlatform::OCSTo34Matrix(const mMatrix4& m, float out[3][4]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = m.row[j][i];
}
