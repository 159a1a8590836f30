// The flat cull list's tables and frustums.
#include "render/eCull.h"

#include <cstring>

namespace {

// The tables come from the pool that holds the list, as the list itself does.
cMemPool* HomePool(const void* list) { return cMemPool::GetPoolFromPtr(list); }

}  // namespace

// Either allocation may fail without stopping construction. AddGeom refuses geoms when there are
// no entries, and AddFrustum and GetNumFrustums check for a missing frustum table, so such a list
// stays empty.
eCull::eCull() {
    cMemPool* pool = HomePool(this);
    const unsigned int bytes = sizeof(eEntry) * kMaxEntries;
    m_pEntries = static_cast<eEntry*>(cMemPool::AllocFrom(pool, bytes, 16, "eCull", 0));
    if (m_pEntries) std::memset(static_cast<void*>(m_pEntries), 0, bytes);
    m_pFrustums = static_cast<eFrustumTable*>(cMemPool::AllocFrom(pool, sizeof(eFrustumTable), 16, "eCull", 0));
    Reset();
}

eCull::~eCull() {
    cMemPool::FreeToOwner(m_pEntries);
    cMemPool::FreeToOwner(m_pFrustums);
}

void eCull::Reset() {
    if (m_pFrustums) m_pFrustums->count = 0;
    m_pOcclusionBuffer = nullptr;
}

void eCull::AddFrustum(const mFrustum& frustum, unsigned int geomMask, unsigned int cullMask, float minRadius,
                       eOcclusionBuffer* buffer) {
    if (!m_pFrustums || m_pFrustums->count >= kMaxFrustums) return;
    // The count goes up as the record is taken, so a frustum's index is its order of adding since
    // Reset. SetCullBits relies on that order, because it tests occlusion for frustum 0 alone.
    eFrustum& f = m_pFrustums->records[m_pFrustums->count++];
    f.frustum = frustum;
    f.minRadius = minRadius;
    f.geomMask = geomMask & 0xFFFFu;
    f.cullMask = cullMask & 0xFFFFu;
    if (!m_pOcclusionBuffer) m_pOcclusionBuffer = buffer;
}
