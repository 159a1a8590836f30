// The renderer configuration's life: its pools, creation, loading and deletion.
// Its data (reading, reset, copies, references, the geoms it owns) is in
// eRendererConfigData.cpp.
#include "render/eRendererConfig.h"

#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "render/eRenderer.h"

cDEFINE_TYPE(eRendererConfig, cFactory, 633, "Renderer Config", "RenderConfig", "rcfg", 4, 0);
cDEFINE_TYPE(eRendererConfigGroup, cGroup, 787, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eRendererConfig::Type()));

eRendererConfig* eRendererConfig::s_pRendererConfig = nullptr;
// Created empty; Create gives them memory.
cStaticMemPool eRendererConfig::s_memPool("RendererConfig", 0, 0);
cStaticMemPool eRendererConfig::s_videoPool("RendererConfig Video", 0, 0x80);
cStaticMemPool eRendererConfig::s_platformPool("RendererConfig Platform", 0, 0);

eRendererConfig::eRendererConfig(cBase* owner) : cFactory(owner) {
    // The configuration's assets find their video and platform companion pools here.
    if (cMemPool* pool = cMemPool::GetPoolFromPtr(this)) {
        // References read into the configuration's own fields resolve through it.
        pool->SetFactory(this);
        pool->SetValue(eVideo::GetVideoPoolId(), &s_videoPool);
        pool->SetValue(eVideo::GetPlatformPoolId(), &s_platformPool);
    }
    s_platformPool.SetValue(eVideo::GetVideoPoolId(), &s_videoPool);
    s_videoPool.SetFactory(this);
    s_platformPool.SetFactory(this);
    s_pRendererConfig = this;
    SetGUID(cGUID(1, 1));
    SetName("RendererConfig");
    CreateGroups(false, true, false, nullptr);
}

eRendererConfig::~eRendererConfig() {
    // The current renderer lives in one of the groups about to go.
    eDrawContext::SetCurrentRendererHandle(cHandleT<eRenderer>());
    Free();
    DeleteGroups();
    if (s_pRendererConfig == this) s_pRendererConfig = nullptr;
}

// --- Life ----------------------------------------------------------------------------------------

namespace {

// Sizes come from the engine configuration's data: a negative one gives no memory.
void Resize(cStaticMemPool& pool, int size) {
    cMemAllocator* allocator = pool.GetAllocator();
    allocator->Reset();
    allocator->FreePoolMemory();
    if (size > 0) allocator->AllocPoolMemory(static_cast<unsigned int>(size), nullptr);
}

}  // namespace

eRendererConfig* eRendererConfig::Create() {
    delete s_pRendererConfig;
    s_pRendererConfig = nullptr;
    const eConfigBase* config = eConfigBase::s_pInstance;
    if (!config) return nullptr;
    Resize(s_memPool, config->GetRendererConfigMemPoolSize());
    Resize(s_videoPool, config->GetRendererConfigVideoMemPoolSize());
    Resize(s_platformPool, config->GetRendererConfigPlatformMemPoolSize());
    return static_cast<eRendererConfig*>(New(&s_memPool, nullptr));
}

bool eRendererConfig::Initialize() {
    eRendererConfig* config = Create();
    if (!config) return false;
    // A configuration whose file does not load stays; the map's update takes the
    // decal system without asking, so it and the occlusion geom exist regardless.
    config->Load();
    if (!config->m_pDecalSystem || !config->m_pOcclusionGeom) config->CreateDecalsAndOcclusion(&s_memPool);
    return true;
}

void eRendererConfig::Uninitialize() {
    delete s_pRendererConfig;
    s_pRendererConfig = nullptr;
}

bool eRendererConfig::IsOcclusionEnabled() { return s_pRendererConfig && s_pRendererConfig->m_bOcclusionEnabled; }

int eRendererConfig::GetNumRenderPasses() { return s_pRendererConfig ? s_pRendererConfig->m_renderPasses.GetSize() : 0; }

