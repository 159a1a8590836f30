// The decal system: one geom holding every decal of the program, with fixed pools of
// decals and triangles sized by the engine configuration and sixteen draw lists,
// one per sprite that has decals. The renderer configuration owns it; models tell
// it when a surface goes away. Decals are spawned by the effects' scripts, so until
// something spawns one the rings stay empty and nothing is drawn.
#pragma once
#include "core/cArray.h"
#include "core/cHandle.h"
#include "core/cLock.h"
#include "core/cTimeValue.h"
#include "math/eColor.h"
#include "math/mOCS.h"
#include "scene/eGeom.h"

class eSprite;

struct eDecalTri {
    mVec3 positions[3];
    mVec3 normals[3];
    mVec2 texCoords[3];
    eColor colors[3];
    eDecalTri* prev = nullptr;
    eDecalTri* next = nullptr;
};

struct eDecal {
    mOCS frame;
    eDecalTri* firstTri = nullptr;
    int triCount = 0;
    float radius = 0.0f;
    cTimeValue lifetime;
    cTimeValue age;
    cTimeValue fadeTime;
    const eGeom* surface = nullptr;  // the model the decal lies on
    int collider = 0;
    eDecal* listPrev = nullptr;  // its draw list's ring
    eDecal* listNext = nullptr;
    eDecal* prev = nullptr;  // the live ring or the free ring
    eDecal* next = nullptr;
};

struct eDecalDrawList {
    cHandleT<eSprite> sprite;  // kept when the list empties
    eDecal* first = nullptr;
};

class eDecalSystem : public eGeom {
    cDECLARE_TYPE(eDecalSystem)

    static constexpr int kNumDrawLists = 16;
    static constexpr int kDefaultDecals = 100;
    static constexpr int kDefaultTris = 4000;

    // Culled like a static geom, in the first cull pass.
    explicit eDecalSystem(cBase* owner);
    ~eDecalSystem() override;
    // The geom part only: pools and rings are never shared with a copy; its Reset
    // fills its own.
    void AssignCopy(const cBase* source) override;
    // Version 1 around the geom block.
    bool Read(cFile& file, cMemPool* pool) override;
    // Every decal freed, sixteen draw lists, and the pools sized to the engine
    // configuration with every slot on its free ring.
    void Reset(cMemPool* pool, bool) override;

    // Once per cull id: one draw info per draw list with decals.
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    // Never placed in a world.
    void OnAddedToWorld() override {}
    void OnRemovedFromWorld() override {}

    // Frees every decal lying on the geom (under the lock).
    void Invalidate(const eGeom* geom);
    // Frees every decal of every draw list (the caller holds the lock if it must).
    void FreeAllDecals();

    int GetNumDecalSlots() const { return m_decals.GetSize(); }
    int GetNumTriSlots() const { return m_tris.GetSize(); }
    int GetNumFreeTris() const { return m_nFreeTris; }
    int GetNumFreeDecals() const;
    int GetNumDrawLists() const { return m_drawLists.GetSize(); }

    static cLock s_lock;

private:
    // All decals of one list freed.
    void DeleteDecalDrawList(eDecalDrawList* list);
    // Its triangles back to the free ring, then the decal from the live ring to the
    // free ring; callers take it off its draw list first.
    void FreeDecal(eDecal* decal);
    void FreeDecalTris(eDecal* decal);

    cArray<eDecal> m_decals;
    eDecal* m_pFirstFree = nullptr;
    cArray<eDecalDrawList> m_drawLists;
    eDecal* m_pFirstLive = nullptr;
    cArray<eDecalTri> m_tris;
    eDecalTri* m_pFirstFreeTri = nullptr;
    int m_nFreeTris = 0;
    mutable unsigned int m_nLastCullId = 0;
};
