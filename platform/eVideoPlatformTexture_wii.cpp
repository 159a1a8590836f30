// Texture stages on the console: each material layer becomes one or two combiner
// stages, a texture map and a coordinate generator; the program ends with the
// vertex-colour modulation and, when asked, the emissive add. A material whose
// textures repeat costs nothing.
#include "platform/eVideoPlatform.h"

#include "platform/eVideoHooks.h"

namespace {

// The address of this marks a forgotten cache entry; it is never dereferenced.
constinit const char s_forgottenMark = 0;

eVideoPlatform::eRenderStateData& S() { return eVideoPlatform::s_rstate; }

// These three name the next free stage, coordinate and map. The answers change once NextStage,
// AddTexGen or NextMap has run, so a stage is set up completely before its counters move.
GXTevStageID Stage() { return static_cast<GXTevStageID>(S().curTevStage); }
GXTexCoordID Coord() { return static_cast<GXTexCoordID>(S().curTexCoord); }
GXTexMapID Map() { return static_cast<GXTexMapID>(S().curTexMap); }

bool ValidLayer(int stage) { return stage >= 0 && stage < eVideoPlatform::kNumStages; }

// The combiner has sixteen stages and eight maps and coordinates; a program that
// would run past them is not extended.
bool RoomFor(int stages, int maps) {
    // With 15 stages in use, one more fits but two do not. A free coordinate is required even when
    // no map is asked for.
    return S().curTevStage + stages <= GX_MAX_TEVSTAGE && S().curTexMap + maps <= GX_MAX_TEXMAP &&
           S().curTexCoord < GX_MAX_TEXCOORD;
}

// The scale applies to colour only; alpha is always taken at scale 1. Results are clamped.
void Ops(GXTevStageID stage, GXTevOp colourOp, GXTevOp alphaOp, GXTevScale colourScale, GXTevRegID out) {
    GXSetTevColorOp(stage, colourOp, GX_TB_ZERO, colourScale, GX_TRUE, out);
    GXSetTevAlphaOp(stage, alphaOp, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, out);
}

void NextStage() {
    ++S().curTevStage;
    ++S().numTevStages;
}

void NextMap() { ++S().curTexMap; }

// The layer's coordinate generator, after its stages.
void AddTexGen(int layer) {
    // Runs once per layer, after GXSetTevOrder has named Coord() for its stages. Moving the
    // counter earlier would point those stages at the next layer's coordinate.
    eVideoPlatform::eRenderStateData& s = S();
    GXSetTexCoordGen(Coord(), static_cast<GXTexGenType>(s.texGenType[layer]),
                     static_cast<GXTexGenSrc>(s.texGenSource[layer]), static_cast<u32>(s.texGenMatrix[layer]));
    ++s.curTexCoord;
    ++s.numTexGens;
}

void ClearCounters() {
    eVideoPlatform::eRenderStateData& s = S();
    s.numTevStages = s.numTexGens = s.curTevStage = s.curTexMap = s.curTexCoord = 0;
}

// Stage 0 passes the vertex colour; coordinate 0 is generated from texture coordinate 0.
void PassVertexColour() {
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    Ops(GX_TEVSTAGE0, GX_TEV_ADD, GX_TEV_ADD, GX_CS_SCALE_1, GX_TEVPREV);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
}

void SetCounts() {
    // PassVertexColour does not raise the stage counter, yet its stage has to run, so a count of
    // zero is sent as one.
    const int stages = S().numTevStages < 1 ? 1 : S().numTevStages;
    GXSetNumTevStages(static_cast<u8>(stages));
    GXSetNumTexGens(static_cast<u8>(S().numTexGens));
}

// The mark has to be ruled out as well as null, since RestoreState can hand back a saved entry
// that was forgotten.
bool IsTexture(const eTexture* t) { return t && t != eVideoPlatform::ForgottenTexture(); }

}  // namespace

