// The environment-map compressor: the command's states under its lock, the work on
// its own thread, and the mip and border arithmetic of a cube's chain.
#include "render/eEnvironmentMapCompressor.h"

#include <cstring>

#include "core/cMem.h"

// --- eEnvironmentMapCacheEntry ---------------------------------------------------------------------

void eEnvironmentMapCacheEntry::Reset() {
    // Of these fields only the face count is guarded by the entry's lock; the others are written
    // without it.
    map = cHandleT<eEnvironmentMap>();
    lastUsed = 0;
    weight = 0.0f;
    facesRendered = 0;
    SetFaceCount(0);
}

// Run sets the count from the compressor's thread while others read it, hence the lock on both
// sides.
void eEnvironmentMapCacheEntry::SetFaceCount(int faces) {
    cLockRef guard(m_lock, true);
    m_nFacesDone = faces;
}

int eEnvironmentMapCacheEntry::GetFaceCount() const {
    cLockRef guard(m_lock, true);
    return m_nFacesDone;
}

// --- eEnvironmentMapCompressor ---------------------------------------------------------------------

eEnvironmentMapCompressor::eEnvironmentMapCompressor() : cThread(0, kNormal, kStackBytes, nullptr, 0) {
    // The allocation may fail; Run tests the pointer before using it. The thread itself is started
    // later, by Update.
    m_pWork = static_cast<unsigned char*>(cPlatformMalloc(kWorkBytes, 32, true, "EnvMapCompressor"));
}

eEnvironmentMapCompressor::~eEnvironmentMapCompressor() {
    // Run reads and writes the work area, so the thread must have ended before the memory is
    // freed.
    WaitForFinish();
    Close();
    cPlatformFree(m_pWork, true, "EnvMapCompressor");
}

bool eEnvironmentMapCompressor::Initialize() { return GetCommand().platform.Initialize(); }

void eEnvironmentMapCompressor::Uninitialize() {
    // A running pass still locks the platform's faces, so it has to finish before the platform is
    // shut down.
    WaitForFinish();
    GetCommand().platform.Uninitialize();
}

int eEnvironmentMapCompressor::GetState() const {
    const eCommand& c = m_commands[m_nCurrent];
    cLockRef guard(c.lock, true);
    return c.state;
}

// Only records the request; Update starts the work. The state is not checked, so the caller must
// find the command idle first: replacing the entry during a pass would send the remaining levels
// to the wrong one.
void eEnvironmentMapCompressor::Start(eEnvironmentMapCacheEntry* entry) {
    eCommand& c = GetCommand();
    cLockRef guard(c.lock, true);
    c.entry = entry;
    c.state = kRequested;
}

void eEnvironmentMapCompressor::Cancel(eEnvironmentMapCacheEntry* entry) {
    eCommand& c = GetCommand();
    cLockRef guard(c.lock, true);
    // A command that now belongs to another entry is left alone. For the matching entry, a pass
    // under way is only marked, while a request that has not reached the thread goes straight to
    // idle.
    if (c.entry != entry) return;
    if (c.state == kCompressing)
        c.state = kCancelled;
    else if (c.state != kCancelled)
        // A cancelled command stays so until Run has ended: idle would let the cache
        // hand over another entry while the thread still stores into this one.
        c.state = kIdle;
}

// Moves a request on by one step per call. The first call turns kRequested into kLastFaceDrawn and
// the second starts the thread, so a pass begins one call later than the request is first seen.
void eEnvironmentMapCompressor::Update() {
    eCommand& c = GetCommand();
    {
        // The inner scope releases the lock before WaitForFinish. Run takes the same lock to
        // finish, so waiting while holding it would deadlock.
        cLockRef guard(c.lock, true);
        if (c.state == kRequested) {
            c.state = kLastFaceDrawn;
            return;
        }
        if (c.state != kLastFaceDrawn) return;
        c.state = kCompressing;
    }
    // An earlier pass may still be finishing its last steps after going idle.
    if (IsRunning()) WaitForFinish();
    // Qualified because this class has its own Start, which takes a cache entry.
    cThread::Start();
}

void eEnvironmentMapCompressor::SetCubeMapMipMap(eCommand& command, int level, int face, const void* data,
                                                 unsigned int bytes) {
    eEnvironmentMapCacheEntryPlatform& platform = command.entry->platform;
    platform.Lock(face, level);
    // If the platform gives no memory the level is not stored, but the unlock still follows. The
    // rows are copied as one tightly packed block.
    if (void* memory = platform.GetLockedMemory()) std::memcpy(memory, data, bytes);
    platform.Unlock(face, level);
}

