// Environment maps filed into rooms, and the cache of ten cubes with its frame
// steps. The cube faces themselves are rendered as views of the draw context.
#include "scene/eEnvironmentMap.h"

#include "core/cBlockReaders.h"
#include "core/cFile.h"
#include "math/mBlockForms.h"
#include "math/mFrustum.h"
#include "platform/eEngine.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eTexture.h"
#include "platform/eViewport.h"
#include "scene/eRoom.h"
#include "scene/eWorld.h"

// Gives each placed map a room and shares ten cube entries among the maps whose rooms are seen.
// SetWorld links a map into a ring and files it through SetPosition; a map that finds its room
// taken stays in the ring without one until UpdateAll finds the room free. A map's Cull then
// stamps or claims a cache entry, the cache's Cull renders the missing faces one per call, and the
// last face starts the compressor. Flip runs the timed invalidation and raises the weight of
// finished cubes. An entry and its map point at each other, and IsValid trusts the pair only when
// both sides agree.
cDEFINE_TYPE(eEnvironmentMap, cObject, 74, "Environment Map", "EnvironmentMaps", "env", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eEnvironmentMapGroup, cGroup, 75, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eEnvironmentMap::Type()));

eEnvironmentMap* eEnvironmentMap::s_pFirstEnvMap = nullptr;
eEnvironmentMapCacheEntry eEnvironmentMapCache::s_entries[kNumEntries];
bool eEnvironmentMapCache::s_bInvalidateAll = false;
cTimeValue eEnvironmentMapCache::s_invalidateTime = 0;

namespace {

// The value is never read; initialising it registers the three functions with the engine before
// main.
const bool s_environmentMapModule = eEngine::SetModuleFunctions(
    eEngine::kEnvironmentMapCache,
    {&eEnvironmentMapCache::Initialize, &eEnvironmentMapCache::Uninitialize, &eEnvironmentMapCache::Flip});

// Maps are culled only where cube maps are captured: not on platforms 3 to 7.
bool CullsEnvironmentMaps(int platform) { return platform < 3 || platform > 7; }

}  // namespace

// --- eEnvironmentMap -------------------------------------------------------------------------------

eEnvironmentMap::eEnvironmentMap(cBase* owner) : cObject(owner) {}

eEnvironmentMap::~eEnvironmentMap() {
    Unlink();
    // Has to run while the map still exists, because IsValid reads the cache index through the
    // handle.
    Invalidate();
}

bool eEnvironmentMap::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // The base block is read only after the version is accepted. Either failure skips the rest of
    // this block, so the file stands at its end for the next reader.
    if (version < 1 || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_position);
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

void eEnvironmentMap::AssignCopy(const cBase* source) {
    const eEnvironmentMap* other = dcast<const eEnvironmentMap*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_position = other->m_position;
    m_pWorld = nullptr;
    m_room = cHandleT<eRoom>();
    // Index 0 is a real entry but claims nothing: IsValid also compares the entry's map with this
    // one, and that entry holds some other map or none.
    m_nCacheIndex = 0;
}

eRoom* eEnvironmentMap::GetRoom() const { return m_room.Get(); }

void eEnvironmentMap::Unlink() {
    // A null m_pNext means the map is not in the ring; a lone member points at itself instead.
    // That makes a second Unlink harmless.
    if (!m_pNext) return;
    if (m_pNext == this) {
        s_pFirstEnvMap = nullptr;
    } else {
        m_pPrev->m_pNext = m_pNext;
        m_pNext->m_pPrev = m_pPrev;
        // The head must not stay on a map that leaves, or UpdateAll would start its walk there.
        if (s_pFirstEnvMap == this) s_pFirstEnvMap = m_pNext;
    }
    m_pNext = m_pPrev = nullptr;
}

void eEnvironmentMap::SetWorld(const eWorld* world) {
    // Set before the filing below, since SetPosition only stores the point while there is no
    // world.
    m_pWorld = world;
    if (!m_pNext) {
        if (!s_pFirstEnvMap) {
            s_pFirstEnvMap = m_pNext = m_pPrev = this;
        } else {
            // The ring's end is the place just before the head, so the new map goes between the
            // head's previous map and the head.
            m_pNext = s_pFirstEnvMap;
            m_pPrev = s_pFirstEnvMap->m_pPrev;
            m_pPrev->m_pNext = this;
            s_pFirstEnvMap->m_pPrev = this;
        }
    }
    SetPosition(m_position);
}

