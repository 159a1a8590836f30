// Render surfaces and targets: the two pools and their rings, target allocation,
// selection and application, and the render-target cache with its module.
#include "render/eRenderTarget.h"

#include "core/cFile.h"
#include "core/cRing.h"
#include "platform/eEngine.h"
#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "render/eRenderer.h"
#include "render/eTexture.h"

// Hands out surfaces and targets from two fixed arrays, whose entries move between a free ring and
// an allocated ring instead of being created and destroyed. A target takes its surfaces from the
// surface pool, or wraps ones it is given, and Select and Unselect swap them in and out of the
// shared s_curSurfaces. Above that, the cache lets a handle keep its target between uses: Allocate
// reuses a match, and otherwise takes a new target, evicting older handles if the request permits
// it. Frame stamps from eVideo::s_nCurFrame decide which handle goes first.
eRenderSurface eRenderSurfaceMgr::s_surfaces[kNumSurfaces];
eRenderSurface* eRenderSurfaceMgr::s_pFirstFree = nullptr;
eRenderSurface* eRenderSurfaceMgr::s_pFirstAllocated = nullptr;
bool eRenderSurfaceMgr::s_bFreeListInitialized = false;

eRenderTarget eRenderTargetMgr::s_targets[kNumTargets];
eRenderTarget* eRenderTargetMgr::s_pFirstFree = nullptr;
eRenderTarget* eRenderTargetMgr::s_pFirstAllocated = nullptr;
bool eRenderTargetMgr::s_bFreeListInitialized = false;

// The surfaces selected now, shared by all targets. A target keeps the set it displaced in its own
// `previous`.
eRenderSurface* eRenderTarget::s_curSurfaces[kNumSurfaces] = {};

// The ring runs through the handles themselves, so a handle has to stay at its address for as long
// as it is linked here.
eRenderTargetCacheHandle* eRenderTargetCache::s_pFirstEntry = nullptr;
int eRenderTargetCache::s_nFrameId = -1;
// Counts the requests of frame s_nFrameId that found no reusable target, including those that then
// fail.
int eRenderTargetCache::s_nAlloc = 0;

namespace {

// The constant is there so that the registration call runs during static initialisation.
const bool s_renderTargetModule = eEngine::SetModuleFunctions(
    eEngine::kRenderTargetCache,
    {&eRenderTargetCache::Initialize, &eRenderTargetCache::Uninitialize, &eRenderTargetCache::Flip});

// The order of the pair matters: CountRing steps along `second`, which must be the next link.
cRingLinks<eRenderSurface> SurfaceLinks(eRenderSurface* s) { return {s->prev, s->next}; }
cRingLinks<eRenderTarget> TargetLinks(eRenderTarget* t) { return {t->prev, t->next}; }
cRingLinks<eRenderTargetCacheHandle> HandleLinks(eRenderTargetCacheHandle* h) { return {h->prev, h->next}; }

template <typename T, typename Links>
int CountRing(T* first, Links links) {
    // The ring closes on itself, so the walk ends on coming back to the first element, not at
    // null. A lone element whose next is itself counts as 1.
    int n = 0;
    if (T* e = first) do {
            ++n;
            e = links(e).second;
        } while (e != first);
    return n;
}

// Moves the head of one ring to the end of the other; null when `from` is empty.
template <typename T, typename Links>
T* Take(T*& from, T*& to, Links links) {
    T* e = from;
    if (!e) return nullptr;
    // An element has one pair of links for both rings, so it must leave the first before it joins
    // the second.
    cRingRemove(from, e, links);
    cRingAdd(to, e, links);
    return e;
}

}  // namespace

// --- eRenderSurface ------------------------------------------------------------------------------

void eRenderSurface::Clear() {
    format = kFormatNone;
    type = kSurfaceType2D;
    flags = 0;
    width = height = 0;
    data = nullptr;
}

// --- eRenderSurfaceMgr ---------------------------------------------------------------------------

void eRenderSurfaceMgr::InitializeFreeList() {
    // The functions that take from or return to the pool call this first, so the pool works
    // whichever of them runs first; the flag keeps entries from being linked twice.
    if (s_bFreeListInitialized) return;
    s_bFreeListInitialized = true;
    for (eRenderSurface& s : s_surfaces) cRingAdd(s_pFirstFree, &s, SurfaceLinks);
}

