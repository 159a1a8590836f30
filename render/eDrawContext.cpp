// The draw context's platform-independent half: construction and defaults, the
// frame, the limits and arrays from "CameraBins", views and their info groups,
// queuing draw infos, scissors, the execution of the views through their
// renderers, and the engine module "eDrawContext".
#include "render/eDrawContext.h"

#include <memory>

#include "math/mBox.h"
#include "platform/eConfigBase.h"
#include "platform/eEngine.h"
#include "platform/eVideo.h"
#include "render/eGeomHelper.h"
#include "render/eLightEnvironment.h"
#include "render/eMaterial.h"
#include "render/eMaterialLayer.h"
#include "render/eMaterialType.h"
#include "render/eOcclusionBuffer.h"
#include "render/eRenderPass.h"
#include "render/eRenderTarget.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "render/eShader.h"
#include "render/eTexture.h"

// Contexts of whichever thread draws take their arrays here and give them back.
cDynamicMemPool eDrawContext::s_cameraBinsPool("CameraBins", 0,
                                               cMemAllocator::kThreadSafe | cMemAllocator::kTolerateFailure, 1.0f);
cHandleT<eRenderer> eDrawContext::s_hCurrentRenderer;
void (*eDrawContext::s_pOnRendererChanged)(cHandleT<eRenderer>, cHandleT<eRenderer>) = &eDrawContext::OnRendererChanged;
unsigned int eDrawContext::s_nDefaultRenderFlags = 0xFFFD9FFFu;
unsigned int eDrawContext::s_nDefaultBackgroundColor = 0xFF808080u;
bool eDrawContext::s_bDefaultWireframeEnabled = false;
bool eDrawContext::s_bDefaultEnableForceLOD = false;
int eDrawContext::s_nDefaultForceLOD = 0;

namespace {

// The initialiser runs during static initialisation, which is what registers the two functions
// with the engine. The bool only gives the call a place to stand.
const bool s_drawContextModule = eEngine::SetModuleFunctions(eEngine::kDrawContext,
                                                  {&eDrawContext::Initialize, &eDrawContext::Uninitialize, nullptr});

}  // namespace

eDrawContext::ePrimaryCull::ePrimaryCull()
    : renderer(nullptr), target(nullptr), face(0), flipBackFaces(false), cullMask(0), cullType(0),
      afterEntries(nullptr), afterEnd(nullptr), user1(0), user2(0) {
    cullFrustum = camera.GetWorldFrustum();
    eye.Set(0.0f, 0.0f, 0.0f);
    for (eInfoGroup*& g : groups) g = nullptr;
}

// --- Construction and frame ------------------------------------------------------------------

eDrawContext::eDrawContext() : m_nRenderFlags(s_nDefaultRenderFlags) {
    m_mainViewport = FullScreen();
    m_nDefaultRenderPass = GetDefaultRenderPassIndex();
}

cTimeValue eDrawContext::GetGameTime() const { return m_bOwnGameTime ? m_gameTime : eVideo::s_gameTime; }

eDrawContext::~eDrawContext() {
    if (m_pPrimaryCulls) {
        // All the views up to the capacity were constructed when the array was allocated, not just
        // the ones in use, so all of them are destroyed here.
        std::destroy_n(m_pPrimaryCulls, m_nPrimaryCullCapacity);
        cMemPool::FreeToOwner(m_pPrimaryCulls);
    }
    if (m_pDrawInfos) cMemPool::FreeToOwner(m_pDrawInfos);
    // A view whose occlusion never ended must not keep one of the sixteen buffers.
    eOcclusionBufferMgr::FreeBuffer(m_pOcclusionBuffer);
    if (m_pOcclusionVertices) cMemPool::FreeToOwner(m_pOcclusionVertices);
    if (m_pOcclusionIndices) cMemPool::FreeToOwner(m_pOcclusionIndices);
}

void eDrawContext::SetDefaults() {
    m_nRenderFlags = s_nDefaultRenderFlags;
    m_nBackgroundColor = s_nDefaultBackgroundColor;
    m_bWireframe = s_bDefaultWireframeEnabled;
    m_bForceLODEnabled = s_bDefaultEnableForceLOD;
    m_nForceLOD = s_nDefaultForceLOD;
}

