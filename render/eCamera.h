// A camera as the graphics layer sees it: projection, world-to-camera matrix, depth
// range and fog. The orthographic screen camera of the overlays is made here too.
#pragma once
#include "math/eColor.h"
#include "math/mMatrix4.h"

class eCamera {
public:
    enum eProjectionType : int {
        kPerspective = 0,
        kOrthographic = 1,
    };

    // Flags are kept for the renderer; a new camera is an orthographic one over
    // [-1, 1] in both directions, looking along the engine's Y, without fog.
    explicit eCamera(unsigned int flags = 0);

    // A full-screen orthographic camera over the virtual screen (eVideo); answers
    // its half extents.
    void MakeOrtho(float* width, float* height);
    // Orthographic over [-halfWidth, halfWidth] x [-halfHeight, halfHeight], depth [nearZ, farZ].
    void SetOrtho(float halfWidth, float halfHeight, float nearZ, float farZ);
    // Perspective with the vertical field of view in degrees.
    void SetPerspective(float fovY, float aspect, float nearZ, float farZ);

    // Projection type followed by the graphics library's six projection values.
    const float* GetProjection() const { return m_projection; }
    eProjectionType GetProjectionType() const { return static_cast<eProjectionType>(static_cast<int>(m_projection[0])); }

    const mMatrix4& GetWorldToCamera() const { return m_worldToCamera; }
    void SetWorldToCamera(const mMatrix4& m) { m_worldToCamera = m; }
    // The camera placed at a frame (engine axes: X right, Y forward, Z up).
    void SetCameraToWorld(const mOCS& frame);

    float GetNear() const { return m_fNear; }
    float GetFar() const { return m_fFar; }

    bool GetFogEnabled() const { return m_bFog; }
    float GetFogStart() const { return m_fFogStart; }
    float GetFogEnd() const { return m_fFogEnd; }
    const eColor& GetFogColor() const { return m_fogColor; }
    void SetFog(bool enabled, float start, float end, const eColor& colour) {
        m_bFog = enabled;
        m_fFogStart = start;
        m_fFogEnd = end;
        m_fogColor = colour;
    }

    unsigned int GetFlags() const { return m_nFlags; }

    // Engine axes (X right, Y forward, Z up) to the graphics processor's (X right,
    // Y up, Z toward the viewer).
    static const mMatrix4& AxisSwap();

private:
    unsigned int m_nFlags;
    float m_projection[7];
    mMatrix4 m_worldToCamera;
    float m_fNear;
    float m_fFar;
    bool m_bFog = false;
    float m_fFogStart = 0.0f;
    float m_fFogEnd = 1000.0f;
    eColor m_fogColor{255, 255, 255, 255};
};