// Null already means "no texture", so a forgotten entry needs a value of its own. It differs from
// null and from the address of a real texture, which makes the next SetTextures with either of
// them rebuild.
const eTexture* eVideoPlatform::ForgottenTexture() { return reinterpret_cast<const eTexture*>(&s_forgottenMark); }

void eVideoPlatform::ForgetStageTexture(int stage) {
    if (ValidLayer(stage)) s_rstate.stageTexture[stage] = ForgottenTexture();
}

void eVideoPlatform::ForgetStageTextures() {
    for (int i = 0; i < kNumStages; ++i) ForgetStageTexture(i);
}

// Only recorded here. SetTevStages reads it while building the layer, so it has to be set before
// that.
void eVideoPlatform::SetTextureBlendMode(int stage, eTextureBlendMode mode) {
    if (ValidLayer(stage)) s_rstate.textureBlend[stage] = mode;
}

void eVideoPlatform::SetTextureMatrixType(int stage, GXTexGenType type, GXTexGenSrc source, unsigned int matrix) {
    if (!ValidLayer(stage)) return;
    eRenderStateData& s = s_rstate;
    if (s.texGenType[stage] == type && s.texGenSource[stage] == source &&
        s.texGenMatrix[stage] == static_cast<int>(matrix))
        return;
    s.texGenType[stage] = type;
    s.texGenSource[stage] = source;
    s.texGenMatrix[stage] = static_cast<int>(matrix);
    // The generator is sent only when the program is built, by AddTexGen, so the cached layer is
    // dropped to make the next SetTextures rebuild.
    ForgetStageTexture(stage);
}

void eVideoPlatform::SetTextureMatrix(int stage, const mMatrix4& m, unsigned int matrixId, GXTexMtxType type) {
    if (!ValidLayer(stage)) return;
    float out[3][4];
    OCSTo34Matrix(m, out);
    // Loaded at once and without a comparison. Generators refer to a matrix by its id, so new
    // contents take effect without rebuilding the program.
    GXLoadTexMtxImm(out, matrixId, type);
    s_rstate.textureMatrix[stage] = m;
    s_rstate.textureMatrixType[stage] = type;
}

void eVideoPlatform::SetTevStages(int stage, _GXTexObj* texture, bool textureAlpha) {
    // An early return leaves the counters alone, so the caller can tell from the stage count that
    // no layer was added.
    if (!texture || !ValidLayer(stage) || !RoomFor(1, 1)) return;
    const GXTevStageID tev = Stage();
    GXSetTevColorS10(GX_TEVREG0, GXColorS10{0, 0, 0, 0});
    GXLoadTexObj(texture, Map());
    // The preset only gives a starting point; the input and operation calls below replace its
    // settings.
    GXSetTevOp(tev, GX_MODULATE);
    GXSetTevSwapMode(tev, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXTevOp op = GX_TEV_ADD;
    if (stage == 0) {
        // Texture times vertex colour: 200 with a vertex value of 128 gives about 100. The
        // multiplication is part of this stage because the single-texture program has no closing
        // one.
        GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
        if (textureAlpha) {
            GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
        } else {
            // Without texture alpha a constant 1 takes its place, so the result is the vertex
            // alpha alone.
            GXSetTevKAlphaSel(tev, GX_TEV_KASEL_1);
            GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_KONST, GX_CA_RASA, GX_CA_ZERO);
        }
    } else {
        switch (s_rstate.textureBlend[stage]) {
            case kTextureBlendAdd:
                GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_TEXC, GX_CC_C2, GX_CC_CPREV);
                break;
            case kTextureBlendLerp:
                // The texture's own alpha is the weight: at 0 the earlier layers show unchanged,
                // at full alpha the texture covers them.
                GXSetTevColorIn(tev, GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
                break;
            default:
                // The single-texture form subtracts for every other mode.
                GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_TEXC, GX_CC_C2, GX_CC_CPREV);
                // GX_TEV_SUB takes the product away from the last input, giving the earlier result
                // minus texture times C2.
                op = GX_TEV_SUB;
                break;
        }
        GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    }
    Ops(tev, op, GX_TEV_ADD, GX_CS_SCALE_1, GX_TEVPREV);
    GXSetTevOrder(tev, Coord(), Map(), GX_COLOR0A0);
    NextStage();
    NextMap();
    AddTexGen(stage);
}

