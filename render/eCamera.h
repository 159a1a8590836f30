// A view: the frustum in camera space and in the world, the camera-to-world frame,
// the projection matrices (rebuilt on demand), the viewport it draws into, the
// surroundings it carries to drawing (fog, sun, environment, sky), the room it
// stands in and its camera-effect slots. Cameras are plain values: the draw context
// copies one into every view.
#pragma once
#include "core/cBitmask.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "math/eColor.h"
#include "math/mFrustum.h"
#include "math/mMatrix4.h"
#include "render/eCameraEffectMgr.h"
#include "platform/eViewport.h"

class eRoom;
class eSky;
class eTexture;
class eWorld;

class eCamera {
public:
    enum eFlags : unsigned int {
        kFlagFog = 0x2,
        kFlagDirty = 0x4,         // the matrices are out of date
        kFlagNearFade = 0x10,     // geometry fades out close to the near plane
        kFlagCameraToWorld = 0x20,
        kFlagViewportAspect = 0x40,  // the viewport's aspect ratio shapes the field of view
    };

    static constexpr int kNumEnvTextures = 4;
    // Used when there is no engine configuration.
    static constexpr float kDefaultFOV = 75.0f;
    static constexpr float kDefaultNear = 0.05f;
    static constexpr float kDefaultFar = 600.0f;

    explicit eCamera(unsigned int flags = 0);
    eCamera(const eCamera&) = default;
    eCamera& operator=(const eCamera&) = default;

    // Back to a fresh camera with the given flags (plus matrices out of date): the
    // whole frame buffer, the configured field of view, at the origin, no fog, no
    // sun, no environment, no effects, every camera-mask bit.
    void Reset(unsigned int flags);
    // Fog, sun, environment colours and vectors and the renderer variables.
    void CopyEnvironment(const eCamera& other);

    // --- Projection and field of view ---
    // Horizontal and vertical fields from GetAdjustedFOV, then SetFrustum.
    void SetFOV(float fov, float nearDist, float farDist);
    void SetDefaultFOV();
    // The given field of view goes to the wider side: aspect 1, or with flag 0x40 the
    // viewport's width x the pixel aspect / its height (1 for an empty viewport).
    void GetAdjustedFOV(float fov, float* hfov, float* vfov, float nearDist) const;
    // Camera-space frustum; the world frustum follows, the matrices go out of date.
    void SetFrustum(const mFrustum& frustum);
    const mFrustum& GetFrustum() const { return m_frustum; }
    const mFrustum& GetWorldFrustum() const { return m_worldFrustum; }
    void UpdateFOVScalar();
    float GetFOVScalar() const { return m_fFOVScalar; }
    void SetNearFar(float nearDist, float farDist);
    float GetNear() const { return m_frustum.plane[mFrustum::kNear].d; }
    float GetFar() const { return -m_frustum.plane[mFrustum::kFar].d; }
    void GetNearFar(float* nearDist, float* farDist) const {
        *nearDist = GetNear();
        *farDist = GetFar();
    }
    // Null is the whole frame buffer; with adjust the frustum is reshaped to it.
    void SetViewport(const eViewport* viewport, bool adjust);
    const eViewport& GetViewport() const { return m_viewport; }
    void AdjustFrustum();
    float GetOrthoZoom() const;
    // An orthographic frustum whose wider side is zoom, keeping near and far.
    void SetOrtho(float zoom);
    // The screen camera of 2-D drawing: half the frame buffer each way (the pixel
    // aspect widening or heightening it), depth 0 to 1, at the origin, no fog.
    void MakeOrtho(float* halfWidth, float* halfHeight);
    bool IsOrtho() const { return m_frustum.IsOrtho(); }

