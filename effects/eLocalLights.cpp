// The local light kinds: volumes from their properties, materials, constants and
// shadow cameras.
#include "effects/eLocalLights.h"

#include "math/mMath.h"
#include "math/mSphere.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/eTexture.h"
#include "scene/ePortal.h"

// Turns the properties of five local light kinds into visibility volumes, cull and clip tests,
// lighting materials, draw constants and, where the kind has shadow maps, shadow cameras.
// SetProperties comes first: it stores the volumes that the later steps read, and the spot kinds
// need their type template in place by then. DrawSetup and ShadowSetup run the eLight version
// before adding their own state to the draw context. The helpers in the unnamed namespace hold
// what several kinds share, so a change to one of them can reach more than one kind of light.
cDEFINE_TYPE(eOmniLight, eLight, 628, "Omni Light", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eSpotLight, eLight, 632, "Spot Light", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eSpotOmniLight, eLight, 0x60D6C773u, "Spot Light", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eSurfaceLight, eLight, 747, "Surface Light", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eAmbientOccluderLight, eLight, 0xC3FDD6FAu, "Ambient Occluder Light", nullptr, nullptr, 16, 0);

namespace {

// Visibility spheres are given in the light's own space, so they are centred here and not at its
// world position.
const mVec3 kOrigin(0.0f, 0.0f, 0.0f);
const mVec4 kZero(0.0f, 0.0f, 0.0f, 0.0f);
const eColor kWhite(255, 255, 255, 255);
// The stencil volumes reach a little past the light so its rim is never cut.
constexpr float kStencilGrowth = 1.05f;
// Cube shadow cameras start this close to the light.
constexpr float kCubeNear = 0.01f;

// The visibility sphere of a light whose volume needs its type template: without one
// it is empty.
mSphere TemplateSphere(const eLight& light, float radius) {
    mSphere s(kOrigin, radius);
    if (!light.GetTemplate()) s.SetEmpty();
    return s;
}

// 0 without a shadow on the map, 1 hard, 2 soft: the variant of the lighting material.
int Variant(const eLight& light, eDrawContext& dc, const eCamera& camera, int map) {
    // The type decides first: a light whose template asks for soft maps still gives 0 while the
    // map has no shadow.
    if (light.GetShadowType(dc, map, camera) == 0) return 0;
    return light.IsSoftShadow(map) ? 2 : 1;
}

const eMaterial* Resolve(const cHandleT<eMaterial>& m) { return m.Get(); }

// Tries the three template kinds that have one map and one m_shadow. Any other template gives
// null, so a light such as the spot-omni, with its per-part arrays, has to set its biases itself.
const eLightShadowSettings* ShadowSettings(const eLight& light) {
    const eLightTypeTemplate* t = light.GetTemplate();
    if (const eOmniLightTemplate* o = dcast<const eOmniLightTemplate*>(t)) return &o->m_shadow;
    if (const eSpotLightTemplate* s = dcast<const eSpotLightTemplate*>(t)) return &s->m_shadow;
    if (const eSurfaceLightTemplate* s = dcast<const eSurfaceLightTemplate*>(t)) return &s->m_shadow;
    return nullptr;
}

void SetShadowBiases(eDrawContext& dc, const eLight& light) {
    // Without settings nothing is sent, and the context keeps the biases it already had.
    if (const eLightShadowSettings* s = ShadowSettings(light)) dc.SetShadowBiases(s->bias[0], s->bias[1]);
}

// Draw colour (RGBA, 0 to 1) times draw intensity.
mVec4 LightColor(const eLight& light) {
    float c[4];
    light.GetDrawColor().GetRGBA(c);
    // The intensity scales alpha along with the colour, and nothing is clamped here: a channel of
    // 0.5 at intensity 3 goes out as 1.5.
    const float k = light.GetDrawIntensity();
    return mVec4(c[0] * k, c[1] * k, c[2] * k, c[3] * k);
}

// What every local kind draws its light with: its colour, specular switch and
// placement, and a neutral object state.
void SetCommonConstants(eDrawContext& dc, const eLight& light, bool specular) {
    dc.SetLightColor(LightColor(light));
    // The kind and the light must both want the term: either a false argument or the light's own
    // no-specular flag brings it to 0.
    dc.SetLightSpecAmount(specular && !light.GetNoSpecular() ? 1.0f : 0.0f);
    dc.SetLocalToWorld(light.GetDrawState().localToWorld);
    // Instance value and colour are context-wide, so what an earlier draw left in them would
    // otherwise carry over into the light's draw.
    dc.SetInstanceValue(kZero);
    dc.SetColor(kWhite);
}

// The box of half size r about the light.
mFrustum Box(float r) {
    mFrustum f;
    // The order is near, far, left, right, top, bottom, with depth along Y, so r = 4 spans -4 to 4
    // on each axis. The near plane lies behind the light, which a parallel box allows and a
    // perspective frustum would not.
    f.SetOrtho(-r, r, -r, r, r, -r);
    return f;
}

// A cube face's camera for an omni-like shadow map of reach `reach` around `centre`.
void SetCubeFaceCamera(eDrawContext& dc, const mVec3& centre, float reach, int face, int size,
                       eCamera* shadowCamera) {
    // Near and reach must be the same pair that SetFOV gets below, so that depth conversion and
    // projection agree. The false says the projection is not orthographic.
    dc.SetInverseZProjection(kCubeNear, reach, false);
    mOCS frame;
    mVec3 offset;
    eTextureCube::GetFaceBasis(face, &frame.basis, &offset, size);
    // The face offset depends on the map size, so the camera stands at the centre plus that offset
    // and not exactly on the centre.
    frame.position.Add(centre, offset);
    shadowCamera->SetCameraToWorld(frame, true, false);
    mFrustum f;
    // Ninety degrees both ways makes the six faces meet edge to edge; a narrower angle would leave
    // directions that no face covers.
    f.SetFOV(90.0f, 90.0f, kCubeNear, reach);
    shadowCamera->SetFrustum(f);
    const eViewport viewport(0, 0, size, size);
    shadowCamera->SetViewport(&viewport, false);
    dc.SetScissor(&viewport);
}

// The shadow pass of a light with one cube map around its visibility sphere.
bool CubeShadowSetup(const eLight& light, eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i,
                     int face, int size, eCamera* shadowCamera, eRenderTarget* target) {
    // The call is qualified because the omni and surface versions of ShadowSetup lead here, and
    // dispatching back to them would never end. A false result stops the setup before any camera
    // is placed.
    if (!light.eLight::ShadowSetup(dc, camera, begin, kind, i, face, size, shadowCamera, target)) return false;
    // Only the opening call places a camera; the closing one has nothing more to do than the base
    // call.
    if (begin)
        SetCubeFaceCamera(dc, light.GetDrawState().localToWorld.position, light.GetDrawState().GetVisRadius(), face,
                          size, shadowCamera);
    return true;
}

// A spot's frame: its apex behind the light, turned with it.
mOCS SpotFrame(const eLight& light, const eSpotShape& shape) {
    mOCS frame;
    // The apex offset is given in the light's space and carried to the world by its frame. The
    // identity basis keeps the beam along the light's Y axis, so an offset of (0, -1, 0) puts the
    // apex one unit behind the light.
    frame.Xform(mOCS(shape.apexOffset, mBasis::Identity()), light.GetDrawState().localToWorld);
    return frame;
}

// The spot's shadow camera: at the apex with the cone, near and far from its first
// two planes.
void SetSpotCamera(eDrawContext& dc, const mOCS& frame, const mFrustum& local, bool ortho, int size,
                   eCamera* shadowCamera) {
    shadowCamera->SetCameraToWorld(frame, true, false);
    shadowCamera->SetFrustum(local);
    const eViewport viewport(0, 0, size, size);
    shadowCamera->SetViewport(&viewport, false);
    // These planes are still in the apex's space, so their d terms are distances along the beam.
    // The far plane faces the other way, hence the minus: d values of 0.5 and -10 are passed on as
    // 0.5 and 10.
    dc.SetInverseZProjection(local.plane[mFrustum::kNear].d, -local.plane[mFrustum::kFar].d, ortho);
    dc.SetScissor(&viewport);
}

// What the spot and the spot-omni set alike: the cone, its projected texture, its
// shadow projection and near plane.
void SetSpotConstants(eDrawContext& dc, const eCamera& camera, const eLight& light, const eSpotShape& shape,
                      bool ortho, const cHandleT<eTexture>& fallbackTexture) {
    // Two frames are in use. Position and direction come from the light's own frame, while the
    // shadow projection, the projected texture and the near plane start from the apex frame, the
    // one localFrustum is measured in. Swapping them would shift the map against the cone.
    const mOCS frame = SpotFrame(light, shape);
    const mOCS& drawFrame = light.GetDrawState().localToWorld;
    dc.SetLightPosition(drawFrame.position);
    dc.SetLightDir(drawFrame.basis.Y);
    dc.SetLightAngle(shape.coneAngle);
    dc.SetLightRadius(light.GetRadius(), light.GetRadius(), light.GetInnerRadiusFraction());
    // The light's own texture wins when its handle resolves; otherwise the template's is used,
    // which may itself be an empty handle.
    dc.SetLightAttenuationTexture0(light.GetTexture().Get() ? light.GetTexture() : fallbackTexture);

    // This temporary camera repeats the frame and frustum that SetSpotCamera gives the shadow
    // pass. The two must stay the same, or the light would look up texels that belong to other
    // points.
    eCamera shadowCamera;
    shadowCamera.SetCameraToWorld(frame, true, false);
    shadowCamera.SetFrustum(shape.localFrustum);
    mMatrix4 scaleOffset;
    eLight::GetShadowMapScaleOffset(&scaleOffset);
    mMatrix4 projection;
    // With row vectors the steps read from left to right: out of the viewing camera's space into
    // the world, then through the shadow camera's projection, then into texture space. With the
    // mapping in eLight_wii.cpp, a projected point x = -1, y = 1, w = 1 ends at (0, 0), and x = 1,
    // y = -1 at (1, 1).
    projection.Xform(mMatrix4(eCamera::GetAPIToWorld(camera.GetCameraToWorld())), shadowCamera.GetWorldToProjection());
    projection.Xform(projection, scaleOffset);
    dc.SetLightShadowProjection(projection, 0);

    mMatrix4 texture, textureProjection;
    // The shift that goes with each texture scale: a scale of 1 gives 0, a scale of 2 gives 0.5.
    // The same pair is passed for both of the last two arguments.
    const mVec2 o(0.5f * shape.texScaleU - 0.5f, 0.5f * shape.texScaleV - 0.5f);
    eCamera::MakeTextureProjectionMatrix(&texture, &textureProjection, camera.GetCameraToWorld(), frame,
                                         shape.localFrustum, ortho, o, o);
    dc.SetTextureProjection(texture);

    mPlane nearPlane;
    // The plane is stored relative to the apex, so the apex frame, not the light's own, takes it
    // to world space.
    nearPlane.Xform(shape.localFrustum.plane[mFrustum::kNear], frame);
    dc.SetLightNearPlane(nearPlane);
}

// The spot's centre and radius for its map's level of detail: halfway along the beam.
int SpotShadowSize(const eLight& light, eDrawContext& dc, int i, const eCamera& camera, float boundingRadius) {
    const mOCS& frame = light.GetDrawState().localToWorld;
    mVec3 centre;
    // With a radius of 10 the centre lies 5 units down the beam, and the size is then judged with
    // half the bounding radius. Measuring from the light itself would overrate a beam that points
    // away from the camera.
    centre.AddScaled(frame.position, frame.basis.Y, light.GetRadius() * 0.5f);
    return light.eLight::GetShadowBufferSize(dc, i, camera, centre, boundingRadius * 0.5f);
}

// The light pass every local kind makes: from its draw-state frame, stencil volumes
// on, one sub-draw that is also the last.
void DrawLocal(const eLight& light, eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
               const eDrawContext::eState& state, int count, const eLight::eLightStencilVolume* volumes) {
    // Qualified so that the shared base pass runs and not the kind's own Draw, which is the caller
    // here. The volumes live on that caller's stack and are gone once it returns; count must match
    // their number.
    light.eLight::Draw(dc, camera, info, state, light.GetDrawState().localToWorld, true, true, count, volumes, 0,
                       true, false, 0.0f, 0.0f);
}

// A sphere just larger than the light's reach r.
eLight::eLightStencilVolume SphereVolume(const eLight& light, float r) {
    // A reach of 4 gives a sphere of radius 4.2.
    return eLight::GetSphereStencilVolume(light.GetDrawState().localToWorld, kStencilGrowth * r);
}

// Position and (v, v, inner fraction) of a light bounded by its visibility sphere v.
void SetSphereConstants(eDrawContext& dc, const eLight& light) {
    // Taken from the draw state's visibility sphere, not from GetRadius, so the attenuation ends
    // at the same radius the cull and stencil volumes are built from.
    const float v = light.GetDrawState().GetVisRadius();
    dc.SetLightPosition(light.GetDrawState().localToWorld.position);
    dc.SetLightRadius(v, v, light.GetInnerRadiusFraction());
}

// Moves a volume from the light's space into the world before testing it. The mask is handed on as
// given, and a result of zero means the volume lies outside.
bool ClipWorld(const mFrustum& volume, const mOCS& frame, const mFrustum& frustum, unsigned int mask) {
    mFrustum world;
    world.Xform(volume, frame);
    return frustum.Clip(world, mask) != 0;
}

}  // namespace

