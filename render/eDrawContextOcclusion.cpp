// The draw context's occlusion: a view's buffer and the occluders' triangles, from
// the world's occluder tree through the render hooks.
#include "math/mVec.h"
#include "platform/eVertChunk.h"
#include "render/eDrawContext.h"
#include "render/eOcclusionBuffer.h"
#include "render/eRenderHooks.h"
#include "render/eRendererConfig.h"

// Prepares a view's occlusion before culling, takes it down afterwards, and fetches or draws the
// occluders' triangles. BeginOcclusion keeps a buffer only if the hook rendered occluders into it,
// and stores it twice: once as the buffer to give back, once as the one culling tests against.
// EndOcclusion gives it back and frees the triangle arrays. GetOcclusionTriangles fills those
// arrays and RenderOcclusionTriangles expands them into a vertex chunk; they belong to the context
// until the next fetch or EndOcclusion.
void eDrawContext::BeginOcclusion(const eCamera& camera) {
    if (!eRendererConfig::IsOcclusionEnabled()) return;
    // A view beyond the sixteenth finds no buffer and goes without occlusion, as
    // does one too small for texels.
    eOcclusionBuffer* buffer = eOcclusionBufferMgr::AllocateBuffer();
    if (!buffer) return;
    if (!m_pWorld || !eRenderHooks::s_renderOccluders ||
        !eRenderHooks::s_renderOccluders(m_pWorld, camera, buffer)) {
        eOcclusionBufferMgr::FreeBuffer(buffer);
        return;
    }
    m_pOcclusionBuffer = buffer;
    // Cull clears this pointer after its first view, while m_pOcclusionBuffer holds the buffer
    // until EndOcclusion.
    m_pOcclusionTestBuffer = buffer;
}

void eDrawContext::EndOcclusion() {
    if (!eRendererConfig::IsOcclusionEnabled()) return;
    if (m_pOcclusionVertices) cMemPool::FreeToOwner(m_pOcclusionVertices);
    if (m_pOcclusionIndices) cMemPool::FreeToOwner(m_pOcclusionIndices);
    m_pOcclusionVertices = m_pOcclusionIndices = nullptr;
    m_nOcclusionVertices = m_nOcclusionIndices = 0;
    eOcclusionBufferMgr::FreeBuffer(m_pOcclusionBuffer);
    // A view ended before it was culled must not leave the returned buffer to the next.
    if (m_pOcclusionTestBuffer == m_pOcclusionBuffer) m_pOcclusionTestBuffer = nullptr;
    m_pOcclusionBuffer = nullptr;
}

// Pointers returned by an earlier fetch die here, since both arrays are freed and allocated anew
// at the full limits. On failure the counts are still zero unless the hook wrote them, and an
// array that was allocated stays owned by the context.
bool eDrawContext::GetOcclusionTriangles(const eCamera& camera, const mFrustum& frustum, bool sort) {
    if (m_pOcclusionVertices) cMemPool::FreeToOwner(m_pOcclusionVertices);
    if (m_pOcclusionIndices) cMemPool::FreeToOwner(m_pOcclusionIndices);
    m_pOcclusionVertices = m_pOcclusionIndices = nullptr;
    m_nOcclusionVertices = m_nOcclusionIndices = 0;
    const int maxVertices = GetOcclusionVertexLimit(), maxIndices = GetOcclusionIndexLimit();
    cMemAllocator* allocator = s_cameraBinsPool.GetAllocator();
    m_pOcclusionVertices = allocator->Malloc(unsigned(sizeof(mVec3)) * unsigned(maxVertices), 16, __FILE__, __LINE__);
    m_pOcclusionIndices = allocator->Malloc(2u * unsigned(maxIndices), 2, __FILE__, __LINE__);
    if (!m_pOcclusionVertices || !m_pOcclusionIndices || !m_pWorld || !eRenderHooks::s_occluderTriangles)
        return false;
    return eRenderHooks::s_occluderTriangles(m_pWorld, *this, camera, frustum, sort,
                                             static_cast<mVec3*>(m_pOcclusionVertices),
                                             static_cast<unsigned short*>(m_pOcclusionIndices), &m_nOcclusionVertices,
                                             &m_nOcclusionIndices, maxVertices, maxIndices);
}

void eDrawContext::RenderOcclusionTriangles(const eCamera& camera, const mFrustum& frustum, bool sort,
                                            const eState& state) {
    // The result is not needed: without arrays, world or hook the counts stay zero and the next
    // test returns.
    GetOcclusionTriangles(camera, frustum, sort);
    // Whole triangles only: 8 indices give 2 triangles, and the last 2 indices are not drawn.
    const int triangles = m_nOcclusionIndices / 3;
    if (triangles <= 0) return;
    // The vertices are in the world already.
    m_localToWorld = mMatrix4::Identity();
    SetInstanceValue(mVec4(0.0f, 0.0f, 0.0f, 0.0f));
    SetColor(eColor(0xFF, 0xFF, 0xFF, 0xFF));
    ApplyConstantState(state);
    eVertChunk chunk;
    if (!chunk.Begin(eVertChunk::kTriangles, triangles, 0, 7, 0)) return;
    const mVec3* vertices = GetOcclusionVertices();
    const unsigned short* indices = GetOcclusionIndices();
    for (int i = 0; i < triangles * 3; ++i) {
        // The chunk is filled without indices, so a vertex shared by several triangles is added
        // once for each use.
        chunk.AddPosition(vertices[indices[i]]);
        chunk.AddColor(0xFFFFFFFFu);
        chunk.AddTexCoord(mVec2(0.0f, 0.0f));
    }
    chunk.End();
    chunk.Draw(*this);
}
