// Environment maps: capture points filed into the room that holds them (a room
// holds one at most), and the cache of ten cubes they take when their room is seen.
// The cache renders one face per cull pass as an extra view and hands a finished
// cube to the compressor thread. This platform culls no map, so no cube is ever
// captured here; filing, the per-frame calls and the timed invalidation still run.
#pragma once
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"
#include "math/mVec.h"
#include "render/eEnvironmentMapCompressor.h"

class eCamera;
class eDrawContext;
class eRoom;
class eWorld;
struct eViewport;

class eEnvironmentMap : public cObject {
    cDECLARE_TYPE(eEnvironmentMap)

    static constexpr unsigned int kVersion = 6;

    explicit eEnvironmentMap(cBase* owner);
    // Leaves the ring of placed maps and drops its cache entry.
    ~eEnvironmentMap() override;
    // Versions 1 to 6, all alike.
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool*, bool) override {}
    // The position only: a copy is placed nowhere and holds no entry.
    void AssignCopy(const cBase* source) override;

    // Joins the end of the ring of placed maps and files itself.
    void SetWorld(const eWorld* world);
    // Moves the capture point and files the map again: into the room holding the
    // point when that room has no map yet.
    void SetPosition(const mVec3& position);
    // Drops its cache entry, so its faces are captured again when next wanted.
    void Invalidate();
    // Files every placed map without a room into the room holding its point, if
    // that room is free.
    static void UpdateAll();
    // For the map of a room a view sees: stamps or takes a cache entry.
    void Cull(const eCamera& camera);

    const mVec3& GetPosition() const { return m_position; }
    const eWorld* GetWorld() const { return m_pWorld; }
    eRoom* GetRoom() const;
    int GetCacheIndex() const { return m_nCacheIndex; }
    void SetCacheIndex(int index) { m_nCacheIndex = index; }
    eEnvironmentMap* GetNext() const { return m_pNext; }

    static eEnvironmentMap* s_pFirstEnvMap;

private:
    void Unlink();

    mVec3 m_position = mVec3(0.0f, 0.0f, 0.0f);
    const eWorld* m_pWorld = nullptr;
    cHandleT<eRoom> m_room;
    eEnvironmentMap* m_pNext = nullptr;
    eEnvironmentMap* m_pPrev = nullptr;
    int m_nCacheIndex = 0;
};

class eEnvironmentMapGroup : public cGroupT<eEnvironmentMap> {
    cDECLARE_TYPE(eEnvironmentMapGroup)

    explicit eEnvironmentMapGroup(cBase* owner) : cGroupT<eEnvironmentMap>(owner) {}
};

class eEnvironmentMapCache {
public:
    static constexpr int kNumEntries = 10;
    static constexpr int kFaceViewportSize = 128;
    static constexpr float kWeightStep = 0.25f;

    // The module's entries: the platform halves (the thread is not started), the
    // wait for the thread before everything is reset, and the per-frame flip.
    static bool Initialize();
    static void Uninitialize();
    // Timed invalidation, weights of finished cubes, the compressor's frame step.
    static void Flip();

    // While an invalidation is pending, its delay runs down.
    static void Update(cTimeValue dt);
    static void InvalidateAll(cTimeValue delay);

    // The map exists and its entry holds it.
    static bool IsValid(cHandleT<eEnvironmentMap> map);
    // Stamps a held map's entry with the current frame.
    static void Update(cHandleT<eEnvironmentMap> map);
    // Cancels a held map's compression and frees its entry.
    static void Invalidate(cHandleT<eEnvironmentMap> map);
    // A free entry, else the least recently used one not used this frame (lowest
    // index among equals); none when all ten were used this frame.
    static void AddEnvironmentMap(cHandleT<eEnvironmentMap> map);
    // Renders at most one pending face, as a view of cull type 2.
    static void Cull(eDrawContext& dc, const eCamera& camera);
    // After each face view; nothing to read back here.
    static void PostRender(eDrawContext& dc, const eCamera& camera, const eViewport& viewport, int face,
                           unsigned int user1, unsigned int user2);

    static eEnvironmentMapCompressor& GetCompressor();

    static eEnvironmentMapCacheEntry s_entries[kNumEntries];
    static bool s_bInvalidateAll;
    static cTimeValue s_invalidateTime;
};