// --- Omni ----------------------------------------------------------------------------------------

void eOmniLight::SetProperties(const eLightProperties& props) {
    eLight::SetProperties(props);
    // The base call has to come first, because the radius is read back through GetRadius and not
    // taken from props.
    SetVisVolume(kOrigin, GetRadius());
}

const eMaterial* eOmniLight::GetMaterial(eDrawContext& dc, const eCamera& camera, int) const {
    // Three shadow variants, each with or without a texture that resolves, make six possible
    // requests. An omni light has a single map, hence map 0.
    return Resolve(dc.GetOmniLightMtl(Variant(*this, dc, camera, 0), GetTexture().Get() != nullptr));
}

// The box encloses the visibility sphere, so culling may keep objects near its corners that the
// light does not reach: at radius 4 a corner is about 6.9 away.
void eOmniLight::GetCullFrustum(eDrawContext&, const eCamera&, int, mFrustum* frustum, mOCS* frame) const {
    *frustum = Box(GetDrawState().GetVisRadius());
    *frame = GetDrawState().localToWorld;
}

void eOmniLight::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                      const eDrawContext::eState& state) const {
    const eLightStencilVolume volume = SphereVolume(*this, GetDrawState().GetVisRadius());
    DrawLocal(*this, dc, camera, info, state, 1, &volume);
}

