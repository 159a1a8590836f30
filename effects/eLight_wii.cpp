// The lights' platform hooks on the console: no stencil and no depth bounds to
// set, and the mapping of a shadow camera's projection into the texture space the
// graphics processor samples shadow maps in.
#include "effects/eLight.h"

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