eRenderSurface* eRenderSurfaceMgr::Allocate(eRenderSurface::eSurfaceType type, eRenderSurface::eFormat format,
                                            int width, int height, unsigned int flags) {
    InitializeFreeList();
    eRenderSurface* s = Take(s_pFirstFree, s_pFirstAllocated, SurfaceLinks);
    if (!s) return nullptr;
    // The surface's own Allocate takes no arguments, so its description must be in the fields
    // before that call.
    s->format = format;
    s->type = type;
    s->flags = flags;
    s->width = width;
    s->height = height;
    s->data = nullptr;
    if (!s->Allocate()) {
        // Back at the head of the free ring: the pool is as it was.
        s->Clear();
        cRingRemove(s_pFirstAllocated, s, SurfaceLinks);
        cRingAdd(s_pFirstFree, s, SurfaceLinks);
        s_pFirstFree = s;
        return nullptr;
    }
    return s;
}

// Returns a surface to the pool; null is ignored. The surface must be on the allocated ring,
// because it is unlinked from there without a check.
void eRenderSurfaceMgr::Free(eRenderSurface* surface) {
    if (!surface) return;
    InitializeFreeList();
    cRingRemove(s_pFirstAllocated, surface, SurfaceLinks);
    // The storage is released first, since Clear drops the data pointer and the description.
    surface->Free();
    surface->Clear();
    cRingAdd(s_pFirstFree, surface, SurfaceLinks);
}

int eRenderSurfaceMgr::GetNumFree() {
    InitializeFreeList();
    return CountRing(s_pFirstFree, SurfaceLinks);
}

// Needs no set-up of the pool: before the first allocation the ring is empty and counts 0.
int eRenderSurfaceMgr::GetNumAllocated() { return CountRing(s_pFirstAllocated, SurfaceLinks); }

// --- eRenderTarget -------------------------------------------------------------------------------

bool eRenderTarget::HasColorSurface() const {
    for (int i = 0; i < kNumColorSurfaces; ++i)
        if (surfaces[i]) return true;
    return false;
}

// Answers for the first surface present in slot order, colour before depth, so a depth-only target
// reports the depth surface's size. Without surfaces the size is 0 by 0 and the type 2D. Each
// output pointer may be null.
void eRenderTarget::GetProperties(int* w, int* h, eRenderSurface::eSurfaceType* t) const {
    const eRenderSurface* first = nullptr;
    for (const eRenderSurface* s : surfaces)
        if (s) {
            first = s;
            break;
        }
    if (w) *w = first ? first->width : 0;
    if (h) *h = first ? first->height : 0;
    if (t) *t = first ? first->type : eRenderSurface::kSurfaceType2D;
}

// Makes this target current: saves the state it displaces, sets the surfaces and the viewport,
// then clears. The saved state lives in the target, so nested selections must be undone in reverse
// order. If A is selected and then B, B holds A's surfaces and puts them back; selecting A again
// before its Unselect would overwrite what A had saved.
void eRenderTarget::Select(eDrawContext& dc, int, unsigned int clearFlags, unsigned int clearColor,
                           float clearDepth, int clearStencil, const eViewport* viewport) {
    for (int i = 0; i < kNumSurfaces; ++i) {
        previous[i] = s_curSurfaces[i];
        s_curSurfaces[i] = surfaces[i];
    }
    savedViewport = dc.GetViewport();
    savedScissor = dc.GetScissor();
    savedWindow = dc.GetWindow();
    const eRenderer* renderer = dc.GetCurrentRenderer();
    face = renderer ? renderer->GetCurrentFace() : 0;
    flags |= kSelected;

    // The frame buffer (no surfaces at all) clears whatever it is asked to.
    if (HasColorSurface() || HasDepthSurface()) {
        // Clears are limited to the surfaces present: a depth-only target asked for colour, depth
        // and stencil clears just the last two.
        if (!HasColorSurface()) clearFlags &= ~eDrawContext::kClearColor;
        if (!HasDepthSurface()) clearFlags &= ~(eDrawContext::kClearDepth | eDrawContext::kClearStencil);
    }
    const eViewport whole(0, 0, width, height);
    SetRenderSurfaces(viewport ? *viewport : whole);

    eViewport drawing = viewport ? *viewport : whole;
    // Where the viewport can be offset, drawing starts at the origin and the window keeps the real
    // place. A viewport at 64, 32 of 128 by 128 is then drawn as 0, 0 of 128 by 128, while
    // SetRenderSurfaces and SetWindow still get 64, 32.
    if (viewport && eRenderTargetMgr::CanOffsetViewport()) drawing = eViewport(0, 0, viewport->width, viewport->height);
    dc.SetViewport(&drawing);
    dc.SetScissor(&drawing);
    dc.SetWindow(viewport ? viewport : &whole);

    const unsigned int any = eDrawContext::kClearColor | eDrawContext::kClearDepth | eDrawContext::kClearStencil;
    // The clear is given the drawing rectangle, so with a viewport it is not asked for the whole
    // surface.
    if (clearFlags & any)
        dc.Clear(clearFlags, clearColor, clearDepth, static_cast<unsigned char>(clearStencil), &drawing);
}