void eOmniLight::DrawSetup(eDrawContext& dc, const eCamera& camera) const {
    eLight::DrawSetup(dc, camera);
    SetCommonConstants(dc, *this, true);
    SetSphereConstants(dc, *this);
    SetShadowBiases(dc, *this);
    // The handle is passed even when it resolves to nothing; GetMaterial has then asked for the
    // untextured material.
    dc.SetLightAttenuationTexture0(GetTexture());
}

bool eOmniLight::ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face,
                             int size, eCamera* shadowCamera, eRenderTarget* target) const {
    return CubeShadowSetup(*this, dc, camera, begin, kind, i, face, size, shadowCamera, target);
}

// --- Spot ----------------------------------------------------------------------------------------

void eSpotLight::AssignCopy(const cBase* source) {
    // A source of another type leaves this light unchanged. The shape is copied as already built,
    // so it need not be worked out again.
    if (const eSpotLight* other = dcast<const eSpotLight*>(source)) {
        eLight::operator=(*other);
        m_shape = other->m_shape;
    }
}

// Asked of the template on each call; a light without a spot template counts as a cone.
bool eSpotLight::IsOrthographic() const {
    const eSpotLightTemplate* t = dcast<const eSpotLightTemplate*>(GetTemplate());
    return t && t->m_bOrthographic;
}