// Builds the mip chain for the command's entry on the compressor's thread. The locks are held only
// at the start and the end. A cancel is not looked at in between, so a cancelled pass does all its
// work and differs only in the face count it leaves.
void eEnvironmentMapCompressor::Run() {
    eCommand& c = GetCommand();
    {
        cLockRef guard(c.lock, true);
        // Cancelled before the pass began: nothing to drop but the state itself,
        // which must not stay cancelled with no pass left to end it.
        if (c.state == kCancelled) {
            if (c.entry) c.entry->ResetFaceCount();
            c.state = kIdle;
            return;
        }
        if (c.state != kCompressing || !c.entry || !m_pWork) return;
    }
    constexpr unsigned int kFaceBytes = kFaceSize * kFaceSize * sizeof(eColor);
    // Faces stay kFaceStride texels apart at each level, even as they shrink, so face f starts at
    // f * kFaceStride in both buffers.
    constexpr unsigned int kLevelBytes = kNumFaces * kFaceStride * sizeof(eColor);
    static_assert(kFaceBytes + 2 * kLevelBytes == kWorkBytes, "the work area holds a face and two levels");
    eColor* face = reinterpret_cast<eColor*>(m_pWork);
    eColor* levels[2] = {reinterpret_cast<eColor*>(m_pWork + kFaceBytes),
                         reinterpret_cast<eColor*>(m_pWork + kFaceBytes + kLevelBytes)};
    std::memset(static_cast<void*>(levels[0]), 0, kLevelBytes);
    std::memset(static_cast<void*>(levels[1]), 0, kLevelBytes);
    for (int f = 0; f < kNumFaces; ++f) {
        // A platform that gives no pixels leaves the face cleared.
        std::memset(static_cast<void*>(face), 0, kFaceBytes);
        c.platform.Lock(f);
        if (const void* pixels = c.platform.GetLockedPixels()) std::memcpy(static_cast<void*>(face), pixels, kFaceBytes);
        c.platform.Unlock(f);
        // The first stored level is already half the size of the drawn face, so kMipSize must be
        // half of kFaceSize.
        GenerateMip(face, levels[0] + f * kFaceStride, kFaceSize, 0);
    }
    // Borders average texels from neighbouring faces, so all six faces must be reduced first, and
    // the upload must wait until the borders match.
    FixBorders(levels[0], kFaceStride, kMipSize, 0);
    for (int f = 0; f < kNumFaces; ++f)
        SetCubeMapMipMap(c, 0, f, levels[0] + f * kFaceStride, kMipSize * kMipSize * sizeof(eColor));

    int current = 0;
    // The two buffers take turns as source and target, and each level is made from the
    // border-fixed one above it. Starting from a size of 8, levels 1, 2 and 3 would be 4, 2 and 1
    // texels wide.
    for (int size = kMipSize, level = 1; size > 1; ++level) {
        eColor* from = levels[current];
        eColor* to = levels[current ^ 1];
        for (int f = 0; f < kNumFaces; ++f) GenerateMip(from + f * kFaceStride, to + f * kFaceStride, size, level);
        size /= 2;
        FixBorders(to, kFaceStride, size, level);
        for (int f = 0; f < kNumFaces; ++f)
            SetCubeMapMipMap(c, level, f, to + f * kFaceStride, static_cast<unsigned int>(size * size) * sizeof(eColor));
        current ^= 1;
    }

    // The command's lock first, then the entry's.
    cLockRef guard(c.lock, true);
    // The count is set before the state turns idle, both under the command's lock, so whoever sees
    // idle also finds the final count. A cancelled pass resets it, so the entry does not pass for
    // finished.
    if (c.state == kCancelled)
        c.entry->ResetFaceCount();
    else
        c.entry->SetFaceCount(kNumFaces);
    c.state = kIdle;
}

namespace {

// The mip level is written into the alpha of the generated texels; level 0 gives 0.
unsigned char Tag(int level) { return static_cast<unsigned char>(level * eEnvironmentMapCompressor::kLevelTag); }

}  // namespace

// Averages blocks of 2 by 2 texels and writes tightly packed rows of half the width. The shift
// drops the remainder: 10, 11, 11 and 11 sum to 43 and give 10. Source alpha is ignored.
void eEnvironmentMapCompressor::GenerateMip(const eColor* src, eColor* dst, int size, int level) {
    const int half = size / 2;
    for (int i = 0; i < half; ++i)
        for (int j = 0; j < half; ++j) {
            const eColor& a = src[2 * i * size + 2 * j];
            const eColor& b = src[2 * i * size + 2 * j + 1];
            const eColor& c = src[(2 * i + 1) * size + 2 * j];
            const eColor& d = src[(2 * i + 1) * size + 2 * j + 1];
            eColor& out = dst[i * half + j];
            out.r = static_cast<unsigned char>((a.r + b.r + c.r + d.r) >> 2);
            out.g = static_cast<unsigned char>((a.g + b.g + c.g + d.g) >> 2);
            out.b = static_cast<unsigned char>((a.b + b.b + c.b + d.b) >> 2);
            out.a = Tag(level);
        }
}

