// Baked lighting records on the console: the colour arrays read into the video pool
// and flushed once for the draws.
#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "scene/eMeshInstanceDataManager.h"
#include "sdk/cache.h"

// Fills a record's colour block from its platform data. A block without colours counts as success
// and leaves the pointer null, while a missing video pool or a failed allocation is a failure.
// When the arrays turn out damaged, the partly filled block stays attached for the calling Read to
// release.
bool eMeshInstanceData::PlatformRead(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.GetVersion() < 1 || block.IsDamaged()) {
        block.Skip();
        return !block.IsDamaged();
    }
    bool hasColours = false;
    block.Read(hasColours);
    if (!hasColours || block.IsDamaged()) {
        block.Skip();
        return !block.IsDamaged();
    }
    cMemPool* video = eGetVideoPool(pool);
    if (!video) {
        block.Skip();
        return false;
    }
    m_pColours = eNewShared<eMeshInstanceColours>(video, 4);
    if (!m_pColours) {
        block.Skip();
        return false;
    }
    eReadGXArray(block, m_pColours->rigid);
    eReadGXArray(block, m_pColours->skinned);
    if (block.IsDamaged()) return false;
    // Each colour takes two bytes, so 100 colours store 200. Empty arrays are passed over because
    // they have no first element.
    if (int n = m_pColours->rigid.GetSize()) DCStoreRangeNoSync(&m_pColours->rigid[0], n * 2u);
    if (int n = m_pColours->skinned.GetSize()) DCStoreRangeNoSync(&m_pColours->skinned[0], n * 2u);
    block.Skip();
    return true;
}

