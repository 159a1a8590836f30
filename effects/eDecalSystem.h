// The decal system: one geom holding every decal of the program, with fixed pools of
// decals and triangles sized by the engine configuration and sixteen draw lists,
// one per sprite that has decals. A spawn projects a sprite along a frame's forward
// axis onto the collision meshes of the models inside a box, clips their triangles
// to that box and keeps them until the decal expires, is recycled or its surface
// goes away. The renderer configuration owns it; models tell it when a surface goes.
#pragma once
#include "core/cArray.h"
#include "core/cHandle.h"
#include "core/cLock.h"
#include "core/cTimeValue.h"
#include "math/eColor.h"
#include "math/mOCS.h"
#include "scene/eGeom.h"

class eMeshShape;
class eSprite;
struct mFrustum;

// The map from a surface's local space to a decal's texture coordinates: u and v
// are the dot products of the point with the rows plus their fourth component.
struct eDecalTexMatrix {
    mVec4 u;
    mVec4 v;
    mVec2 Apply(const mVec3& p) const {
        return mVec2(u.x * p.x + u.y * p.y + u.z * p.z + u.w, v.x * p.x + v.y * p.y + v.z * p.z + v.w);
    }
};

// How decals reach the dynamic models they lie on; the model unit installs it. Without
// it, spawns take no dynamic results and decals draw in their geom's frame.
class eDecalDynamicSurfaces {
public:
    virtual ~eDecalDynamicSurfaces() = default;
    // The geom is exactly a dynamic model.
    virtual bool IsDynamicModel(const eGeom* geom) const = 0;
    virtual void GetColliderToWorld(const eGeom* model, int collider, mOCS* out) const = 0;
    // No template, or its template's no-decals flag.
    virtual bool RefusesDecals(const eGeom* model) const = 0;
};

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
    static constexpr int kDefaultTrisPerDecal = 100;
    static constexpr int kDefaultLifetime = 18000;
    static constexpr float kDefaultSurfaceOffset = 0.01f;
    // A lifetime of -1 lasts until the sprite's next -1 spawn or this age.
    static constexpr int kOneFrameLifetime = 60;
    static constexpr int kMaxPolygon = 32;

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

    // Projects the sprite (an eSpriteSimple) along the frame's Y axis onto the
    // static and dynamic meshes in the box of width x max(width, height) x height
    // around it: one decal per tri list that keeps a triangle.
    void SpawnDecal(unsigned int collisionMask, const mOCS& frame, float width, float height, bool randomRoll,
                    float roll, cTimeValue lifetime, cTimeValue fadeTime, cHandleT<eSprite> sprite, bool fadeByAngle,
                    bool onStatic, bool onDynamic);
    // Ages every decal and frees the expired; lists whose sprite went away empty.
    void Update(cTimeValue elapsed);
    // Frees every decal lying on the geom (under the lock).
    void Invalidate(const eGeom* geom);
    // Frees every decal of every draw list (the caller holds the lock if it must).
    void FreeAllDecals();

    int GetNumDecalSlots() const { return m_decals.GetSize(); }
    int GetNumTriSlots() const { return m_tris.GetSize(); }
    int GetNumFreeTris() const { return m_nFreeTris; }
    int GetNumFreeDecals() const;
    int GetNumDrawLists() const { return m_drawLists.GetSize(); }
    const eDecalDrawList& GetDrawList(int i) const { return m_drawLists[i]; }
    // The live decals, oldest first, and a list's decals in spawn order (for callers
    // that walk them; the ring ends where it started).
    const eDecal* GetFirstLiveDecal() const { return m_pFirstLive; }
    int GetNumLiveDecals() const;
    static int CountDecals(const eDecalDrawList& list);

    // The triangles of a clipped polygon of `count` vertices; false, taking none,
    // when it needs more than the per-decal limit or the free triangles.
    bool GenerateDecalTris(eDecal* decal, const mVec3* positions, const mVec3* normals, int count, bool fadeByAngle,
                           const mOCS& surfaceFrame, const mOCS& decalFrame, const eDecalTexMatrix& textureMatrix);
    // The triangle clipped to the volume's six planes (world space) brought into the
    // surface's space; answers the polygon's vertex count (0 when outside).
    static int ClipTriangle(const mFrustum& worldVolume, const mOCS& surfaceFrame, const mVec3 positionsIn[3],
                            const mVec3 normalsIn[3], mVec3 positions[kMaxPolygon], mVec3 normals[kMaxPolygon]);
    static void MakeTextureProjectionMatrix(eDecalTexMatrix* out, const mOCS& decalFrame, const mOCS& surfaceFrame,
                                            float width, float height, const mVec2& texCoord1,
                                            const mVec2& texCoord2, const mVec2& textureSize);

    // Installed by the dynamic model unit.
    static const eDecalDynamicSurfaces* s_pDynamicSurfaces;
    static cLock s_lock;

private:
    // The list of the sprite, or a free one given to it; null when all 16 are taken.
    eDecalDrawList* FindDecalDrawList(cHandleT<eSprite> sprite);
    // A free slot, else the oldest live decal recycled; on the list's ring.
    eDecal* AllocateDecal(eDecalDrawList* list);
    eDecalTri* AllocateTri(eDecal* decal);
    void FreeTri(eDecalTri* tri);
    // One decal for one tri list of a mesh shape.
    void GenerateDecal(eDecalDrawList* list, const eGeom* geom, const eMeshShape* shape, int triList, int collider,
                       const mFrustum& worldVolume, const mOCS& decalFrame, const mOCS& surfaceFrame,
                       const eDecalTexMatrix& textureMatrix, cTimeValue lifetime, cTimeValue fadeTime,
                       bool fadeByAngle);
    void DrawVertChunk(eDrawContext& dc, const eDecalDrawList* list, int triangleCount) const;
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