void eSpotLight::SetProperties(const eLightProperties& props) {
    eLight::SetProperties(props);
    // The template chooses between cone and box at this moment, so it must be set before the
    // properties are. Without one the shape is built as a cone and the visibility sphere is left
    // empty.
    m_shape.Set(props, GetRadius(), IsOrthographic());
    SetVisVolume(TemplateSphere(*this, m_shape.boundingRadius));
}

const eMaterial* eSpotLight::GetMaterial(eDrawContext& dc, const eCamera& camera, int) const {
    const int variant = Variant(*this, dc, camera, 0);
    // A parallel beam is lit with the directional light materials. Unlike the omni case no texture
    // flag is passed.
    return Resolve(IsOrthographic() ? dc.GetDirLightMtl(variant) : dc.GetSpotLightMtl(variant));
}

// offsetFrustum is measured from the light and pairs with its local-to-world frame; localFrustum
// is measured from the apex and pairs with SpotFrame. The cull and clip methods use the first, the
// shadow camera the second.
void eSpotLight::GetLocalFrustum(eDrawContext&, mFrustum* frustum, const eCamera&) const {
    *frustum = m_shape.offsetFrustum;
}

void eSpotLight::GetCullFrustum(eDrawContext&, const eCamera&, int, mFrustum* frustum, mOCS* frame) const {
    *frustum = m_shape.offsetFrustum;
    *frame = GetDrawState().localToWorld;
}