void eRenderTarget::Unselect(eDrawContext& dc, int, const eViewport* viewport) {
    flags &= ~kSelected;
    // The resolve comes before the restore, while s_curSurfaces still holds what was selected.
    ResolveRenderSurfaces(viewport);
    for (int i = 0; i < kNumSurfaces; ++i) s_curSurfaces[i] = previous[i];
    dc.SetViewport(&savedViewport);
    dc.SetScissor(&savedScissor);
    dc.SetWindow(&savedWindow);
}

// Binds the surface at `index` to the texture stage, or the first one present when that slot is
// empty. A target without surfaces binds the default texture, so the stage does not keep an
// earlier one.
void eRenderTarget::Apply(eDrawContext&, int stage, int index, const eViewport*) const {
    const eRenderSurface* s = GetSurface(index);
    for (int i = 0; !s && i < kNumSurfaces; ++i) s = surfaces[i];
    if (s) {
        s->Apply(stage);
        return;
    }
    eTexture::ApplyDefaultTexture(stage, false, false);
    eTexture::SetTextureState(stage, 1, 0, 0, false, false);
}

// --- eRenderTargetMgr ----------------------------------------------------------------------------

void eRenderTargetMgr::InitializeFreeList() {
    if (s_bFreeListInitialized) return;
    s_bFreeListInitialized = true;
    // The surface pool is filled before PlatformInitialize runs, and the flag above makes both
    // happen once from here.
    eRenderSurfaceMgr::InitializeFreeList();
    eRenderSurfaceMgr::PlatformInitialize();
    for (eRenderTarget& t : s_targets) cRingAdd(s_pFirstFree, &t, TargetLinks);
}

int eRenderTargetMgr::GetNumFree() {
    InitializeFreeList();
    return CountRing(s_pFirstFree, TargetLinks);
}

// Builds a target with all the surfaces asked for or none: null means that the target pool was
// empty or that a surface could not be made.
eRenderTarget* eRenderTargetMgr::Allocate(eRenderSurface::eSurfaceType type, int width, int height,
                                          unsigned int flags, int count, const eRenderSurface::eFormat* colorFormats,
                                          eRenderSurface::eFormat depthFormat) {
    InitializeFreeList();
    eRenderTarget* t = Take(s_pFirstFree, s_pFirstAllocated, TargetLinks);
    if (!t) return nullptr;
    t->flags = 0;
    // The slots are emptied before anything can fail, because Free walks all of them and would
    // release a stale pointer.
    for (eRenderSurface*& s : t->surfaces) s = nullptr;
    if (count > eRenderTarget::kNumColorSurfaces) count = eRenderTarget::kNumColorSurfaces;
    if (count < 0 || !colorFormats) count = 0;

    // Just the first colour format decides this flag, which then goes to each surface of the
    // target.
    if (count > 0 && colorFormats[0] != eRenderSurface::kFormatNone && depthFormat != eRenderSurface::kFormatNone)
        flags |= kColorAndDepth;
    for (int i = 0; i < count; ++i) {
        // A format of none leaves its slot empty and does not move the later ones down: with none
        // in the middle of three formats, slots 0 and 2 are filled.
        if (colorFormats[i] == eRenderSurface::kFormatNone) continue;
        t->surfaces[i] = eRenderSurfaceMgr::Allocate(type, colorFormats[i], width, height, flags);
        if (!t->surfaces[i]) {
            // Also gives back the surfaces made in earlier rounds.
            Free(t);
            return nullptr;
        }
    }
    if (depthFormat != eRenderSurface::kFormatNone) {
        t->surfaces[eRenderTarget::kDepthSurface] = eRenderSurfaceMgr::Allocate(type, depthFormat, width, height, flags);
        if (!t->surfaces[eRenderTarget::kDepthSurface]) {
            Free(t);
            return nullptr;
        }
    }
    // The size is read back from the surfaces, so a target with no formats ends up 0 by 0 whatever
    // was requested.
    t->GetProperties(&t->width, &t->height, &t->type);
    return t;
}

