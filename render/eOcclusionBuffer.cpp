// The occlusion buffer: its sizes and memory, the min/max pyramid, the visibility
// test, the sixteen buffers of the engine module and the command buffer.
#include "render/eOcclusionBuffer.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/cMemPool.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "math/mSphere.h"
#include "platform/eEngine.h"
#include "render/eCamera.h"
#include "render/eOcclusionMesh.h"

// Decides whether the screen box of a volume lies behind depths already drawn, using coarse images
// first and finer ones only where those can't settle it. A buffer is taken from the manager, sized
// for a camera, filled by running a command buffer into its depth array, reduced into the pyramid
// and then queried; a query made before the reduction reads stale or unset levels. Smaller depth
// is nearer throughout. The command buffer only records quad words in linked chunks, which the
// rasterizer later walks. Where memory is missing, buffers stay empty or commands are dropped, and
// queries on an empty buffer answer partly hidden.
eOcclusionBuffer* eOcclusionBufferMgr::s_pBuffers[kNumBuffers] = {};
cMemPool* (*eOcclusionBufferPool::s_pool)() = nullptr;

namespace {

// The constant exists only so that its initialiser runs during static initialisation and hands the
// two functions to the engine.
const bool s_occlusionModule = eEngine::SetModuleFunctions(
    eEngine::kOcclusionBufferMgr, {&eOcclusionBufferMgr::Initialize, &eOcclusionBufferMgr::Uninitialize, nullptr});

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// --- Pyramid levels ------------------------------------------------------------------------------

unsigned char* eOcclusionMinMaxBuffer::Initialize(int w, int h, unsigned char* memory) {
    width = w;
    height = h;
    // The size is already a multiple of 16, so both images keep the alignment of the memory passed
    // in. A 5x3 level needs 60 bytes, rounded to 64: minimum at 0, maximum at 64, and the next
    // level starts at 128.
    const int size = GetImageSize(w, h);
    minimum = reinterpret_cast<float*>(memory);
    maximum = reinterpret_cast<float*>(memory + (size & ~3));
    return memory + 2 * size;
}

// --- Buffer --------------------------------------------------------------------------------------

bool eOcclusionBuffer::Initialize(const eCamera& camera) {
    // A buffer is set up again for each view it serves, so the previous arrays go first. The
    // in-use flag is not touched.
    Free();
    const eViewport& viewport = camera.GetViewport();
    // One eighth of the view, rounded up to a multiple of 4: 1366 pixels give 170, then 172. Under
    // 8 pixels the division gives 0 and the rounding keeps it 0.
    m_nWidth = ((viewport.width / 8) + 3) & ~3;
    m_nHeight = ((viewport.height / 8) + 3) & ~3;
    if (m_nWidth <= 0 || m_nHeight <= 0) {
        // Too small a view has no texels: nothing to draw into or test against.
        m_nWidth = m_nHeight = 0;
        return false;
    }
    // Multiplied in 64 bits so that the limit check below sees the true size and not a wrapped
    // one.
    const uint64_t depthBytes = uint64_t{4} * uint64_t(m_nWidth) * uint64_t(m_nHeight);
    // The first level halves the buffer; each further one halves again, rounding
    // up, until both sizes are 1.
    int w = m_nWidth / 2, h = m_nHeight / 2;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    uint64_t pyramidBytes = 0;
    int levels = 0;
    // This pass only records sizes and adds up bytes; the images are placed after the allocation.
    // A 160x92 buffer gets 80x46, 40x23, 20x12, 10x6, 5x3, 3x2, 2x1 and 1x1, eight levels. A side
    // that has reached 1 stays at 1.
    for (;;) {
        m_levels[levels].width = w;
        m_levels[levels].height = h;
        pyramidBytes += 2 * uint64_t(eOcclusionMinMaxBuffer::GetImageSize(w, h));
        ++levels;
        if ((w == 1 && h == 1) || levels == kMaxLevels) break;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    // The pyramid's byte count is kept in an int, so the total must stay below 2^31.
    if (depthBytes + pyramidBytes > 0x7FFFFFFFu) {
        Free();
        return false;
    }
    // From the pool that holds the buffer ("Geom Manager" for the module's).
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    m_pDepth = static_cast<float*>(cMemPool::AllocFrom(pool, unsigned(depthBytes), 16, __FILE__, __LINE__));
    m_pPyramid =
        static_cast<unsigned char*>(cMemPool::AllocFrom(pool, unsigned(pyramidBytes), 16, __FILE__, __LINE__));
    // Free copes with either pointer being null, so one failed allocation gives back the other.
    if (!m_pDepth || !m_pPyramid) {
        Free();
        return false;
    }
    m_nPyramidBytes = int(pyramidBytes);
    // Set only once both arrays exist: a level count of 0 is how IsOccluded recognises a buffer it
    // can't read.
    m_nLevels = levels;
    unsigned char* memory = m_pPyramid;
    // Each level takes its slice and hands on the address after it, using the same sizes that were
    // summed above, so the last slice ends exactly at the end of the pyramid memory.
    for (int i = 0; i < levels; ++i) memory = m_levels[i].Initialize(m_levels[i].width, m_levels[i].height, memory);
    return true;
}

// Can be called repeatedly, since the pointers are cleared. Width and height keep their values;
// the level count is what marks the buffer as empty.
void eOcclusionBuffer::Free() {
    if (m_pDepth) cMemPool::FreeToOwner(m_pDepth);
    if (m_pPyramid) cMemPool::FreeToOwner(m_pPyramid);
    m_pDepth = nullptr;
    m_pPyramid = nullptr;
    m_nPyramidBytes = 0;
    m_nLevels = 0;
    for (eOcclusionMinMaxBuffer& level : m_levels) level = eOcclusionMinMaxBuffer();
}

namespace {

// One image of a level from its source: each texel takes the extreme of a 2x2
// block at the scaled position; a source of one row or column reads it twice.
template <bool kMin>
void Reduce(const float* src, int sw, int sh, float* dst, int dw, int dh) {
    // Steps are in 12-bit fixed point, so odd sizes still cover the whole source. From 5 columns
    // to 3 the step is 6826, giving starts 0, 1 and 3 and so the pairs 0-1, 1-2 and 3-4.
    const int stepX = (sw << 12) / dw, stepY = (sh << 12) / dh;
    for (int y = 0; y < dh; ++y) {
        const int sy0 = Clamp((y * stepY) >> 12, 0, sh - 1), sy1 = Clamp(sy0 + 1, 0, sh - 1);
        const float* r0 = src + sy0 * sw;
        const float* r1 = src + sy1 * sw;
        for (int x = 0; x < dw; ++x) {
            const int sx0 = Clamp((x * stepX) >> 12, 0, sw - 1), sx1 = Clamp(sx0 + 1, 0, sw - 1);
            float v = r0[sx0];
            for (float s : {r0[sx1], r1[sx0], r1[sx1]}) v = kMin ? (s < v ? s : v) : (s > v ? s : v);
            dst[y * dw + x] = v;
        }
    }
}

}  // namespace

// Each level is reduced from the one before, and the first reads the depth array for both images.
// A texel's minimum and maximum therefore bound all depths beneath it, which IsOccluded relies on.
// Run it after the occluders are drawn and before any query.
void eOcclusionBuffer::GenerateHierarchalDepthMaps() {
    const float* srcMin = m_pDepth;
    const float* srcMax = m_pDepth;
    int sw = m_nWidth, sh = m_nHeight;
    for (int i = 0; i < m_nLevels; ++i) {
        eOcclusionMinMaxBuffer& level = m_levels[i];
        Reduce<true>(srcMin, sw, sh, level.minimum, level.width, level.height);
        Reduce<false>(srcMax, sw, sh, level.maximum, level.width, level.height);
        srcMin = level.minimum;
        srcMax = level.maximum;
        sw = level.width;
        sh = level.height;
    }
}

int eOcclusionBuffer::GetStartLevel(float size) const {
    // The level where the box covers about one texel: the power of two of 1/size
    // read from the float's exponent.
    // Past 2^-64 the answer is level 0 whatever the size.
    if (size > 0.0f && size < 5.421e-20f) return 0;
    // Zero and sizes of 1 or more use 1, whose exponent is 0, and so start at the coarsest level.
    const float inverse = size > 0.0f && size < 1.0f ? 1.0f / size : 1.0f;
    uint32_t bits;
    std::memcpy(&bits, &inverse, sizeof bits);
    // Removes the exponent's bias of 127. A size of 0.1 gives 10, exponent 3, so with eight levels
    // the test starts at level 5.
    const int k = int((bits >> 23) & 0xFF) - 127;
    return Clamp(m_nLevels - k, 0, m_nLevels - 1);
}

int eOcclusionBuffer::IsOccluded(const mVec3& screenMin, const mVec3& screenMax) const {
    // Without a pyramid nothing can be proved hidden, so the answer keeps the geom drawn.
    if (m_nLevels <= 0) return 1;
    // To 0..1 with y downward; the top of the box comes from screenMax.
    const float minX = Clamp01(screenMin.x * 0.5f + 0.5f), maxX = Clamp01(screenMax.x * 0.5f + 0.5f);
    const float bottomY = Clamp01(-screenMin.y * 0.5f + 0.5f), topY = Clamp01(-screenMax.y * 0.5f + 0.5f);
    const float nearest = Clamp01(screenMin.z), farthest = Clamp01(screenMax.z);
    const float sizeX = maxX - minX, sizeY = bottomY - topY;
    // Clamping has shrunk the box to a point, as happens when it lies beyond a corner of the
    // screen, so it counts as hidden. A box beyond just one side usually keeps some extent along
    // the other axis and is tested against the border texels.
    if (sizeX == 0.0f && sizeY == 0.0f) return 0;

    enum { kNone = 0, kBehind = 1, kFront = 2, kStraddling = 4, kUndecided = 8 };
    // Goes from coarse to fine: an undecided level hands over to the next finer one, whose texels
    // bound smaller areas more tightly.
    for (int level = GetStartLevel(sizeX > sizeY ? sizeX : sizeY); level >= 0; --level) {
        const eOcclusionMinMaxBuffer& l = m_levels[level];
        // The range is widened by a texel on each side and then held inside the image. With 10
        // columns, 0.42 to 0.48 falls in column 4 and reads columns 3 to 5.
        const int x0 = Clamp(int(minX * float(l.width)) - 1, 0, l.width - 1);
        const int x1 = Clamp(int(maxX * float(l.width)) + 1, 0, l.width - 1);
        const int y0 = Clamp(int(topY * float(l.height)) - 1, 0, l.height - 1);
        const int y1 = Clamp(int(bottomY * float(l.height)) + 1, 0, l.height - 1);
        int kind = kNone;
        for (int y = y0; y <= y1 && kind != kUndecided; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float lo = l.minimum[y * l.width + x], hi = l.maximum[y * l.width + x];
                int k;
                // With lo 0.4 and hi 0.6, a box at 0.7-0.8 is behind, 0.2-0.3 in front, 0.2-0.5
                // straddling and 0.5-0.9 undecided. Equality with hi is not behind, so a surface
                // never hides itself.
                if (nearest < lo)
                    k = farthest < lo ? kFront : kStraddling;
                else if (nearest > hi)
                    k = kBehind;
                else
                    k = kUndecided;
                // All texels must agree; one that differs makes the level undecided and ends both
                // loops.
                if (kind != kNone && k != kind) k = kUndecided;
                kind = k;
                if (kind == kUndecided) break;
            }
        }
        if (kind == kBehind) return 0;
        if (kind == kFront) return 2;
        if (kind == kStraddling) return 1;
    }
    // Even the finest level left it open, so the box is reported as partly hidden and not culled.
    return 1;
}

int eOcclusionBuffer::IsOccluded(const eCamera& camera, const mOCS& frame, int count, const mVec3* points) const {
    if (count <= 0) return 1;
    mOCS toCamera;
    // Joins both transforms into one from the frame's space to the camera's, so each point is
    // transformed once.
    toCamera.XformInv(frame, camera.GetCameraToWorld());
    const mMatrix4& projection = camera.GetProjection();
    const float nearDist = camera.GetNear();
    mVec3 lo, hi;
    for (int i = 0; i < count; ++i) {
        mVec3 p;
        p.Xform(points[i], toCamera);
        // Nothing behind the eye is projected through it: such a point goes onto the
        // near plane, so a volume around the camera covers the screen in front.
        if (p.y < nearDist) p.y = nearDist;
        // Engine camera axes to the projection's: (x, y, z) becomes (x, z, -y).
        const mVec3 api(p.x, p.z, -p.y);
        mVec4 h;
        projection.Xform(api, &h);
        const float inv = 1.0f / h.w;
        const mVec3 s(h.x * inv, h.y * inv, h.z * inv);
        // The first point seeds both corners, so no artificial starting extremes are needed.
        if (i == 0) {
            lo = hi = s;
        } else {
            lo.SetMin(lo, s);
            hi.SetMax(hi, s);
        }
    }
    return IsOccluded(lo, hi);
}

int eOcclusionBuffer::IsOccluded(const eCamera& camera, const mOCS& frame, const mBox& box) const {
    mVec3 corners[8];
    // The bits of i choose the corner: 4 for x, 2 for y, 1 for z, so 5 is max x, min y, max z.
    for (int i = 0; i < 8; ++i)
        corners[i].Set((i & 4) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                       (i & 1) ? box.max.z : box.min.z);
    return IsOccluded(camera, frame, 8, corners);
}

int eOcclusionBuffer::IsOccluded(const eCamera& camera, const mOCS& frame, const mSphere& sphere) const {
    // Tests the cube around the sphere. It is larger than the sphere, so the result can only err
    // toward visible.
    const mVec3 c = sphere.GetCenter(), r(sphere.radius, sphere.radius, sphere.radius);
    return IsOccluded(camera, frame, mBox(c - r, c + r));
}

// --- Buffer manager ------------------------------------------------------------------------------

bool eOcclusionBufferMgr::Initialize() {
    cMemPool* pool = eOcclusionBufferPool::s_pool ? eOcclusionBufferPool::s_pool() : nullptr;
    // A missing pool is not a failure: the slots stay null and AllocateBuffer answers null.
    if (!pool) return true;
    for (eOcclusionBuffer*& b : s_pBuffers) {
        // Filled slots are kept, so a repeated call only retries the empty ones. The depth and
        // pyramid memory comes later, from each buffer's own Initialize.
        if (b) continue;
        void* memory = cMemPool::AllocFrom(pool, sizeof(eOcclusionBuffer), alignof(eOcclusionBuffer), __FILE__, __LINE__);
        if (memory) b = ::new (memory) eOcclusionBuffer();
    }
    return true;
}

void eOcclusionBufferMgr::Uninitialize() {
    for (eOcclusionBuffer*& b : s_pBuffers) {
        if (!b) continue;
        // The object was built by placement new, so its destructor is called by hand to release
        // its arrays before its own memory goes back. Buffers still in use are destroyed too, so
        // no one may hold one past this call.
        b->~eOcclusionBuffer();
        cMemPool::FreeToOwner(b);
        b = nullptr;
    }
}

eOcclusionBuffer* eOcclusionBufferMgr::AllocateBuffer() {
    for (eOcclusionBuffer* b : s_pBuffers)
        if (b && !b->IsInUse()) {
            // The buffer may still hold the arrays of its last user; the caller must initialise it
            // for its own camera.
            b->SetInUse(true);
            return b;
        }
    return nullptr;
}

void eOcclusionBufferMgr::FreeBuffer(eOcclusionBuffer* buffer) {
    // Only the mark is cleared. The arrays stay allocated until the next Initialize or
    // Uninitialize.
    if (buffer) buffer->SetInUse(false);
}

// --- Command buffer ------------------------------------------------------------------------------

namespace {

void PutFloat(unsigned int* word, float f) { std::memcpy(word, &f, 4); }

void PutPointer(eOcclusionCmdBuffer::eQuad* q, int first, const void* p) {
    // Addresses are 8 bytes here: they take two words.
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    // Low half first, the order in which Free, GetNumChunks and the rasterizer join the words
    // again.
    q->word[first] = unsigned(v & 0xFFFFFFFFu);
    q->word[first + 1] = unsigned(v >> 32);
}

void PutVec4(eOcclusionCmdBuffer::eQuad* q, const mVec4& v) { std::memcpy(q->word, &v, 16); }

eOcclusionCmdBuffer::eQuad Header(unsigned int code, unsigned int a = 0, unsigned int b = 0, unsigned int c = 0) {
    return eOcclusionCmdBuffer::eQuad{{code, a, b, c}};
}

}  // namespace

eOcclusionCmdBuffer::eOcclusionCmdBuffer(cMemPool* pool) : m_pPool(pool) {
    m_model = mMatrix4::Identity();
    m_pFirst = m_pCurrent = NewChunk();
    // Quad word 0 is reserved for the link to a following chunk, so commands start at 1. With no
    // chunk the count is 0 and every command is dropped.
    m_nUsed = m_pFirst ? 1 : 0;
}

eOcclusionCmdBuffer::eQuad* eOcclusionCmdBuffer::NewChunk() {
    auto* chunk = static_cast<eQuad*>(cMemPool::AllocFrom(m_pPool, kChunkBytes, 16, __FILE__, __LINE__));
    // Lets the rasterizer step over the reserved quad word while the chunk has no successor.
    if (chunk) chunk[0] = Header(kNop);
    return chunk;
}

eOcclusionCmdBuffer::eQuad* eOcclusionCmdBuffer::AllocCommand(int n, bool check) {
    // A command can't be split across chunks, so it must fit beside the link and the closing quad
    // word: at most 1022.
    if (!m_pCurrent || n <= 0 || n > kChunkQuads - 2) return nullptr;
    // The extra 1 keeps the closing quad word free. With 1020 used, 3 more still fit (1024), while
    // 4 would make 1025 and open a new chunk.
    if (check && m_nUsed + n + 1 > kChunkQuads) {
        eQuad* next = NewChunk();
        // Without a new chunk the command is dropped; the room kept for the closing
        // command still ends the buffer.
        if (!next) return nullptr;
        // Takes the reserved last place. The rasterizer meets the link first, at the chunk's
        // start, remembers the address and follows it only on reaching this jump.
        m_pCurrent[m_nUsed++] = Header(kJump);
        eQuad link = Header(kNextChunk, 0, 0, kChunkBytes);
        PutPointer(&link, 1, next);
        m_pCurrent[0] = link;
        m_pCurrent = next;
        m_nUsed = 1;
    }
    // Without check the reserved quad word may be used, which is how End finds room.
    if (m_nUsed + n > kChunkQuads) return nullptr;
    eQuad* q = m_pCurrent + m_nUsed;
    m_nUsed += n;
    return q;
}

void eOcclusionCmdBuffer::Free() {
    eQuad* chunk = m_pFirst;
    while (chunk) {
        // The link lies inside the chunk, so it must be read before the chunk is freed.
        eQuad* next = nullptr;
        if (chunk[0].word[0] == kNextChunk)
            next = reinterpret_cast<eQuad*>(uintptr_t(chunk[0].word[1]) | (uintptr_t(chunk[0].word[2]) << 32));
        cMemPool::FreeToOwner(chunk);
        chunk = next;
    }
    m_pFirst = m_pCurrent = nullptr;
    m_nUsed = 0;
}

int eOcclusionCmdBuffer::GetNumChunks() const {
    int n = 0;
    for (const eQuad* chunk = m_pFirst; chunk;) {
        ++n;
        chunk = chunk[0].word[0] == kNextChunk
                    ? reinterpret_cast<const eQuad*>(uintptr_t(chunk[0].word[1]) | (uintptr_t(chunk[0].word[2]) << 32))
                    : nullptr;
    }
    return n;
}

// Only the address is recorded, so the array must outlive the run. This must come before Clear,
// which fills the target current at that point.
void eOcclusionCmdBuffer::SetDepthTarget(float* depth, int width, int height) {
    if (eQuad* q = AllocCommand(2, true)) {
        q[0] = Header(kDepthTarget, unsigned(width), unsigned(height));
        q[1] = Header(0);
        PutPointer(&q[1], 0, depth);
    }
}

void eOcclusionCmdBuffer::Clear(float value) {
    if (eQuad* q = AllocCommand(1, true)) {
        q[0] = Header(kClear);
        PutFloat(&q[0].word[1], value);
    }
}

void eOcclusionCmdBuffer::SetViewport(const mVec4& scale, const mVec4& offset) {
    if (eQuad* q = AllocCommand(3, true)) {
        q[0] = Header(kViewport);
        PutVec4(&q[1], scale);
        PutVec4(&q[2], offset);
    }
}

// Must precede SetModel: the rasterizer multiplies the two when it reads the model command, so a
// new view projection takes effect only with the next model.
void eOcclusionCmdBuffer::SetViewProjection(const mMatrix4& m) {
    if (eQuad* q = AllocCommand(5, true)) {
        q[0] = Header(kViewProj);
        for (int i = 0; i < 4; ++i) PutVec4(&q[1 + i], m.row[i]);
    }
}

void eOcclusionCmdBuffer::SetModel(const mOCS& transform) {
    // Stored even when the command itself is dropped, so GetModel gives the last transform asked
    // for.
    m_model.Set(transform);
    if (eQuad* q = AllocCommand(5, true)) {
        q[0] = Header(kModel);
        for (int i = 0; i < 4; ++i) PutVec4(&q[1 + i], m_model.row[i]);
    }
}

void eOcclusionCmdBuffer::DrawStrip(const mVec4* vertices, int count, unsigned int clipMask) {
    // 600 vertices become commands of 252, 252 and 96. No vertices are repeated at the seams,
    // because the rasterizer carries the last two over. The vertices are copied, so the caller's
    // array may go afterwards.
    for (int first = 0; first < count; first += kMaxStripVertices) {
        const int n = count - first < kMaxStripVertices ? count - first : kMaxStripVertices;
        eQuad* q = AllocCommand(1 + n, true);
        // With no room to be had, the rest of the strip is dropped and what was already recorded
        // stays.
        if (!q) return;
        q[0] = Header(kStrip, unsigned(n), clipMask);
        for (int i = 0; i < n; ++i) PutVec4(&q[1 + i], vertices[first + i]);
    }
}

void eOcclusionCmdBuffer::CullOcclusionMesh(const eOcclusionMesh& mesh, const mOCS& transform,
                                            unsigned int clipMask) {
    SetModel(transform);
    // An empty strip has no element 0 to take the address of.
    if (mesh.strip.GetSize() > 0) DrawStrip(&mesh.strip[0], mesh.strip.GetSize(), clipMask);
}

void eOcclusionCmdBuffer::End() {
    // The rasterizer stops here, and the chunk's memory beyond was never filled in, so this must
    // be the last command before a run.
    if (eQuad* q = AllocCommand(1, false)) q[0] = Header(kEnd);
}