// Only the counts and the pointers go back to empty; the draw info and view arrays stay allocated
// for the next use. Groups and infos are handed out again from index 0, so no pointer to one may
// be kept across this call.
void eDrawContext::Reset(unsigned short cullMask, unsigned int geomMask) {
    m_nCullMask = cullMask;
    m_nGeomMask = geomMask;
    m_nDrawInfos = 0;
    m_nInfoGroups = 0;
    m_nCurrentCullGroups = 0;
    m_pSubCullGroupRing = nullptr;
    m_nPrimaryCulls = 0;
    m_pCurrentPrimaryCull = nullptr;
    m_nScissorRects = 0;
    m_nCurrentScissor = -1;
    m_nSubCulls = 0;
    m_nOcclusionVertices = 0;
    m_nOcclusionIndices = 0;
    m_bSunVisible = false;
    m_bSkyVisible = false;
    ClearLastMaterial();
}

bool eDrawContext::BeginFrame() {
    m_bInFrame = true;
    BeginFramePlatform();
    ClearLastMaterial();
    SetViewport(nullptr, true);
    SetScissor(nullptr, true);
    return true;
}

void eDrawContext::EndFrame() {
    // Debug shapes queued since the last frame are drawn once, with the first view's
    // camera, and let go.
    eGeomHelper::DrawQueue(*this, m_nPrimaryCulls > 0 ? &m_pPrimaryCulls[0].camera : nullptr);
    EndFramePlatform();
    ClearLastMaterial();
    m_bInFrame = false;
}

void eDrawContext::ClearLastMaterial() {
    m_pLastMaterial = nullptr;
    m_pLastTemplate = nullptr;
    m_pLastLayer = nullptr;
    m_nProgramWords[0] = m_nProgramWords[1] = 0;
    m_nLastPass = m_nLastVertexFormat = m_nLastVertexType = m_nLastPixelFormat = -1;
}

void eDrawContext::SetDefaultRenderFlagsOnOff(unsigned int on, unsigned int off) {
    // A bit given in both masks ends up off, because off is applied last: on 6 with off 4 sets bit
    // 2 and clears bit 4.
    s_nDefaultRenderFlags = (s_nDefaultRenderFlags | on) & ~off;
}

eRenderer* eDrawContext::GetCurrentRenderer() const {
    return m_pCurrentPrimaryCull ? m_pCurrentPrimaryCull->renderer : nullptr;
}

int eDrawContext::GetDefaultRenderPassIndex() {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const eRenderPass* pass = config ? config->GetDefaultRenderPass().Get() : nullptr;
    return pass ? pass->GetIndex() : 0;
}

void eDrawContext::SetCurrentRendererHandle(cHandleT<eRenderer> renderer) {
    // The callback runs before the new handle is stored, so s_hCurrentRenderer still names the old
    // renderer while it runs.
    if (s_pOnRendererChanged) s_pOnRendererChanged(s_hCurrentRenderer, renderer);
    s_hCurrentRenderer = renderer;
}

void eDrawContext::OnRendererChanged(cHandleT<eRenderer> previous, cHandleT<eRenderer> next) {
    // Setting the same renderer again must not tear it down and build it up. For a real change,
    // the old one is uninitialised before the new one is initialised at the current buffer size. A
    // handle that does not resolve is passed over, so changing to none just closes the old one.
    if (previous == next) return;
    if (eRenderer* old = previous.Get()) old->Uninitialize();
    if (eRenderer* fresh = next.Get()) {
        int w = 0, h = 0;
        eVideo::GetBufferWidthHeight(&w, &h);
        fresh->Initialize(w, h);
    }
}

// --- Limits and arrays ---------------------------------------------------------------------------

namespace {

// A limit of the engine configuration, or its default without one; never negative.
int ConfigLimit(int eConfigBase::*field, int fallback) {
    const eConfigBase* c = eConfigBase::s_pInstance;
    const int n = c ? c->*field : fallback;
    // A configured limit of -5 becomes 0, which the allocation functions below take as no array at
    // all.
    return n > 0 ? n : 0;
}

}  // namespace

int eDrawContext::GetDrawInfoLimit() { return ConfigLimit(&eConfigBase::nMaxDrawInfos, kDefaultDrawInfos); }

int eDrawContext::GetPrimaryCullLimit() { return ConfigLimit(&eConfigBase::nMaxPrimaryCulls, kDefaultPrimaryCulls); }

int eDrawContext::GetOcclusionVertexLimit() {
    return ConfigLimit(&eConfigBase::nOcclusionBufferA, kDefaultOcclusionVertices);
}

