// The flat cull list: one entry per placed geom in a contiguous array, kept current
// by the geoms' state copies. A view tests every entry against all the frustums of
// the frame at once (the view and the sun's shadow cascades), then each geom whose
// bit is set for the frustum being culled culls itself.
#pragma once
#include <cstdint>

#include "core/cMemPool.h"
#include "math/mBox.h"
#include "math/mFrustum.h"
#include "math/mOCS.h"
#include "math/mSphere.h"

class eCamera;
class eDrawContext;
class eGeom;
class eOcclusionBuffer;
class eWorld;
struct eViewport;

class eCull {
public:
    static constexpr int kMaxEntries = 8192;
    static constexpr int kMaxFrustums = 8;

    struct eEntry {
        mOCS localToWorld;
        mBox localBox;
        mSphere sphere;
        eGeom* geom;
        // For frustum j: bit 2j visible in it, bit 2j+1 wholly inside it.
        unsigned int cullBits;
        float farLOD;  // 0 or less: no distance limit
        int boxOcclusionTest;
        uint16_t geomFlags;
        uint16_t cullFlags;
    };

    struct eFrustum {
        mFrustum frustum;  // world space
        float minRadius;
        unsigned int geomMask;
        unsigned int cullMask;
    };

    // Both tables come from "Geom Manager"; the entries start cleared.
    eCull();
    ~eCull();
    eCull(const eCull&) = delete;
    eCull& operator=(const eCull&) = delete;

    static void* operator new(std::size_t size, cMemPool* pool) noexcept {
        return cMemPool::AllocFrom(pool, static_cast<unsigned int>(size), 16, "eCull", 0);
    }
    static void operator delete(void* p) { cMemPool::FreeToOwner(p); }
    static void operator delete(void* p, cMemPool*) { cMemPool::FreeToOwner(p); }

    // No frustums, no occlusion buffer.
    void Reset();
    // The masks are kept as 16-bit values; the first buffer given since Reset is
    // kept. A ninth frustum is dropped.
    void AddFrustum(const mFrustum& frustum, unsigned int geomMask, unsigned int cullMask, float minRadius,
                    eOcclusionBuffer* buffer);
    // A geom with a template gets the next entry; a full list refuses it (its slot
    // stays -1).
    void AddGeom(eGeom* geom);
    void UpdateGeom(eGeom* geom);
    // The last entry moves into the freed one.
    void RemoveGeom(eGeom* geom);
    // The bits of every entry against every frustum.
    void SetCullBits(const eCamera& camera);
    // Culls the geoms visible in frustum `index`, then what belongs to no place.
    void Cull(eDrawContext& dc, const eWorld* world, const eCamera& camera, const eViewport& viewport,
              const mFrustum& frustum, int index) const;

    int GetNumEntries() const { return m_nCount; }
    const eEntry& GetEntry(int i) const { return m_pEntries[i]; }
    int GetNumFrustums() const { return m_pFrustums ? m_pFrustums->count : 0; }
    const eFrustum& GetFrustum(int i) const { return m_pFrustums->records[i]; }
    eOcclusionBuffer* GetOcclusionBuffer() const { return m_pOcclusionBuffer; }

private:
    struct eFrustumTable {
        eFrustum records[kMaxFrustums];
        int count;
    };

    int m_nCount = 0;
    eEntry* m_pEntries = nullptr;
    eFrustumTable* m_pFrustums = nullptr;
    eOcclusionBuffer* m_pOcclusionBuffer = nullptr;
};
