// The decal system: its pools and rings, reset to the engine configuration's sizes,
// freeing, invalidation by surface, and its cull.
#include "effects/eDecalSystem.h"

#include "core/cReadBlock.h"
#include "core/cRing.h"
#include "platform/eConfigBase.h"
#include "render/eSprite.h"

cDEFINE_TYPE(eDecalSystem, eGeom, 409, "Decal System", nullptr, nullptr, 16, 0);

cLock eDecalSystem::s_lock;

namespace {

cRingLinks<eDecal> LiveLinks(eDecal* d) { return {d->prev, d->next}; }
cRingLinks<eDecal> ListLinks(eDecal* d) { return {d->listPrev, d->listNext}; }
cRingLinks<eDecalTri> TriLinks(eDecalTri* t) { return {t->prev, t->next}; }

int Configured(int eConfigBase::*field, int fallback) {
    const eConfigBase* c = eConfigBase::s_pInstance;
    const int n = c ? c->*field : fallback;
    return n > 0 ? n : 0;
}

}  // namespace

eDecalSystem::eDecalSystem(cBase* owner) : eGeom(owner) {
    SetCullFlags(1);
    SetGeomFlagsOnOff(kStatic, 0);
}

eDecalSystem::~eDecalSystem() {}

void eDecalSystem::AssignCopy(const cBase* source) {
    if (const eDecalSystem* other = dcast<const eDecalSystem*>(source)) eGeom::operator=(*other);
}

bool eDecalSystem::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eDecalSystem::Reset(cMemPool*, bool) {
    FreeAllDecals();
    m_drawLists.SetSize(kNumDrawLists, eDecalDrawList());

    // Resized pools hold copies whose links point into the old storage: every slot
    // is unlinked before the free rings are built again, in index order.
    m_pFirstFree = nullptr;
    m_pFirstLive = nullptr;
    m_decals.SetSize(Configured(&eConfigBase::nMaxDecals, kDefaultDecals), eDecal());
    for (int i = 0; i < m_decals.GetSize(); ++i) {
        eDecal& d = m_decals[i];
        d.prev = d.next = d.listPrev = d.listNext = nullptr;
        d.firstTri = nullptr;
        d.triCount = 0;
        d.surface = nullptr;
        cRingAdd(m_pFirstFree, &d, LiveLinks);
    }
    for (int i = 0; i < m_drawLists.GetSize(); ++i) m_drawLists[i].first = nullptr;

    m_pFirstFreeTri = nullptr;
    m_nFreeTris = 0;
    m_tris.SetSize(Configured(&eConfigBase::nMaxDecalTris, kDefaultTris), eDecalTri());
    for (int i = 0; i < m_tris.GetSize(); ++i) {
        eDecalTri& t = m_tris[i];
        t.prev = t.next = nullptr;
        cRingAdd(m_pFirstFreeTri, &t, TriLinks);
        ++m_nFreeTris;
    }
    CopyUpdateToDrawState();
}

int eDecalSystem::GetNumFreeDecals() const {
    int n = 0;
    if (const eDecal* d = m_pFirstFree) do {
            ++n;
            d = d->next;
        } while (d != m_pFirstFree);
    return n;
}

void eDecalSystem::FreeDecalTris(eDecal* decal) {
    while (eDecalTri* t = decal->firstTri) {
        cRingRemove(decal->firstTri, t, TriLinks);
        cRingAdd(m_pFirstFreeTri, t, TriLinks);
        ++m_nFreeTris;
    }
    decal->triCount = 0;
    decal->surface = nullptr;
}

void eDecalSystem::FreeDecal(eDecal* decal) {
    FreeDecalTris(decal);
    cRingRemove(m_pFirstLive, decal, LiveLinks);
    cRingAdd(m_pFirstFree, decal, LiveLinks);
}

void eDecalSystem::DeleteDecalDrawList(eDecalDrawList* list) {
    while (eDecal* d = list->first) {
        cRingRemove(list->first, d, ListLinks);
        FreeDecal(d);
    }
}

void eDecalSystem::FreeAllDecals() {
    for (int i = 0; i < m_drawLists.GetSize(); ++i) DeleteDecalDrawList(&m_drawLists[i]);
}

void eDecalSystem::Invalidate(const eGeom* geom) {
    cLockRef hold(s_lock, true);
    for (int i = 0; i < m_drawLists.GetSize(); ++i) {
        eDecalDrawList& list = m_drawLists[i];
        // Once around the ring as it stands; each decal's successor is taken first.
        int count = 0;
        if (const eDecal* d = list.first) do {
                ++count;
                d = d->listNext;
            } while (d != list.first);
        eDecal* d = list.first;
        for (int n = 0; n < count; ++n) {
            eDecal* next = d->listNext;
            if (d->surface == geom) {
                cRingRemove(list.first, d, ListLinks);
                FreeDecal(d);
            }
            d = next;
        }
    }
}

void eDecalSystem::Cull(eDrawContext&, const eCamera&, unsigned int cullId, const eViewport&, const mFrustum&,
                        unsigned int, unsigned int) const {
    if (cullId == m_nLastCullId) return;
    m_nLastCullId = cullId;
    // One info per draw list with decals, drawn with its sprite's material. Decals
    // are made only by spawning, which comes with the effects' decal sprites; until
    // then every list is empty and there is nothing to queue.
}

void eDecalSystem::Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const {}