bool eSpotLight::ClipFrustum(const mFrustum& frustum, unsigned int mask) const {
    return ClipWorld(m_shape.offsetFrustum, GetDrawState().localToWorld, frustum, mask);
}

bool eSpotLight::ClipPortal(const ePortal* portal) const {
    // A light without a template passes through no portal. The test below places the volume with
    // GetLocalToWorld, whereas ClipFrustum uses the draw state's frame.
    if (!GetTemplate()) return false;
    mFrustum world;
    world.Xform(m_shape.offsetFrustum, GetLocalToWorld());
    return portal->Clip(world);
}

int eSpotLight::GetShadowBufferSize(eDrawContext& dc, int i, const eCamera& camera) const {
    return SpotShadowSize(*this, dc, i, camera, m_shape.boundingRadius);
}

void eSpotLight::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                      const eDrawContext::eState& state) const {
    mVec3 corners[8];
    // Gives each corner a defined value, the light's own position in local space, should
    // GetCorners leave any unwritten.
    for (mVec3& c : corners) c.Set(0.0f, 0.0f, 0.0f);
    m_shape.offsetFrustum.GetCorners(corners);
    const eLightStencilVolume volume = GetFrustumStencilVolume(GetDrawState().localToWorld, corners);
    DrawLocal(*this, dc, camera, info, state, 1, &volume);
}

void eSpotLight::DrawSetup(eDrawContext& dc, const eCamera& camera) const {
    eLight::DrawSetup(dc, camera);
    const eSpotLightTemplate* t = dcast<const eSpotLightTemplate*>(GetTemplate());
    SetCommonConstants(dc, *this, true);
    SetShadowBiases(dc, *this);
    SetSpotConstants(dc, camera, *this, m_shape, IsOrthographic(), t ? t->m_projectedTexture : cHandleT<eTexture>());
}

bool eSpotLight::ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face,
                             int size, eCamera* shadowCamera, eRenderTarget* target) const {
    if (!eLight::ShadowSetup(dc, camera, begin, kind, i, face, size, shadowCamera, target)) return false;
    if (!begin) return true;
    // Extra platform setup for hard maps only. It runs after the base setup has accepted the pass,
    // and the closing call has already returned above.
    if (!IsSoftShadow(i)) ShadowSetupPlatform(dc, begin);
    SetSpotCamera(dc, SpotFrame(*this, m_shape), m_shape.localFrustum, IsOrthographic(), size, shadowCamera);
    return true;
}

// --- Spot-omni -----------------------------------------------------------------------------------

