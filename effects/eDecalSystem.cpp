// The decal system: its pools and rings, reset to the engine configuration's sizes,
// spawning (the box query, clipping, fans and texture matrices), ageing, freeing,
// invalidation by surface, culling and drawing.
#include "effects/eDecalSystem.h"

#include "collision/eCollisionInfo.h"
#include "collision/eCollisionIterator.h"
#include "collision/eMeshShape.h"
#include "core/cRandom.h"
#include "core/cReadBlock.h"
#include "core/cRing.h"
#include "math/mBox.h"
#include "math/mFrustum.h"
#include "math/mMath.h"
#include "platform/eConfigBase.h"
#include "platform/eVertChunk.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "render/eSprite.h"
#include "render/eSpriteSimple.h"
#include "scene/eGeomTemplate.h"
#include "scene/eMesh.h"
#include "scene/eSceneHooks.h"
#include "scene/eStaticModelTemplate.h"

// Projects sprites onto collision meshes as clipped triangle fans and draws them until they
// expire. SpawnDecal queries a world box, and GenerateDecal clips each mesh piece found with
// ClipTriangle and turns the polygons into triangles through GenerateDecalTris. Decals and
// triangles come from fixed pools threaded on rings, so Reset must size the pools before a spawn
// can keep anything. Update ages decals, Invalidate drops those of one surface, and Cull queues
// one draw per sprite list for Draw to build as vertices. These paths share the rings and run
// under s_lock.
cDEFINE_TYPE(eDecalSystem, eGeom, 409, "Decal System", nullptr, nullptr, 16, 0);

// Held by SpawnDecal, Update, Invalidate, Cull and Draw while they walk or relink the rings. The
// private helpers below take no lock and count on their caller for it.
cLock eDecalSystem::s_lock;
const eDecalDynamicSurfaces* eDecalSystem::s_pDynamicSurfaces = nullptr;

namespace {

// The free ring and the live ring share this one pair of links, so a decal can be on just one of
// them at a time. The draw list ring has its own pair and is independent of both.
cRingLinks<eDecal> LiveLinks(eDecal* d) { return {d->prev, d->next}; }
cRingLinks<eDecal> ListLinks(eDecal* d) { return {d->listPrev, d->listNext}; }
cRingLinks<eDecalTri> TriLinks(eDecalTri* t) { return {t->prev, t->next}; }

// Reads one integer setting through a member pointer, or the fallback when no configuration
// exists. Zero and negative settings both give 0, so a setting of -5 makes an empty pool rather
// than a negative size.
int Configured(int eConfigBase::*field, int fallback) {
    const eConfigBase* c = eConfigBase::s_pInstance;
    const int n = c ? c->*field : fallback;
    return n > 0 ? n : 0;
}

float SurfaceOffset() {
    const eConfigBase* c = eConfigBase::s_pInstance;
    return c ? c->fDecalOffset : eDecalSystem::kDefaultSurfaceOffset;
}

// The longest lifetime, as a signed tick count (the configuration may hold 0).
int LongestLifetime() {
    // Unlike Configured, this does not clamp. A result of 0 reaches GenerateDecal as a lifetime of
    // 0, which Update does not expire by age.
    const eConfigBase* c = eConfigBase::s_pInstance;
    return c ? c->nDecalClipBudget : eDecalSystem::kDefaultLifetime;
}

// Calls f on each element of a ring once, taking each successor before the call so
// f may unlink the element it gets.
template <typename T, typename Next, typename F>
void ForEachInRing(T* first, Next next, F f) {
    // The elements are counted before the first call because f may unlink the first one, and then
    // comparing with it could no longer end the walk. An empty ring counts 0 and f is not called.
    int count = 0;
    if (const T* e = first) do {
            ++count;
            e = next(e);
        } while (e != first);
    T* e = first;
    for (int i = 0; i < count; ++i) {
        // On the last round this is the ring's old first element, which f may have unlinked
        // already. The count ends the loop before it is used.
        T* following = next(e);
        f(e);
        e = following;
    }
}

eDecal* ListNext(const eDecal* d) { return d->listNext; }

}  // namespace

eDecalSystem::eDecalSystem(cBase* owner) : eGeom(owner) {
    SetCullFlags(1);
    SetGeomFlagsOnOff(kStatic, 0);
}