int eDrawContext::GetOcclusionIndexLimit() {
    return ConfigLimit(&eConfigBase::nOcclusionBufferB, kDefaultOcclusionIndices);
}

// The pool is sized from the same limits that the arrays use, together with the real sizes of an
// info and a view, so a field added to either struct is counted without a change here.
int eDrawContext::GetMemPoolSize() {
    const int info = static_cast<int>(sizeof(eInfo));
    const int view = static_cast<int>(sizeof(ePrimaryCull));
    if (const eConfigBase* c = eConfigBase::s_pInstance) return c->GetDrawContextMemPoolSize(info, view);
    return eConfigBase::GetDrawContextMemPoolSize(kDefaultDrawInfos, kDefaultPrimaryCulls, kDefaultOcclusionVertices,
                                                  kDefaultOcclusionIndices, info, view);
}

bool eDrawContext::Initialize() {
    cMemAllocator* allocator = s_cameraBinsPool.GetAllocator();
    // Freeing first lets the module be initialised again with other limits. Contexts must have
    // given back their arrays by then, since these live in the memory being freed. A size of 0
    // leaves the pool without memory, and the function still reports success.
    allocator->FreePoolMemory();
    const int size = GetMemPoolSize();
    if (size > 0) allocator->AllocPoolMemory(static_cast<unsigned int>(size), nullptr);
    return true;
}

void eDrawContext::Uninitialize() { s_cameraBinsPool.GetAllocator()->FreePoolMemory(); }

// The array is made when the first info is queued and then kept, so later calls return at once.
// The capacity records the limit of that moment. AddInfoEx checks both numbers, because the
// configured limit could be raised afterwards while the array stays as it is.
bool eDrawContext::AllocateDrawInfos() {
    if (m_pDrawInfos) return true;
    const int n = GetDrawInfoLimit();
    if (n == 0) return false;
    // The sum is done in 64 bits because Malloc takes a 32-bit size: a large limit would otherwise
    // wrap round to a small block that the infos overrun.
    const uint64_t bytes = uint64_t{sizeof(eInfo)} * static_cast<uint64_t>(n) + 16;
    if (bytes > 0xFFFFFFFFu) return false;
    void* p = s_cameraBinsPool.GetAllocator()->Malloc(static_cast<unsigned int>(bytes), alignof(eInfo), __FILE__,
                                                      __LINE__);
    if (!p) return false;
    m_pDrawInfos = static_cast<eInfo*>(p);
    m_nDrawInfoCapacity = n;
    return true;
}

bool eDrawContext::AllocatePrimaryCulls() {
    if (m_pPrimaryCulls) return true;
    const int n = GetPrimaryCullLimit();
    if (n == 0) return false;
    const uint64_t bytes = uint64_t{sizeof(ePrimaryCull)} * static_cast<uint64_t>(n) + 16;
    if (bytes > 0xFFFFFFFFu) return false;
    void* p = s_cameraBinsPool.GetAllocator()->Malloc(static_cast<unsigned int>(bytes), 16, __FILE__, __LINE__);
    if (!p) return false;
    m_pPrimaryCulls = static_cast<ePrimaryCull*>(p);
    // Malloc gives raw memory, while AddPrimaryCull assigns to the members of a view, which needs
    // them to be constructed already. The destructor undoes this for the same number of views.
    for (int i = 0; i < n; ++i) ::new (static_cast<void*>(m_pPrimaryCulls + i)) ePrimaryCull();
    m_nPrimaryCullCapacity = n;
    return true;
}

// --- Views ---------------------------------------------------------------------------------------