    // --- Matrices (row vectors: a point is multiplied from the left) ---
    // The projection for the frustum's extents, depth from near to far to -1..1.
    static void GetProjection(const mFrustum& frustum, mMatrix4* out);
    // From camera-to-world C and projection P: world-to-projection, world-to-camera
    // (C inverted, then s_cameraToAPI) and camera-to-projection.
    static void CalculateWorldToCamera(const mOCS& cameraToWorld, const mMatrix4& projection, mMatrix4* worldToProj,
                                       mMatrix4* worldToCamera, mMatrix4* cameraToProj);
    // Takes depth 0..1 back to view space, with w scaled by -(far - near).
    static void GetInvZProjection(float nearDist, float farDist, bool ortho, mMatrix4* out);
    static void MakeTextureProjection(const mFrustum& frustum, bool ortho, mMatrix4* out);
    // Viewing-camera projection space to the projector's texture coordinates.
    static void MakeTextureProjectionMatrix(mMatrix4* out, mMatrix4* projectionOut, const mOCS& cameraToWorld,
                                            const mOCS& projectorFrame, const mFrustum& projectorFrustum, bool ortho,
                                            const mVec2& scaleAdjust, const mVec2& offsetAdjust);
    void UpdateWorldToProj() const;
    const mMatrix4& GetProjection() const;
    const mMatrix4& GetWorldToProjection() const;
    const mMatrix4& GetWorldToCamera() const;
    const mMatrix4& GetCameraToProjection() const;

    // Engine camera axes (x right, y the view direction, z up) to the projection's
    // (x right, y up, looking down -z): (x, y, z) becomes (x, z, -y).
    static const mOCS s_cameraToAPI;

    // --- Placement ---
    // The flag sets or clears 0x20; with locate, a camera in a world looks its room up.
    void SetCameraToWorld(const mOCS& cameraToWorld, bool flag, bool locate);
    const mOCS& GetCameraToWorld() const { return m_cameraToWorld; }
    // The inverse of the world-to-camera of a camera at cameraToWorld: the projection
    // API's camera space back to the world.
    static mOCS GetAPIToWorld(const mOCS& cameraToWorld);
    const mVec3& GetPosition() const { return m_cameraToWorld.position; }
    // 0 for an orthographic camera; otherwise the distance (times the FOV scalar).
    float GetDistanceTo(const mVec3& p) const;
    float GetFOVDistanceTo(const mVec3& p) const;
    // Screen units from the centre; a zero size means the viewport's virtual size.
    bool XformWorldToScreen(const mVec3& p, mVec3* out, float width = 0.0f, float height = 0.0f) const;
    void XformScreenToWorld(const mVec2& p, mVec3* out, float width = 0.0f, float height = 0.0f) const;
    mVec3 GetWorldToScreenScale() const { return mVec3(1.0f, 1.0f, 1.0f); }
    void Update(cTimeValue) {}