void eSpotOmniLight::AssignCopy(const cBase* source) {
    if (const eSpotOmniLight* other = dcast<const eSpotOmniLight*>(source)) {
        eLight::operator=(*other);
        m_fSecondIntensity = other->m_fSecondIntensity;
        m_fOmniRadius = other->m_fOmniRadius;
        m_fOmniInnerRadiusFraction = other->m_fOmniInnerRadiusFraction;
        m_shape = other->m_shape;
        // This box is derived from the shape and the omni radius, so the three have to be copied
        // together.
        m_boundingFrustum = other->m_boundingFrustum;
    }
}

void eSpotOmniLight::SetProperties(const eLightProperties& props) {
    eLight::SetProperties(props);
    m_fSecondIntensity = props.intensity2;
    m_fOmniRadius = props.radius2;
    m_fOmniInnerRadiusFraction = props.innerRadiusFraction2;
    // The spot part of this kind is always a cone, so the orthographic flag is fixed at false.
    m_shape.Set(props, GetRadius(), false);
    // One sphere has to hold both parts, so the larger reach counts: an omni radius of 4 and a
    // cone bounding radius of 6 give 6.
    SetVisVolume(TemplateSphere(*this, mMax(m_fOmniRadius, m_shape.boundingRadius)));

    mVec3 corners[8];
    for (mVec3& c : corners) c.Set(0.0f, 0.0f, 0.0f);
    m_shape.offsetFrustum.GetCorners(corners);
    const float r = m_fOmniRadius;
    // Starts from the omni part's box and grows it by the cone's corners. Corners left at zero lie
    // inside that box and change nothing.
    mVec3 lo(-r, -r, -r), hi(r, r, r);
    for (const mVec3& c : corners) {
        lo.Set(mMin(lo.x, c.x), mMin(lo.y, c.y), mMin(lo.z, c.z));
        hi.Set(mMax(hi.x, c.x), mMax(hi.y, c.y), mMax(hi.z, c.z));
    }
    // Y is the depth axis, so it supplies near and far. With an omni radius of 4 and a cone
    // reaching y = 10 and 5 to each side, the box runs from -4 to 10 in depth and from -5 to 5
    // across.
    m_boundingFrustum.SetOrtho(lo.y, hi.y, lo.x, hi.x, hi.z, lo.z);
}

const eMaterial* eSpotOmniLight::GetMaterial(eDrawContext& dc, const eCamera& camera, int) const {
    // Map 0 is the spot part and map 1 the omni part. Each has its own variant from 0 to 2, so
    // nine combinations can be asked for.
    return Resolve(dc.GetSpotOmniLightMtl(Variant(*this, dc, camera, 0), Variant(*this, dc, camera, 1)));
}

// Answers for the light as a whole with the box around both parts; GetCullFrustum below answers
// for one map at a time, which keeps each map's caster list tighter.
void eSpotOmniLight::GetLocalFrustum(eDrawContext&, mFrustum* frustum, const eCamera&) const {
    *frustum = m_boundingFrustum;
}

void eSpotOmniLight::GetCullFrustum(eDrawContext&, const eCamera&, int i, mFrustum* frustum, mOCS* frame) const {
    *frustum = i == 0 ? m_shape.offsetFrustum : Box(m_fOmniRadius);
    *frame = GetDrawState().localToWorld;
}

bool eSpotOmniLight::ClipFrustum(const mFrustum& frustum, unsigned int mask) const {
    const mOCS& frame = GetDrawState().localToWorld;
    // Touching either part is enough. The sphere is tested first, and the cone is moved to the
    // world only when the sphere misses.
    return frustum.Clip(mSphere(frame.position, m_fOmniRadius), mask) != 0 ||
           ClipWorld(m_shape.offsetFrustum, frame, frustum, mask);
}

bool eSpotOmniLight::ClipPortal(const ePortal* portal) const {
    if (!GetTemplate()) return false;
    const mOCS& frame = GetLocalToWorld();
    mFrustum world;
    world.Xform(m_shape.offsetFrustum, frame);
    return portal->Clip(world) || portal->Clip(mSphere(frame.position, m_fOmniRadius));
}