void eDrawContext::AddPrimaryCull(cHandleT<eRenderer> rendererHandle, const eCamera& camera, const eViewport& viewport,
                                  const mFrustum& cullFrustum, const mVec3& eye, bool flipBackFaces,
                                  unsigned int cullMask, unsigned int cullType, eRenderTarget* target, int face,
                                  eViewCallback afterEntries, eViewCallback afterEnd, unsigned int user1,
                                  unsigned int user2) {
    eRenderer* renderer = rendererHandle.Get();
    // The limit is checked before the array is allocated and the capacity after it. A view that
    // does not fit, or whose renderer does not resolve, is dropped without notice to the caller.
    if (!renderer || m_nPrimaryCulls >= GetPrimaryCullLimit()) return;
    if (!AllocatePrimaryCulls() || m_nPrimaryCulls >= m_nPrimaryCullCapacity) return;

    ePrimaryCull& view = m_pPrimaryCulls[m_nPrimaryCulls++];
    view.renderer = renderer;
    view.viewport = viewport;
    // The camera is copied, and the info groups below point at this copy, so the caller's camera
    // may go away. The array never grows or moves once allocated, which keeps those pointers valid
    // until the view's slot is used again.
    view.camera = camera;
    view.cullFrustum = cullFrustum;
    view.eye = eye;
    view.flipBackFaces = flipBackFaces;
    view.cullMask = cullMask;
    view.cullType = cullType;
    view.target = target;
    view.face = face;
    view.afterEntries = afterEntries;
    view.afterEnd = afterEnd;
    view.user1 = user1;
    view.user2 = user2;
    for (eInfoGroup*& g : view.groups) g = nullptr;

    // Slot k belongs to the k-th bin whose material type and pass resolve, so that
    // the bins find their groups as they draw; a bin that gets no group (all 256 are
    // used) keeps its slot empty. The slots are as many as a renderer may have such
    // bins; further bins get none.
    int slot = 0;
    for (int i = 0; i < renderer->GetNumEntries() && slot < kMaxGroupsPerView; ++i) {
        eRenderBin* bin = dcast<eRenderBin*>(renderer->GetEntry(i));
        if (!bin || !bin->Qualifies()) continue;
        view.groups[slot++] = CreateInfoGroup(bin, view.camera, nullptr, nullptr, bin->GetExcludedFlags(), nullptr);
    }
}

eViewport eDrawContext::GetDrawingViewport(const ePrimaryCull& view) {
    eViewport v = view.viewport;
    // Where the render target can offset the viewport itself, the view is drawn at the origin: one
    // at 640, 0 is drawn at 0, 0 with its size unchanged. Begin, End, Select and Unselect still
    // get the view's own viewport.
    if (eRenderTargetMgr::CanOffsetViewport()) v.x = v.y = 0;
    return v;
}

// Directs the infos queued from now on to this view. AddInfo looks only at the current cull
// groups, so the groups of the view before are dropped before this view's are added. Empty slots
// are left out here, although the view keeps them so that its bins can find their groups by index.
void eDrawContext::MakeViewCurrent(ePrimaryCull* view) {
    m_pCurrentPrimaryCull = view;
    ResetCullGroups(kViewGeomMask);
    for (eInfoGroup* g : view->groups)
        if (g) AddCurrentCullGroup(g);
    // The cull mask is kept in 16 bits, so higher bits of the view's mask do not take part in
    // AddInfo's test.
    m_nCullMask = static_cast<unsigned short>(view->cullMask);
    view->camera.SetCullType(view->cullType);
    const eViewport v = GetDrawingViewport(*view);
    view->camera.SetViewport(&v, false);
}

int eDrawContext::IsOccluded(const eCamera& camera, const mOCS& frame, const mBox& box) const {
    // Zero is the answer for something hidden: eCull::SetCullBits drops an entry when a buffer
    // returns it. Without a test buffer the answer is 2, so nothing counts as hidden.
    return m_pOcclusionTestBuffer ? m_pOcclusionTestBuffer->IsOccluded(camera, frame, box) : 2;
}

int eDrawContext::IsOccluded(const eCamera& camera, const mOCS& frame, const mSphere& sphere) const {
    return m_pOcclusionTestBuffer ? m_pOcclusionTestBuffer->IsOccluded(camera, frame, sphere) : 2;
}

int eDrawContext::IsOccluded(const eCamera& camera, const mOCS& frame, int count, const mVec3* points) const {
    return m_pOcclusionTestBuffer ? m_pOcclusionTestBuffer->IsOccluded(camera, frame, count, points) : 2;
}

void eDrawContext::ResetCullGroups(unsigned int geomMask) {
    m_nGeomMask = geomMask;
    m_nCurrentCullGroups = 0;
}

void eDrawContext::AddCurrentCullGroup(eInfoGroup* group) {
    // A group beyond the limit is left out silently; it still exists, but AddInfo will not put
    // infos into it.
    if (m_nCurrentCullGroups < kMaxCurrentCullGroups) m_pCurrentCullGroups[m_nCurrentCullGroups++] = group;
}

