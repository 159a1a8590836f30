// Cameras: reset, fields of view and frustums, the lazily rebuilt matrices, the
// depth and texture projections, distances and screen transforms.
#include "render/eCamera.h"

#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eRenderHooks.h"

// Each matrix rebuild applies this axis change after the inverted camera. A point 5 units ahead,
// (0, 5, 0) in engine axes, becomes (0, 0, -5).
const mOCS eCamera::s_cameraToAPI = eVideoPlatform::CameraToAPI();

// The frame must be a valid identity before Reset is called: Reset sets the field of view before
// the placement, and SetFrustum already transforms the frustum by m_cameraToWorld.
eCamera::eCamera(unsigned int flags) : m_nFlags(flags), m_fogColor(255, 255, 255, 255) {
    m_frustum.SetOrtho(0.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f);
    m_worldFrustum = m_frustum;
    m_cameraToWorld.MakeIdentity();
    m_projection = m_cameraToProj = m_worldToProj = m_worldToCamera = mMatrix4::Identity();
    for (mVec4& c : m_envColor) c.Zero();
    m_sunColor.Set(1.0f, 1.0f, 1.0f);
    m_envVectorA.Zero();
    m_envVectorB.Zero();
    m_envVectorC.Zero();
    m_envVectorD.Zero();
    Reset(flags);
}

void eCamera::Reset(unsigned int flags) {
    // The flags are replaced whole and must be in place before SetDefaultFOV below, which reads
    // kFlagViewportAspect to shape the frustum.
    m_nFlags = flags | kFlagDirty;
    m_nCullType = 0;
    m_fFOVScalar = 1.0f;
    m_fogColor = eColor(255, 255, 255, 255);
    m_fFogStart = 0.0f;
    m_fFogEnd = 1000.0f;
    m_pWorld = nullptr;
    m_pRoom = nullptr;
    m_pRendererVariables = nullptr;
    m_nRendererVariables = 0;
    m_nSunType = 0;
    m_fSunIntensity = 0.0f;
    m_fSunHeading = 0.0f;
    m_fSunPitch = -90.0f;
    m_envColor[0].Set(0.2f, 0.2f, 0.2f, 1.0f);
    m_envColor[1].Set(0.2f, 0.2f, 0.2f, 1.0f);
    m_envColor[2].Set(0.0f, 0.0f, 0.0f, 1.0f);
    m_sunColor.Set(1.0f, 1.0f, 1.0f);
    m_fogParams.Zero();
    m_sunDirection.Set(0.0f, 0.0f, -1.0f);
    m_sunLight.Zero();
    for (cHandleT<eTexture>& t : m_envTextures) t.Empty();
    m_envVectorA.Zero();
    m_envVectorB.Zero();
    m_envVectorC.Zero();
    m_envVectorD.Zero();
    // The viewport comes first because the field of view may follow its aspect. No adjustment is
    // asked for, as SetDefaultFOV replaces the old frustum at once.
    SetViewport(nullptr, false);
    SetDefaultFOV();
    // Passing true sets kFlagCameraToWorld, so a reset camera carries that flag even when the
    // caller's flags left it out.
    SetCameraToWorld(mOCS::Identity(), true, false);
    m_cameraEffects.Reset();
    m_cameraMask.Set(0xFFFFFFFFu);
}

// Fog colour and range are copied, but the fog switch is a bit of m_nFlags and stays as this
// camera has it. Environment textures and the sky stay too. The renderer variables are shared by
// pointer, so the owner's array must outlive both cameras.
void eCamera::CopyEnvironment(const eCamera& o) {
    m_fogColor = o.m_fogColor;
    m_fFogStart = o.m_fFogStart;
    m_fFogEnd = o.m_fFogEnd;
    m_nSunType = o.m_nSunType;
    m_fSunIntensity = o.m_fSunIntensity;
    m_fSunHeading = o.m_fSunHeading;
    m_fSunPitch = o.m_fSunPitch;
    for (int i = 0; i < 3; ++i) m_envColor[i] = o.m_envColor[i];
    m_sunColor = o.m_sunColor;
    m_fogParams = o.m_fogParams;
    m_sunDirection = o.m_sunDirection;
    m_sunLight = o.m_sunLight;
    m_envVectorA = o.m_envVectorA;
    m_envVectorB = o.m_envVectorB;
    m_envVectorC = o.m_envVectorC;
    m_envVectorD = o.m_envVectorD;
    m_pRendererVariables = o.m_pRendererVariables;
    m_nRendererVariables = o.m_nRendererVariables;
}