int eSpotOmniLight::GetShadowBufferSize(eDrawContext& dc, int i, const eCamera& camera) const {
    // The spot map is judged halfway along its beam, the omni map around the light itself with the
    // omni radius.
    if (i == 0) return SpotShadowSize(*this, dc, i, camera, m_shape.boundingRadius);
    return eLight::GetShadowBufferSize(dc, i, camera, GetDrawState().localToWorld.position, m_fOmniRadius);
}

void eSpotOmniLight::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                          const eDrawContext::eState& state) const {
    mVec3 corners[8];
    for (mVec3& c : corners) c.Set(0.0f, 0.0f, 0.0f);
    m_shape.offsetFrustum.GetCorners(corners);
    // Sphere for the omni part, frustum for the spot part; the count of 2 passed below must follow
    // this array.
    const eLightStencilVolume volumes[2] = {SphereVolume(*this, m_fOmniRadius),
                                            GetFrustumStencilVolume(GetDrawState().localToWorld, corners)};
    DrawLocal(*this, dc, camera, info, state, 2, volumes);
}

void eSpotOmniLight::DrawSetup(eDrawContext& dc, const eCamera& camera) const {
    eLight::DrawSetup(dc, camera);
    const eSpotOmniLightTemplate* t = dcast<const eSpotOmniLightTemplate*>(GetTemplate());
    SetCommonConstants(dc, *this, true);
    // The shared bias helper knows nothing of this template kind, so the pair is sent from here.
    if (t) dc.SetShadowBiases(t->m_shadowBias[0], t->m_shadowBias[1]);
    SetSpotConstants(dc, camera, *this, m_shape, false, t ? t->m_projectedTexture : cHandleT<eTexture>());
    dc.SetLightRadius2(m_fOmniRadius, m_fOmniRadius, m_fOmniInnerRadiusFraction);
    // The second intensity multiplies a colour that already carries the draw intensity, so it is
    // relative to the first: a draw intensity of 2 and a second intensity of 0.5 light the omni
    // part at 1.
    mVec4 second = LightColor(*this);
    second.x *= m_fSecondIntensity;
    second.y *= m_fSecondIntensity;
    second.z *= m_fSecondIntensity;
    second.w *= m_fSecondIntensity;
    dc.SetLightColor2(second);
}

bool eSpotOmniLight::ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face,
                                 int size, eCamera* shadowCamera, eRenderTarget* target) const {
    if (!eLight::ShadowSetup(dc, camera, begin, kind, i, face, size, shadowCamera, target)) return false;
    if (!begin) return true;
    if (!IsSoftShadow(i)) eSpotLight::ShadowSetupPlatform(dc, begin);
    if (i == 0) {
        SetSpotCamera(dc, SpotFrame(*this, m_shape), m_shape.localFrustum, false, size, shadowCamera);
        // The two maps share one radius constant, so each pass writes the values of its own part.
        // DrawSetup sets the constant again for the light pass.
        dc.SetLightRadius(m_shape.boundingRadius, GetRadius(), GetInnerRadiusFraction());
    } else {
        SetCubeFaceCamera(dc, GetDrawState().localToWorld.position, m_fOmniRadius, face, size, shadowCamera);
        dc.SetLightRadius(m_fOmniRadius, m_fOmniRadius, m_fOmniInnerRadiusFraction);
    }
    return true;
}

// --- Surface -------------------------------------------------------------------------------------

void eSurfaceLight::SetProperties(const eLightProperties& props) {
    eLight::SetProperties(props);
    SetVisVolume(kOrigin, GetRadius());
}

const eMaterial* eSurfaceLight::GetMaterial(eDrawContext& dc, const eCamera& camera, int) const {
    return Resolve(dc.GetSurfaceLightMtl(Variant(*this, dc, camera, 0), GetTexture().Get() != nullptr));
}

void eSurfaceLight::GetLocalFrustum(eDrawContext&, mFrustum* frustum, const eCamera&) const {
    const float v = GetDrawState().GetVisRadius();
    // Near is 0, so only the half in front of the light along Y remains: v = 4 gives 0 to 4 in
    // depth and -4 to 4 across. ClipFrustum and ClipPortal build the same half box and must change
    // along with it.
    frustum->SetOrtho(0.0f, v, -v, v, v, -v);
}

