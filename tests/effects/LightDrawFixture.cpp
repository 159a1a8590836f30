// The light drawing set-up: configuration, materials, renderers and the test kind.
#include "tests/effects/LightDrawFixture.h"

#include "platform/eDisplayList.h"
#include "render/eRenderBuffer.h"
#include "render/eRenderEntry.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "tests/support/TestGeoms.h"

// Builds a small renderer configuration around a light that logs its virtual calls, and drives
// frames through it. SetUp makes the materials, then the renderers whose bins and light set refer
// to them, then the light, camera and draw context. A test puts the light somewhere with Place,
// then calls Frame for a whole cull and draw, or InView to run its own code while a view is
// current. The tLight overrides hand the work to eLight and leave records that the test reads
// afterwards.
cDEFINE_TYPE(tLight, eLight, 0x7E200041u, "Test Light", nullptr, nullptr, 16, 0);

// The entry is written after the base call, so its selected flag shows the target's state on
// return; a null target logs false. Failed set-ups are logged too, and the base's answer is passed
// on unchanged.
bool tLight::ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face, int size,
                         eCamera* shadowCamera, eRenderTarget* target) const {
    const bool ok = eLight::ShadowSetup(dc, camera, begin, kind, i, face, size, shadowCamera, target);
    setups.push_back({begin, kind, i, face, size, target, target && target->IsSelected()});
    return ok;
}

void tLight::SubCull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, int i, const eViewport& viewport,
                     const mFrustum& frustum, unsigned int value) const {
    // The ring head is compared before and after the base call, so a sub-cull that added no group
    // leaves no entry in passes.
    const eDrawContext::eInfoGroup* before = dc.GetSubCullGroupRing();
    eLight::SubCull(dc, camera, cullId, i, viewport, frustum, value);
    const eDrawContext::eInfoGroup* ring = dc.GetSubCullGroupRing();
    if (ring && ring != before)
        passes.push_back({camera.GetCullType(), dc.GetGeomMask(), dc.GetCullMask(), ring->bin,
                          static_cast<unsigned int>(reinterpret_cast<uintptr_t>(ring->user))});
}

void tLight::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                  const eDrawContext::eState& state) const {
    ++draws;
    // The volume lives on this stack frame, so the pointer passed below is good only until
    // eLight::Draw returns.
    const eLightStencilVolume volume = GetSphereStencilVolume(GetDrawState().localToWorld, GetDrawState().GetVisRadius());
    eLight::Draw(dc, camera, info, state, GetDrawState().localToWorld, true, true, 1, &volume, 0, true, false, 0.0f,
                 0.0f);
}

void tLight::DrawSetup(eDrawContext& dc, const eCamera& camera) const {
    eLight::DrawSetup(dc, camera);
    if (!likeAKind) return;
    dc.SetLocalToWorld(GetDrawState().localToWorld);
    float c[4];
    GetDrawColor().GetRGBA(c);
    // Intensity scales alpha along with the colour: a channel of 0.5 at intensity 2 is sent as
    // 1.0.
    const float k = GetDrawIntensity();
    dc.SetLightColor(mVec4(c[0] * k, c[1] * k, c[2] * k, c[3] * k));
    const float v = GetDrawState().GetVisRadius();
    dc.SetLightPosition(GetDrawState().localToWorld.position);
    dc.SetLightRadius(v, v, GetInnerRadiusFraction());
}

std::vector<LightDrawTest::SurfaceRequest> LightDrawTest::s_surfaces;
bool LightDrawTest::s_allowSurfaces = true;

// Hook for eRenderSurface allocation. A refusal returns before the push, so s_surfaces holds
// granted requests only.
bool LightDrawTest::GiveSurface(eRenderSurface* s) {
    if (!s_allowSurfaces) return false;
    s_surfaces.push_back({s->type, s->format, s->width, s->height, s->flags});
    return true;
}

void LightDrawTest::SetUp() {
    MaterialDataFixture::SetUp();
    config = LoadPasses(1);
    // A failed ASSERT leaves SetUp at once, so the code below can use config without a null check.
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(eDrawContext::Initialize());
    ASSERT_TRUE(eDisplayList::Initialize());
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    // These are statics and outlive a test, so each set-up clears what the previous one logged or
    // switched off.
    s_surfaces.clear();
    s_allowSurfaces = true;
    eRenderSurface::s_pHostAllocate = &GiveSurface;

    type = Create<eMaterialType>(5);
    materialTemplate = Create<eMaterialTemplate>(6);
    materialTemplate->m_materialType = cHandleT<eMaterialType>(type);
    materialTemplate->RebuildShaders(cMemPool::GetPoolFromPtr(materialTemplate));
    materialTemplate->GetRenderState()->m_nDepthFunc = 0;
    materialTemplate->GetRenderState()->m_nCullMode = eMaterialRenderState::kCullNone;
    lighting = Create<eMaterial>(10);
    lighting->m_template = cHandleT<eMaterialTemplate>(materialTemplate);
    lighting->EditPlatformData().lightingMode = 3;
    lighting->EditPlatformData().colors[0] = eColor(255, 200, 40, 80);
    mask = Create<eMaterial>(11);
    mask->m_template = cHandleT<eMaterialTemplate>(materialTemplate);
    lightSet = Create<eRendererLightSet>(12);
    lightSet->SetMaterial(eRendererLightSet::kLightMask, cHandleT<eMaterial>(mask));

    // NewRenderer reads the type member, so it must already be set here. The two shadow renderers
    // come first because the view renderer is given handles to them, and they get no buffer of
    // their own.
    hardRenderer = NewRenderer(13, false);
    softRenderer = NewRenderer(14, false);
    renderer = NewRenderer(7, true);
    renderer->SetLightSet(cHandleT<eRendererLightSet>(lightSet));
    renderer->SetShadowRenderers(cHandleT<eRenderer>(hardRenderer), cHandleT<eRenderer>(softRenderer));

    lightTemplate = static_cast<eOmniLightTemplate*>(eOmniLightTemplate::New(&pool, nullptr));
    light = static_cast<tLight*>(tLight::New(&pool, nullptr));
    light->SetTemplate(lightTemplate);
    light->Reset(&pool, true);
    light->material = lighting;

    mFrustum f;
    f.SetFOV(90.0f, 90.0f, 1.0f, 1000.0f);
    camera.SetFrustum(f);
    camera.SetViewport(&viewport, false);
    context.emplace();
    context->SetDefaults();
}