// --- Placement ------------------------------------------------------------------------------

void eCamera::SetCameraToWorld(const mOCS& cameraToWorld, bool flag, bool locate) {
    m_cameraToWorld = cameraToWorld;
    // The world frustum is derived from the camera-space frustum and the placement, so it is
    // recomputed here and in SetFrustum, whichever of the two changes.
    m_worldFrustum.Xform(m_frustum, m_cameraToWorld);
    // A camera standing in a world looks up the room that holds it.
    if (m_pWorld && locate && eRenderHooks::s_roomFromPos)
        m_pRoom = eRenderHooks::s_roomFromPos(m_pWorld, m_pRoom, m_cameraToWorld.position);
    m_nFlags |= kFlagDirty;
    // One of the two masks is zero, so this either sets or clears the one bit and leaves the dirty
    // bit just set alone.
    SetFlags(flag ? kFlagCameraToWorld : 0u, flag ? 0u : kFlagCameraToWorld);
}

// --- Projection and field of view ------------------------------------------------------------

float eCamera::GetAspect(bool withPixelAspect) const {
    // An empty viewport has no shape to follow: a zero width or height would give a
    // flat frustum or an infinite projection.
    if (m_viewport.width <= 0 || m_viewport.height <= 0) return 1.0f;
    const float pixel = withPixelAspect ? eVideo::GetPixelAspect() : 1.0f;
    return static_cast<float>(m_viewport.width) * pixel / static_cast<float>(m_viewport.height);
}

// The tangent of the half angle is the half extent at distance 1, and the narrower side gets it
// scaled by the aspect. For 90 degrees at aspect 4/3, t is 1, so the horizontal field stays 90 and
// the vertical is 2 atan(0.75), about 73.7. At aspect 1/2 the vertical stays 90 and the horizontal
// is about 53.1. The near distance is not used.
void eCamera::GetAdjustedFOV(float fov, float* hfov, float* vfov, float) const {
    const float aspect = (m_nFlags & kFlagViewportAspect) ? GetAspect(true) : 1.0f;
    const float t = mTan(0.5f * fov);
    if (aspect > 1.0f) {
        *hfov = fov;
        *vfov = 2.0f * mATan(t / aspect);
    } else {
        *hfov = 2.0f * mATan(t * aspect);
        *vfov = fov;
    }
}

void eCamera::SetFOV(float fov, float nearDist, float farDist) {
    float h = 0.0f, v = 0.0f;
    GetAdjustedFOV(fov, &h, &v, nearDist);
    mFrustum f;
    f.SetFOV(h, v, nearDist, farDist);
    SetFrustum(f);
}

void eCamera::SetDefaultFOV() {
    if (const eConfigBase* c = eConfigBase::s_pInstance)
        SetFOV(c->fDefaultFOV, c->fDefaultNear, c->fDefaultFar);
    else
        SetFOV(kDefaultFOV, kDefaultNear, kDefaultFar);
}

// Later changes to the frustum go through here, which keeps the world frustum, the dirty flag and
// the field-of-view scalar in step. Writing m_frustum directly would leave all three stale.
void eCamera::SetFrustum(const mFrustum& frustum) {
    m_frustum = frustum;
    m_worldFrustum.Xform(m_frustum, m_cameraToWorld);
    m_nFlags |= kFlagDirty;
    UpdateFOVScalar();
}