// Takes the next group from a fixed array and returns null when all are used. The bin must not be
// null. The camera and the geom are kept as pointers and have to outlive the group's use.
eDrawContext::eInfoGroup* eDrawContext::CreateInfoGroup(eRenderBin* bin, const eCamera& camera, const eGeom* geom,
                                                        eGroupCallback callback, unsigned int excludedFlags,
                                                        void* user) {
    if (m_nInfoGroups >= kMaxInfoGroups) return nullptr;
    eInfoGroup& g = m_infoGroups[m_nInfoGroups++];
    g.camera = &camera;
    g.geom = geom;
    g.layer = bin->GetMaterialLayer().Get();
    g.renderPass = bin->GetRenderPass().Get();
    g.materialType = bin->GetMaterialType().Get();
    g.bin = bin;
    g.first = nullptr;
    g.callback = callback;
    // A new group is a ring of one, linked to itself, so that AddInfoGroup can join it to others
    // without a special case for missing neighbours.
    g.prev = g.next = &g;
    g.user = user;
    g.materialTypeGUID = g.materialType ? g.materialType->GetGUID() : cGUID();
    g.excludedFlags = excludedFlags;
    // Without a render pass the index is -1, and AddInfoEx then looks up no shader for a draw that
    // has only a template.
    g.renderPassIndex = g.renderPass ? g.renderPass->GetIndex() : -1;
    return &g;
}

void eDrawContext::AddInfoGroup(cHandleT<eRenderer> rendererHandle, const eCamera& camera, const eGeom* geom,
                                eGroupCallback callback, unsigned int excludedFlags, void* user) {
    const eRenderer* renderer = rendererHandle.Get();
    if (!renderer) return;
    // Only current groups take infos: once all of them are used, stop.
    for (int i = 0; i < renderer->GetNumEntries() && m_nCurrentCullGroups < kMaxCurrentCullGroups; ++i) {
        eRenderBin* bin = dcast<eRenderBin*>(renderer->GetEntry(i));
        if (!bin || !bin->Qualifies()) continue;
        eInfoGroup* group = CreateInfoGroup(bin, camera, geom, callback, excludedFlags, user);
        // No group is left in the context, so further bins would fail too. The groups made so far
        // stay in the ring and stay current.
        if (!group) return;
        if (eInfoGroup* first = m_pSubCullGroupRing) {
            // The new group goes in just before the first one, which is the end of the ring. With
            // A and B in it, adding C links B to C and C to A, so a walk from the ring's head
            // meets the groups in the renderer's bin order.
            group->prev = first->prev;
            group->next = first;
            first->prev->next = group;
            first->prev = group;
        } else {
            m_pSubCullGroupRing = group;
        }
        AddCurrentCullGroup(group);
    }
}

int eDrawContext::AddSubCull(const eGeom* geom, int user, unsigned int cullType, unsigned int user2) {
    if (m_nSubCulls >= kMaxSubCulls) return -1;
    eSubCullObject& s = m_subCulls[m_nSubCulls];
    s.geom = geom;
    s.user = user;
    s.cullType = cullType;
    s.user2 = static_cast<int>(user2);
    return m_nSubCulls++;
}

// Equal rectangles share one index. When the table is full, the current scissor index comes back,
// which may be -1 for none, so a caller that makes the result current keeps the scissor it had.
int eDrawContext::AddScissorRect(const eViewport& rect) {
    for (int i = 0; i < m_nScissorRects; ++i)
        if (m_scissorRects[i] == rect) return i;
    if (m_nScissorRects >= kMaxScissorRects) return m_nCurrentScissor;
    m_scissorRects[m_nScissorRects] = rect;
    return m_nScissorRects++;
}

void eDrawContext::UpdateScissorRect(int index, const eViewport& rect) {
    // Infos store the index and not the rectangle, so those already queued with this index take on
    // the new rectangle as well.
    if (index >= 0 && index < m_nScissorRects) m_scissorRects[index] = rect;
}

// --- Queuing draw infos --------------------------------------------------------------------------

unsigned int eDrawContext::MakeSortKey(unsigned int sortFlags, float opacity, eMaterialRenderState::eBlendMode blend,
                                       const eMaterialLayer* layer) {
    unsigned int key = sortFlags;
    if (opacity < 1.0f) key |= kSortTranslucent;
    if (blend != eMaterialRenderState::kBlendOpaque) key |= kSortBlended;
    const int priority = layer ? layer->GetPriority() : 0;
    // The offset of 31 keeps priorities down to -31 from going negative before the shift: priority
    // 0 gives 31 shifted by 4, which is 496, and -31 gives 0. A higher priority makes a larger
    // key.
    return key | (static_cast<unsigned int>(priority + 31) << 4);
}