void eEnvironmentMap::SetPosition(const mVec3& position) {
    m_position = position;
    if (!m_pWorld) return;
    eRoom* current = m_room.Get();
    eRoom* room = m_pWorld->GetRoomFromPos(current, position, false);
    // Also taken when both are null. The room stays, but faces captured from the old point are
    // stale.
    if (room == current) {
        Invalidate();
        return;
    }
    if (current) {
        current->RemoveEnvironmentMap(cHandleT<eEnvironmentMap>(this));
        m_room = cHandleT<eRoom>();
    }
    // A room that already has a map is left alone. This map then has no room, and UpdateAll tries
    // again later.
    if (room && !room->GetEnvironmentMap().Get()) {
        room->AddEnvironmentMap(cHandleT<eEnvironmentMap>(this));
        m_room = cHandleT<eRoom>(room);
    }
    Invalidate();
    // The room just left may be the one another map is waiting for, so the whole ring is tried.
    UpdateAll();
}

void eEnvironmentMap::Invalidate() { eEnvironmentMapCache::Invalidate(cHandleT<eEnvironmentMap>(this)); }

void eEnvironmentMap::UpdateAll() {
    eEnvironmentMap* first = s_pFirstEnvMap;
    if (!first) return;
    eEnvironmentMap* m = first;
    do {
        // Ring order decides between rivals: if two waiting maps lie in the same free room, the
        // earlier takes it and the later finds it occupied.
        if (m->m_pWorld && !m->m_room.Get()) {
            eRoom* room = m->m_pWorld->GetRoomFromPos(nullptr, m->m_position, false);
            if (room && !room->GetEnvironmentMap().Get()) {
                room->AddEnvironmentMap(cHandleT<eEnvironmentMap>(m));
                m->m_room = cHandleT<eRoom>(room);
            }
        }
        m = m->m_pNext;
    } while (m != first);
}

void eEnvironmentMap::Cull(const eCamera& camera) {
    if (!CullsEnvironmentMaps(cGetCurrentPlatform())) return;
    const unsigned int type = camera.GetCullType();
    // The view needs a bit of 0x87 but must not have 0x2. Type 0x2, used for the cube face views,
    // passes the first test and fails the second, so rendering a face never asks for further
    // cubes; 0x5 passes both.
    if (!(type & 0x87u) || (type & 0x2u)) return;
    const cHandleT<eEnvironmentMap> self(this);
    if (eEnvironmentMapCache::IsValid(self))
        eEnvironmentMapCache::Update(self);
    else
        eEnvironmentMapCache::AddEnvironmentMap(self);
}

// --- eEnvironmentMapCache --------------------------------------------------------------------------

eEnvironmentMapCompressor& eEnvironmentMapCache::GetCompressor() {
    // Made on first use, not before main: its thread and work area come from the
    // platform heap.
    static eEnvironmentMapCompressor s_compressor;
    return s_compressor;
}

bool eEnvironmentMapCache::Initialize() {
    if (!GetCompressor().Initialize()) return false;
    for (eEnvironmentMapCacheEntry& e : s_entries)
        if (!e.platform.Initialize()) return false;
    return true;
}

void eEnvironmentMapCache::Uninitialize() {
    // The compressor goes first because Start hands it a pointer to one of the entries reset
    // below.
    GetCompressor().Uninitialize();
    for (eEnvironmentMapCacheEntry& e : s_entries) {
        e.platform.Uninitialize();
        e.Reset();
    }
}

void eEnvironmentMapCache::Update(cTimeValue dt) {
    if (s_bInvalidateAll) s_invalidateTime -= dt;
}

void eEnvironmentMapCache::InvalidateAll(cTimeValue delay) {
    s_bInvalidateAll = true;
    // A second request replaces the delay still running; the two are not added.
    s_invalidateTime = delay;
}

void eEnvironmentMapCache::Flip() {
    // The countdown can step past zero, so it is compared as a signed number: 10 left less a step
    // of 16 is -6, which is due.
    if (s_bInvalidateAll && static_cast<int>(s_invalidateTime) <= 0) {
        s_bInvalidateAll = false;
        s_invalidateTime = 0;
        for (eEnvironmentMapCacheEntry& e : s_entries) {
            const cHandleT<eEnvironmentMap> map = e.map;
            if (IsValid(map)) Invalidate(map);
        }
    }
    for (eEnvironmentMapCacheEntry& e : s_entries)
        if (e.map.Get() && e.GetFaceCount() == eEnvironmentMapCompressor::kNumFaces) {
            // A finished cube fades in over four flips: 0.25, 0.5, 0.75, 1. Until all its faces
            // are counted the weight stays at 0.
            e.weight += kWeightStep;
            if (e.weight > 1.0f) e.weight = 1.0f;
        }
    GetCompressor().Update();
}

bool eEnvironmentMapCache::IsValid(cHandleT<eEnvironmentMap> map) {
    const eEnvironmentMap* m = map.Get();
    if (!m) return false;
    const int i = m->GetCacheIndex();
    // A map keeps its old index after its entry is reset or given away, so the range check alone
    // proves nothing. The entry must also hold this very map.
    return i >= 0 && i < kNumEntries && s_entries[i].map == map;
}

