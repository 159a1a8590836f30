// Cameras: projection values in the graphics library's six-value form, the
// world-to-camera matrix with the engine-to-graphics axis swap, and fog.
#include "render/eCamera.h"

#include <cmath>

#include "math/mMath.h"
#include "platform/eVideo.h"

eCamera::eCamera(unsigned int flags) : m_nFlags(flags), m_worldToCamera(AxisSwap()), m_fNear(0.0f), m_fFar(1.0f) {
    SetOrtho(1.0f, 1.0f, 0.0f, 1.0f);
}

const mMatrix4& eCamera::AxisSwap() {
    // Rows are the images of the engine's X, Y and Z: X stays, forward goes into
    // the screen (-Z), up becomes Y.
    static const mMatrix4 s_swap = [] {
        mMatrix4 m = mMatrix4::Identity();
        m.row[0] = mVec4(1.0f, 0.0f, 0.0f, 0.0f);
        m.row[1] = mVec4(0.0f, 0.0f, -1.0f, 0.0f);
        m.row[2] = mVec4(0.0f, 1.0f, 0.0f, 0.0f);
        m.row[3] = mVec4(0.0f, 0.0f, 0.0f, 1.0f);
        return m;
    }();
    return s_swap;
}

void eCamera::MakeOrtho(float* width, float* height) {
    float w = 0.0f, h = 0.0f;
    eVideo::GetVirtualWidthHeight(&w, &h, nullptr, false);
    const float hw = 0.5f * w, hh = 0.5f * h;
    // A screen of no size still gets a usable (unit) projection.
    SetOrtho(hw > 0.0f ? hw : 1.0f, hh > 0.0f ? hh : 1.0f, 0.0f, 1.0f);
    m_worldToCamera = AxisSwap();
    if (width) *width = hw;
    if (height) *height = hh;
}

void eCamera::SetOrtho(float halfWidth, float halfHeight, float nearZ, float farZ) {
    // x and y to [-1, 1], depth from -near..-far to -1..0 (the graphics processor's range).
    m_projection[0] = static_cast<float>(kOrthographic);
    m_projection[1] = 1.0f / halfWidth;
    m_projection[2] = 0.0f;
    m_projection[3] = 1.0f / halfHeight;
    m_projection[4] = 0.0f;
    m_projection[5] = -1.0f / (farZ - nearZ);
    m_projection[6] = -farZ / (farZ - nearZ);
    m_fNear = nearZ;
    m_fFar = farZ;
}

void eCamera::SetPerspective(float fovY, float aspect, float nearZ, float farZ) {
    const float cot = 1.0f / std::tan(0.5f * fovY * 0.0174532924f);
    m_projection[0] = static_cast<float>(kPerspective);
    m_projection[1] = cot / aspect;
    m_projection[2] = 0.0f;
    m_projection[3] = cot;
    m_projection[4] = 0.0f;
    m_projection[5] = -nearZ / (farZ - nearZ);
    m_projection[6] = -(farZ * nearZ) / (farZ - nearZ);
    m_fNear = nearZ;
    m_fFar = farZ;
}

void eCamera::SetCameraToWorld(const mOCS& frame) {
    mOCS inverse;
    inverse.Inverse(frame);
    m_worldToCamera.Xform(mMatrix4(inverse), AxisSwap());
}