// Offers the material to each current group and returns true if at least one took it, so one call
// may queue several infos. A group takes part when its material type is the template's and the
// render state has none of the flags that the group excludes.
bool eDrawContext::AddInfo(const eMaterial* material, int vertexFormat, int vertexType, unsigned int cullFlags,
                           unsigned int sortFlags, const eGeom* geom, unsigned int index, const short* subCulls,
                           float distance, float opacity, unsigned int clipMask) {
    if (!material) return false;
    const eMaterialTemplate* tmpl = material->GetTemplate();
    if (!tmpl || !(cullFlags & m_nCullMask)) return false;
    const eMaterialType* type = tmpl->GetMaterialType();
    if (!type) return false;
    static const eMaterialRenderState s_none;
    const eMaterialRenderState* state = material->GetEffectiveRenderState();
    // A material without a render state is handled as one with the default state, so the tests
    // below need no null case.
    if (!state) state = &s_none;
    bool taken = false;
    for (int i = 0; i < m_nCurrentCullGroups; ++i) {
        eInfoGroup* g = m_pCurrentCullGroups[i];
        if (g->materialTypeGUID != type->GetGUID() || (g->excludedFlags & state->m_nFlags)) continue;
        taken |= AddInfoEx(g, material, tmpl, state->m_nBlendMode, 0, vertexFormat, vertexType,
                           state->GetPixelFormat(), sortFlags, geom, index, subCulls, distance, opacity,
                           static_cast<unsigned char>(clipMask));
    }
    return taken;
}

// Queues a draw that has a material type but no material. With no template either, AddInfoEx skips
// its shader check, and the groups' excluded flags are not tested, as there is no render state to
// compare them with.
bool eDrawContext::AddInfo(cHandleT<eMaterialType> typeHandle, eMaterialRenderState::eBlendMode blend, int vertexFormat,
                           int vertexType, int pixelFormat, unsigned int cullFlags, unsigned int sortFlags,
                           const eGeom* geom, unsigned int index, float distance, float opacity,
                           unsigned int clipMask) {
    if (!(cullFlags & m_nCullMask)) return false;
    const eMaterialType* type = typeHandle.Get();
    if (!type) return false;
    bool taken = false;
    for (int i = 0; i < m_nCurrentCullGroups; ++i) {
        eInfoGroup* g = m_pCurrentCullGroups[i];
        if (g->materialTypeGUID != type->GetGUID()) continue;
        taken |= AddInfoEx(g, nullptr, nullptr, blend, 0, vertexFormat, vertexType, pixelFormat, sortFlags, geom,
                           index, nullptr, distance, opacity, static_cast<unsigned char>(clipMask));
    }
    return taken;
}