void eEnvironmentMapCache::Update(cHandleT<eEnvironmentMap> map) {
    if (IsValid(map)) s_entries[map->GetCacheIndex()].lastUsed = eVideo::s_nCurFrame;
}

void eEnvironmentMapCache::Invalidate(cHandleT<eEnvironmentMap> map) {
    if (!IsValid(map)) return;
    eEnvironmentMapCacheEntry& e = s_entries[map->GetCacheIndex()];
    // The compression is cancelled before the reset, as it may still be working on this entry.
    GetCompressor().Cancel(&e);
    e.Reset();
}

// The caller checks IsValid first, as eEnvironmentMap::Cull does; a map already held would
// otherwise get a second entry.
void eEnvironmentMapCache::AddEnvironmentMap(cHandleT<eEnvironmentMap> map) {
    eEnvironmentMap* m = map.Get();
    if (!m) return;
    const int frame = eVideo::s_nCurFrame;
    int taken = -1, oldest = -1;
    for (int i = 0; i < kNumEntries; ++i) {
        const eEnvironmentMapCacheEntry& e = s_entries[i];
        if (!e.map.Get()) {
            taken = i;
            break;
        }
        // The strict comparison keeps the lowest index among equals. In frame 50, stamps of 50,
        // 48, 47 and 47 choose index 2; the entry stamped 50 is in use and is never a candidate.
        if (e.lastUsed < frame && (oldest < 0 || e.lastUsed < s_entries[oldest].lastUsed)) oldest = i;
    }
    if (taken < 0) {
        // Every entry was wanted this frame: the map waits for a later one.
        if (oldest < 0) return;
        Invalidate(s_entries[oldest].map);
        taken = oldest;
    }
    eEnvironmentMapCacheEntry& e = s_entries[taken];
    e.map = map;
    // Stamped at once, so another map added in this frame cannot evict it.
    e.lastUsed = frame;
    e.weight = 0.0f;
    e.facesRendered = 0;
    e.ResetFaceCount();
    m->SetCacheIndex(taken);
}

void eEnvironmentMapCache::Cull(eDrawContext& dc, const eCamera& camera) {
    eEnvironmentMapCompressor& compressor = GetCompressor();
    // No face is rendered while a cube is being compressed.
    if (compressor.GetState() != eEnvironmentMapCompressor::kIdle) return;
    eEnvironmentMapCacheEntry* entry = nullptr;
    const eEnvironmentMap* map = nullptr;
    for (eEnvironmentMapCacheEntry& e : s_entries) {
        map = e.map.Get();
        // An entry with all faces rendered but not yet counted as finished is waiting for the
        // compressor and is passed over.
        if (map && e.GetFaceCount() != eEnvironmentMapCompressor::kNumFaces &&
            e.facesRendered != eEnvironmentMapCompressor::kNumFaces) {
            entry = &e;
            break;
        }
    }
    if (!entry) return;
    // Faces are rendered in order, so the number already done is also the index of the next one.
    const int face = entry->facesRendered;

    const eViewport viewport(0, 0, kFaceViewportSize, kFaceViewportSize);
    mOCS frame = mOCS::Identity();
    mVec3 offset(0.0f, 0.0f, 0.0f);
    eTextureCube::GetFaceBasis(face, &frame.basis, &offset, kFaceViewportSize);
    frame.position = map->GetPosition() + offset;

    eCamera view(camera);
    mFrustum frustum;
    // Ninety degrees both ways lets the six faces meet at their edges without gap or overlap.
    frustum.SetFOV(90.0f, 90.0f, 0.01f, camera.GetFar());
    view.SetFrustum(frustum);
    view.SetViewport(&viewport, false);
    view.SetRoom(map->GetRoom());
    view.SetCameraToWorld(frame, false, false);
    view.CopyEnvironment(camera);
    // The face goes into the render target of the compressor's command, which is why nothing is
    // rendered unless the compressor is idle.
    dc.AddPrimaryCull(eDrawContext::GetCurrentRendererHandle(), view, viewport, view.GetWorldFrustum(),
                      view.GetPosition(), true, 1, 2, compressor.GetCommand().platform.GetRenderTarget(), face,
                      nullptr, &PostRender, static_cast<unsigned int>(face), 0);
    if (face == eEnvironmentMapCompressor::kNumFaces - 1) compressor.Start(entry);
    // After the last face the count equals kNumFaces, so later calls do not pick this entry again.
    ++entry->facesRendered;
}

void eEnvironmentMapCache::PostRender(eDrawContext&, const eCamera&, const eViewport&, int, unsigned int,
                                      unsigned int) {}
