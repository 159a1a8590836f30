// The draw context's walks over geoms: culling views and single geoms, sub-culls,
// and sorting and drawing the info lists of the groups. Geoms and worlds are the
// scene's: they cull and draw through the render hooks.
#include "render/eCull.h"
#include "render/eDrawContext.h"

#include "render/eMaterialLayer.h"
#include "render/eRenderHooks.h"
#include "render/eRenderer.h"

// --- Culling -------------------------------------------------------------------------------------

void eDrawContext::Cull(bool firstViewFlag, float minSize, int flatIndex) {
    // Split screen scales sizes up, so that smaller views skip the same geoms.
    const float minRadius = m_fLODScale > 0.0f ? minSize / m_fLODScale : minSize;
    for (int i = 0; i < m_nPrimaryCulls; ++i) {
        ePrimaryCull* previous = m_pCurrentPrimaryCull;
        ePrimaryCull& view = m_pPrimaryCulls[i];
        MakeViewCurrent(&view);
        const eViewport& viewport = view.camera.GetViewport();
        if (flatIndex >= 0 && m_pFlatCull) {
            if (flatIndex == 0) FlatCull(&view, view.camera);
            m_pFlatCull->Cull(*this, m_pWorld, view.camera, viewport, view.cullFrustum, flatIndex);
        } else if (m_pWorld) {
            if (eRenderHooks::s_cullWorld)
                eRenderHooks::s_cullWorld(m_pWorld, *this, view.camera, viewport, view.cullFrustum, view.eye,
                                          firstViewFlag && i == 0, minRadius);
        }
        // Only the first view of a pass is tested against occlusion.
        m_pOcclusionTestBuffer = nullptr;
        m_pCurrentPrimaryCull = previous;
    }
}

void eDrawContext::Cull(const eGeom* geom) {
    for (int i = 0; i < m_nPrimaryCulls; ++i) {
        ePrimaryCull& view = m_pPrimaryCulls[i];
        ePrimaryCull* previous = m_pCurrentPrimaryCull;
        MakeViewCurrent(&view);
        eRenderHooks::CullGeom(geom, *this, view.camera, eRenderHooks::NextCullId(), view.camera.GetViewport(),
                               view.cullFrustum, kClipInside, 2);
        m_pCurrentPrimaryCull = previous;
    }
}

void eDrawContext::SubCull(eSubCullObject* object, ePrimaryCull* view) {
    if (!view || !object->geom) return;
    const unsigned int cullType = view->camera.GetCullType();
    view->camera.SetCullType(object->cullType);
    if (eRenderHooks::s_subCullGeom)
        eRenderHooks::s_subCullGeom(object->geom, *this, view->camera, eRenderHooks::NextCullId(), object->user2,
                                    view->viewport, view->cullFrustum, static_cast<unsigned int>(object->user));
    view->camera.SetCullType(cullType);
}

void eDrawContext::DrawSubCullGeoms() {
    for (int i = 0; i < m_nSubCulls; ++i) {
        const int count = m_nDrawInfos;
        SubCull(&m_subCulls[i], m_pCurrentPrimaryCull);
        if (m_pSubCullGroupRing) DrawGroup(m_pSubCullGroupRing);
        ReleaseSubCullInfos(count);
    }
}

void eDrawContext::DrawInfoSubCull(const eInfo* info) {
    for (short index : info->subCulls) {
        if (index < 0 || index >= m_nSubCulls) continue;
        const int count = m_nDrawInfos;
        SubCull(&m_subCulls[index], m_pCurrentPrimaryCull);
        if (m_pSubCullGroupRing) DrawGroup(m_pSubCullGroupRing);
        ReleaseSubCullInfos(count);
    }
}

// --- Sorting -------------------------------------------------------------------------------------

namespace {

// Identities only group equal objects together: any fixed order does, so the
// addresses give it.
template <typename T>
int CompareIdentity(const T* a, const T* b) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareInfos(const eDrawContext::eInfo& a, const eDrawContext::eInfo& b) {
    const unsigned int ka = a.sortKey & ~0xFu, kb = b.sortKey & ~0xFu;
    if (ka != kb) return ka < kb ? -1 : 1;
    if ((ka & eDrawContext::kSortByDistance) && a.distance != b.distance) return a.distance > b.distance ? -1 : 1;
    const unsigned int la = a.sortKey & 0xFu, lb = b.sortKey & 0xFu;
    if (la != lb) return la < lb ? -1 : 1;
    if (a.pixelFormat != b.pixelFormat) return a.pixelFormat < b.pixelFormat ? -1 : 1;
    if (a.vertexFormat != b.vertexFormat) return a.vertexFormat < b.vertexFormat ? -1 : 1;
    if (int c = CompareIdentity(a.materialTemplate, b.materialTemplate)) return c;
    if (int c = CompareIdentity(a.material, b.material)) return c;
    const eGeomTemplate* ta = eRenderHooks::GeomTemplate(a.geom);
    const eGeomTemplate* tb = eRenderHooks::GeomTemplate(b.geom);
    if (int c = CompareIdentity(ta, tb)) return c;
    if (int c = CompareIdentity(a.geom, b.geom)) return c;
    if (a.index != b.index) return a.index < b.index ? -1 : 1;
    return 0;
}

}  // namespace

