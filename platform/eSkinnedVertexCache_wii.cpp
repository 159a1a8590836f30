// The skinned-vertex cache's buffers, sized from the engine configuration.
#include "platform/eSkinnedVertexCache.h"

#include "platform/eConfigBase.h"
#include "platform/eEngine.h"
#include "platform/eVideo.h"

cStaticMemPool eSkinnedVertexCache::s_pool("Skinned Vertex Cache", 0, 1);
int eSkinnedVertexCache::s_nAllocatedVerts = 0;
short* eSkinnedVertexCache::s_pPosCache[2] = {nullptr, nullptr};
signed char* eSkinnedVertexCache::s_pNormCache[2] = {nullptr, nullptr};
int eSkinnedVertexCache::s_nCurBuffer = 0;
int eSkinnedVertexCache::s_nNext = 0;
int eSkinnedVertexCache::s_nNextAlt = 0;

namespace {

const bool s_skinnedVertexCacheModule = eEngine::SetModuleFunctions(
    eEngine::kSkinnedVertexCache,
    {&eSkinnedVertexCache::Initialize, &eSkinnedVertexCache::Uninitialize, &eSkinnedVertexCache::Flip});

int ConfiguredVertices() {
    const eConfigBase* config = eConfigBase::s_pInstance;
    const int n = config ? config->nSkinnedVertexCacheSize : 0x4800;
    // The configuration is data: no negative count, and the pool size below must
    // stay representable.
    constexpr int kMax = static_cast<int>((0xFFFFFFFFu - 1024u) / 18u);
    return n < 0 ? 0 : (n > kMax ? kMax : n);
}

// The graphics processor fetches the arrays in 32-byte lines.
void* Take(unsigned int size) {
    return eSkinnedVertexCache::s_pool.GetAllocator()->Malloc(size, 32, __FILE__, __LINE__);
}

template <typename T>
void Give(T*& p) {
    if (p) eSkinnedVertexCache::s_pool.GetAllocator()->Free(p);
    p = nullptr;
}

}  // namespace

bool eSkinnedVertexCache::Initialize() {
    (void)s_skinnedVertexCacheModule;
    if (s_pool.GetAllocator()->GetStart()) Uninitialize();
    const int n = ConfiguredVertices();
    const unsigned int count = static_cast<unsigned int>(n);
    s_pool.GetAllocator()->AllocPoolMemory(18u * count + 1024u, nullptr);
    for (int i = 0; i < 2; ++i) {
        s_pPosCache[i] = static_cast<short*>(Take(kPositionBytes * count));
        s_pNormCache[i] = static_cast<signed char*>(Take(kNormalBytes * count));
    }
    s_nAllocatedVerts = n;
    s_nCurBuffer = 0;
    s_nNext = 0;
    s_nNextAlt = 0;
    return true;
}

void eSkinnedVertexCache::Uninitialize() {
    for (int i = 0; i < 2; ++i) {
        Give(s_pPosCache[i]);
        Give(s_pNormCache[i]);
    }
    // Without buffers nothing may be taken from them.
    s_nAllocatedVerts = 0;
    s_nNext = 0;
    s_nNextAlt = 0;
    s_pool.GetAllocator()->FreePoolMemory();
}

void eSkinnedVertexCache::Flip() {
    s_nNext = 0;
    s_nNextAlt = 0;
    s_nCurBuffer ^= 1;
}

bool eSkinnedVertexCache::CanAllocate(int count) {
    // A negative count would move the fill point back over vertices already given out.
    if (count < 0) return false;
    return static_cast<long long>(s_nNext) + count <= s_nAllocatedVerts;
}

bool eSkinnedVertexCache::IsHandleValid(unsigned int handle) {
    return (handle >> 16) == (static_cast<unsigned int>(eVideo::s_nCurFrame) & 0xFFFFu);
}