eDecalSystem::~eDecalSystem() {}

void eDecalSystem::AssignCopy(const cBase* source) {
    // A source of another type copies nothing. The pools stay out of the copy because their links
    // are raw pointers into the source's own arrays.
    if (const eDecalSystem* other = dcast<const eDecalSystem*>(source)) eGeom::operator=(*other);
}

bool eDecalSystem::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The geom part is read only when the version is 1. On either failure the rest of the block is
    // skipped before false is returned.
    if (block.GetVersion() != 1 || !eGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eDecalSystem::Reset(cMemPool*, bool) {
    // This must come before the pools are resized, since freeing follows pointers into the storage
    // they have now.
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
        // The counter mirrors the length of the free triangle ring. GenerateDecalTris relies on it
        // to know that a whole fan can be allocated, so code that moves triangles on or off that
        // ring must keep the two in step.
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
    // Each removal moves firstTri on, and it becomes null with the last triangle, which ends the
    // loop.
    while (eDecalTri* t = decal->firstTri) {
        cRingRemove(decal->firstTri, t, TriLinks);
        cRingAdd(m_pFirstFreeTri, t, TriLinks);
        ++m_nFreeTris;
    }
    decal->triCount = 0;
    // The decal has no surface from here on. GenerateDecal sets it again only after a spawn has
    // succeeded, so a decal left on a draw list has one to draw with.
    decal->surface = nullptr;
}

void eDecalSystem::FreeDecal(eDecal* decal) {
    FreeDecalTris(decal);
    // The removal has to precede the add, as both rings use the same links. It also means the
    // decal must be live when this is called.
    cRingRemove(m_pFirstLive, decal, LiveLinks);
    cRingAdd(m_pFirstFree, decal, LiveLinks);
}

void eDecalSystem::DeleteDecalDrawList(eDecalDrawList* list) {
    // The list keeps its sprite, so a later spawn of that sprite finds the same list again unless
    // another sprite has claimed it meanwhile.
    while (eDecal* d = list->first) {
        cRingRemove(list->first, d, ListLinks);
        FreeDecal(d);
    }
}

void eDecalSystem::FreeAllDecals() {
    // Walking the draw lists reaches the live decals too, because AllocateDecal puts a decal on
    // the live ring and on a draw list together.
    for (int i = 0; i < m_drawLists.GetSize(); ++i) DeleteDecalDrawList(&m_drawLists[i]);
}

int eDecalSystem::GetNumLiveDecals() const {
    int n = 0;
    ForEachInRing(m_pFirstLive, [](const eDecal* d) { return d->next; }, [&](const eDecal*) { ++n; });
    return n;
}

int eDecalSystem::CountDecals(const eDecalDrawList& list) {
    int n = 0;
    ForEachInRing(list.first, ListNext, [&](const eDecal*) { ++n; });
    return n;
}

void eDecalSystem::Invalidate(const eGeom* geom) {
    cLockRef hold(s_lock, true);
    for (int i = 0; i < m_drawLists.GetSize(); ++i) {
        eDecalDrawList& list = m_drawLists[i];
        ForEachInRing(list.first, ListNext, [&](eDecal* d) {
            // Leaves the lambda only, and the walk goes on to the next decal. One model can carry
            // several, one for each mesh piece hit. The pointer is compared and not followed here,
            // so the geom may already be going away.
            if (d->surface != geom) return;
            cRingRemove(list.first, d, ListLinks);
            FreeDecal(d);
        });
    }
}

namespace {

// A deleted static model takes the configuration's decals on it along.
void ForgetDeletedGeom(const eGeom* geom) {
    if (eRendererConfig::s_pRendererConfig)
        if (eDecalSystem* decals = eRendererConfig::s_pRendererConfig->GetDecalSystem()) decals->Invalidate(geom);
}

// The constant exists for its initialiser, which installs the hook while the program's static
// objects are set up.
const bool s_deletedGeomHookInstalled = [] {
    eSceneHooks::s_geomDeleted = &ForgetDeletedGeom;
    return true;
}();

}  // namespace

// --- Slots ---------------------------------------------------------------------------------------

eDecalDrawList* eDecalSystem::FindDecalDrawList(cHandleT<eSprite> sprite) {
    // The search for the sprite covers every list before an empty one is handed out, otherwise one
    // sprite could end up with two lists. Empty lists are taken from the end: with 16 empty lists
    // a new sprite gets index 15, and the next one gets 14 if 15 holds decals by then.
    const int n = m_drawLists.GetSize();
    for (int i = 0; i < n; ++i)
        if (m_drawLists[i].sprite == sprite) return &m_drawLists[i];
    for (int i = n - 1; i >= 0; --i)
        if (!m_drawLists[i].first) {
            m_drawLists[i].sprite = sprite;
            return &m_drawLists[i];
        }
    return nullptr;
}

// Puts the decal at the end of the live ring and of the given list, so the first element of each
// is its oldest. Lifetime, radius, frame and the like still hold values from the slot's previous
// use until GenerateDecal fills them.
eDecal* eDecalSystem::AllocateDecal(eDecalDrawList* list) {
    eDecal* d = m_pFirstFree;
    if (d) {
        cRingRemove(m_pFirstFree, d, LiveLinks);
    } else {
        // No free slot: the oldest live decal, of whichever sprite, is recycled. With
        // no slot at all there is nothing to recycle.
        d = m_pFirstLive;
        if (!d) return nullptr;
        // A decal does not record which list it is on, so the lists are searched for it. It must
        // leave that ring before it joins the new one, because both use the same links.
        for (int i = 0; i < m_drawLists.GetSize(); ++i) {
            eDecalDrawList& holder = m_drawLists[i];
            bool found = false;
            ForEachInRing(holder.first, ListNext, [&](eDecal* e) { found = found || e == d; });
            if (found) {
                cRingRemove(holder.first, d, ListLinks);
                break;
            }
        }
        cRingRemove(m_pFirstLive, d, LiveLinks);
        // Returns the recycled decal's triangles to the free ring, where the new decal can use
        // them.
        FreeDecalTris(d);
    }
    cRingAdd(m_pFirstLive, d, LiveLinks);
    cRingAdd(list->first, d, ListLinks);
    return d;
}

eDecalTri* eDecalSystem::AllocateTri(eDecal* decal) {
    eDecalTri* t = m_pFirstFreeTri;
    if (!t) return nullptr;
    cRingRemove(m_pFirstFreeTri, t, TriLinks);
    --m_nFreeTris;
    cRingAdd(decal->firstTri, t, TriLinks);
    ++decal->triCount;
    return t;
}

void eDecalSystem::FreeTri(eDecalTri* tri) {
    cRingAdd(m_pFirstFreeTri, tri, TriLinks);
    ++m_nFreeTris;
}

// --- Spawning ------------------------------------------------------------------------------------

void eDecalSystem::MakeTextureProjectionMatrix(eDecalTexMatrix* out, const mOCS& decalFrame, const mOCS& surfaceFrame,
                                               float width, float height, const mVec2& texCoord1,
                                               const mVec2& texCoord2, const mVec2& textureSize) {
    // Surface space into the decal's frame: x across the width and z along the
    // height (the decal's y, its depth, is dropped), then into the sprite's corners.
    const mVec2 a(texCoord1.x / textureSize.x, texCoord1.y / textureSize.y);
    // Texture coordinates become fractions of the texture: 64 on a texture 256 wide gives 0.25.
    const mVec2 b(texCoord2.x / textureSize.x, texCoord2.y / textureSize.y);
    const mBasis& s = surfaceFrame.basis;
    const mBasis& d = decalFrame.basis;
    const mVec3 offset = surfaceFrame.position - decalFrame.position;
    // Builds one row of the map. The distance from the decal's centre along the axis is divided by
    // the size and shifted by 0.5, so the decal's extent runs from 0 to 1 and then from lo to hi.
    // With aligned frames at the same position, size 2, lo 0 and hi 0.5, the factor is 0.25 and
    // the constant 0.25, so -1 maps to 0 and 1 maps to 0.5. The size must not be zero.
    auto row = [&](const mVec3& axis, float size, float lo, float hi) {
        const float k = (hi - lo) / size;
        return mVec4(axis.Dot(s.X) * k, axis.Dot(s.Y) * k, axis.Dot(s.Z) * k,
                     lo + (axis.Dot(offset) / size + 0.5f) * (hi - lo));
    };
    out->u = row(d.X, width, a.x, b.x);
    out->v = row(d.Z, height, a.y, b.y);
}

int eDecalSystem::ClipTriangle(const mFrustum& worldVolume, const mOCS& surfaceFrame, const mVec3 positionsIn[3],
                               const mVec3 normalsIn[3], mVec3 positions[kMaxPolygon], mVec3 normals[kMaxPolygon]) {
    mPlane planes[mFrustum::kPlanes];
    // The planes move into the surface's space once, which saves transforming each vertex to world
    // space. The clipped polygon therefore stays in surface space, as the stored triangles need
    // it.
    for (int p = 0; p < mFrustum::kPlanes; ++p) planes[p].XformInv(worldVolume.plane[p], surfaceFrame);
    // A triangle wholly behind one plane is rejected before any clipping. A vertex exactly on the
    // plane does not count as behind.
    for (const mPlane& plane : planes)
        if (plane.Dot(positionsIn[0]) < plane.d && plane.Dot(positionsIn[1]) < plane.d &&
            plane.Dot(positionsIn[2]) < plane.d)
            return 0;

    // Two buffers: each plane reads one and writes the other.
    mVec3 bufP[2][kMaxPolygon], bufN[2][kMaxPolygon];
    int count = 3;
    for (int i = 0; i < 3; ++i) {
        bufP[0][i] = positionsIn[i];
        bufN[0][i] = normalsIn[i];
    }
    int in = 0;
    for (const mPlane& plane : planes) {
        const mVec3* vp = bufP[in];
        const mVec3* vn = bufN[in];
        mVec3* op = bufP[1 - in];
        mVec3* on = bufN[1 - in];
        int out = 0;
        // Clips the polygon edge by edge against one plane, keeping the side where the distance is
        // zero or more. A plane adds at most one vertex to a convex polygon, so six planes make at
        // most 9 from a triangle, well below kMaxPolygon.
        for (int i = 0; i < count && out < kMaxPolygon; ++i) {
            const int j = i + 1 == count ? 0 : i + 1;
            const float di = plane.Distance(vp[i]);
            const float dj = plane.Distance(vp[j]);
            if (di >= 0.0f) {
                op[out] = vp[i];
                on[out++] = vn[i];
            }
            // Both signs are strict, so a vertex lying on the plane is not written a second time
            // as a crossing. It also keeps the divisor below from being zero.
            if (((di > 0.0f && dj < 0.0f) || (di < 0.0f && dj > 0.0f)) && out < kMaxPolygon) {
                const mVec3 edge = vp[j] - vp[i];
                // The share of the edge at which it meets the plane: distances of 1 and -3 give t
                // = 0.25.
                const float t = (plane.d - plane.Dot(vp[i])) / plane.Dot(edge);
                op[out].AddScaled(vp[i], edge, t);
                on[out].Lerp(vn[i], vn[j], t);
                // Interpolating between two unit normals shortens the result, so its length is
                // restored.
                on[out++].Normalize();
            }
        }
        count = out;
        in = 1 - in;
        // Fewer than three vertices enclose no area. The count can be 1 or 2 here, for example
        // when a triangle only touches a plane with one corner, so callers must test for less than
        // 3 and not just for 0.
        if (count < 3) break;
    }
    for (int i = 0; i < count; ++i) {
        positions[i] = bufP[in][i];
        normals[i] = bufN[in][i];
    }
    return count;
}

bool eDecalSystem::GenerateDecalTris(eDecal* decal, const mVec3* positions, const mVec3* normals, int count,
                                     bool fadeByAngle, const mOCS& surfaceFrame, const mOCS& decalFrame,
                                     const eDecalTexMatrix& textureMatrix) {
    const int tris = count - 2;
    if (tris > Configured(&eConfigBase::nDecalTrisPerDecal, kDefaultTrisPerDecal) || tris > m_nFreeTris) return false;
    const float offset = SurfaceOffset();
    mVec3 placed[kMaxPolygon];
    unsigned char alpha[kMaxPolygon];
    mVec3 towards = decalFrame.basis.Y;
    // Points back against the projection direction, so a surface facing the decal head-on has a
    // dot product of 1 with it.
    towards.Negate();
    for (int i = 0; i < count; ++i) {
        // Lifts the vertex along its normal so that the decal does not lie in the same plane as
        // the surface and flicker against it.
        placed[i].AddScaled(positions[i], normals[i], offset);
        alpha[i] = 255;
        if (fadeByAngle) {
            mVec3 n;
            n.Xform(normals[i], surfaceFrame.basis);
            n.Normalize();
            // Opacity follows the cosine of the angle: head-on gives 255, 60 degrees gives 127,
            // and a surface at right angles or facing away gives 0.
            alpha[i] = static_cast<unsigned char>(mClamp(255.0f * n.Dot(towards), 0.0f, 255.0f));
        }
    }
    // Splits the convex polygon into a fan around vertex 0: five vertices give the triangles
    // 0-1-2, 0-2-3 and 0-3-4.
    for (int i = 1; i <= tris; ++i) {
        const int corner[3] = {0, i, i + 1};
        // Fully transparent triangles take nothing from the pool. A call can thus succeed and add
        // no triangle, which GenerateDecal checks for at its end.
        if (alpha[0] == 0 && alpha[i] == 0 && alpha[i + 1] == 0) continue;
        // Not null, because the free count was compared with the whole fan before the loop.
        eDecalTri* t = AllocateTri(decal);
        for (int k = 0; k < 3; ++k) {
            const int c = corner[k];
            t->positions[k] = placed[c];
            t->normals[k] = normals[c];
            t->texCoords[k] = textureMatrix.Apply(placed[c]);
            t->colors[k] = eColor(alpha[c], 0xFF, 0xFF, 0xFF);
        }
    }
    return true;
}

void eDecalSystem::GenerateDecal(eDecalDrawList* list, const eGeom* geom, const eMeshShape* shape, int triList,
                                 int collider, const mFrustum& worldVolume, const mOCS& decalFrame,
                                 const mOCS& surfaceFrame, const eDecalTexMatrix& textureMatrix, cTimeValue lifetime,
                                 cTimeValue fadeTime, bool fadeByAngle) {
    // The slot is taken before anything is clipped, as the triangles need a decal to hang on. Each
    // later exit that keeps nothing must therefore take it off the list's ring and free it, in
    // that order.
    eDecal* decal = AllocateDecal(list);
    if (!decal) return;
    const cArray<eMeshShapeTriList>& lists = shape->GetTriLists();
    if (triList < 0 || triList >= lists.GetSize()) {
        cRingRemove(list->first, decal, ListLinks);
        FreeDecal(decal);
        return;
    }
    const eMeshShapeTriList& tl = lists[triList];
    const cArray<mVec3>& vertices = shape->GetVertices();
    const cArray<eMeshShapeNormal>& packed = shape->GetNormals();
    const cArray<eMeshShapeTriangle>& triangles = shape->GetTriangles();
    float radius2 = 0.0f;
    const int n = tl.GetNumTriangles();
    for (int i = 0; i < n; ++i) {
        const eMeshShapeTriangle& tri = triangles[static_cast<int>(tl.firstTriangle) + i];
        mVec3 p[3], nrm[3];
        for (int k = 0; k < 3; ++k) {
            // A triangle's indices are relative to its tri list: with firstVertex 100, index 3
            // means vertex 103. Normals have their own base and indices.
            p[k] = vertices[static_cast<int>(tl.firstVertex + tri.vertices[k])];
            nrm[k] = packed[static_cast<int>(tl.firstNormal + tri.normals[k])].Get();
        }
        mVec3 positions[kMaxPolygon], normals[kMaxPolygon];
        const int count = ClipTriangle(worldVolume, surfaceFrame, p, nrm, positions, normals);
        if (count < 3) continue;
        for (int k = 0; k < count; ++k) {
            mVec3 w;
            w.Xform(positions[k], surfaceFrame);
            // Tracks the farthest clipped vertex from the decal's centre in world space. Squares
            // are compared so that one square root at the end is enough.
            radius2 = mMax(radius2, w.DistanceSquared(decalFrame.position));
        }
        if (!GenerateDecalTris(decal, positions, normals, count, fadeByAngle, surfaceFrame, decalFrame,
                               textureMatrix)) {
            // One polygon that cannot be stored drops the whole decal, including triangles already
            // added from earlier polygons, so no partial decal stays behind.
            cRingRemove(list->first, decal, ListLinks);
            FreeDecal(decal);
            return;
        }
    }
    if (decal->triCount == 0) {
        cRingRemove(list->first, decal, ListLinks);
        FreeDecal(decal);
        return;
    }
    const int longest = LongestLifetime();
    const int asked = lifetime;
    // Zero asks for the longest lifetime and larger requests are cut to it. With a limit of 18000,
    // a request of 0 or 30000 gives 18000 and 5000 stays 5000. The one-frame value -1 passes
    // through, being the smaller.
    decal->lifetime = asked == 0 ? longest : mMin(asked, longest);
    decal->age = 0;
    decal->fadeTime = fadeTime;
    decal->radius = mSqrt(radius2);
    decal->frame = decalFrame;
    decal->surface = geom;
    decal->collider = collider;
}

void eDecalSystem::SpawnDecal(unsigned int collisionMask, const mOCS& frame, float width, float height,
                              bool randomRoll, float roll, cTimeValue lifetime, cTimeValue fadeTime,
                              cHandleT<eSprite> sprite, bool fadeByAngle, bool onStatic, bool onDynamic) {
    cLockRef hold(s_lock, true);
    eDecalDrawList* list = FindDecalDrawList(sprite);
    if (!list) return;
    const eSpriteSimple* simple = dcast<const eSpriteSimple*>(sprite.Get());
    mVec2 textureSize;
    if (!simple || !simple->GetTextureSize(&textureSize)) return;
    const mVec2 texCoord1 = simple->GetTexCoord1(), texCoord2 = simple->GetTexCoord2();

    // The depth reaches as far as the larger half side, both ahead of and behind the frame's
    // position: a width of 2 and a height of 1 give a depth from -1 to 1.
    const float hw = 0.5f * width, hh = 0.5f * height, d = mMax(hw, hh);
    mFrustum local;
    local.SetOrtho(-d, d, -hw, hw, hh, -hh);

    // Twenty random bits spread the angle evenly from 180 down to -180 degrees, replacing the roll
    // passed in.
    if (randomRoll) roll = 180.0f * (1.0f - 2.0f * static_cast<float>(cRand() & 0xFFFFFu) / 1048575.0f);
    mOCS decalFrame = frame;
    if (roll != 0.0f) {
        mBasis turn;
        turn.SetAxisAngle(frame.basis.Y, roll);
        // Only X and Z turn. Y is the axis of the turn, so the projection direction stays as
        // given.
        decalFrame.basis.X.Xform(frame.basis.X, turn);
        decalFrame.basis.Z.Xform(frame.basis.Z, turn);
    }
    mFrustum volume;
    volume.Xform(local, decalFrame);
    mVec3 corners[8];
    volume.GetCorners(corners);
    mBox box;
    box.SetEmpty();
    // The world-aligned box around the eight corners is larger than a tilted volume. It only
    // gathers candidates, and ClipTriangle makes the exact cut later.
    for (const mVec3& c : corners) box.Extend(c);

    eCollisionCullBins bins;
    eBoxCullCollisionIterator query(collisionMask, 0, 0, 0, &bins, box);
    query.Traverse();

    // In a ring the element before the first is the last, here the sprite's newest decal before
    // this spawn. It marks where the older decals end.
    eDecal* lastBefore = list->first ? list->first->listPrev : nullptr;
    eDecalTexMatrix matrix{};
    if (onStatic) {
        const eGeom* previous = nullptr;
        for (int i = 0; i < bins.GetNumStatic(); ++i) {
            const eCollisionInfo& info = bins.GetStatic(i);
            // The exact type test is what makes the static_cast to eMeshShape below valid.
            if (!info.shape || !info.shape->IsExactlyA(eMeshShape::Type())) continue;
            const mOCS& surfaceFrame = info.geom->GetLocalToWorld();
            if (info.geom != previous)
                MakeTextureProjectionMatrix(&matrix, decalFrame, surfaceFrame, width, height, texCoord1, texCoord2,
                                            textureSize);
            // The matrix depends on the surface only through its frame, so consecutive pieces of
            // one geom share it.
            previous = info.geom;
            const eStaticModelTemplate* tmpl = dcast<const eStaticModelTemplate*>(info.geom->GetTemplate());
            if (!tmpl || tmpl->GetFlag()) continue;
            GenerateDecal(list, info.geom, static_cast<const eMeshShape*>(info.shape),
                          static_cast<int>(info.pieceIndex), 0, volume, decalFrame, surfaceFrame, matrix, lifetime,
                          fadeTime, fadeByAngle);
        }
    }
    if (onDynamic && s_pDynamicSurfaces) {
        for (int i = 0; i < bins.GetNumDynamic(); ++i) {
            const eCollisionInfo& info = bins.GetDynamic(i);
            if (!info.shape || !info.shape->IsExactlyA(eMeshShape::Type())) continue;
            if (!s_pDynamicSurfaces->IsDynamicModel(info.geom)) continue;
            mOCS surfaceFrame;
            // Colliders of one dynamic model can have different frames, so the matrix is built
            // anew for each result instead of once per geom.
            s_pDynamicSurfaces->GetColliderToWorld(info.geom, info.colliderIndex, &surfaceFrame);
            MakeTextureProjectionMatrix(&matrix, decalFrame, surfaceFrame, width, height, texCoord1, texCoord2,
                                        textureSize);
            if (s_pDynamicSurfaces->RefusesDecals(info.geom)) continue;
            GenerateDecal(list, info.geom, static_cast<const eMeshShape*>(info.shape),
                          static_cast<int>(info.pieceIndex), info.colliderIndex, volume, decalFrame, surfaceFrame,
                          matrix, lifetime, fadeTime, fadeByAngle);
        }
    }

    // A one-frame decal replaces the sprite's older ones: only this spawn's remain.
    if (static_cast<int>(lifetime) == -1 && lastBefore) {
        // With A and B on the ring before and C added, lastBefore is B and stop is C, so A and B
        // are freed. If the spawn added nothing, the ring wraps round, stop is A, and the older
        // decals stay.
        eDecal* stop = lastBefore->listNext;
        // lastBefore may have been recycled by this spawn; then every older decal went
        // with it and the ring's decals are all new.
        bool kept = false;
        ForEachInRing(list->first, ListNext, [&](eDecal* e) { kept = kept || e == lastBefore; });
        if (kept) {
            while (list->first && list->first != stop) {
                eDecal* old = list->first;
                cRingRemove(list->first, old, ListLinks);
                FreeDecal(old);
            }
        }
    }
}

// --- Ageing --------------------------------------------------------------------------------------

void eDecalSystem::Update(cTimeValue elapsed) {
    if (!m_pFirstLive) return;
    cLockRef hold(s_lock, true);
    for (int i = 0; i < m_drawLists.GetSize(); ++i) {
        eDecalDrawList& list = m_drawLists[i];
        if (!list.first) continue;
        if (!list.sprite.Get()) {
            DeleteDecalDrawList(&list);
            continue;
        }
        ForEachInRing(list.first, ListNext, [&](eDecal* d) {
            d->age += elapsed;
            const int lifetime = d->lifetime, age = d->age;
            // A decal of lifetime 100 aged by 40 at a time is freed on the third update, at 120. A
            // lifetime of 0 matches neither case and stays until it is recycled, invalidated or
            // its list is emptied.
            if ((lifetime > 0 && age >= lifetime) || (lifetime == -1 && age >= kOneFrameLifetime)) {
                cRingRemove(list.first, d, ListLinks);
                FreeDecal(d);
            }
        });
    }
}

// --- Culling and drawing -------------------------------------------------------------------------

namespace {

// The material a list's decals draw with: its sprite's, with a template.
const eMaterial* ListMaterial(const eDecalDrawList& list) {
    const eSpriteSimple* sprite = dcast<const eSpriteSimple*>(list.sprite.Get());
    const eMaterial* material = sprite ? sprite->GetMaterial().Get() : nullptr;
    return material && material->GetTemplate() ? material : nullptr;
}

}  // namespace

void eDecalSystem::Cull(eDrawContext& dc, const eCamera&, unsigned int cullId, const eViewport&, const mFrustum&,
                        unsigned int, unsigned int) const {
    // Repeated calls with one cull id queue the lists only once, so the decals are not drawn twice
    // for it. The member is mutable because this method is const.
    if (cullId == m_nLastCullId) return;
    m_nLastCullId = cullId;
    // The render thread culls while the main thread spawns and ages decals: the rings
    // and the lists' sprites are read under the same lock, once per cull.
    cLockRef hold(s_lock, true);
    if (!m_pFirstLive) return;
    for (int i = 0; i < m_drawLists.GetSize(); ++i) {
        const eDecalDrawList& list = m_drawLists[i];
        if (!list.first) continue;
        const eMaterial* material = ListMaterial(list);
        if (!material) continue;
        // The list's index travels with the draw info, and Draw uses it to find the list again.
        dc.AddInfo(material, 1, 0, GetCullFlags(), 0x2000, this, static_cast<unsigned int>(i), nullptr, 0.0f, 1.0f,
                   127);
    }
}

void eDecalSystem::Draw(eDrawContext& dc, const eCamera&, const eDrawContext::eInfo& info,
                        const eDrawContext::eState& state) const {
    cLockRef hold(s_lock, true);
    // The lock is released between Cull and Draw, so the list may have been emptied or its sprite
    // lost since it was queued. Index, decals and sprite are therefore checked again.
    if (info.index >= static_cast<unsigned int>(m_drawLists.GetSize())) return;
    const eDecalDrawList& list = m_drawLists[static_cast<int>(info.index)];
    if (!list.first || !list.sprite.Get()) return;
    // DrawVertChunk writes positions already in world space, so the object transform must be the
    // identity or they would be moved twice.
    dc.SetLocalToWorld(mOCS::Identity());
    dc.SetInstanceValue(mVec4(0.0f, 0.0f, 0.0f, 0.0f));
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    dc.SetColor(eColor(0xFF, 0xFF, 0xFF, 0xFF));
    dc.SetOpacity(info.opacity);
    // The other per-object constants as a fresh draw context has them.
    dc.SetModelLighting(mVec4(0.0f, 0.0f, 0.0f, 0.0f));
    dc.SetConstantColor(mVec4(0.0f, 0.0f, 0.0f, 0.0f));
    dc.ApplyConstantState(state);
    int triangles = 0;
    // The total is needed before the chunk begins. The lock held here lasts through DrawVertChunk,
    // so the rings cannot change between counting and filling.
    ForEachInRing(list.first, ListNext, [&](const eDecal* d) { triangles += d->triCount; });
    if (triangles == 0) return;
    DrawVertChunk(dc, &list, triangles);
}

void eDecalSystem::DrawVertChunk(eDrawContext& dc, const eDecalDrawList* list, int triangleCount) const {
    eVertChunk chunk;
    if (!chunk.Begin(eVertChunk::kTriangles, triangleCount, 0, 7, 0)) return;
    ForEachInRing(list->first, ListNext, [&](const eDecal* d) {
        mOCS frame;
        // Triangles are stored in the surface's space and placed with its present frame, so a
        // decal follows a moving model. On a dynamic model that is the frame of the collider it
        // was spawned on.
        if (s_pDynamicSurfaces && s_pDynamicSurfaces->IsDynamicModel(d->surface))
            s_pDynamicSurfaces->GetColliderToWorld(d->surface, d->collider, &frame);
        else
            frame = d->surface->GetDrawState().localToWorld;
        int fade = 255;
        const int lifetime = d->lifetime, fadeTime = d->fadeTime, remaining = lifetime - static_cast<int>(d->age);
        // Fades over the last fadeTime ticks: lifetime 1000, fadeTime 200 and age 900 leave 100,
        // giving 127. Update frees a decal once its age reaches the lifetime, so remaining is
        // positive here and fadeTime, being larger, cannot be zero. The wide type keeps the
        // product from overflowing.
        if (lifetime > 0 && remaining < fadeTime) fade = static_cast<int>(static_cast<long long>(remaining) * 255 / fadeTime);
        ForEachInRing(d->firstTri, [](const eDecalTri* t) { return t->next; }, [&](const eDecalTri* t) {
            for (int k = 0; k < 3; ++k) {
                mVec3 p;
                p.Xform(t->positions[k], frame);
                eColor c = t->colors[k];
                // Scales a copy, so the alpha set by the surface's angle stays in the pool
                // unchanged: a stored 127 with a fade of 127 draws as 63.
                c.a = static_cast<unsigned char>(static_cast<int>(c.a) * fade / 255);
                chunk.AddPosition(p);
                chunk.AddColor(c.GetABGR());
                chunk.AddTexCoord(t->texCoords[k]);
            }
        });
    });
    chunk.End();
    chunk.Draw(dc);
}