// The scalar compares the horizontal field with the configured default: 37.5 against 75 gives 0.5,
// so GetFOVDistanceTo counts things as half as far when zoomed in. Orthographic cameras use 1.
void eCamera::UpdateFOVScalar() {
    const eConfigBase* c = eConfigBase::s_pInstance;
    // A configured field of view of 0 (it comes from data) would divide by zero.
    if (!c || m_frustum.IsOrtho() || !(c->fDefaultFOV > 0.0f))
        m_fFOVScalar = 1.0f;
    else
        m_fFOVScalar = m_frustum.GetHFOV() / c->fDefaultFOV;
}

// The far plane faces the other way, so its offset is stored negated; GetFar negates it back. The
// side planes are left as they are.
void eCamera::SetNearFar(float nearDist, float farDist) {
    mFrustum f = m_frustum;
    f.plane[mFrustum::kNear].SetOffset(nearDist);
    f.plane[mFrustum::kFar].SetOffset(-farDist);
    SetFrustum(f);
}

// The viewport is copied, so the caller's need not outlive the call. Without adjust the frustum
// keeps the shape it had for the old viewport.
void eCamera::SetViewport(const eViewport* viewport, bool adjust) {
    if (viewport) {
        m_viewport = *viewport;
    } else {
        int w = 0, h = 0;
        eVideo::GetBufferWidthHeight(&w, &h);
        m_viewport.Set(0, 0, w, h);
    }
    if (adjust) AdjustFrustum();
}

void eCamera::AdjustFrustum() {
    if (m_frustum.IsOrtho()) {
        SetOrtho(GetOrthoZoom());
        return;
    }
    float h = 0.0f, v = 0.0f;
    m_frustum.GetFOV(&h, &v);
    const float nearDist = GetNear(), farDist = GetFar();
    // The wider angle is the one GetAdjustedFOV kept unchanged, so feeding it back recovers the
    // original field of view. A 90 by 73.7 view moved to a square viewport becomes 90 by 90, and
    // repeated adjustments do not shrink it.
    GetAdjustedFOV(mMax(h, v), &h, &v, nearDist);
    mFrustum f;
    f.SetFOV(h, v, nearDist, farDist);
    SetFrustum(f);
}

// The wider side is the zoom SetOrtho was given, so AdjustFrustum can pass it back and reshape
// without changing the scale.
float eCamera::GetOrthoZoom() const {
    float n, f, l, r, t, b;
    m_frustum.GetOrtho(&n, &f, &l, &r, &t, &b);
    return mMax(r - l, t - b);
}

// The viewport's aspect applies here whatever kFlagViewportAspect says, and without the pixel
// aspect. Zoom 10 in a 640 by 480 viewport gives 10 by 7.5. Near and far are read from the old
// frustum before SetFrustum replaces it.
void eCamera::SetOrtho(float zoom) {
    const float aspect = GetAspect(false);
    float width = zoom, height = zoom;
    if (aspect > 1.0f)
        height = zoom / aspect;
    else
        width = zoom * aspect;
    mFrustum f;
    f.SetOrtho(GetNear(), GetFar(), -0.5f * width, 0.5f * width, 0.5f * height, -0.5f * height);
    SetFrustum(f);
}

// The pixel aspect enlarges one side and shrinks neither. A 640 by 480 buffer starts as half sizes
// 320 and 240; a pixel aspect of 0.5 makes the height 480, while 2 would make the width 640.
void eCamera::MakeOrtho(float* halfWidth, float* halfHeight) {
    int bw = 0, bh = 0;
    eVideo::GetBufferWidthHeight(&bw, &bh);
    float w = 0.5f * static_cast<float>(bw);
    float h = 0.5f * static_cast<float>(bh);
    const float p = eVideo::GetPixelAspect();
    if (p < 1.0f)
        h /= p;
    else
        w *= p;
    mFrustum f;
    f.SetOrtho(0.0f, 1.0f, -w, w, h, -h);
    // The present state of kFlagCameraToWorld is passed back in, so the placement changes but the
    // flag does not.
    SetCameraToWorld(mOCS::Identity(), (m_nFlags & kFlagCameraToWorld) != 0, false);
    SetFrustum(f);
    m_nFlags &= ~kFlagFog;
    if (halfWidth) *halfWidth = w;
    if (halfHeight) *halfHeight = h;
}