// Undoes SetUp roughly backwards: the light goes before the template it was given, the context
// before eDrawContext::Uninitialize, and the base fixture's data last.
void LightDrawTest::TearDown() {
    delete light;
    delete lightTemplate;
    context.reset();
    eRenderTargetCache::InvalidateAll();
    eRenderSurface::s_pHostAllocate = nullptr;
    eDisplayList::Uninitialize();
    eDrawContext::Uninitialize();
    MaterialDataFixture::TearDown();
}

// The bin, and the buffer if asked for, are made in the renderer's own pool with the renderer as
// owner. The buffer's key and the bin's output key are both 1, which is what ties the bin to that
// buffer; change them together.
eRenderer* LightDrawTest::NewRenderer(uint32_t n, bool withBuffer) {
    eRenderer* r = Create<eRenderer>(n);
    cMemPool* p = cMemPool::GetPoolFromPtr(r);
    if (withBuffer) {
        eRenderBuffer* buffer = static_cast<eRenderBuffer*>(eRenderBuffer::New(p, r));
        buffer->SetKey(1);
        r->AddBuffer(buffer);
    }
    eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(p, r));
    bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(Find<eRenderPass>(kPassBase)),
             cHandleT<eMaterialLayer>(), 0);
    bin->SetOutputKey(1);
    r->AddEntry(bin);
    return r;
}

// The order matters: the frame and volume are set, the transform is composed, and only then is the
// state copied for drawing. The volume's centre is the local origin, so the sphere sits at (x, y,
// z) itself.
void LightDrawTest::Place(float x, float y, float z, float r) {
    mOCS frame = mOCS::Identity();
    frame.position.Set(x, y, z);
    light->SetLocalToWorld(frame);
    light->SetVisVolume(mVec3(0.0f, 0.0f, 0.0f), r);
    light->GetLocalToWorld();  // a dynamic geom composes its transform when asked
    light->CopyUpdateToDrawState();
}

// Every view uses the same camera and viewport, so views differ only by index. The frame counter
// is left alone here; Frame advances it before calling this.
void LightDrawTest::Views(int count, unsigned int cullType) {
    eDrawContext& dc = *context;
    dc.Reset(1, 0x3000);
    for (int i = 0; i < count; ++i)
        dc.AddPrimaryCull(cHandleT<eRenderer>(renderer), camera, viewport, camera.GetWorldFrustum(),
                          camera.GetPosition(), false, 1, cullType, nullptr, 0, nullptr, nullptr, 0, 0);
    dc.Cull(false, 0.0f, 0);
}

void LightDrawTest::Frame(unsigned int cullType) {
    ++eVideo::s_nCurFrame;
    Views(1, cullType);
    context->Cull(light);
    context->Draw();
}

// Culls a temporary geom whose cull hook calls the body, once for each view that reaches it. The
// hook captures body by reference, so it is reset before this returns, and the proxy is deleted
// only after that.
void LightDrawTest::InView(const std::function<void(eDrawContext&, const eCamera&, unsigned int)>& body, int views,
                           unsigned int cullType) {
    Views(views, cullType);
    tStaticGeom* proxy = static_cast<tStaticGeom*>(tStaticGeom::New(&pool, nullptr));
    fixture::Hooks().cull = [&](const eGeom&, eDrawContext& dc, const eCamera& camera, unsigned int cullId, unsigned int,
                                unsigned int) { body(dc, camera, cullId); };
    context->Cull(proxy);
    fixture::Hooks().Reset();
    delete proxy;
}

// Follows the linked list of group 0 and gives an empty result when the view has no such group.
// The pointers are borrowed from the context, and v must be a view that Views has already added.
std::vector<const eDrawContext::eInfo*> LightDrawTest::Infos(int v) const {
    std::vector<const eDrawContext::eInfo*> out;
    const eDrawContext::eInfoGroup* g = context->GetPrimaryCull(v)->groups[0];
    for (const eDrawContext::eInfo* i = g ? g->first : nullptr; i; i = i->next) out.push_back(i);
    return out;
}
