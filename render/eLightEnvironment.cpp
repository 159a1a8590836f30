// The light environment's cell table and its module entries.
#include "render/eLightEnvironment.h"

#include "platform/eEngine.h"
#include "platform/eVideo.h"
#include "render/eMaterial.h"
#include "render/eRenderTarget.h"
#include "render/eRendererConfig.h"

// Lays out a 32 by 32 grid of cells once, then hands them out in order by raising a shared count.
// Initialize must run before the first request, as it computes the rectangles that requests
// return. Flip sets the count back to 1, which frees each cell but record 0 for reuse and leaves
// the layout alone.
eLightEnvironment::eIBLInfo eLightEnvironment::s_pEnv[kMaxRequests];
int eLightEnvironment::s_nEnv = 1;
eRenderTarget* eLightEnvironment::s_pRenderTarget = nullptr;

namespace {

const bool s_lightEnvironmentModule = eEngine::SetModuleFunctions(
    eEngine::kLightEnvironment, {&eLightEnvironment::Initialize, &eLightEnvironment::Uninitialize, &eLightEnvironment::Flip});

}  // namespace

// No target here: the cells are laid out but nothing is drawn into them.
bool eLightEnvironment::PlatformInitialize() { return true; }

bool eLightEnvironment::Initialize() {
    if (!PlatformInitialize()) return false;
    const float o = eVideo::GetCenterTexelOffset();
    const float size = static_cast<float>(kTargetSize);
    // One texel short of the half cell, so the rectangle stays inside the cell's edge: cell 0 has
    // its centre at 8/512 and a half size of 7/512. The corners below span the full 16 pixels.
    const float half = (kCellSize / 2 - 1) / size;
    for (int r = 0; r < kCellsPerRow; ++r)
        for (int c = 0; c < kCellsPerRow; ++c) {
            eIBLInfo& cell = s_pEnv[r * kCellsPerRow + c];
            const float x0 = static_cast<float>(kCellSize * c) + o, x1 = x0 + kCellSize;
            const float z0 = static_cast<float>(kCellSize * r) + o, z1 = z0 + kCellSize;
            cell.rect = mVec4((kCellSize * c + kCellSize / 2) / size, (kCellSize * r + kCellSize / 2) / size, half, half);
            cell.corners[0] = mVec3(x0, 0.0f, z0);
            cell.corners[1] = mVec3(x1, 0.0f, z0);
            cell.corners[2] = mVec3(x0, 0.0f, z1);
            cell.corners[3] = mVec3(x1, 0.0f, z1);
        }
    Flip();
    return true;
}

void eLightEnvironment::Uninitialize() {
    eRenderTargetMgr::Free(s_pRenderTarget);
    s_pRenderTarget = nullptr;
}

void eLightEnvironment::Flip() { s_nEnv = 1; }

bool eLightEnvironment::RequestDiffuseEnv(const mVec3& p, bool useDefault, mVec4* rect) {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const bool material = config && config->m_specialMaterials[eRendererConfig::kLightEnvironmentMaterial].Get();
    // Record 0 is never handed out, which leaves 1023 requests a frame; later ones share its
    // rectangle and their positions are not recorded.
    if (useDefault || !material || s_nEnv >= kMaxRequests) {
        *rect = s_pEnv[0].rect;
        return true;
    }
    eIBLInfo& cell = s_pEnv[s_nEnv++];
    cell.position = p;
    *rect = cell.rect;
    return true;
}