void eVideoPlatform::SetTevStages(int stage, _GXTexObj* colour, _GXTexObj* alpha, bool alphaSwap, bool useAlpha) {
    if ((!colour && !alpha) || !ValidLayer(stage)) return;
    const int needed = (colour ? 1 : 0) + (alpha ? 1 : 0);
    // Room is checked for both stages together, so a layer is built whole or left out and never
    // ends up with colour but no alpha.
    if (!RoomFor(needed, needed)) return;
    const eTextureBlendMode blend = s_rstate.textureBlend[stage];

    if (colour) {
        const GXTevStageID tev = Stage();
        GXLoadTexObj(colour, Map());
        GXSetTevOp(tev, GX_MODULATE);
        GXSetTevSwapMode(tev, GX_TEV_SWAP0, GX_TEV_SWAP0);
        GXTevRegID out = GX_TEVPREV;
        if (s_rstate.addAsEmissive[stage]) {
            // Kept aside in register 0 and added after the modulation.
            GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
            GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
            out = GX_TEVREG0;
        } else if (stage == 0) {
            GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
            GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
            // Clears the emissive register at the start of a material. Layers are applied from 0
            // upwards, so this does not wipe what a later emissive layer stores.
            GXSetTevColorS10(GX_TEVREG0, GXColorS10{0, 0, 0, 0});
        } else {
            switch (blend) {
                case kTextureBlendAdd:
                case kTextureBlendAddSub:
                    // Both modes add colour. They part only in the separate alpha stage below,
                    // where kTextureBlendAddSub subtracts.
                    GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_TEXC, GX_CC_C2, GX_CC_CPREV);
                    if (useAlpha)
                        GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_TEXA, GX_CA_A2, GX_CA_APREV);
                    else
                        GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
                    break;
                case kTextureBlendLerp:
                    // The weight is the alpha left by the earlier stages, not this texture's: at
                    // an alpha of 64 about a quarter of the result comes from this texture.
                    GXSetTevColorIn(tev, GX_CC_CPREV, GX_CC_TEXC, GX_CC_APREV, GX_CC_ZERO);
                    GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
                    break;
                default:
                    // Every other mode multiplies the earlier result by this texture.
                    GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO);
                    if (useAlpha)
                        GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO);
                    else
                        GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
                    break;
            }
        }
        Ops(tev, GX_TEV_ADD, GX_TEV_ADD, GX_CS_SCALE_1, out);
        // No vertex colour is read here; SetTextures multiplies it in once, after the last layer.
        GXSetTevOrder(tev, Coord(), Map(), GX_COLOR_NULL);
        NextStage();
        NextMap();
    }

    if (alpha) {
        const GXTevStageID tev = Stage();
        GXLoadTexObj(alpha, Map());
        GXSetTevOp(tev, GX_MODULATE);
        // Both tables deliver green as alpha, which is what GX_CA_TEXA reads below.
        GXSetTevSwapMode(tev, GX_TEV_SWAP0, alphaSwap ? GX_TEV_SWAP2 : GX_TEV_SWAP1);
        GXTevOp alphaOp = GX_TEV_ADD;
        if (stage == 0) {
            // With no colour texture there is no earlier result to pass on, so layer 0 starts from
            // white and the vertex colour alone tints it.
            GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, colour ? GX_CC_CPREV : GX_CC_ONE);
            GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
        } else {
            GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
            switch (blend) {
                case kTextureBlendAdd:
                    GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_TEXA, GX_CA_A2, GX_CA_APREV);
                    break;
                case kTextureBlendLerp:
                    GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
                    break;
                case kTextureBlendAddSub:
                    GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_TEXA, GX_CA_A2, GX_CA_APREV);
                    alphaOp = GX_TEV_SUB;
                    break;
                default:
                    GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO);
                    break;
            }
        }
        Ops(tev, GX_TEV_ADD, alphaOp, GX_CS_SCALE_1, GX_TEVPREV);
        GXSetTevOrder(tev, Coord(), Map(), GX_COLOR_NULL);
        NextStage();
        NextMap();
    }

    // The colour and alpha stages share one coordinate, so the generator is added once for both.
    AddTexGen(stage);
}

