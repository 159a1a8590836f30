// The lights' platform hooks on the console: no stencil and no depth bounds to
// set, the mapping of a shadow camera's projection into the texture space the
// graphics processor samples shadow maps in, and the light-colour pass lit pixel
// by pixel from the frame buffer's depth.
#include <cmath>

#include "effects/eLight.h"
#include "math/mFrustum.h"
#include "math/mOCS.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "sdk/gx.h"

void eLight::EnableDepthBounds(eDrawContext&, const eCamera&, bool, float, float) {}

void eLight::SetupStencilMask(eDrawContext&, bool, const eViewport*, bool) {}

void eLight::SetupStencilTest(eDrawContext&) {}

void eLight::DisableStencil(eDrawContext&) {}

void eLight::GetShadowMapScaleOffset(mMatrix4* out) {
    // Row vectors: x' = 0.5 x + 0.5 w and y' = 0.5 w - 0.5 y (texture rows run down),
    // so after the divide x / w and y / w land in [0, 1]; z and w are kept.
    out->row[0] = mVec4(0.5f, 0.0f, 0.0f, 0.0f);
    out->row[1] = mVec4(0.0f, -0.5f, 0.0f, 0.0f);
    out->row[2] = mVec4(0.0f, 0.0f, 1.0f, 0.0f);
    out->row[3] = mVec4(0.5f, 0.5f, 0.0f, 1.0f);
}

namespace {

unsigned char RoundByte(float v) {
    const float r = std::round(v);
    return static_cast<unsigned char>(r < 0.0f ? 0.0f : r > 255.0f ? 255.0f : r);
}

}  // namespace

// The graphics processor runs no program that could turn a pixel's depth back into
// the point it shows, so a light-colour pass is lit here, through the processor's
// direct access to the frame buffer: each pixel of the scissor rectangle takes the
// pass colour (the register times the light's colour and intensity) times the
// light's attenuation at its point, full strength inside the inner fraction of the
// radius and falling linearly to nothing at the radius, added to what is there.
bool eLight::DrawPassPlatform(eDrawContext& dc, const eCamera& camera, const eViewport& scissor,
                              const eMaterial& pass) {
    const eMaterial::ePlatformData& pd = pass.GetPlatformData();
    if (pd.lightingMode != eMaterial::kLightColourMode) return false;
    const eDrawContext::eLightConstants& k = dc.GetLightConstants();
    eColor colour = pd.colors[0];
    colour.Modulate(eColor(RoundByte(k.colour.w * 255.0f), RoundByte(k.colour.x * 255.0f),
                           RoundByte(k.colour.y * 255.0f), RoundByte(k.colour.z * 255.0f)));
    // The radius constant: (1/r, radius, 1 / (radius x fraction - radius)).
    const float radius = k.radius.y, falloff = k.radius.z;
    if (!(radius > 0.0f) || (colour.r | colour.g | colour.b) == 0) return true;

    const eViewport& view = camera.GetViewport();
    if (view.width <= 0 || view.height <= 0) return true;
    const mFrustum& frustum = camera.GetFrustum();
    const bool ortho = frustum.IsOrtho();
    float n, f, l, r, t, b;
    if (ortho)
        frustum.GetOrtho(&n, &f, &l, &r, &t, &b);
    else
        frustum.GetPerspective(&n, &f, &l, &r, &t, &b);
    if (!(f > n) || (!ortho && !(n > 0.0f))) return true;
    // A pixel shows the point eye + k (side X + ahead Y + up Z) of the camera's axes,
    // with k = ahead / near in a perspective view (side and up on the near plane)
    // and 1 in an orthographic one; its offset from the light is c + k ray.
    const mOCS& eye = camera.GetCameraToWorld();
    const mBasis& axes = eye.basis;
    const mVec3 c = eye.position - k.position;
    const float radius2 = radius * radius;
    // The projection's depth, 0 to 1 from the near to the far plane, turned back
    // into the distance ahead of the eye.
    const float depthScale = 1.0f / 16777215.0f;
    const float du = (r - l) / static_cast<float>(view.width);

    for (int y = scissor.y; y < scissor.y + scissor.height; ++y) {
        const float up = t + (static_cast<float>(y - view.y) + 0.5f) / static_cast<float>(view.height) * (b - t);
        for (int x = scissor.x; x < scissor.x + scissor.width; ++x) {
            const float side = l + (static_cast<float>(x - view.x) + 0.5f) * du;
            u32 z = 0;
            GXPeekZ(static_cast<u16>(x), static_cast<u16>(y), &z);
            const float depth = static_cast<float>(z) * depthScale;
            float ahead, scale;
            if (ortho) {
                ahead = n + depth * (f - n);
                scale = 1.0f;
            } else {
                ahead = n / (1.0f - depth * (f - n) / f);
                scale = ahead / n;
            }
            const float lx = side * scale, lz = up * scale;
            const mVec3 d(c.x + lx * axes.X.x + ahead * axes.Y.x + lz * axes.Z.x,
                          c.y + lx * axes.X.y + ahead * axes.Y.y + lz * axes.Z.y,
                          c.z + lx * axes.X.z + ahead * axes.Y.z + lz * axes.Z.z);
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            if (!(d2 < radius2)) continue;
            float a = (std::sqrt(d2) - radius) * falloff;
            a = a > 1.0f ? 1.0f : a;
            if (!(a > 0.0f)) continue;
            u32 argb = 0;
            GXPeekARGB(static_cast<u16>(x), static_cast<u16>(y), &argb);
            const auto add = [a](u32 have, unsigned char light) {
                const u32 sum = have + RoundByte(static_cast<float>(light) * a);
                return sum > 255u ? 255u : sum;
            };
            const u32 red = add(argb >> 16 & 0xFFu, colour.r), green = add(argb >> 8 & 0xFFu, colour.g),
                      blue = add(argb & 0xFFu, colour.b);
            GXPokeARGB(static_cast<u16>(x), static_cast<u16>(y), (argb & 0xFF000000u) | red << 16 | green << 8 | blue);
        }
    }
    return true;
}
