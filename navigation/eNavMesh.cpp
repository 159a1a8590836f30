// The navigation mesh's pool, triangle boxes and debug view.
#include "navigation/eNavMesh.h"

#include "math/mBox.h"
#include "platform/eConfigBase.h"
#include "platform/eEngine.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"

cDynamicMemPool eNavMesh::s_pool("NavMesh", 0, 0, 1.0f);

namespace {

const bool s_module =
    eEngine::SetModuleFunctions(eEngine::kNavMesh, {&eNavMesh::Initialize, &eNavMesh::Uninitialize, nullptr});

// Cameras that draw shadow maps, reflections and other off-screen views show no
// debug geometry.
constexpr unsigned int kNoDebugViewCameraFlags = 0x58;
constexpr int kMinPoolSize = 400;

}  // namespace

void eNavMesh::eTri::GetVerts(eVert* verts[3]) const {
    for (int i = 0; i < 3; ++i) verts[i] = edges[i] ? edges[i]->verts[GetEdgeWinding(i)] : nullptr;
}

void eNavMesh::eTri::GetBox(mBox* box) const {
    eVert* v[3];
    GetVerts(v);
    box->SetEmpty();
    for (eVert* vert : v)
        if (vert) box->Extend(vert->position);
    if (box->IsEmpty()) return;
    const float m = GetMargin();
    box->Grow(mVec3(m, m, m));
}

float eNavMesh::GetMargin() {
    const eConfigBase* c = eConfigBase::s_pInstance;
    if (!c) return kDefaultMargin;
    return c->fNavMeshTolerance == 0.0f ? kZeroMargin : c->fNavMeshTolerance;
}

void eNavMesh::Cull(eDrawContext& dc, const eCamera& camera) {
    if (!(dc.GetRenderFlags() & eDrawContext::kRenderNavMesh) || (camera.GetFlags() & kNoDebugViewCameraFlags))
        return;
    // The debug view draws the triangles of the mesh's containers, which are filled
    // by the regions' navigation data; none are kept yet.
}

bool eNavMesh::Initialize() {
    cMemAllocator* allocator = s_pool.GetAllocator();
    if (allocator->GetStart()) return true;
    const eConfigBase* c = eConfigBase::s_pInstance;
    int size = c ? c->GetNavMeshMemPoolSize() : 0x40000;
    if (size < kMinPoolSize) size = kMinPoolSize;
    allocator->AllocPoolMemory(static_cast<unsigned int>(size), nullptr);
    return true;
}

void eNavMesh::Uninitialize() {
    cMemAllocator* allocator = s_pool.GetAllocator();
    allocator->Reset();
    allocator->FreePoolMemory();
}