    // --- Accessors ---
    unsigned int GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned int on, unsigned int off) { m_nFlags = on | (m_nFlags & ~off); }
    unsigned int GetCullType() const { return m_nCullType; }
    void SetCullType(unsigned int cullType) { m_nCullType = cullType; }

    bool GetFogEnabled() const { return (m_nFlags & kFlagFog) != 0; }
    float GetFogStart() const { return m_fFogStart; }
    float GetFogEnd() const { return m_fFogEnd; }
    const eColor& GetFogColor() const { return m_fogColor; }
    void SetFog(bool enabled, float start, float end, const eColor& colour) {
        SetFlags(enabled ? kFlagFog : 0u, enabled ? 0u : kFlagFog);
        m_fFogStart = start;
        m_fFogEnd = end;
        m_fogColor = colour;
    }

    int GetSunType() const { return m_nSunType; }
    // The environment's sun: 0 for none, 1 to 4 one of the renderer configuration's
    // sun lights.
    void SetSunType(int type) { m_nSunType = type; }
    void SetSunIntensity(float intensity) { m_fSunIntensity = intensity; }
    // Heading and pitch in degrees; the colour's channels 0 to 1.
    void SetSun(float heading, float pitch, const mVec3& colour) {
        m_fSunHeading = heading;
        m_fSunPitch = pitch;
        m_sunColor = colour;
    }
    bool IsSunEnabled() const { return m_nSunType != 0; }
    float GetSunIntensity() const { return m_fSunIntensity; }
    float GetSunHeading() const { return m_fSunHeading; }
    float GetSunPitch() const { return m_fSunPitch; }
    const mVec3& GetSunColor() const { return m_sunColor; }
    const mVec4& GetEnvColor(int i) const { return m_envColor[i]; }
    void SetEnvColor(int i, const mVec4& colour) { m_envColor[i] = colour; }
    // (start, 1 / range, 0, 0) of the distance fog.
    const mVec4& GetFogParams() const { return m_fogParams; }
    void SetFogParams(const mVec4& params) { m_fogParams = params; }
    // The sun's direction of travel and its light (colour times intensity).
    const mVec3& GetSunDirection() const { return m_sunDirection; }
    const mVec3& GetSunLight() const { return m_sunLight; }
    void SetSunLight(const mVec3& direction, const mVec3& light) {
        m_sunDirection = direction;
        m_sunLight = light;
    }

    void SetEnvTexture(int i, cHandleT<eTexture> texture) { m_envTextures[i] = texture; }
    const cHandleT<eTexture>& GetEnvTexture(int i) const { return m_envTextures[i]; }
    void SetSky(cHandleT<eSky> sky) { m_sky = sky; }
    const cHandleT<eSky>& GetSky() const { return m_sky; }

    const eWorld* GetWorld() const { return m_pWorld; }
    void SetWorld(const eWorld* world) { m_pWorld = world; }
    eRoom* GetRoom() const { return m_pRoom; }
    void SetRoom(eRoom* room) { m_pRoom = room; }

    eCameraEffectMgr& GetCameraEffects() { return m_cameraEffects; }
    const eCameraEffectMgr& GetCameraEffects() const { return m_cameraEffects; }
    const float* GetRendererVariables() const { return m_pRendererVariables; }
    int GetNumRendererVariables() const { return m_nRendererVariables; }
    // The owner's array of `count` values (the game camera keeps 16).
    void SetRendererVariables(float* values, int count) {
        m_pRendererVariables = values;
        m_nRendererVariables = values && count > 0 ? count : 0;
    }
    // Variable i; 1.0 without an array or past its end, so that a configuration
    // with more variables than the camera keeps never reads beyond them.
    float GetRendererVariable(int i) const {
        return m_pRendererVariables && i >= 0 && i < m_nRendererVariables ? m_pRendererVariables[i] : 1.0f;
    }
    const cBitmask& GetCameraMask() const { return m_cameraMask; }
    void SetCameraMask(const cBitmask& mask) { m_cameraMask = mask; }
    // The viewport's width over its height; 1 for an empty viewport.
    float GetAspect(bool withPixelAspect) const;

private:

    // The matrix caches are rebuilt by const readers too, so they and the flag
    // that marks them out of date are mutable.
    mutable unsigned int m_nFlags;
    unsigned int m_nCullType = 0;
    eViewport m_viewport;
    mFrustum m_frustum;
    mFrustum m_worldFrustum;
    float m_fFOVScalar = 1.0f;
    mOCS m_cameraToWorld;
    mutable mMatrix4 m_projection;
    mutable mMatrix4 m_cameraToProj;
    mutable mMatrix4 m_worldToProj;
    mutable mMatrix4 m_worldToCamera;
    eColor m_fogColor;
    float m_fFogStart = 0.0f;
    float m_fFogEnd = 1000.0f;
    int m_nSunType = 0;
    float m_fSunIntensity = 0.0f;
    float m_fSunHeading = 0.0f;
    float m_fSunPitch = -90.0f;
    mVec4 m_envColor[3];
    mVec3 m_sunColor;
    mVec4 m_fogParams{0.0f, 0.0f, 0.0f, 0.0f};
    mVec3 m_sunDirection{0.0f, 0.0f, -1.0f};
    mVec3 m_sunLight{0.0f, 0.0f, 0.0f};
    cHandleT<eTexture> m_envTextures[kNumEnvTextures];
    cHandleT<eSky> m_sky;
    const eWorld* m_pWorld = nullptr;
    eRoom* m_pRoom = nullptr;
    eCameraEffectMgr m_cameraEffects;
    float* m_pRendererVariables = nullptr;
    int m_nRendererVariables = 0;
    cBitmask m_cameraMask;
    mVec4 m_envVectorA;
    mVec4 m_envVectorB;
    mVec3 m_envVectorC;
    mVec3 m_envVectorD;
};