void eSurfaceLight::GetCullFrustum(eDrawContext& dc, const eCamera& camera, int, mFrustum* frustum,
                                   mOCS* frame) const {
    GetLocalFrustum(dc, frustum, camera);
    *frame = GetDrawState().localToWorld;
}

bool eSurfaceLight::ClipFrustum(const mFrustum& frustum, unsigned int mask) const {
    const float v = GetDrawState().GetVisRadius();
    mFrustum half;
    half.SetOrtho(0.0f, v, -v, v, v, -v);
    return ClipWorld(half, GetDrawState().localToWorld, frustum, mask);
}

bool eSurfaceLight::ClipPortal(const ePortal* portal) const {
    if (!GetTemplate()) return false;
    // Radius and frame come from the light itself here, not from the draw state that ClipFrustum
    // reads.
    const float v = GetVisRadius();
    mFrustum half, world;
    half.SetOrtho(0.0f, v, -v, v, v, -v);
    world.Xform(half, GetLocalToWorld());
    return portal->Clip(world);
}

void eSurfaceLight::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                         const eDrawContext::eState& state) const {
    const eLightStencilVolume volume =
        GetHemiSphereStencilVolume(GetDrawState().localToWorld, kStencilGrowth * GetDrawState().GetVisRadius());
    DrawLocal(*this, dc, camera, info, state, 1, &volume);
}

void eSurfaceLight::DrawSetup(eDrawContext& dc, const eCamera& camera) const {
    eLight::DrawSetup(dc, camera);
    SetSphereConstants(dc, *this);
    SetCommonConstants(dc, *this, true);
    // The material needs the facing as well as the position, because this light has a front and a
    // back.
    dc.SetLightDir(GetDrawState().localToWorld.basis.Y);
    SetShadowBiases(dc, *this);
    dc.SetLightAttenuationTexture0(GetTexture());
}

bool eSurfaceLight::ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face,
                                int size, eCamera* shadowCamera, eRenderTarget* target) const {
    // Uses the same cube map setup as the omni light, although the cull volume covers only the
    // front half.
    return CubeShadowSetup(*this, dc, camera, begin, kind, i, face, size, shadowCamera, target);
}

// --- Ambient occluder ----------------------------------------------------------------------------

void eAmbientOccluderLight::SetProperties(const eLightProperties& props) {
    eLight::SetProperties(props);
    SetVisVolume(kOrigin, GetRadius());
}

const eMaterial* eAmbientOccluderLight::GetMaterial(eDrawContext& dc, const eCamera&, int) const {
    // There is one material and no shadow variant, as the template of this kind reports no shadow
    // maps.
    return Resolve(dc.GetAmbientOccluderLightMtl());
}

void eAmbientOccluderLight::GetCullFrustum(eDrawContext& dc, const eCamera& camera, int, mFrustum* frustum,
                                           mOCS* frame) const {
    GetLocalFrustum(dc, frustum, camera);
    *frame = GetDrawState().localToWorld;
}

cHandleT<eRenderer> eAmbientOccluderLight::GetSubCullInfo(eDrawContext&, const eCamera&, int, bool* ignorePortals,
                                                          float*, bool*, int*) const {
    *ignorePortals = false;
    return cHandleT<eRenderer>();
}

void eAmbientOccluderLight::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                                 const eDrawContext::eState& state) const {
    const eLightStencilVolume volume = SphereVolume(*this, GetDrawState().GetVisRadius());
    DrawLocal(*this, dc, camera, info, state, 1, &volume);
}

void eAmbientOccluderLight::DrawSetup(eDrawContext& dc, const eCamera& camera) const {
    eLight::DrawSetup(dc, camera);
    // The false keeps the specular amount at 0 whatever the light's own flag says. No biases are
    // sent, since this kind has no shadow map to apply them to.
    SetCommonConstants(dc, *this, false);
    SetSphereConstants(dc, *this);
    dc.SetLightAttenuationTexture0(GetTexture());
}