bool eDrawContext::AddInfoEx(eInfoGroup* group, const eMaterial* material, const eMaterialTemplate* tmpl,
                             eMaterialRenderState::eBlendMode blend, unsigned int extra, int vertexFormat,
                             int vertexType, int pixelFormat, unsigned int sortFlags, const eGeom* geom,
                             unsigned int index, const short* subCulls, float distance, float opacity,
                             unsigned char clipMask) {
    // The cheap limit check comes first. Every refusal in this function happens before an info is
    // taken, so a false result leaves the group and the count unchanged.
    if (m_nDrawInfos >= GetDrawInfoLimit()) return false;
    const int pass = group->renderPassIndex;
    if (tmpl) {
        // The material its shader allows (the development build may stand in its
        // debug material); a template-only draw keeps its template when that has the pair.
        if (const eMaterial* use = ValidMaterialShader(material, tmpl, pass, vertexFormat, pixelFormat)) {
            material = use;
            // The material may have been exchanged for another one, so the template has to follow
            // it; otherwise the info would pair a material with a foreign template.
            tmpl = use->GetTemplate();
        } else {
            const eShader* shader = pass >= 0 ? tmpl->GetShader(pass) : nullptr;
            if (material || !shader || !shader->HasByteCode(vertexFormat, pixelFormat)) return false;
        }
    }
    const eMaterialLayer* layer = group->layer;
    // The group's layer comes before the material's own, so a bin with a layer imposes it on
    // whatever it draws.
    if (!layer && material) layer = material->GetLayer();
    if (const eMaterialRenderState* ls = layer ? layer->GetRenderState() : nullptr) {
        // Alpha test is checked first and wins: a layer that overrides both alpha test and culling
        // gets pixel format 2, not 1.
        if (ls->Overrides(eMaterialRenderState::kOverrideAlphaTest) && ls->HasFlag(eMaterialRenderState::kAlphaTest))
            pixelFormat = 2;
        else if (ls->Overrides(eMaterialRenderState::kOverrideCull) &&
                 ls->m_nCullMode == eMaterialRenderState::kCullNone)
            pixelFormat = 1;
        // The layer's blend mode replaces the caller's before the sort key is made, so the info is
        // sorted by the blend it will have.
        if (ls->Overrides(eMaterialRenderState::kOverrideBlend)) blend = ls->m_nBlendMode;
    }
    // The array is allocated only now, once the info has passed its checks, and the capacity is
    // tested again because it may be lower than the present limit.
    if (!AllocateDrawInfos() || m_nDrawInfos >= m_nDrawInfoCapacity) return false;

    eInfo& info = m_pDrawInfos[m_nDrawInfos++];
    info.material = material;
    info.materialTemplate = tmpl;
    info.layer = layer;
    info.geom = geom;
    info.flags = subCulls ? kInfoHasSubCulls : 0u;
    info.sortKey = MakeSortKey(sortFlags, opacity, blend, layer);
    info.opacity = opacity;
    info.distance = distance;
    info.index = index;
    // Without a list of sub-culls, all the slots are set to -1. This is needed because the array
    // is reused and an old info's values would still be there.
    for (int i = 0; i < kMaxSubCullsPerInfo; ++i) info.subCulls[i] = subCulls ? subCulls[i] : -1;
    info.renderPass = static_cast<unsigned char>(group->renderPassIndex);
    info.vertexFormat = static_cast<unsigned char>(vertexFormat);
    info.vertexType = static_cast<unsigned char>(vertexType);
    info.pixelFormat = static_cast<unsigned char>(pixelFormat);
    info.scissor = m_nCurrentScissor >= 0 && m_nCurrentScissor < kMaxScissorRects
                       ? static_cast<short>(m_nCurrentScissor)
                       : eInfo::kNoScissor;
    info.clipMask = clipMask;
    info.extra = extra;
    // Infos are pushed at the front, so a group's list runs in reverse: A, B and C queued in that
    // order are linked as C, B, A.
    info.next = group->first;
    group->first = &info;
    RefTextures(material, tmpl, pass, vertexFormat, pixelFormat);
    return true;
}

// --- Drawing -------------------------------------------------------------------------------------