// Walks the shared edge of two faces in step and gives each pair of touching texels their average,
// so no seam shows between them. Both ranges must run the same way along the edge.
void eEnvironmentMapCompressor::FixEdge(eColor* buffer, int faceStride, int size, int level, int faceA, int fromAx,
                                       int fromAy, int toAx, int toAy, int faceB, int fromBx, int fromBy, int toBx,
                                       int toBy) {
    const int dax = Sign(toAx - fromAx), day = Sign(toAy - fromAy);
    const int dbx = Sign(toBx - fromBx), dby = Sign(toBy - fromBy);
    // Starts one texel in from the corner and takes size - 2 steps, leaving the ends to FixCorner.
    // A size of 8 touches positions 1 to 6; sizes 2 and 1 take no step.
    int ax = fromAx + dax, ay = fromAy + day, bx = fromBx + dbx, by = fromBy + dby;
    for (int step = 0; step < size - 2; ++step) {
        eColor& a = buffer[faceA * faceStride + ay * size + ax];
        eColor& b = buffer[faceB * faceStride + by * size + bx];
        eColor m;
        m.r = static_cast<unsigned char>((a.r + b.r) >> 1);
        m.g = static_cast<unsigned char>((a.g + b.g) >> 1);
        m.b = static_cast<unsigned char>((a.b + b.b) >> 1);
        m.a = Tag(level);
        a = m;
        b = m;
        ax += dax;
        ay += day;
        bx += dbx;
        by += dby;
    }
}

// Three faces meet at a corner, so averaging in pairs would leave them unequal; the three texels
// get one common mean, rounded down.
void eEnvironmentMapCompressor::FixCorner(eColor* buffer, int faceStride, int size, int level, int faceA, int ax,
                                         int ay, int faceB, int bx, int by, int faceC, int cx, int cy) {
    eColor& a = buffer[faceA * faceStride + ay * size + ax];
    eColor& b = buffer[faceB * faceStride + by * size + bx];
    eColor& c = buffer[faceC * faceStride + cy * size + cx];
    eColor m;
    m.r = static_cast<unsigned char>((a.r + b.r + c.r) / 3);
    m.g = static_cast<unsigned char>((a.g + b.g + c.g) / 3);
    m.b = static_cast<unsigned char>((a.b + b.b + c.b) / 3);
    m.a = Tag(level);
    a = m;
    b = m;
    c = m;
}

void eEnvironmentMapCompressor::FixBorders(eColor* buffer, int faceStride, int size, int level) {
    // At size 1 this is 0, so the four points of a face are the same texel and the corner fixes
    // blend the faces one after another.
    const int c = size - 1;
    // The corner points of a face: x across, y down its rows.
    const int px[4] = {0, c, c, 0}, py[4] = {0, 0, c, c};
    // Face A from a point to a point, face B from a point to a point.
    static const int kEdges[12][6] = {
        {0, 3, 0, 4, 2, 1}, {0, 0, 1, 2, 2, 1}, {0, 1, 2, 5, 0, 3}, {0, 2, 3, 3, 2, 1},
        {1, 1, 2, 4, 0, 3}, {1, 2, 3, 3, 0, 3}, {1, 3, 0, 5, 2, 1}, {1, 0, 1, 2, 0, 3},
        {3, 1, 0, 4, 2, 3}, {3, 3, 2, 5, 2, 3}, {2, 2, 3, 4, 1, 0}, {2, 1, 0, 5, 0, 1},
    };
    // Three faces with a point each.
    static const int kCorners[8][6] = {
        {3, 0, 1, 2, 4, 3}, {3, 1, 4, 2, 0, 3}, {3, 2, 5, 3, 0, 2}, {3, 3, 1, 3, 5, 2},
        {2, 2, 0, 0, 4, 1}, {2, 3, 4, 0, 1, 1}, {2, 0, 5, 1, 1, 0}, {2, 1, 5, 0, 0, 1},
    };
    // An entry is face, from, to, then the same for the second face. The second edge at size 8
    // runs along face 0 from (0, 0) to (7, 0) and face 2 from (7, 7) to (7, 0), so its first pair
    // is (1, 0) and (7, 6).
    for (const int* e : kEdges)
        FixEdge(buffer, faceStride, size, level, e[0], px[e[1]], py[e[1]], px[e[2]], py[e[2]], e[3], px[e[4]],
                py[e[4]], px[e[5]], py[e[5]]);
    // An entry is three pairs of face and point. The first joins point 0 of face 3, point 2 of
    // face 1 and point 3 of face 4.
    for (const int* k : kCorners)
        FixCorner(buffer, faceStride, size, level, k[0], px[k[1]], py[k[1]], k[2], px[k[3]], py[k[3]], k[4],
                  px[k[5]], py[k[5]]);
}