eRenderTarget* eRenderTargetMgr::Allocate(eRenderSurface::eSurfaceType type, int width, int height,
                                          unsigned int flags, eRenderSurface::eFormat colorFormat,
                                          eRenderSurface::eFormat depthFormat) {
    // The address of the parameter is enough, as the formats are read only during this call. A
    // colour format of none gives a depth-only target.
    return Allocate(type, width, height, flags, 1, &colorFormat, depthFormat);
}

eRenderTarget* eRenderTargetMgr::Create(eRenderSurface* c0, eRenderSurface* c1, eRenderSurface* c2,
                                        eRenderSurface* c3, eRenderSurface* depth) {
    InitializeFreeList();
    eRenderTarget* t = Take(s_pFirstFree, s_pFirstAllocated, TargetLinks);
    if (!t) return nullptr;
    // Marks the surfaces as the caller's: freeing the target forgets them without releasing them,
    // so they must outlive its use.
    t->flags = eRenderTarget::kWrapsSurfaces;
    eRenderSurface* given[eRenderTarget::kNumSurfaces] = {c0, c1, c2, c3, depth};
    for (int i = 0; i < eRenderTarget::kNumSurfaces; ++i) t->surfaces[i] = given[i];
    t->GetProperties(&t->width, &t->height, &t->type);
    return t;
}

namespace {

// Empties slots `from` up to but not including `to`. Empty slots need no test, since the surface
// manager ignores null.
void FreeSlots(eRenderTarget* t, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (!(t->flags & eRenderTarget::kWrapsSurfaces)) eRenderSurfaceMgr::Free(t->surfaces[i]);
        t->surfaces[i] = nullptr;
    }
}

}  // namespace

void eRenderTargetMgr::Free(eRenderTarget* target) {
    if (!target) return;
    // This must come before the flags are reset: FreeSlots reads kWrapsSurfaces from them, and
    // with the flag gone it would release surfaces the target does not own.
    FreeSlots(target, 0, eRenderTarget::kNumSurfaces);
    cRingRemove(s_pFirstAllocated, target, TargetLinks);
    target->flags = 0;
    target->width = target->height = 0;
    cRingAdd(s_pFirstFree, target, TargetLinks);
}

// Gives up the depth slot alone; the target stays allocated and keeps its recorded width and
// height.
void eRenderTargetMgr::FreeDepth(eRenderTarget* target) {
    if (target) FreeSlots(target, eRenderTarget::kDepthSurface, eRenderTarget::kNumSurfaces);
}

// The counterpart for the colour slots; a depth surface stays in place.
void eRenderTargetMgr::FreeColor(eRenderTarget* target) {
    if (target) FreeSlots(target, 0, eRenderTarget::kNumColorSurfaces);
}

// --- eRenderTargetCache --------------------------------------------------------------------------

namespace {

// Frame numbers compared as a difference, so that the order holds across a wrap
// of the counter.
bool EarlierFrame(int a, int b) { return static_cast<int>(static_cast<unsigned int>(a) - static_cast<unsigned int>(b)) < 0; }

// The request against what a held target has: the format of the colour surface and
// of the depth surface (each when asked for or present), then the size, type and
// flag 0x2 of the first surface present. A target without surfaces has nothing to
// compare beyond the formats.
bool Matches(const eRenderTarget* t, eRenderSurface::eSurfaceType type, int width, int height, unsigned int flags,
             eRenderSurface::eFormat color, eRenderSurface::eFormat depth) {
    // Slot 0 stands for colour because the cache allocates its targets with one colour format.
    const eRenderSurface* c = t->surfaces[0];
    const eRenderSurface* d = t->surfaces[eRenderTarget::kDepthSurface];
    // Asking for no colour fails against a target that has it, so the formats must agree in both
    // directions.
    if (color != eRenderSurface::kFormatNone || c)
        if (!c || c->format != color) return false;
    if (depth != eRenderSurface::kFormatNone || d)
        if (!d || d->format != depth) return false;
    const eRenderSurface* first = c ? c : d;
    if (!first) return true;
    // The size must be equal, not merely large enough: a 512 by 512 target is not reused for 256
    // by 256.
    return first->width == width && first->height == height && first->type == type &&
           (first->flags & 0x2u) == (flags & 0x2u);
}

}  // namespace