void eDrawContext::Draw() {
    if (m_nPrimaryCulls == 0) return;
    const bool wireframe = m_bWireframe;
    // Wireframe is switched off for the whole pass, and the wanted setting is handed to each
    // entry's Draw instead. It is put back at the end.
    EnableWireframe(false);
    const eViewport savedMain = m_mainViewport;
    const eViewport savedViewport = m_viewport;
    const eViewport savedScissor = m_scissor;

    ePrimaryCull* previous = m_pCurrentPrimaryCull;
    // PreDrawSubCullGeoms asks the current view's renderer, so view 0 is made current for the
    // question and for the drawing that may follow.
    m_pCurrentPrimaryCull = &m_pPrimaryCulls[0];
    if (PreDrawSubCullGeoms()) DrawSubCullGeoms();
    m_pCurrentPrimaryCull = previous;

    // Views are drawn from the last added to the first: with three views the order is 2, 1, 0. A
    // view whose result another one reads therefore has to be added after it.
    for (int v = m_nPrimaryCulls - 1; v >= 0; --v) {
        ePrimaryCull& view = m_pPrimaryCulls[v];
        ePrimaryCull* before = m_pCurrentPrimaryCull;
        m_pCurrentPrimaryCull = &view;
        // The light environment is rendered before the view sets its camera, viewports and
        // scissor, so that the view's own settings come last.
        eLightEnvironment::Render(*this, view.camera, m_pWorld);
        view.camera.SetCullType(view.cullType);

        const eViewport drawing = GetDrawingViewport(view);
        view.camera.SetViewport(&drawing, false);
        SetCamera(view.camera);
        SetMainViewport(drawing);
        SetViewport(&drawing);
        SetScissor(&drawing);
        EnableWireframe(false);
        // This object lives to the end of the loop body, so it spans the entries, both callbacks
        // and End.
        eFlipBFCMode flip(*this, view.flipBackFaces);

        eRenderer* renderer = view.renderer;
        eRenderEntry* selected = nullptr;
        // A view whose renderer did not open would select missing targets: its
        // entries are skipped, the callbacks and End still run.
        if (renderer->Begin(*this, view.target, view.face, view.viewport)) {
            int index = 0;
            const eRenderBuffer* lastBuffer = nullptr;
            for (int i = 0; i < renderer->GetNumEntries(); ++i) {
                eRenderEntry* entry = renderer->GetEntry(i);
                if (!entry) continue;
                const eRenderBuffer* buffer = entry->GetOutputRenderBuffer();
                if (!buffer) {
                    // Never drawn, but a bin's group slot still counts, so that the
                    // bins after it keep theirs.
                    const eRenderBin* bin = dcast<const eRenderBin*>(entry);
                    if (bin && bin->Qualifies()) ++index;
                    continue;
                }
                // Neighbouring entries with the same output buffer share one selection. For
                // buffers X, X, Y the first entry is selected, the second draws into the same
                // buffer, and the third causes an Unselect and a new Select. The entry that was
                // selected is also the one unselected, not the last one drawn.
                if (!selected || buffer != lastBuffer) {
                    if (selected) selected->Unselect(*this, view.viewport);
                    entry->Select(*this, view.viewport);
                    selected = entry;
                }
                lastBuffer = buffer;
                eInfoGroup* group = index >= 0 && index < kMaxGroupsPerView ? view.groups[index] : nullptr;
                // Draw returns the index for the next entry, which keeps the walk in step with the
                // group slots filled by AddPrimaryCull. If a bin did not count its slot, the bins
                // after it would draw their neighbours' infos.
                index = entry->Draw(*this, wireframe, view.camera, drawing, group, index);
            }
        }
        // This callback runs while the last output buffer is still selected, so it can add to the
        // picture; afterEnd runs once the renderer has closed the view.
        if (view.afterEntries) view.afterEntries(*this, view.camera, drawing, view.face, view.user1, view.user2);
        if (selected) selected->Unselect(*this, view.viewport);
        renderer->End(*this, view.target, view.face, view.viewport);
        if (view.afterEnd) view.afterEnd(*this, view.camera, drawing, view.face, view.user1, view.user2);
        m_pCurrentPrimaryCull = before;
    }

    EnableWireframe(wireframe);
    m_mainViewport = savedMain;
    SetViewport(&savedViewport);
    SetScissor(&savedScissor);
}

bool eDrawContext::PreDrawSubCullGeoms() const {
    // The answer depends on the current view, and without one it is false.
    const eRenderer* renderer = GetCurrentRenderer();
    return renderer && renderer->GetDrawSubCullsFirst();
}

void eDrawContext::ReleaseSubCullInfos(int count) {
    // Lights' passes must not use up the frame's draw infos.
    m_pSubCullGroupRing = nullptr;
    // The count is the number of infos there were before the pass: with 500 queued and 40 added
    // for a light, passing 500 frees those 40. Groups that hold infos above the count must not be
    // drawn afterwards, because the next infos overwrite them.
    m_nDrawInfos = count;
}

void eDrawContext::DrawSplitScreen() {
    // The views are copied through an off-screen surface of the frame-buffer size.
    // This platform cannot allocate one, so they stay where they were drawn.
    int w = 0, h = 0;
    eVideo::GetBufferWidthHeight(&w, &h);
    eRenderSurface* surface =
        eRenderSurfaceMgr::Allocate(eRenderSurface::kSurfaceType2D, eRenderSurface::kFormatBackBuffer, w, h, 0x1C0);
    if (!surface) return;
    eRenderTarget* target = eRenderTargetMgr::Create(surface, nullptr);
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const eMaterial* copy = config ? config->m_specialMaterials[eRendererConfig::kCopyMaterial].Get() : nullptr;
    if (target && copy) {
        // The copy material reads the off-screen surface as its instance input.
        eInstanceTexture::SetInstanceInput(target, nullptr);
        DrawQuad(eCamera(), copy, eViewport(0, 0, w, h), 0, 0, false);
        // The input is cleared before the target and its surface are freed, so that no later draw
        // reads from them.
        eInstanceTexture::SetInstanceInput(nullptr, nullptr);
    }
    // The target was created on the surface, so it goes first.
    eRenderTargetMgr::Free(target);
    eRenderSurfaceMgr::Free(surface);
}