// --- Matrices ----------------------------------------------------------------------------------

void eCamera::GetProjection(const mFrustum& frustum, mMatrix4* out) {
    // Translation sits in row 3, as points are row vectors. With near 1 and far 3 the orthographic
    // depth is -z - 2, taking z = -1 to -1 and z = -3 to 1. The perspective one is (-2z - 3) / -z,
    // with the same ends. Near equal to far, or an extent of zero, divides by zero.
    float n, f, l, r, t, b;
    mMatrix4& m = *out;
    if (frustum.IsOrtho()) {
        frustum.GetOrtho(&n, &f, &l, &r, &t, &b);
        m.row[0].Set(2.0f / (r - l), 0.0f, 0.0f, 0.0f);
        m.row[1].Set(0.0f, 2.0f / (t - b), 0.0f, 0.0f);
        m.row[2].Set(0.0f, 0.0f, -2.0f / (f - n), 0.0f);
        m.row[3].Set(-(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1.0f);
    } else {
        frustum.GetPerspective(&n, &f, &l, &r, &t, &b);
        m.row[0].Set(2.0f * n / (r - l), 0.0f, 0.0f, 0.0f);
        m.row[1].Set(0.0f, 2.0f * n / (t - b), 0.0f, 0.0f);
        m.row[2].Set((r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1.0f);
        m.row[3].Set(0.0f, 0.0f, -2.0f * f * n / (f - n), 0.0f);
    }
}

// Products read left to right: the first matrix is applied first. The world-to-camera result is in
// the projection's axes, not the engine's.
void eCamera::CalculateWorldToCamera(const mOCS& cameraToWorld, const mMatrix4& projection, mMatrix4* worldToProj,
                                     mMatrix4* worldToCamera, mMatrix4* cameraToProj) {
    mOCS inverse;
    inverse.AffineInverse(cameraToWorld);
    worldToCamera->Xform(mMatrix4(inverse), mMatrix4(s_cameraToAPI));
    worldToProj->Xform(*worldToCamera, projection);
    // Needs worldToProj from the line above. The camera frame cancels its own inverse, leaving the
    // axis change followed by the projection.
    cameraToProj->Xform(mMatrix4(cameraToWorld), *worldToProj);
}

void eCamera::GetInvZProjection(float n, float f, bool ortho, mMatrix4* out) {
    // The depth projection Q leaves x and y alone and takes the near plane to depth
    // 0 and the far plane to 1; its inverse in closed form, then the w column
    // scaled by s = -(f - n):
    //   orthographic: z' = -(z + n) / (f - n), w' = 1; the inverse gives
    //   z = -(f - n) z' - n w'.
    //   perspective: z' = a z + c w with a = -f / (f - n), c = -f n / (f - n), and
    //   w' = -z; the inverse gives z = -w', w = (z' + a w') / c.
    mMatrix4& m = *out;
    // The factor s multiplies just the w column, so x, y and z must be divided by w / s to get
    // view space. With near 1 and far 3 in perspective, s is -2: depth 0 gives z = -1 and w / s =
    // 1, hence -1, and depth 1 gives z = -1 and w / s = 1/3, hence -3.
    const float s = -(f - n);
    m.row[0].Set(1.0f, 0.0f, 0.0f, 0.0f);
    m.row[1].Set(0.0f, 1.0f, 0.0f, 0.0f);
    if (ortho) {
        m.row[2].Set(0.0f, 0.0f, -(f - n), 0.0f);
        m.row[3].Set(0.0f, 0.0f, -n, s);
    } else {
        const float c = -f * n / (f - n);
        const float a = -f / (f - n);
        m.row[2].Set(0.0f, 0.0f, 0.0f, s / c);
        m.row[3].Set(0.0f, 0.0f, -1.0f, s * a / c);
    }
}

// The frustum is taken as centred on its axis: the extents set the scale alone. Depth comes out as
// -z, the plain distance ahead. In perspective w is that same distance, so x and y are divided by
// it.
void eCamera::MakeTextureProjection(const mFrustum& frustum, bool ortho, mMatrix4* out) {
    float n, f, l, r, t, b;
    mMatrix4& m = *out;
    if (ortho) {
        frustum.GetOrtho(&n, &f, &l, &r, &t, &b);
        m.row[0].Set(2.0f / (r - l), 0.0f, 0.0f, 0.0f);
        m.row[1].Set(0.0f, 2.0f / (t - b), 0.0f, 0.0f);
        m.row[2].Set(0.0f, 0.0f, -1.0f, 0.0f);
        m.row[3].Set(0.0f, 0.0f, 0.0f, 1.0f);
    } else {
        frustum.GetPerspective(&n, &f, &l, &r, &t, &b);
        m.row[0].Set(2.0f * n / (r - l), 0.0f, 0.0f, 0.0f);
        m.row[1].Set(0.0f, 2.0f * n / (t - b), 0.0f, 0.0f);
        m.row[2].Set(0.0f, 0.0f, -1.0f, -1.0f);
        m.row[3].Set(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

mOCS eCamera::GetAPIToWorld(const mOCS& cameraToWorld) {
    // Both frames are rigid, so the inverse of "camera inverted, then the axis change"
    // is "the axis change undone, then the camera".
    mOCS apiToCamera;
    apiToCamera.Inverse(s_cameraToAPI);
    mOCS out;
    out.Xform(apiToCamera, cameraToWorld);
    return out;
}

void eCamera::MakeTextureProjectionMatrix(mMatrix4* out, mMatrix4* projectionOut, const mOCS& cameraToWorld,
                                          const mOCS& projectorFrame, const mFrustum& projectorFrustum, bool ortho,
                                          const mVec2& scaleAdjust, const mVec2& offsetAdjust) {
    // V: projection space back to the world, into the projector's frame, then turned
    // to look along its axis.
    mOCS toProjector;
    // The points coming in are in the viewing camera's space with the projection's axes, which is
    // why GetAPIToWorld is the first step of the chain below.
    toProjector.AffineInverse(projectorFrame);
    mOCS turn;
    turn.position.Set(0.0f, 0.0f, 0.0f);
    // MakeTextureProjection measures distance along -z, while a frame's view direction is its y
    // axis; this quarter turn brings the two together.
    turn.basis.SetHP(0.0f, -90.0f);
    mMatrix4 v;
    v.Xform(mMatrix4(GetAPIToWorld(cameraToWorld)), mMatrix4(toProjector));
    v.Xform(v, mMatrix4(turn));

    MakeTextureProjection(projectorFrustum, ortho, projectionOut);

    // Maps -1..1 to texture coordinates 0..1 with y flipped. With zero adjustments x = -1 goes to
    // 0 and x = 1 to 1, while y = 1 goes to 0 and y = -1 to 1. The offsets sit in row 3, so they
    // are multiplied by w and survive the divide.
    mMatrix4 t = mMatrix4::Identity();
    t.row[0].x = 0.5f + scaleAdjust.x;
    t.row[1].y = -(0.5f + scaleAdjust.y);
    t.row[3].x = 0.5f + offsetAdjust.x;
    t.row[3].y = 0.5f + offsetAdjust.y;

    out->Xform(v, *projectionOut);
    out->Xform(*out, t);
    // Forces the third coordinate to 1 for every point. In perspective it equals w, the distance,
    // so dividing by the third coordinate gives the right result in both cases.
    if (ortho) {
        out->row[0].z = 0.0f;
        out->row[1].z = 0.0f;
        out->row[2].z = 0.0f;
        out->row[3].z = 1.0f;
    }
}

// Const because the getters call it on demand; it writes the mutable caches. The projection must
// be built first, since the other three are derived with it, and the flag is cleared once all four
// agree.
void eCamera::UpdateWorldToProj() const {
    GetProjection(m_frustum, &m_projection);
    CalculateWorldToCamera(m_cameraToWorld, m_projection, &m_worldToProj, &m_worldToCamera, &m_cameraToProj);
    m_nFlags &= ~kFlagDirty;
}

// This getter and the three after it return a reference to the cache, so its contents change at
// the next rebuild. Copy the matrix to keep it across a camera change.
const mMatrix4& eCamera::GetProjection() const {
    if (m_nFlags & kFlagDirty) UpdateWorldToProj();
    return m_projection;
}

const mMatrix4& eCamera::GetWorldToProjection() const {
    if (m_nFlags & kFlagDirty) UpdateWorldToProj();
    return m_worldToProj;
}

const mMatrix4& eCamera::GetWorldToCamera() const {
    if (m_nFlags & kFlagDirty) UpdateWorldToProj();
    return m_worldToCamera;
}

const mMatrix4& eCamera::GetCameraToProjection() const {
    if (m_nFlags & kFlagDirty) UpdateWorldToProj();
    return m_cameraToProj;
}

// --- Distances and screen transforms ----------------------------------------------------------------

float eCamera::GetDistanceTo(const mVec3& p) const {
    // Size on screen does not depend on distance in an orthographic view, so everything counts as
    // being at the camera.
    if (m_frustum.IsOrtho()) return 0.0f;
    return GetPosition().Distance(p);
}

float eCamera::GetFOVDistanceTo(const mVec3& p) const {
    if (m_frustum.IsOrtho()) return 0.0f;
    return GetPosition().Distance(p) * m_fFOVScalar;
}

bool eCamera::XformWorldToScreen(const mVec3& p, mVec3* out, float width, float height) const {
    // One zero size is enough to replace both with the viewport's virtual size.
    if (width == 0.0f || height == 0.0f) eVideo::GetVirtualWidthHeight(&width, &height, &m_viewport, false);
    mVec4 h;
    GetWorldToProjection().Xform(p, &h);
    // A point level with the eye has no place on the screen; stopping here avoids the divide by
    // zero.
    if (h.w == 0.0f) {
        out->Set(0.0f, 0.0f, 0.0f);
        return false;
    }
    const float hw = 0.5f * width, hh = 0.5f * height;
    out->Set(h.x / h.w * hw, h.y / h.w * hh, h.z / h.w);
    // A point behind the camera has a negative w: out is still filled, mirrored, but the answer is
    // false. Depth is not tested, so a point beyond the far plane can still answer true. At width
    // 640 a projected x of 0.5 lands at 160, within the limit of 320.
    return h.w > 0.0f && mAbs(out->x) <= hw && mAbs(out->y) <= hh;
}

// The result lies on the near plane. Screen units are scaled to the near extents, so p.x = width /
// 2 moves half of r - l along the camera's X axis. For a picking ray in perspective, go from
// GetPosition through this point.
void eCamera::XformScreenToWorld(const mVec2& p, mVec3* out, float width, float height) const {
    if (width == 0.0f || height == 0.0f) eVideo::GetVirtualWidthHeight(&width, &height, &m_viewport, false);
    float n, f, l, r, t, b;
    if (m_frustum.IsOrtho())
        m_frustum.GetOrtho(&n, &f, &l, &r, &t, &b);
    else
        m_frustum.GetPerspective(&n, &f, &l, &r, &t, &b);
    const mBasis& axes = m_cameraToWorld.basis;
    mVec3 q = GetPosition();
    q.AddScaled(axes.X, p.x * (r - l) / width);
    q.AddScaled(axes.Z, p.y * (t - b) / height);
    // Y is the view direction in engine axes, so this moves the point from the camera's own plane
    // out to the near plane.
    q.AddScaled(axes.Y, n);
    *out = q;
}