// Builds a one-texture program outside the material cache. With a null texture no stage is added
// and the vertex colour is passed through instead. Forgetting layers 1 and 2 is enough to stop a
// false match, as the material overload skips only when all three layers agree.
void eVideoPlatform::SetTextures(_GXTexObj* texture, bool textureAlpha) {
    ++s_nInsideApplyTex;
    ClearCounters();
    SetTevStages(0, texture, textureAlpha);
    if (s_rstate.numTevStages == 0) PassVertexColour();
    SetCounts();
    // The program no longer belongs to the cached material.
    ForgetStageTexture(1);
    ForgetStageTexture(2);
    --s_nInsideApplyTex;
}

void eVideoPlatform::SetTextures(eDrawContext& dc, const eTexture* t0, const eTexture* t1, const eTexture* t2,
                                 bool flag) {
    eRenderStateData& s = s_rstate;
    // Depends on the setters above forgetting a layer whenever its generator changes; otherwise an
    // unchanged set of textures would keep the old program.
    if (s.stageTexture[0] == t0 && s.stageTexture[1] == t1 && s.stageTexture[2] == t2 && s.stageFlag == flag) return;

    ++s_nInsideApplyTex;
    ClearCounters();
    const eTexture* layers[kNumStages] = {t0, t1, t2};
    for (int i = 0; i < kNumStages; ++i)
        if (IsTexture(layers[i]) && eVideoHooks::s_applyTexture) eVideoHooks::s_applyTexture(dc, *layers[i], i);

    if (s.numTevStages == 0) {
        PassVertexColour();
    } else if (RoomFor(1, 0)) {
        // The layers' result times the vertex colour, doubled so that grey vertices are neutral.
        const GXTevStageID tev = Stage();
        GXSetTevOrder(tev, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevColorIn(tev, GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO);
        GXSetTevAlphaIn(tev, GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO);
        // The doubling covers colour only: a result of 100 with a vertex value of 128 stays about
        // 100, while a vertex alpha of 128 halves the alpha.
        Ops(tev, GX_TEV_ADD, GX_TEV_ADD, GX_CS_SCALE_2, GX_TEVPREV);
        NextStage();
        bool emissive = false;
        // One flagged layer is enough, because all emissive layers write to the same register.
        for (bool e : s.addAsEmissive) emissive = emissive || e;
        if (emissive && RoomFor(1, 0)) {
            const GXTevStageID add = Stage();
            GXSetTevOrder(add, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
            // With the third input zero the first passes whole, so this is register 0 plus the
            // modulated result. Adding it after the modulation keeps dark vertices from dimming
            // it.
            GXSetTevColorIn(add, GX_CC_C0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
            GXSetTevAlphaIn(add, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
            Ops(add, GX_TEV_ADD, GX_TEV_ADD, GX_CS_SCALE_1, GX_TEVPREV);
            NextStage();
        }
    }
    SetCounts();
    // Stored after the layers are applied, so a forget mark set while they were being built does
    // not outlive the build.
    s.stageTexture[0] = t0;
    s.stageTexture[1] = t1;
    s.stageTexture[2] = t2;
    s.stageFlag = flag;
    --s_nInsideApplyTex;
}
