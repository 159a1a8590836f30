// Debug shapes: the three kinds' geometry, their chunks, and the queue with its
// lock.
#include "render/eGeomHelper.h"

#include <initializer_list>

#include "core/cLock.h"
#include "math/mBasis.h"
#include "math/mMatrix4.h"
#include "platform/eVertChunk.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"

namespace {

// Chunk formats: position and colour for lines, for triangles, and for triangles
// in the wider layout. The vertex chunk of this platform takes none of them.
constexpr unsigned int kLineFormat = 5;
constexpr unsigned int kTriangleFormat = 13;
constexpr unsigned int kWideTriangleFormat = 4045;

// The queue. The lock is made during static start-up, before any thread can add:
// made on first use, two threads adding first would race to make it.
cLock s_geomHelperLock;

// Owns the queued copies: what no frame drew goes with the program.
struct eGeomHelperBuffer {
    cVector<eGeomHelper*> shapes;
    ~eGeomHelperBuffer() {
        for (int i = 0; i < shapes.GetSize(); ++i) delete shapes[i];
    }
};
eGeomHelperBuffer s_geomHelperBuffer;

class eChunkSink : public eGeomHelper::eVertexSink {
public:
    void Add(const mVec3& position, unsigned int color) override {
        chunk.AddPosition(position);
        chunk.AddColor(color);
    }
    eVertChunk chunk;
};

// Corner pairs of the box's 12 edges (corner bit 2 max x, bit 1 max y, bit 0 max z).
constexpr int kBoxEdges[12][2] = {{0, 2}, {2, 6}, {6, 4}, {4, 0}, {0, 1}, {1, 5},
                                  {5, 7}, {7, 3}, {3, 1}, {3, 2}, {7, 6}, {5, 4}};
// Its six faces as corner quads (a, b, c, d), each two triangles (a, b, d), (c, d, b).
constexpr int kBoxFaces[6][4] = {{0, 4, 5, 1}, {6, 2, 3, 7}, {2, 0, 1, 3},
                                 {4, 6, 7, 5}, {1, 5, 7, 3}, {4, 0, 2, 6}};

}  // namespace

// --- eGeomHelper ---------------------------------------------------------------------------------

eGeomHelper::eGeomHelper(const mOCS& frame, unsigned int color, unsigned int flags)
    : m_nFlags(flags), m_frame(frame), m_nColor(color) {}

eGeomHelper::~eGeomHelper() {}

void eGeomHelper::Add() const {
    eGeomHelper* copy = Clone();
    cLockRef hold(s_geomHelperLock, true);
    s_geomHelperBuffer.shapes.Add(copy);
}

void eGeomHelper::DrawQueue(eDrawContext& dc, const eCamera* camera) {
    cLockRef hold(s_geomHelperLock, true);
    cVector<eGeomHelper*>& shapes = s_geomHelperBuffer.shapes;
    if (shapes.IsEmpty()) return;
    const eCamera unset;
    for (int i = 0; i < shapes.GetSize(); ++i) {
        shapes[i]->DrawHelper(dc, camera ? *camera : unset);
        delete shapes[i];
    }
    shapes.RemoveAll();
}

int eGeomHelper::GetNumQueued() {
    cLockRef hold(s_geomHelperLock, true);
    return s_geomHelperBuffer.shapes.GetSize();
}

int eGeomHelper::GetQueueCapacity() {
    cLockRef hold(s_geomHelperLock, true);
    return s_geomHelperBuffer.shapes.GetCapacity();
}

const eGeomHelper* eGeomHelper::GetQueued(int i) {
    cLockRef hold(s_geomHelperLock, true);
    const cVector<eGeomHelper*>& shapes = s_geomHelperBuffer.shapes;
    return i >= 0 && i < shapes.GetSize() ? shapes[i] : nullptr;
}

