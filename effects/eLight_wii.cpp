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

// std::round of a light's share of a channel, 0 to 255, without the library call:
// there a value less its whole part is exact, so the half is found exactly.
u32 RoundShare(float v) {
    const int whole = static_cast<int>(v);
    return static_cast<u32>(whole) + (v - static_cast<float>(whole) >= 0.5f ? 1u : 0u);
}

// Pixels of a row whose points are worked out together, in one loop of a fixed
// count that the compiler can run several at a time.
constexpr int kSpan = 16;

// What stays the same over a light pass: the view's frustum, the camera's axes and
// its offset from the light.
struct PassTerms {
    float n, f, depthScale;
    mVec3 c, X, Y, Z;
};

// The squared distance from the light of the points that a span of pixels of one
// row shows: `side` the pixels' offsets across the view (on the near plane in a
// perspective view), `up` the row's, `z` their stored depths.
template <bool kOrtho>
void SpanDistances(const PassTerms& k, const float* side, float up, const u32* z, float* d2) {
    const float n = k.n, f = k.f;
    for (int i = 0; i < kSpan; ++i) {
        // Below 2^24: the same value as the unsigned depth's, converted the cheap way.
        const float depth = static_cast<float>(static_cast<int>(z[i])) * k.depthScale;
        float ahead, scale;
        if (kOrtho) {
            ahead = n + depth * (f - n);
            scale = 1.0f;
        } else {
            ahead = n / (1.0f - depth * (f - n) / f);
            scale = ahead / n;
        }
        const float lx = side[i] * scale, lz = up * scale;
        const float dx = k.c.x + lx * k.X.x + ahead * k.Y.x + lz * k.Z.x;
        const float dy = k.c.y + lx * k.X.y + ahead * k.Y.y + lz * k.Z.y;
        const float dz = k.c.z + lx * k.X.z + ahead * k.Y.z + lz * k.Z.z;
        d2[i] = dx * dx + dy * dy + dz * dz;
    }
}

}  // namespace

// The graphics processor runs no program that could turn a pixel's depth back into
// the point it shows, so a light-colour pass is lit here, through the processor's
// direct access to the frame buffer: each pixel of the scissor rectangle takes the
// pass colour (the register times the light's colour and intensity) times the
// light's attenuation at its point, full strength inside the inner fraction of the
// radius and falling linearly to nothing at the radius, added to what is there.
// Pixels are worked out a span of a row at a time; only the lit ones have their
// colour read and written.
bool eLight::DrawPassPlatform(eDrawContext& dc, const eCamera& camera, const eViewport& scissor,
                              const eMaterial& pass) {
    const eMaterial::ePlatformData& pd = pass.GetPlatformData();
    if (!pd.lightColour) return false;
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
    // The processor's pixels: the rectangle clipped to the frame buffer.
    const int x0 = scissor.x < 0 ? 0 : scissor.x, y0 = scissor.y < 0 ? 0 : scissor.y;
    const int x1 = scissor.x + scissor.width > GX_MAX_EFB_WIDTH ? GX_MAX_EFB_WIDTH : scissor.x + scissor.width;
    const int y1 = scissor.y + scissor.height > GX_MAX_EFB_HEIGHT ? GX_MAX_EFB_HEIGHT : scissor.y + scissor.height;
    if (x0 >= x1 || y0 >= y1) return true;
    // A pixel shows the point eye + k (side X + ahead Y + up Z) of the camera's axes,
    // with k = ahead / near in a perspective view (side and up on the near plane)
    // and 1 in an orthographic one; its offset from the light is c + k ray.
    const mOCS& eye = camera.GetCameraToWorld();
    const mBasis& axes = eye.basis;
    PassTerms terms;
    terms.n = n;
    terms.f = f;
    // The projection's depth, 0 to 1 from the near to the far plane, turned back
    // into the distance ahead of the eye.
    terms.depthScale = 1.0f / 16777215.0f;
    terms.c = eye.position - k.position;
    terms.X = axes.X;
    terms.Y = axes.Y;
    terms.Z = axes.Z;
    const float radius2 = radius * radius;
    const float du = (r - l) / static_cast<float>(view.width);
    // Each column's offset across the view, once for every row; the last span's
    // pixels past the rectangle are worked out from depth 0 and left alone.
    const int width = x1 - x0, spans = (width + kSpan - 1) / kSpan;
    float side[GX_MAX_EFB_WIDTH + kSpan];
    for (int i = 0; i < spans * kSpan; ++i)
        side[i] = l + (static_cast<float>(x0 + i - view.x) + 0.5f) * du;
    const float red = colour.r, green = colour.g, blue = colour.b;

    for (int y = y0; y < y1; ++y) {
        const float up = t + (static_cast<float>(y - view.y) + 0.5f) / static_cast<float>(view.height) * (b - t);
        for (int s = 0; s < spans; ++s) {
            const int first = x0 + s * kSpan, count = x1 - first < kSpan ? x1 - first : kSpan;
            u32 z[kSpan] = {};
            for (int i = 0; i < count; ++i) GXPeekZ(static_cast<u16>(first + i), static_cast<u16>(y), &z[i]);
            float d2[kSpan];
            if (ortho)
                SpanDistances<true>(terms, side + s * kSpan, up, z, d2);
            else
                SpanDistances<false>(terms, side + s * kSpan, up, z, d2);
            for (int i = 0; i < count; ++i) {
                if (!(d2[i] < radius2)) continue;
                float a = (std::sqrt(d2[i]) - radius) * falloff;
                a = a > 1.0f ? 1.0f : a;
                if (!(a > 0.0f)) continue;
                const u16 px = static_cast<u16>(first + i), py = static_cast<u16>(y);
                u32 argb = 0;
                GXPeekARGB(px, py, &argb);
                const auto add = [a, argb](int shift, float light) {
                    const u32 sum = (argb >> shift & 0xFFu) + RoundShare(light * a);
                    return (sum > 255u ? 255u : sum) << shift;
                };
                GXPokeARGB(px, py, (argb & 0xFF000000u) | add(16, red) | add(8, green) | add(0, blue));
            }
        }
    }
    return true;
}