// A handle counts as valid when it has a target, is linked in the ring and is referenced.
// Platforms that need preallocated targets drop the last condition, so a target there can stay
// held at a count of 0.
bool eRenderTargetCache::IsValid(const eRenderTargetCacheHandle* h) {
    if (!h || !h->target || !h->prev || !h->next) return false;
    return h->refCount > 0 || eGetPlatformRequiresPreAllocatedRenderTargets(cGetCurrentPlatform());
}

// Gives the handle a target that fits the request, adding a reference when the one it holds
// matches. A match leaves the stamp alone; Update is what renews it.
bool eRenderTargetCache::Allocate(eRenderTargetCacheHandle* handle, eRenderSurface::eSurfaceType type, int width,
                                  int height, unsigned int flags, eRenderSurface::eFormat color,
                                  eRenderSurface::eFormat depth) {
    if (!handle) return false;
    if (IsValid(handle) && Matches(handle->target, type, width, height, flags, color, depth)) {
        ++handle->refCount;
        return true;
    }
    // Forced, so a target that no longer fits goes whatever its reference count.
    Invalidate(handle, true);

    if (eVideo::s_nCurFrame != s_nFrameId) {
        s_nFrameId = eVideo::s_nCurFrame;
        s_nAlloc = 0;
    }
    ++s_nAlloc;

    eRenderTarget* target = eRenderTargetMgr::Allocate(type, width, height, flags, color, depth);
    // Only requests with flag 0x2 may evict others; the rest fail at once when the pools are
    // exhausted.
    if (!target && (flags & 0x2u)) {
        bool freed = false;
        while (!target && (freed = FreeLRU())) target = eRenderTargetMgr::Allocate(type, width, height, flags, color, depth);
        // Reached with `freed` false once no handle from an earlier frame is left; then even those
        // stamped this frame go, from the head of the ring. At frame 10 with stamps 7, 9 and 10,
        // FreeLRU gives up 7, then 9, and this loop takes 10.
        if (!freed)
            while (!target && s_pFirstEntry) {
                Invalidate(s_pFirstEntry, true);
                target = eRenderTargetMgr::Allocate(type, width, height, flags, color, depth);
            }
    }
    if (!target) return false;
    handle->stamp = eVideo::s_nCurFrame;
    handle->target = target;
    handle->refCount = 1;
    cRingAdd(s_pFirstEntry, handle, HandleLinks);
    return true;
}

// Marks the target as used this frame, which keeps FreeLRU from choosing it until the frame number
// moves on.
void eRenderTargetCache::Update(eRenderTargetCacheHandle* handle) {
    if (IsValid(handle)) handle->stamp = eVideo::s_nCurFrame;
}

// Evicts the handle with the oldest stamp and answers false when none is older than the current
// frame. Of equal stamps the one nearest the head goes, as the comparison is strict.
bool eRenderTargetCache::FreeLRU() {
    const int frame = eVideo::s_nCurFrame;
    eRenderTargetCacheHandle* oldest = nullptr;
    if (eRenderTargetCacheHandle* h = s_pFirstEntry) do {
            if (EarlierFrame(h->stamp, frame) && (!oldest || EarlierFrame(h->stamp, oldest->stamp))) oldest = h;
            h = h->next;
        } while (h != s_pFirstEntry);
    if (!oldest) return false;
    Invalidate(oldest, true);
    return true;
}

// Drops one reference, and frees the target when none is left or `force` is set. From a count of
// 2, one unforced call leaves 1 and keeps the target, and a second frees it; a forced call frees
// it at once. Where targets are preallocated, an unforced call does not free it, and a later
// matching Allocate can take it up again.
void eRenderTargetCache::Invalidate(eRenderTargetCacheHandle* handle, bool force) {
    if (!IsValid(handle)) return;
    --handle->refCount;
    const bool none = handle->refCount < 1 && !eGetPlatformRequiresPreAllocatedRenderTargets(cGetCurrentPlatform());
    if (!none && !force) return;
    eRenderTargetMgr::Free(handle->target);
    handle->target = nullptr;
    handle->refCount = 0;
    cRingRemove(s_pFirstEntry, handle, HandleLinks);
}

void eRenderTargetCache::InvalidateAll() {
    // Takes the head anew each round, because unlinking a handle changes it.
    while (eRenderTargetCacheHandle* h = s_pFirstEntry) {
        Invalidate(h, true);
        // A handle that no longer counts as valid would stay: unlink it anyway.
        if (s_pFirstEntry == h) {
            eRenderTargetMgr::Free(h->target);
            h->target = nullptr;
            h->refCount = 0;
            cRingRemove(s_pFirstEntry, h, HandleLinks);
        }
    }
}