bool eDrawContext::InfoPrecedes(const eInfo& a, const eInfo& b) { return CompareInfos(a, b) < 0; }

namespace {

// Merges two sorted lists; on ties the first list's info comes first, so equal
// infos keep their order when `a` holds the earlier ones.
eDrawContext::eInfo* Merge(eDrawContext::eInfo* a, eDrawContext::eInfo* b) {
    eDrawContext::eInfo* head = nullptr;
    eDrawContext::eInfo** tail = &head;
    while (a && b) {
        if (CompareInfos(*b, *a) < 0) {
            *tail = b;
            b = b->next;
        } else {
            *tail = a;
            a = a->next;
        }
        tail = &(*tail)->next;
    }
    *tail = a ? a : b;
    return head;
}

}  // namespace

eDrawContext::eInfo* eDrawContext::SortInfoList(eInfo* first) {
    // Bottom-up merge sort of the list itself: runs of 1, 2, 4 ... are merged in
    // pairs as they complete, like the carries of a binary counter; run k holds
    // 2^k infos, all earlier in the list than those of the runs below it.
    constexpr int kRuns = 32;
    eInfo* runs[kRuns] = {};
    int used = 0;
    while (first) {
        eInfo* carry = first;
        first = first->next;
        carry->next = nullptr;
        int k = 0;
        for (; k < kRuns - 1 && runs[k]; ++k) {
            carry = Merge(runs[k], carry);
            runs[k] = nullptr;
        }
        runs[k] = runs[k] ? Merge(runs[k], carry) : carry;
        if (k + 1 > used) used = k + 1;
    }
    eInfo* sorted = nullptr;
    for (int k = 0; k < used; ++k)
        if (runs[k]) sorted = sorted ? Merge(runs[k], sorted) : runs[k];
    return sorted;
}

// --- Drawing -------------------------------------------------------------------------------------

void eDrawContext::DrawGroup(eInfoGroup* group) {
    eInfoGroup* g = group;
    do {
        eRenderBin* previous = m_pCurrentBin;
        m_pCurrentBin = g->bin;
        if (g->callback)
            g->callback(*this, g);
        else
            g->first = DrawInfoList(g->first, *g->camera, true, true);
        m_pCurrentBin = previous;
        g = g->next;
    } while (g && g != group);
}

eDrawContext::eInfo* eDrawContext::DrawInfoList(eInfo* first, const eCamera& camera, bool useScissors, bool sort) {
    if (sort) first = SortInfoList(first);
    SetCamera(camera);
    SetViewport(&camera.GetViewport());

    const bool subCullsDrawn = PreDrawSubCullGeoms();
    const eGeom* lastGeom = nullptr;
    const eGeomTemplate* lastTemplate = nullptr;
    // No rectangle is set yet, so the first info always sets its own.
    int lastScissor = -2;
    for (eInfo* info = first; info; info = info->next) {
        if ((info->flags & kInfoHasSubCulls) && !subCullsDrawn) DrawInfoSubCull(info);
        const eGeom* geom = info->geom;
        eRenderHooks::PreDrawGeom(geom, *this, camera, *info);
        const eGeomTemplate* tmpl = eRenderHooks::GeomTemplate(geom);
        unsigned int changeFlags = 0;
        if (geom != lastGeom) changeFlags |= 2;
        if (tmpl != lastTemplate) changeFlags |= 1;
        lastGeom = geom;
        lastTemplate = tmpl;
        eState state(*this, camera, info->material, info->materialTemplate, info->renderPass, info->vertexFormat,
                     info->vertexType, info->pixelFormat, info->layer, changeFlags, info->extra);
        if (useScissors && info->scissor != lastScissor) {
            SetScissor(info->scissor == eInfo::kNoScissor ? &camera.GetViewport() : &m_scissorRects[info->scissor]);
            lastScissor = info->scissor;
        }
        if (info->material || info->materialTemplate) {
            EnableAlphaBlend((info->sortKey & (kSortTranslucent | kSortBlended)) != 0 ||
                             (info->layer && info->layer->IsAlphaBlendForced()));
            ApplyMaterialState(state);
            eRenderHooks::DrawGeom(geom, *this, camera, *info, state);
            UnrefTextures(info->material, info->materialTemplate, info->renderPass, info->vertexFormat,
                          info->pixelFormat);
        } else {
            eRenderHooks::DrawGeom(geom, *this, camera, *info, state);
        }
    }
    SetScissor(nullptr);
    ClearLastMaterial();
    return first;
}