template <typename Shape>
void eGeomHelper::DrawChunk(eDrawContext& dc, bool lines, int count, const Shape& shape) const {
    const unsigned int format = lines                       ? kLineFormat
                                : m_nFlags & kWideTriangles ? kWideTriangleFormat
                                                            : kTriangleFormat;
    eChunkSink sink;
    if (!sink.chunk.Begin(lines ? eVertChunk::kLines : eVertChunk::kTriangles, count, 0, static_cast<int>(format), 1))
        return;
    // The chunk's list runs at Draw, after the frame is loaded.
    eVideoPlatform::SetLocalToWorld(mMatrix4(m_frame), mVec3(1.0f, 1.0f, 1.0f));
    shape.Emit(sink);
    sink.chunk.End();
    sink.chunk.Draw(dc);
}

// --- eBoxHelper ----------------------------------------------------------------------------------

eBoxHelper::eBoxHelper(const mOCS& frame, unsigned int color, unsigned int flags, const mBox& box)
    : eGeomHelper(frame, color, flags), m_box(box) {}

eGeomHelper* eBoxHelper::Clone() const { return new eBoxHelper(*this); }

void eBoxHelper::DrawHelper(eDrawContext& dc, const eCamera&) const {
    DrawChunk(dc, (m_nFlags & kWireframe) != 0, 12, *this);
}

void eBoxHelper::Emit(eVertexSink& sink) const {
    mVec3 corners[8];
    m_box.GetCorners(corners);
    if (m_nFlags & kWireframe) {
        for (const auto& edge : kBoxEdges)
            for (int end : edge) sink.Add(corners[end], m_nColor);
        return;
    }
    for (const auto& f : kBoxFaces)
        for (int corner : {f[0], f[1], f[3], f[2], f[3], f[1]}) sink.Add(corners[corner], m_nColor);
}

// --- eRayHelper ----------------------------------------------------------------------------------

eRayHelper::eRayHelper(const mOCS& frame, unsigned int color, unsigned int flags, const mRay& ray,
                       unsigned int endColor)
    : eGeomHelper(frame, color, flags), m_ray(ray), m_nEndColor(endColor) {}

eGeomHelper* eRayHelper::Clone() const { return new eRayHelper(*this); }

void eRayHelper::DrawHelper(eDrawContext& dc, const eCamera&) const { DrawChunk(dc, true, 5, *this); }

void eRayHelper::Emit(eVertexSink& sink) const {
    // An unbounded ray is drawn forward as far as its hits may lie.
    const float length = m_ray.GetMaxDistance();
    const mVec3 end = m_ray.start + m_ray.dir * length;
    const float a = kArrowFraction * length;
    mBasis basis;
    basis.SetDir(m_ray.dir);
    const mVec3 base = end - m_ray.dir * a;
    const mVec3 up = basis.Z * (0.5f * a);
    const mVec3 right = basis.X * (0.5f * a);
    sink.Add(m_ray.start, m_nColor);
    sink.Add(end, m_nEndColor);
    for (const mVec3& from : {base + up, base - up, base + right, base - right}) {
        sink.Add(from, m_nEndColor);
        sink.Add(end, m_nEndColor);
    }
}

// --- eTriangleListHelper -------------------------------------------------------------------------

eTriangleListHelper::eTriangleListHelper(const mOCS& frame, unsigned int color, unsigned int flags)
    : eGeomHelper(frame, color, flags) {}

eGeomHelper* eTriangleListHelper::Clone() const { return new eTriangleListHelper(*this); }

void eTriangleListHelper::DrawHelper(eDrawContext& dc, const eCamera&) const {
    DrawChunk(dc, false, m_triangles.GetSize(), *this);
}

void eTriangleListHelper::Emit(eVertexSink& sink) const {
    for (int i = 0; i < m_triangles.GetSize(); ++i) {
        const eTriangle& t = m_triangles[i];
        for (const mVec3& p : t.points) sink.Add(p, t.color);
    }
}
