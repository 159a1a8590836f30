// The draw context's render state on the console: a material's state turned into
// the graphics layer's fixed-function set-up (fog, blending, culling, depth, alpha
// test, writes, lighting, texture coordinates and stages), the per-object colour,
// light and environment matrices, and the quad and cube-face helpers.
#include <cmath>

#include "math/mMath.h"
#include "platform/eVertChunk.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eMaterialLayer.h"
#include "render/eRenderEntry.h"
#include "render/eTexCoordGen.h"
#include "render/eTexture.h"

namespace {

using eRS = eMaterialRenderState;

// The texture matrix of stage 0, 1 or 2.
unsigned int StageMatrix(int stage) { return GX_TEXMTX0 + 3u * static_cast<unsigned int>(stage); }

// The texture-blend byte's modes: 0, 1, 2, 3 select 3, 0, 2, 1; anything else 3.
eVideoPlatform::eTextureBlendMode TextureBlendMode(unsigned char byte) {
    static constexpr eVideoPlatform::eTextureBlendMode kModes[4] = {
        eVideoPlatform::kTextureBlendModulate, eVideoPlatform::kTextureBlendAdd,
        eVideoPlatform::kTextureBlendAddSub, eVideoPlatform::kTextureBlendLerp};
    // The byte is unsigned, so this one comparison covers the whole range and a byte of 4 or more
    // cannot index past the table.
    return byte < 4 ? kModes[byte] : eVideoPlatform::kTextureBlendModulate;
}

// A null material reads a shared, default-built set of platform data, so the callers can use the
// fields without testing for null themselves.
const eMaterial::ePlatformData& PlatformData(const eMaterial* material) {
    static const eMaterial::ePlatformData s_default;
    return material ? material->GetPlatformData() : s_default;
}

// Rounds to the nearest whole number and clamps to 0..255 before the cast, because converting an
// out-of-range float to a byte is undefined. 127.5 gives 128, 300 gives 255 and -4 gives 0.
unsigned char RoundByte(float v) {
    const float r = std::round(v);
    return static_cast<unsigned char>(r < 0.0f ? 0.0f : r > 255.0f ? 255.0f : r);
}

}  // namespace

// The engine's back faces are the ones GX counts as front faces, so kCullBackFaces maps to
// GX_CULL_FRONT unless m_bFlippedBFC swaps the two. kCullNone ignores the flag, and an unlisted
// value leaves the previous cull mode in force.
void eDrawContext::SetCullMode(eMaterialRenderState::eCullMode mode) {
    switch (mode) {
        case eRS::kCullBackFaces:
            eVideoPlatform::SetCullMode(m_bFlippedBFC ? GX_CULL_BACK : GX_CULL_FRONT, false);
            break;
        case eRS::kCullFrontFaces:
            eVideoPlatform::SetCullMode(m_bFlippedBFC ? GX_CULL_FRONT : GX_CULL_BACK, false);
            break;
        case eRS::kCullNone: eVideoPlatform::SetCullMode(GX_CULL_NONE, false); break;
        default: break;
    }
}

void eDrawContext::EnableAlphaBlend(bool on) { eVideoPlatform::SetAlphaBlendEnable(on); }

// A decal uses a fixed bias of 0.1, where SetZBiasDepth takes its bias from the caller. The two
// distances matter only when the bias is being turned on.
void eDrawContext::SetZBiasDecal(bool on, float nearDist, float farDist) {
    if (on)
        eVideoPlatform::SetZBiasEnabled(0.1f, nearDist, farDist);
    else
        eVideoPlatform::SetZBiasDisabled();
}

// The second float has no effect on this platform; the bias handed on is a alone.
void eDrawContext::SetZBiasDepth(bool on, float a, float, float nearDist, float farDist) {
    if (on)
        eVideoPlatform::SetZBiasEnabled(a, nearDist, farDist);
    else
        eVideoPlatform::SetZBiasDisabled();
}

// Resolves a controlling state for each override group, sends it to eVideoPlatform, then sets up
// the texture stages and binds the textures. The template must not be null, while material and
// layer may be. It leaves behind m_time, which ApplyStatePlatform reads for sphere-mapped stages,
// so this has to run before that one.
void eDrawContext::ApplyMaterialStatePlatform(const eCamera& camera, int, int vertexFormat, int vertexType, int,
                                              const eMaterial* material, const eMaterialTemplate* tmpl,
                                              const eMaterialLayer* layer) {
    // The template picks the clock: engine time or game time. The seconds go into m_time.x, the
    // one time value handed to the texture coordinate generators.
    const cTimeValue time = tmpl->UsesEngineTime() ? eVideo::s_engineTime : GetGameTime();
    m_time = mVec4(time.GetSeconds(), 0.0f, 0.0f, 0.0f);

    // The state controlling each override group: the layer's, else the material's,
    // else the template's.
    static const eRS s_defaultState;
    // A template without a state of its own falls back to a default-built one, so the lookup below
    // has a state to return in every case.
    const eRS* templateState = tmpl->GetRenderState() ? tmpl->GetRenderState() : &s_defaultState;
    const eRS* materialState = material ? material->GetRenderState() : nullptr;
    const eRS* layerState = layer ? layer->GetRenderState() : nullptr;
    // Each group is looked up on its own, so one draw can mix sources: a layer that overrides only
    // blending still takes its fog from the material or template. The whole state comes back, so
    // the caller should read just the fields belonging to the bit it asked for.
    auto control = [&](unsigned int bit) -> const eRS& {
        if (layerState && layerState->Overrides(bit)) return *layerState;
        if (materialState && materialState->Overrides(bit)) return *materialState;
        return *templateState;
    };
    const eMaterial::ePlatformData& pd = PlatformData(material);

    eVideoPlatform::EnableFog(!control(eRS::kOverrideFog).HasFlag(eRS::kFogOff));
    eVideoPlatform::SetBlendMode(control(eRS::kOverrideBlend).m_nBlendMode);
    // One byte of the material decides the blend mode for all stages; they cannot differ from one
    // another.
    const eVideoPlatform::eTextureBlendMode blend = TextureBlendMode(pd.colorBytes[1]);
    for (int stage = 0; stage < eMaterial::kNumStages; ++stage) eVideoPlatform::SetTextureBlendMode(stage, blend);
    eVideoPlatform::SetMaterialColor2(pd.colors[1]);

    // A layer cannot make two-sided geometry one-sided.
    eRS::eCullMode cull = control(eRS::kOverrideCull).m_nCullMode;
    // The check looks at what would have applied without the layer. If the template says
    // kCullNone, the material does not override culling and the layer asks for kCullBackFaces, the
    // result goes back to kCullNone. The other direction is allowed: a layer may turn one-sided
    // geometry two-sided.
    if (layerState && layerState->Overrides(eRS::kOverrideCull)) {
        const eRS& under =
            materialState && materialState->Overrides(eRS::kOverrideCull) ? *materialState : *templateState;
        if (under.m_nCullMode == eRS::kCullNone) cull = eRS::kCullNone;
    }
    SetCullMode(cull);

    const eRS& depth = control(eRS::kOverrideDepth);
    // Indexed by m_nDepthFunc, so the order of the entries must follow that enumeration. A new
    // value needs both an entry here and a wider range test below.
    static constexpr GXCompare kCompare[6] = {GX_ALWAYS, GX_LESS, GX_LEQUAL, GX_GREATER, GX_GEQUAL, GX_EQUAL};
    // A depth function outside 0 to 5 skips the call, which leaves the previous depth mode in
    // force.
    if (depth.m_nDepthFunc >= 0 && depth.m_nDepthFunc <= 5)
        eVideoPlatform::SetZMode(!depth.HasFlag(eRS::kDepthWriteOff), depth.m_nDepthFunc != eRS::kDepthOff,
                                 kCompare[depth.m_nDepthFunc]);

    const eRS& alpha = control(eRS::kOverrideAlphaTest);
    eVideoPlatform::SetAlphaRef(alpha.HasFlag(eRS::kAlphaTest), alpha.m_nAlphaRef);

    // Only a current bin that asks for a decal bias gets one. The other branch turns the bias off
    // explicitly, so the setting from an earlier decal bin does not carry over. There may be no
    // current bin.
    if (m_pCurrentBin && m_pCurrentBin->GetDecalDepthBias())
        SetZBiasDecal(true, camera.GetNear(), camera.GetFar() / camera.GetFOVScalar());
    else
        eVideoPlatform::SetZBiasDisabled();

    // These flags mean "off", so they are negated: a state with neither flag set writes both
    // colour and alpha.
    const eRS& writes = control(eRS::kOverrideWrites);
    eVideoPlatform::EnableColorWrite(!writes.HasFlag(eRS::kColorWriteOff));
    eVideoPlatform::EnableAlphaWrite(!writes.HasFlag(eRS::kAlphaWriteOff));

    // Lighting needs a vertex format and a vertex type, and is ruled out by lighting modes 2 and 3
    // and by light-pass materials. The same result goes to SetTextures below, so texture set-up
    // and lighting agree.
    const bool lit =
        vertexFormat != 0 && vertexType != 0 && pd.lightingMode != 2 && pd.lightingMode != 3 && !pd.lightColour;
    eVideoPlatform::EnableLighting(lit);

    // The alphaAsColour and addAsEmissive flags are a side channel to SetTextures: they must be
    // filled in for the stages before that call and are cleared straight after it.
    eVideoPlatform::eRenderStateData& rs = eVideoPlatform::s_rstate;
    for (int stage = 0; stage < eMaterial::kNumStages; ++stage) {
        const unsigned char kind = pd.stageKinds[stage];
        rs.alphaAsColour[stage] = kind == eMaterial::kStageAlphaOnly;
        rs.addAsEmissive[stage] = kind == eMaterial::kStageSeparateColor;
        const unsigned int matrix = StageMatrix(stage);
        // Sphere mapping is tested before the generator, so a stage that has both takes its
        // coordinates from the normal. Its generator is not lost: ApplyStatePlatform multiplies it
        // into the stage's matrix.
        if (kind == eMaterial::kStageSphereMap) {
            // The matrix itself follows each object's transform.
            eVideoPlatform::SetTextureMatrixType(stage, GX_TG_MTX2x4, GX_TG_NRM, matrix);
        } else if (const eTexCoordGen* gen = pd.texGens[stage]) {
            // The generator's matrix for the current time goes into the stage's own slot, and the
            // coordinate set-up then points at that slot.
            mMatrix4 m;
            gen->GetTextureMatrix(m_time.x, &m);
            eVideoPlatform::SetTextureMatrix(stage, m, matrix, GX_MTX2x4);
            eVideoPlatform::SetTextureMatrixType(stage, GX_TG_MTX2x4, GX_TG_TEX0, matrix);
        } else {
            // A stage with no generator goes through the identity matrix, so whatever an earlier
            // material left in the stage's slot has no effect.
            eVideoPlatform::SetTextureMatrixType(stage, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        }
    }
    eVideoPlatform::SetTextures(*this, pd.textures[0].Get(), pd.textures[1].Get(), pd.textures[2].Get(), lit);
    // Clearing the flags keeps this material's stage kinds from reaching a later SetTextures call
    // made from elsewhere.
    for (int stage = 0; stage < eMaterial::kNumStages; ++stage)
        rs.alphaAsColour[stage] = rs.addAsEmissive[stage] = false;
}

// Sets what changes from object to object: transform, material colour, light and sphere-map
// matrices. Light-pass materials, lighting mode 3 and unlit vertices each set their colour and
// return early, so the directional light and the sphere-map matrices are reached only by the
// remaining materials.
void eDrawContext::ApplyStatePlatform(const eCamera& camera, const eMaterial* material, const eMaterialTemplate*,
                                      unsigned int, int, int vertexFormat, int vertexType, int) {
    // Only the x component of the scale is used, repeated on the three axes, so scaling is uniform
    // here.
    const float s = m_scale.x;
    eVideoPlatform::SetLocalToWorld(m_localToWorld, mVec3(s, s, s));
    const eMaterial::ePlatformData& pd = PlatformData(material);
    if (pd.lightColour) {
        // The graphics processor runs no program that could read the light's
        // constants: a light's pass material takes the light's colour (its colour
        // times its intensity, as the light's set-up gives it) into its register.
        const mVec4& c = m_lights.colour;
        eColor colour = pd.colors[0];
        // The eColor constructor takes alpha first, hence w ahead of x, y and z. RoundByte clamps
        // bright lights: a channel of 1.5 becomes 382.5 and ends up as 255.
        colour.Modulate(eColor(RoundByte(c.w * 255.0f), RoundByte(c.x * 255.0f), RoundByte(c.y * 255.0f),
                               RoundByte(c.z * 255.0f)));
        eVideoPlatform::SetMaterialColor(colour);
        return;
    }
    // Mode 3 uses the material colour exactly as stored, without the object's opacity or colour.
    if (pd.lightingMode == 3) {
        eVideoPlatform::SetMaterialColor(pd.colors[0]);
        return;
    }
    // Alpha comes first and is full, so modulating by this leaves opacity alone while the colour
    // channels drop to about half.
    static const eColor kHalf(0xFF, 0x80, 0x80, 0x80);
    eColor colour = pd.colors[0];
    colour.ModulateAlpha(m_opacity.x);
    if (vertexType == 0) {
        // Unlit texture maps are drawn at half intensity; the combiner doubles them.
        const eTextureMap* map = dcast<const eTextureMap*>(pd.textures[0].Get());
        // Alpha-only maps are left at full strength, as is a first stage that holds no texture
        // map.
        if (map && map->GetFormat() != eTexture::kFormatAlpha) colour.Modulate(kHalf);
        colour.Modulate(m_colour);
        eVideoPlatform::SetMaterialColor(colour);
        return;
    }
    if (pd.lightingMode == 1) {
        // Mode 1 tints by the object's colour but not by its alpha, which is forced to full here.
        // Opacity has already been applied from m_opacity.
        eColor tint = m_colour;
        tint.a = 0xFF;
        colour.Modulate(tint);
    }
    eVideoPlatform::SetMaterialColor(colour);

    // By this point the vertex type is non-zero, the mode is not 3 and the material is not a light
    // pass. These two tests are the rest of the lit condition in ApplyMaterialStatePlatform, so a
    // light is set just when lighting was enabled; the two must be changed together.
    if (vertexFormat != 0 && pd.lightingMode != 2) {
        mVec3 direction;
        eColor light;
        // The value has two uses: below 1 it selects the fixed light, and from 1 upwards it
        // selects the sun and also serves as the saturation factor k.
        if (m_modelLighting.x < 1.0f) {
            // A fixed light from the viewer's side: (2, 1, -1) / sqrt 6 in camera axes.
            const mBasis& axes = camera.GetCameraToWorld().basis;
            direction = axes.X * 0.8164965f + axes.Y * 0.4082482f - axes.Z * 0.4082482f;
            light = eColor(0, 0xFF, 0xFF, 0xFF);
        } else {
            const float h = camera.GetSunHeading() * kDegToRad;
            const float p = camera.GetSunPitch() * kDegToRad;
            // A unit vector from heading and pitch. Heading 0 and pitch 0 give (0, 1, 0), and
            // heading 90 turns that to (-1, 0, 0). Heading 45 with pitch -70 gives about (-0.242,
            // 0.242, -0.940).
            direction = mVec3(-std::cos(p) * std::sin(h), std::cos(p) * std::cos(h), std::sin(p));
            const mVec3& sun = camera.GetSunColor();
            // The object's alpha dims the sunlight; it does not affect the material's opacity
            // here.
            const float a = static_cast<float>(m_colour.a) / 255.0f;
            float c[3] = {std::round(sun.x * 255.0f) * a, std::round(sun.y * 255.0f) * a,
                          std::round(sun.z * 255.0f) * a};
            const float grey = (c[0] + c[1] + c[2]) / 3.0f;
            const float k = m_modelLighting.x;
            // Moves each channel away from the grey average by k; k = 1 leaves the colour
            // unchanged. With channels 200, 100, 0 and k = 1.5 the average is 100, giving 250, 100
            // and -50, and RoundByte clamps the last to 0.
            light = eColor(0, RoundByte(grey + k * (c[0] - grey)), RoundByte(grey + k * (c[1] - grey)),
                           RoundByte(grey + k * (c[2] - grey)));
        }
        light.Modulate(kHalf);
        eVideoPlatform::SetDirectionalLight(direction, light);
    }

    // Sphere-environment stages: normals into camera space, then to 0..1.
    for (int stage = 0; stage < eMaterial::kNumStages; ++stage) {
        if (pd.stageKinds[stage] != eMaterial::kStageSphereMap) continue;
        mMatrix4 view = camera.GetWorldToCamera();
        // Vectors are rows, so row 3 holds the translation. Resetting it leaves the camera's
        // rotation without its position, since a normal is a direction.
        view.row[3] = mVec4(0.0f, 0.0f, 0.0f, 1.0f);
        mMatrix4 m;
        m.Xform(m_localToWorld, view);
        mMatrix4 scaleBias;
        scaleBias.row[0] = mVec4(0.5f, 0.0f, 0.0f, 0.0f);
        scaleBias.row[1] = mVec4(0.0f, -0.5f, 0.0f, 0.0f);
        scaleBias.row[2] = mVec4(0.0f, 0.0f, 1.0f, 0.0f);
        // Row 3 adds the offset after rows 0 and 1 have halved the range: x from -1 to 1 becomes 0
        // to 1, while y is negated, so 1 becomes 0 and -1 becomes 1.
        scaleBias.row[3] = mVec4(0.5f, 0.5f, 0.0f, 1.0f);
        // The destination is also an operand, here and in the generator step below, so Xform has
        // to keep supporting that.
        m.Xform(m, scaleBias);
        // The generator is applied after the mapping to 0..1, so it works on finished texture
        // coordinates.
        if (const eTexCoordGen* gen = pd.texGens[stage]) {
            mMatrix4 g;
            gen->GetTextureMatrix(m_time.x, &g);
            m.Xform(m, g);
        }
        // This is the slot that ApplyMaterialStatePlatform pointed the stage at, so both must go
        // on using StageMatrix.
        eVideoPlatform::SetTextureMatrix(stage, m, StageMatrix(stage), GX_MTX2x4);
    }
}

// --- Quads and cube faces ------------------------------------------------------------------------

void eDrawContext::DrawQuad(const eCamera& camera, const eMaterial* material, const eViewport& viewport, int x, int y,
                            bool) {
    // x and y move the viewport without resizing it. The quad then covers the moved viewport with
    // the whole texture.
    const eViewport v(viewport.x + x, viewport.y + y, viewport.width, viewport.height);
    DrawQuad(camera, material, v, mVec2(0.0f, 0.0f), mVec2(1.0f, 1.0f));
}

// Replaces the context's transform, scale, camera, viewport and scissor and does not restore them,
// so a caller that goes on drawing a scene must set its own again. Opacity and colour are not
// reset, unlike in DrawCubeFace, so the values set earlier stay in force. A null material changes
// nothing.
void eDrawContext::DrawQuad(const eCamera&, const eMaterial* material, const eViewport& v, const mVec2& uv,
                            mVec2 size) {
    if (!material) return;
    m_localToWorld = mMatrix4::Identity();
    m_instanceValue = mVec4(0.0f, 0.0f, 0.0f, 0.0f);
    m_scale = mVec4(1.0f, 1.0f, 1.0f, 0.0f);
    // The size of one pixel as a fraction of the viewport: 640 by 480 gives 0.0015625 and about
    // 0.00208. An empty dimension gives 0 instead of a division by zero.
    m_texelSize = mVec4(v.width ? 1.0f / static_cast<float>(v.width) : 0.0f,
                        v.height ? 1.0f / static_cast<float>(v.height) : 0.0f, 0.0f, 0.0f);

    // The unit square seen straight on: x across, z up, halfway between the planes.
    eCamera quad;
    mFrustum square;
    square.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    quad.SetFrustum(square);
    quad.SetViewport(&v, false);
    // With an identity local-to-world matrix, the camera's world-to-projection is also the
    // local-to-projection.
    m_orthoLocalToProjection = quad.GetWorldToProjection();
    SetCamera(quad);
    SetViewport(&v);
    SetScissor(&v);

    const eMaterialLayer* layer = material->GetLayer();
    // Set on or off for each quad, so the previous draw's setting does not leak in. A material
    // without a layer turns it off.
    EnableAlphaBlend(layer && layer->IsAlphaBlendForced());
    const eState state(*this, quad, material, material->GetTemplate(), GetDefaultRenderPassIndex(), 0, 0,
                       material->GetPixelFormat(), layer, 7, 0);
    ApplyMaterialState(state);
    ApplyConstantState(state);

    eVertChunk chunk;
    if (!chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition | eVertChunk::kColor | eVertChunk::kTexCoord, 0))
        return;
    static constexpr float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const float offset = eVideo::GetCenterTexelOffset();
    for (const auto& c : kCorners) {
        chunk.AddPosition(mVec3(c[0], 0.5f, c[1]));
        chunk.AddColor(0xFFFFFFFFu);
        // The v coordinate runs opposite to z: the bottom corners, at z = 0, take uv.y + size.y
        // and the top ones take uv.y. The centre-texel offset is added to both coordinates.
        chunk.AddTexCoord(mVec2(uv.x + c[0] * size.x + offset, uv.y + (1.0f - c[1]) * size.y + offset));
    }
    chunk.End();
    chunk.Draw(*this);
}

// Draws the whole cube through a camera turned to one face. Like DrawQuad it replaces the
// context's camera and transform without restoring them, but it also resets opacity and colour, so
// values from an earlier object do not tint the face.
void eDrawContext::DrawCubeFace(const eCamera&, const eMaterial* material, int face, const eViewport& viewport) {
    if (!material) return;
    mBasis basis;
    mVec3 position;
    eTextureCube::GetFaceBasis(face, &basis, &position, viewport.width);
    eCamera cube;
    cube.SetViewport(&viewport, false);
    // A 90 degree view spans -1 to 1 at a distance of 1, which is one face of the cube seen from
    // the origin. The planes at 0.001 and 2 enclose that distance.
    cube.SetFOV(90.0f, 0.001f, 2.0f);
    cube.SetCameraToWorld(mOCS(position, basis), true, false);
    SetCamera(cube);
    SetViewport(&viewport);
    SetScissor(&viewport);
    m_localToWorld = mMatrix4::Identity();
    m_scale = mVec4(1.0f, 1.0f, 1.0f, 0.0f);
    SetOpacity(1.0f);
    SetColor(eColor(0xFF, 0xFF, 0xFF, 0xFF));

    // The cube is seen from inside. The flip has to be in place before the material state is
    // applied, because SetCullMode reads the flag at that moment, and the object must live until
    // the draw is done.
    eFlipBFCMode flip(*this, true);
    const eState state(*this, cube, material, material->GetTemplate(), GetDefaultRenderPassIndex(), 0, 0,
                       material->GetPixelFormat(), material->GetLayer(), 7, 0);
    ApplyMaterialState(state);
    ApplyConstantState(state);

    // The six faces of the cube from -1 to 1, each as a quad.
    static constexpr float kFaces[6][4][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}},
        {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
    };
    // Shared by the six faces, so each face lists its corners in the same order: the first two lie
    // on the edge with v = 1, the last two on the edge with v = 0.
    static constexpr float kUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    eVertChunk chunk;
    if (!chunk.Begin(eVertChunk::kQuads, 6, 0, eVertChunk::kPosition | eVertChunk::kColor | eVertChunk::kTexCoord, 0))
        return;
    for (const auto& f : kFaces)
        for (int i = 0; i < 4; ++i) {
            chunk.AddPosition(mVec3(f[i][0], f[i][1], f[i][2]));
            chunk.AddColor(0xFFFFFFFFu);
            chunk.AddTexCoord(mVec2(kUV[i][0], kUV[i][1]));
        }
    chunk.End();
    chunk.Draw(*this);
}
